#pragma once

// The link to a remote LON network interface over TCP, in RNI or SLTA framing. It runs in its
// own thread and serves the other threads of the stack as a transaction service: they queue
// messages as orders, read their outcome and response, free them, take incoming NV updates and
// wait on the link's event, which moves after every message handled.
//
// A lost or silent interface is detected: a socket error, a lost connection or a failed read or
// write sets LinkError and fails every pending order; an order unanswered 5000 ms after it was
// sent fails, and its tag is held back for the rest of the link so that a late response cannot
// complete another order.

#include "common/lon/cevent.h"
#include "common/lon/corder.h"
#include "common/lon/cprocess.h"
#include "common/lon/lonframing.h"
#include "common/lon/nv.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

class QTcpSocket;

class CNm : public CProcess
{
    Q_OBJECT

public:
    enum NetworkInterface : qint32
    {
        Undefined = 0,
        Local = 1,
        RemoteSLTA = 2,
        RemoteRNI = 3,
        LDV = 4,
    };
    enum ConnectState : qint32
    {
        Idle = 0,
        OpenRequested = 1,
        Connected = 2,
        LinkError = 3,
        CloseRequested = 4,
    };
    enum CouldSend : qint32
    {
        NothingToSend = 0,
        Sent = 1,
        Blocked = 2,
    };
    using DecodeStateSLTA = LonFraming::DecodeStateSLTA;

    static constexpr int connectWaitMs = 10000;
    static constexpr int dataWaitMs = 40;
    // The data wait is watched in slices, so that an order queued meanwhile goes out at once.
    static constexpr int dataSliceMs = 5;
    static constexpr int readChunk = 4096;
    static constexpr int passPauseMs = 500;
    static constexpr int keepAliveMs = 3000;
    static constexpr int orderTimeoutMs = 5000;
    static constexpr int sltaIdleLimit = 15;
    static constexpr int tagCount = 16;

    CNm();
    ~CNm() override;

    void openNetworkInterface(NetworkInterface type, const QString& host, quint16 port);
    void closeNetworkInterface();
    ConnectState getConnectState() const;
    NetworkInterface getNetworkInterface() const;
    // The socket's error and its text; -1 and an empty text when there is no socket.
    int getSocketError() const;
    QString getSocketErrorString() const;

    qint32 snd_mgnt_cmd(quint8 code, quint8 subnet, quint8 node, quint8 dataLength,
                        const quint8* data, quint8 serviceType);
    qint32 snd_mgnt_cmd_bc(quint8 code, quint8 dataLength, const quint8* data, quint8 serviceType);
    qint32 snd_mgnt_cmd_nid(quint8 code, quint8 subnet, const quint8* neuronId, quint8 dataLength,
                            const quint8* data, quint8 serviceType);
    qint32 snd_mgnt_cmd_to_me(quint8 code, quint8 dataLength, const quint8* data,
                              quint8 serviceType);
    qint32 snd_nv_poll_sn(quint8 subnet, quint8 node, const Nv& nv);
    qint32 snd_nv_update_sn(quint8 subnet, quint8 node, const Nv& nv, const quint8* value);
    qint32 snd_nv_update_gp(quint8 groupSize, quint8 group, quint8 member, const Nv& nv,
                            const quint8* value);

    Result getOrderResult(qint32 handle) const;
    ExplicitMsg getOrderData(qint32 handle) const;
    void freeOrderNiCOMM(qint32 handle);
    bool GetNextReceivedNv(UnprocessedNV& nv);

    // The synchronous request: waits while the order is pending (woken by the link's event,
    // ending when the link stops or the waiter is asked to stop), copies its response when it
    // succeeded, frees it and says whether it succeeded.
    bool completeRequest(qint32 handle, ExplicitMsg* response, const CProcess* waiter = nullptr);

    CEvent& event() { return m_event; }

    void recv(const ExpAppBuffer* buffer);
    void asserti() const;
    static bool hasOpenLDVSupport() { return false; }

    void run() override;

protected:
    void wakeForStop() override;

private:
    friend class CNmProbe;

    qint32 appendOrder(const COrder& order);
    void enqueueNoQueueCmd(quint8 command);
    CouldSend sendNoQueue();
    CouldSend sendNiCOMM();
    int send_RNI(const ExpAppBuffer& buffer);
    int send_SLTA(const ExpAppBuffer& buffer);
    void connectToInterface();
    void runRemoteRNI();
    void runRemoteSLTA();
    void handle_NoQueueCmd(const ExpAppBuffer& buffer);
    void handle_QueueCmd_niCOMM_niRESPONSE(const MsgHdr& header, const quint8* data);
    void handle_QueueCmd_niCOMM_niINCOMING(const MsgHdr& header, const quint8* data);
    void handle_QueueCmd_niNETMGMT(const ExpAppBuffer& buffer);

    // Under the mutex.
    bool writeLocked(const QByteArray& bytes);
    void setLinkErrorLocked(const QString& why);
    void failPendingLocked();
    void expireOrdersLocked();
    void returnTagLocked(qint32 handle);
    // A request is answered by one response per responder and ended by a completion event;
    // its tag stays out of the pool until that completion (or orderTimeoutMs after the first
    // response), so that a further response can never complete the next order.
    void lingerTagLocked(qint32 handle);
    bool isConnectedLocked() const { return m_state == Connected; }
    // In the link thread, outside the mutex: whether the socket still carries the link.
    bool checkSocket();
    // Waits for data at most dataWaitMs and reads what came, at most readChunk bytes; the wait
    // ends early, with nothing read, once the loop could send and a message waits to go out.
    // False when the link is gone.
    bool readInterface(QByteArray& bytes, bool canSend);
    bool hasSomethingToSend() const;
    void closeSocket();

    mutable QMutex m_mutex;
    quint32 m_handleCounter = 0;
    QList<quint8> tags;
    QSet<quint8> m_heldTags;
    QMap<quint8, qint64> m_lingeringTags; // link clock at the request's first response
    QTcpSocket* m_socket = nullptr;
    NetworkInterface m_interface = Undefined;
    ConnectState m_state = Idle;
    QString m_host;
    quint16 m_port = 0;
    QList<UnprocessedNV> receivedNvs;
    QList<COrder> ordersNoQueue;
    QMap<quint32, COrder> ordersNiCOMM;
    QMap<quint32, qint64> m_sentAt; // link clock at sending, for the orders holding a tag
    int m_socketError = -1;
    QString m_socketErrorString;
    QString m_unsupported;

    // Link thread only.
    QElapsedTimer m_clock;
    qint64 m_lastTransmission = 0;
    LonFraming::RniDecoder m_rni;
    LonFraming::SltaDecoder m_slta;
    LonFraming::SltaSender m_sltaSender;

    CEvent m_event;
};
