/*
 * Funnels platform socket errors, disconnections and failed pings into the NetError overload of
 * handleError, which emits netError. Requests that await a response take a separate path: a
 * derived class registers them with addPendingRequest and clears them with takePendingRequest,
 * while a shared timer counts the rest down and reports those that expire through
 * requestResponseTimeOut. Pings run in a child process and finish asynchronously, with either
 * pingSuccessful or HostNotReachable.
 */
#include "core/tal/socket.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QRegularExpression>

#include <limits>

namespace {

constexpr int PingProcessWaitMs = 2000;

} // namespace

Socket::Socket(QObject* parent)
    : QTcpSocket(parent)
    , m_timer(new QTimer(this))
    , m_pingProcess(new QProcess(this))
{
    // Connects directly, even when the application has a default proxy set.
    setProxy(QNetworkProxy::NoProxy);
    m_timer->setInterval(TimeOutTickMs);

    connect(this, &QIODevice::readyRead, this, &Socket::dataRead);
    connect(this, &QAbstractSocket::errorOccurred, this,
            QOverload<QAbstractSocket::SocketError>::of(&Socket::handleError));
    connect(this, &QAbstractSocket::disconnected, this, &Socket::handleConnectionClosed);
    connect(m_timer, &QTimer::timeout, this, &Socket::checkTimeOutMap);
    connect(m_pingProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Socket::evaluatePingResponse);
    // Without this a missing ping program would leave the caller waiting for an answer forever.
    connect(m_pingProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            handleError(SocketBase::HostNotReachable);
    });
}

Socket::~Socket()
{
    // The process must not call back into a socket that is being destroyed.
    m_pingProcess->disconnect(this);
    // A ping still running gets two seconds to end by itself and two more after terminate() before
    // it is killed, so destruction can block for about four seconds.
    if (m_pingProcess->state() != QProcess::NotRunning &&
        !m_pingProcess->waitForFinished(PingProcessWaitMs)) {
        m_pingProcess->terminate();
        if (!m_pingProcess->waitForFinished(PingProcessWaitMs))
            m_pingProcess->kill();
    }
}

// Virtual step ahead of the signal of the same name, so a derived class can handle an expired
// request itself.
void Socket::requestResponseTimeOut(qint64 id)
{
    emit requestResponseTimeOut(this, static_cast<qintptr>(id));
}

void Socket::handleError(SocketBase::NetError error)
{
    emit netError(this, error);
}

void Socket::handleError(QAbstractSocket::SocketError e)
{
    // waitForReadyRead() raises this error when its time runs out. During waitForMoreData() that
    // is an expected result, which the caller learns from the return value.
    if (m_waitingForData && e == QAbstractSocket::SocketTimeoutError)
        return;
    SocketBase::NetError code = SocketBase::Unspecified;
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        code = SocketBase::ConnectionRefused;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        code = SocketBase::UnexpectedClose;
        break;
    case QAbstractSocket::HostNotFoundError:
        code = SocketBase::HostNotFound;
        break;
    case QAbstractSocket::SocketAccessError:
        code = SocketBase::SocketRead;
        break;
    case QAbstractSocket::SocketTimeoutError:
        code = SocketBase::SocketOperationTimeout;
        break;
    case QAbstractSocket::DatagramTooLargeError:
        code = SocketBase::DatagramTooLarge;
        break;
    case QAbstractSocket::NetworkError:
        code = SocketBase::NetworkError;
        break;
    case QAbstractSocket::OperationError:
        code = SocketBase::OperationError;
        break;
    case QAbstractSocket::TemporaryError:
        code = SocketBase::TemporaryError;
        break;
    default:
        code = SocketBase::Unspecified;
        break;
    }
    handleError(code);
}

void Socket::handleConnectionClosed()
{
    handleError(SocketBase::UnexpectedClose);
}

QString Socket::normalizePingHost(const QString& host)
{
    QString text = host;
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    int leadingZeros = 0;
    while (leadingZeros < text.size() && text.at(leadingZeros) == QLatin1Char('0'))
        ++leadingZeros;
    text.remove(0, leadingZeros);

    static const QRegularExpression zeroAfterDot(QStringLiteral("\\.0+[0-9]+"));
    // Each pass removes one character, so the loop ends within the length of the text.
    for (QRegularExpressionMatch m = zeroAfterDot.match(text); m.hasMatch();
         m = zeroAfterDot.match(text)) {
        text.remove(m.capturedStart() + 1, 1);
    }
    return text;
}

bool Socket::isValidPingHost(const QString& host)
{
    // A leading dash is refused here because the host name pattern below would let it through, and
    // ping would read the text as an option.
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')))
        return false;
    QHostAddress address;
    if (address.setAddress(host))
        return true;
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$"));
    return hostName.match(host).hasMatch();
}

void Socket::tryToPingHost(const QString& host)
{
    // A request made while a ping is running is dropped; the result that follows belongs to the
    // earlier host.
    if (m_pingProcess->state() != QProcess::NotRunning)
        return;
    const QString target = normalizePingHost(host);
    if (!isValidPingHost(target)) {
        handleError(SocketBase::HostNotReachable);
        return;
    }
    // One echo request with a wait of one second. The arguments go to the program directly,
    // never through a shell.
    m_pingProcess->start(QStringLiteral("ping"),
                         {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                          QStringLiteral("1"), target},
                         QIODevice::ReadWrite);
}

void Socket::evaluatePingResponse()
{
    const QByteArray output = m_pingProcess->readAllStandardOutput();
    // An echo reply line carries a ttl field, so its presence decides the result; the exit status
    // is not consulted. Lower-casing accepts both "ttl=" and "TTL=".
    if (output.toLower().contains("ttl"))
        emit pingSuccessful();
    else
        handleError(SocketBase::HostNotReachable);
}

// The time-out counts timer ticks of TimeOutTickMs, not milliseconds. A value of 3 expires on the
// third tick: after about 1.5 seconds if this call starts the timer, or up to half a second sooner
// if it was already running.
void Socket::addPendingRequest(quint32 id, int timeout)
{
    m_timeOutMap.insert(id, timeout > 0 ? timeout : std::numeric_limits<qint32>::max());
    if (timeout > 0 && !m_timer->isActive())
        m_timer->start();
}

bool Socket::takePendingRequest(quint32 id)
{
    // False also covers a response that comes after its request has timed out, since expiry
    // removes the id.
    if (m_timeOutMap.remove(id) == 0)
        return false;
    if (m_timeOutMap.isEmpty())
        m_timer->stop();
    return true;
}

bool Socket::waitForMoreData(int msecs)
{
    // The flag must cover the whole wait, because handleError() runs inside waitForReadyRead()
    // when the time runs out.
    m_waitingForData = true;
    const bool arrived = waitForReadyRead(msecs);
    m_waitingForData = false;
    return arrived;
}

void Socket::checkTimeOutMap()
{
    // Ids are collected first and reported after the loop, since a handler may add or remove
    // requests and so invalidate the iterator.
    QList<quint32> expired;
    for (auto it = m_timeOutMap.begin(); it != m_timeOutMap.end();) {
        if (--it.value() <= 0) {
            expired.append(it.key());
            it = m_timeOutMap.erase(it);
        } else {
            ++it;
        }
    }
    // Stopped before the handlers run, so that a request they send restarts it.
    if (m_timeOutMap.isEmpty())
        m_timer->stop();
    for (quint32 id : qAsConst(expired))
        requestResponseTimeOut(static_cast<qint64>(id));
}
