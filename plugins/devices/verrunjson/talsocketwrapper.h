#pragma once

#include "hvsourcesocket.h"

#include "core/tal/socketbase.h"
#include "core/tal/talmessage.h"

#include <QQueue>

class Socket;
class TalClient;
class TalSocket;

// The framed link: each JSON document travels as the payload of one request frame, with the
// plugin registered at the van as its full client. The transport counts as connected only once
// the van accepted the registration.
class TalSocketWrapper : public HvSourceSocket
{
    Q_OBJECT
public:
    // The frame command that carries one JSON document, and the one that is dropped unread.
    static constexpr uchar JsonCommand = 16;
    static constexpr uchar SilentCommand = 13;
    static constexpr int OpenTimeOutMs = 10000;

    explicit TalSocketWrapper(QObject* parent = nullptr);
    ~TalSocketWrapper() override;

    void close() override;
    void connectToHost(const QHostAddress& address, quint16 port) override;
    void connectToHost(const QString& host, quint16 port) override;
    void disconnectFromHost() override;
    bool reset() override;
    void abort() override;
    bool flush() override;
    QByteArray readAll() override;
    qint64 write(const QByteArray& bytes) override;
    QAbstractSocket::SocketError error() const override;
    QString errorString() const override;
    QAbstractSocket::SocketState state() const override;
    bool writeOut(int msecs) override;

    TalClient* client() const { return m_client; }

signals:
    // An error of the framed client: refused or timed-out registration, a closed or broken
    // connection, a malformed frame.
    void clientError(TalSocket* socket, SocketBase::NetError error);

public slots:
    void onClientConnected(TalSocket* pTalSocket);
    void onClientClosedFinished(TalSocket* pTalSocket);
    void onRequestArrived(TalSocket* pTalSocket, TalMessage* pMsg);
    void onResponseArrived(TalSocket* pTalSocket, TalMessage* pMsg);

private:
    void onClientNetError(Socket* socket, SocketBase::NetError error);
    // The registered connection is gone, for whatever reason; reported once.
    void connectionLost();

    TalClient* m_client;
    TalSocket* m_talSocket = nullptr;
    QQueue<TalMessage> m_receivedMessages;
    // A registered connection of this attempt went away: writes are refused until the next
    // connect.
    bool m_lost = false;
};
