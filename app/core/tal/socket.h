#pragma once

#include "core/tal/socketbase.h"
#include "core/tal/timeoutmap.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

// A TCP socket of the framed protocol: keeps the requests that await a response and times them
// out, maps the platform's socket errors to the protocol's codes, and tests whether the peer
// answers a ping.
class Socket : public QTcpSocket, public SocketBase
{
    Q_OBJECT

public:
    static constexpr int TimeOutTickMs = 500;

    explicit Socket(QObject* parent = nullptr);
    ~Socket() override;

    bool arePendingResponses() const { return !m_timeOutMap.isEmpty(); }

    virtual void requestResponseTimeOut(qint64 id);
    virtual void handleError(SocketBase::NetError error);
    virtual void tryToPingHost(const QString& host);

    // The host text as it is pinged: blanks and leading zeros of each number removed.
    static QString normalizePingHost(const QString& host);
    // Whether the normalised host is an address or a plain host name that ping cannot take for
    // an option.
    static bool isValidPingHost(const QString& host);

signals:
    void requestResponseTimeOut(Socket* pSocket, qintptr handle);
    void netError(Socket* pSocket, SocketBase::NetError error);
    void pingSuccessful();

public slots:
    virtual void dataRead() = 0;
    void handleError(QAbstractSocket::SocketError e);
    void handleConnectionClosed();
    void evaluatePingResponse();
    void checkTimeOutMap();

protected:
    // Records a request that awaits its response; a time-out of 0 or below never expires.
    void addPendingRequest(quint32 id, int timeout);
    // Removes a request whose response arrived; false when the id was not pending.
    bool takePendingRequest(quint32 id);
    // Waits for more bytes. Running out of time here is not a socket error: the caller keeps
    // what it has and goes on when the bytes come.
    bool waitForMoreData(int msecs);

private:
    TimeOutMap m_timeOutMap;
    QTimer* m_timer;
    QProcess* m_pingProcess;
    bool m_waitingForData = false;
};
