#pragma once

#include "core/tal/socketbase.h"
#include "core/tal/talmessage.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTcpServer>

class Socket;
class TalSocket;

// Server of the framed protocol: accepts any number of clients, runs the startup handshake with
// each, lets one of them hold full-client rights, answers the standard commands 3 to 6 and hands
// every other command to the derived class.
class TalServerSocket : public QTcpServer
{
    Q_OBJECT

public:
    enum InformationParts : quint8
    {
        PartRemoteControlServer = 10,
        PartRemoteControlClient = 11,
        PartProtocol = 12
    };

    // Startup and standard commands; every other number belongs to the application.
    enum StandardCommand : uchar
    {
        CmdStartupFullClient = 1,
        CmdStartupMonitoringClient = 2,
        CmdGetState = 3,
        CmdGetModuleName = 4,
        CmdGetPartName = 5,
        CmdGetPartVersion = 6
    };

    // Ticks of 500 ms a client has to answer a state push.
    static constexpr int StatePushTimeOut = 10;
    // Bound for a dropped client to write out what it still holds before it is cut off.
    static constexpr int ClosingBoundMs = 5000;

    TalServerSocket(quint16 port, QObject* parent = nullptr,
                    const QHostAddress& address = QHostAddress::Any);
    ~TalServerSocket() override;

    // Addresses that may connect; an empty list lets every address in.
    void setAllowedPeers(const QStringList& peers);
    QStringList allowedPeers() const { return m_allowedPeers; }

    void sendStateToAllClients();
    bool isFullClient(TalSocket* pSocket) const;
    bool isFullClientConnected() const { return m_fullClient != nullptr; }

    // The address a client connected from, also after its connection is closed.
    QString peerAddress(TalSocket* pSocket) const;
    static QString addressText(const QHostAddress& address);

signals:
    void fullClientAvailability(bool b);

public slots:
    void requestResponseTimeOut(Socket* pSocket, qintptr handle);
    void netError(Socket* pSocket, SocketBase::NetError error);
    void requestArrived(TalSocket* pTalSocket, TalMessage* pMsg);
    void responseArrived(TalSocket* pTalSocket, TalMessage* pMsg);
    void socketClosed();

protected:
    void incomingConnection(qintptr descriptor) override;
    virtual void applicationRequest(TalSocket* pSocket, TalMessage* pMsg);
    virtual void applicationResponse(TalSocket* pSocket, TalMessage* pMsg);
    virtual void fillDataFieldWithStateInfo(TalMessage& msg);
    virtual void socketClosed(TalSocket* pSocket);
    virtual void socketConnected(TalSocket* pSocket);
    virtual void responseTimeOut(TalSocket* pSocket);
    virtual QString getModuleName() const;
    virtual bool getPartName(InformationParts part, QString& name) const;
    virtual bool getPartVersion(InformationParts part, uint& version) const;

    uint getNewConnectionID() { return m_connectionId++; }
    int clientCount() const { return m_clients.size(); }
    // Ends every client connection, in the order they arrived.
    void closeAllClients();

private:
    bool isPeerAllowed(const QHostAddress& address) const;
    void startup(TalSocket* pSocket, TalMessage* pMsg);
    void standardRequest(TalSocket* pSocket, TalMessage* pMsg);
    void dropClient(TalSocket* pSocket);
    void finishClose(TalSocket* pSocket);

    TalSocket* m_fullClient = nullptr;
    QList<TalSocket*> m_clients;
    // Dropped sockets still writing out, and those of them that were the full client.
    QSet<TalSocket*> m_closing;
    QSet<TalSocket*> m_closingFullClients;
    // While socketClosed runs for a socket that was the full client, it still counts as one.
    TalSocket* m_closedFullClient = nullptr;
    QHash<TalSocket*, QString> m_peers;
    QStringList m_allowedPeers;
    uint m_connectionId = 0;
};

Q_DECLARE_METATYPE(TalServerSocket::InformationParts)
