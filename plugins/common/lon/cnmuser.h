#pragma once

// The procedures that work one request at a time through the link: preparing the network
// interface itself (CCard) and finding the nodes of the network one by one (CQueryNet).

#include "common/lon/cprocess.h"
#include "common/lon/expappbuffer.h"
#include "common/lon/lonnode.h"

#include <QList>

class CNm;
class QTextStream;

// Network-management message codes and their request constants.
namespace LonMsg {
constexpr quint8 queryStatus = 0x51;
constexpr quint8 queryId = 0x61;
constexpr quint8 respondToQuery = 0x62;
constexpr quint8 updateDomain = 0x63;
constexpr quint8 updateAddress = 0x66;
constexpr quint8 queryAddress = 0x67;
constexpr quint8 queryNvConfig = 0x68;
constexpr quint8 queryDomain = 0x6A;
constexpr quint8 updateNvConfig = 0x6B;
constexpr quint8 setNodeMode = 0x6C;
constexpr quint8 readMemory = 0x6D;
constexpr quint8 nvFetch = 0x73;

constexpr quint8 serviceAcknowledged = 0;
constexpr quint8 serviceRequest = 3;

constexpr quint8 modeOffline = 0;
constexpr quint8 modeOnline = 1;
constexpr quint8 modeChangeState = 3;
constexpr quint8 stateConfigured = 4;
constexpr quint8 stateHardOffline = 6;

// Response bytes, counted from the response code as byte 0.
constexpr int statusStateByte = 12;

// The 16 bytes of an Update Domain for domain index 0: domain ID 0, the address, domain length
// 0 and a zero key (no authentication on the network).
void updateDomainData(quint8 subnet, quint8 node, quint8 data[16]);
} // namespace LonMsg

class CNmUser : public CProcess
{
    Q_OBJECT

public:
    explicit CNmUser(CNm* nm);
    ~CNmUser() override;

protected:
    bool requestBroadcast(quint8 code, quint8 dataLength, const quint8* data, quint8 serviceType,
                          ExplicitMsg& response);
    bool requestNid(quint8 code, quint8 subnet, const quint8* neuronId, quint8 dataLength,
                    const quint8* data, quint8 serviceType, ExplicitMsg& response);
    bool requestLocal(quint8 code, quint8 dataLength, const quint8* data, ExplicitMsg& response);

    CNm* m_nm;
};

class CCard : public CNmUser
{
    Q_OBJECT

public:
    CCard(CNm* nm, quint8 subnet, quint8 node, QTextStream* log);
    ~CCard() override;

    void run() override;
    const quint8* neuronId() const { return m_neuronId; }

private:
    bool step(const QString& text, quint8 code, quint8 dataLength, const quint8* data,
              ExplicitMsg& response);
    bool domainAsRequested(const ExplicitMsg& response) const;
    void prn(const QString& text);

    quint8 m_subnet;
    quint8 m_node;
    quint8 m_neuronId[6] = {};
    QTextStream* m_log;
};

class CQueryNet : public CNmUser
{
    Q_OBJECT

public:
    // A subnet has node numbers 1 to 127: no network holds more nodes than that.
    static constexpr int maxNodes = 127;

    CQueryNet(CNm* nm, QList<Node>& found);
    ~CQueryNet() override;

    void run() override;

private:
    QList<Node>& m_found;
};
