#pragma once

#include "core/tal/talserversocket.h"
#include "core/tal/talsocket.h"

#include <QTimer>

// The client side of the framed protocol: connects to a server, registers as a client of the
// given type within a time-out and offers the protocol's standard requests. Every response that
// is not a standard one is passed on as responseArrived, requests of the server as
// requestArrived.
class TalClient : public TalSocket
{
    Q_OBJECT
public:
    using InformationParts = TalServerSocket::InformationParts;

    // Ticks of the socket's 500 ms check timer that a request waits for its response.
    static constexpr int RequestTimeOut = 5;

    explicit TalClient(QObject* parent = nullptr);
    ~TalClient() override;

    void openConnection(SocketBase::ClientType type, const QString& host, quint16 port,
                        int timeoutMs);
    // True when the connection closed at once; false when the close completes later, which
    // clientClosedFinished then announces.
    bool closeConnection();
    quint32 getNewConnectionID() { return m_connectionIdCounter++; }
    bool isOpening() const { return m_opening; }

    void requestServerState();
    void requestModuleName();
    void requestName(InformationParts part);
    void requestVersion(InformationParts part);

signals:
    void clientConnected(TalSocket* pTalSocket);
    void clientClosedFinished(TalSocket* pTalSocket);
    void gotModuleName(QString strModuleName);
    void gotName(TalServerSocket::InformationParts InfoPart, QString strModuleName);
    void nameFailed(TalServerSocket::InformationParts InfoPart);
    void gotVersion(TalServerSocket::InformationParts InfoPart, unsigned long ulVersion);
    void versionFailed(TalServerSocket::InformationParts InfoPart);
    void standardCommandError(unsigned short Command);

public slots:
    void handleConnected();
    void handleDelayedCloseFinished();
    void handleOpenConnectionTimeout();

protected:
    void handleResponse(TalMessage* pMsg) override;
    virtual void clientConnected();
    virtual void clientClosedFinished();

private:
    uchar startupCommand() const;
    void handleStartupResponse(const TalMessage& message);
    void handleStandardResponse(TalMessage* message);
    void sendStandardRequest(uchar command, const TalMessage& payload = TalMessage());
    void closed();

    quint32 m_connectionIdCounter = 0;
    bool m_opening = true;
    SocketBase::ClientType m_clientType = SocketBase::FullClient;
    QTimer m_openTimer;
    QMetaObject::Connection m_delayedClose;
};
