/*
 * Runs one TCP connection at a time and puts a time limit on connecting and on a graceful close.
 * open() creates the socket if there is none, or reuses an idle one, and starts the open timer;
 * the socket's signals are passed on to listeners from there. If either timer fires first, the
 * socket is destroyed and disconnected() is emitted. A connection ended by the peer leaves the
 * socket object in place for the next open().
 */
#include "protocol/devicesocket_v2.h"

#include <qxtlogger.h>

#include <QTcpSocket>
#include <QTimer>

namespace {
const char Tag[] = "[KEL.socket]";
}

DeviceSocket_v2::DeviceSocket_v2(int openTimeout, int closeTimeout, QObject* parent)
    : QObject(parent)
    , m_openTimer(new QTimer(this))
    , m_closeTimer(new QTimer(this))
    , m_openTimeout(openTimeout)
    , m_closeTimeout(closeTimeout)
{
    m_openTimer->setSingleShot(true);
    m_closeTimer->setSingleShot(true);
    connect(m_openTimer, &QTimer::timeout, this, &DeviceSocket_v2::onOpenTimer);
    connect(m_closeTimer, &QTimer::timeout, this, &DeviceSocket_v2::onCloseTimer);
}

void DeviceSocket_v2::open(const QString& host, quint16 port)
{
    if (m_closeTimer->isActive()) {
        qxtLog->trace(Tag, Q_FUNC_INFO, "close timer is active");
        m_closeTimer->stop();
    }
    if (!m_socket) {
        qxtLog->trace(Tag, Q_FUNC_INFO, "creating socket");
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &DeviceSocket_v2::onConnected);
        connect(m_socket, &QTcpSocket::connected, m_openTimer, &QTimer::stop);
        connect(m_socket, &QTcpSocket::disconnected, this, &DeviceSocket_v2::disconnected);
        connect(m_socket, &QTcpSocket::disconnected, m_closeTimer, &QTimer::stop);
        connect(m_socket, &QTcpSocket::readyRead, this, &DeviceSocket_v2::readyRead);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &DeviceSocket_v2::onError);
        connect(m_socket, &QTcpSocket::stateChanged, this, &DeviceSocket_v2::onStateChanged);
        connect(m_socket, &QTcpSocket::stateChanged, this, &DeviceSocket_v2::stateChanged);
    }
    // A socket that is still connecting, connected or closing is only torn down here. This call
    // starts no new connection; the caller gets disconnected() and has to call open() again.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        qxtLog->trace(Tag, Q_FUNC_INFO, "invalid state, closing");
        close(true);
        return;
    }
    qxtLog->trace(Tag, Q_FUNC_INFO, host, port);
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    m_openTimer->start(m_openTimeout);
}

void DeviceSocket_v2::close(bool immediately)
{
    if (!m_socket) {
        m_closeTimer->stop();
        // Emitted even with nothing to close, so a caller waiting for disconnected() gets its
        // answer.
        emit disconnected();
        return;
    }
    qxtLog->debug(Tag, Q_FUNC_INFO, "socket state", int(m_socket->state()));
    if (m_openTimer->isActive()) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "open timer is active");
        m_openTimer->stop();
    }
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "not connected");
        emit disconnected();
        destroySocket();
    } else if (m_socket->isOpen() && !immediately) {
        // The socket's own disconnected signal reaches the listeners and stops the timer.
        m_closeTimer->start(m_closeTimeout);
        // With no data left to send, the disconnected signal can arrive inside this call, so the
        // timer has to be running already for that signal to stop it.
        m_socket->disconnectFromHost();
    } else {
        emit disconnected();
        destroySocket();
    }
}

void DeviceSocket_v2::destroySocket()
{
    // Needed here because the disconnect() below also cuts the connection that would stop this
    // timer.
    m_closeTimer->stop();
    if (!m_socket)
        return;
    // Disconnect first, so aborting does not report a second disconnection; the deletion is
    // deferred because this may run inside one of the socket's own signals.
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    qxtLog->trace(Tag, Q_FUNC_INFO, "socket destroyed");
}

QByteArray DeviceSocket_v2::readAll()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

qint64 DeviceSocket_v2::write(const QByteArray& data)
{
    // Without a socket the result is -1, the same value QIODevice::write() returns on an error.
    return m_socket ? m_socket->write(data) : -1;
}

bool DeviceSocket_v2::isOpen() const
{
    return m_socket && m_socket->isOpen();
}

void DeviceSocket_v2::onOpenTimer()
{
    // A refused connection also ends here: onError() reports it at once but leaves the open timer
    // running, and a socket that never connected emits no disconnected signal of its own.
    if (m_socket) {
        qxtLog->trace(Tag, Q_FUNC_INFO, "socket state", int(m_socket->state()));
        destroySocket();
    }
    emit disconnected();
}

void DeviceSocket_v2::onCloseTimer()
{
    if (m_socket) {
        qxtLog->trace(Tag, Q_FUNC_INFO, "socket state", int(m_socket->state()));
        // The socket goes before the signal, so a listener that calls open() from disconnected()
        // starts with a new one.
        destroySocket();
    }
    emit disconnected();
}

void DeviceSocket_v2::onStateChanged(QAbstractSocket::SocketState state)
{
    m_lastState = m_socket ? int(m_socket->state()) : int(state);
    qxtLog->trace(Tag, Q_FUNC_INFO, m_lastState);
    emit inspectEvent(0, QVariantHash{{QStringLiteral("text"),
                                       QStringLiteral("socket state changed %1").arg(int(state))}});
}

void DeviceSocket_v2::onError(QAbstractSocket::SocketError socketError)
{
    const int state = m_socket ? int(m_socket->state()) : -1;
    const QString text = m_socket ? m_socket->errorString() : QString();
    qxtLog->warning(Tag, Q_FUNC_INFO, state, int(socketError), text);
    // Stored before error() goes out, because a listener may close the socket in response and its
    // error string would go with it.
    m_lastError = int(socketError);
    m_lastErrorString = text;
    emit error(socketError);
}

void DeviceSocket_v2::onConnected()
{
    // Set before connected() is passed on, so that small writes made by listeners are not held
    // back by Nagle's algorithm.
    if (m_socket)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connected();
}
