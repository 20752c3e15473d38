/*
 * Forwards the HvSourceSocket interface to one QTcpSocket, which the first connectToHost() creates
 * and later connects reuse. State changes, errors and incoming data come back through the base
 * class's signals, wired to the socket's own. Until the first connect there is no socket, so the
 * other methods do nothing or return a fixed value.
 */
#include "rawtcpsocket.h"

#include <qxtlogger.h>

#include <QNetworkProxy>
#include <QTcpSocket>

namespace {

const QString logTag = QStringLiteral("[RTS]");

void trace(const char* function)
{
    qxtLog->trace(logTag, QLatin1String(function));
}

} // namespace

RawTcpSocket::RawTcpSocket(QObject* parent)
    : HvSourceSocket(parent)
{}

RawTcpSocket::~RawTcpSocket()
{
    trace(Q_FUNC_INFO);
}

void RawTcpSocket::createSocket()
{
    // A second socket would replace the pointer while the first, still a child, kept firing the
    // same signals.
    if (m_socket)
        return;
    m_socket = new QTcpSocket(this);
    // Keeps the link direct even when the application has a default proxy set.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &HvSourceSocket::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &HvSourceSocket::disconnected);
    // The name error is both this signal and a getter, so the overload is picked by its argument.
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            QOverload<QAbstractSocket::SocketError>::of(&HvSourceSocket::error));
    connect(m_socket, &QTcpSocket::stateChanged, this, &HvSourceSocket::stateChanged);
    connect(m_socket, &QTcpSocket::readyRead, this, &HvSourceSocket::readyRead);
}

void RawTcpSocket::connectToHost(const QHostAddress& address, quint16 port)
{
    trace(Q_FUNC_INFO);
    createSocket();
    m_socket->connectToHost(address, port, QIODevice::ReadWrite);
}

void RawTcpSocket::connectToHost(const QString& host, quint16 port)
{
    trace(Q_FUNC_INFO);
    createSocket();
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void RawTcpSocket::close()
{
    trace(Q_FUNC_INFO);
    if (m_socket)
        m_socket->close();
}

void RawTcpSocket::disconnectFromHost()
{
    trace(Q_FUNC_INFO);
    if (m_socket)
        m_socket->disconnectFromHost();
}

// Discards unsent data at once, whereas close() and disconnectFromHost() let pending writes go out
// first.
void RawTcpSocket::abort()
{
    trace(Q_FUNC_INFO);
    if (m_socket)
        m_socket->abort();
}

bool RawTcpSocket::reset()
{
    trace(Q_FUNC_INFO);
    return m_socket ? m_socket->reset() : true;
}

QAbstractSocket::SocketError RawTcpSocket::error() const
{
    trace(Q_FUNC_INFO);
    return m_socket ? m_socket->error() : QAbstractSocket::SocketResourceError;
}

QString RawTcpSocket::errorString() const
{
    trace(Q_FUNC_INFO);
    return m_socket ? m_socket->errorString() : QString();
}

bool RawTcpSocket::flush()
{
    return m_socket ? m_socket->flush() : false;
}

QByteArray RawTcpSocket::readAll()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

qint64 RawTcpSocket::write(const QByteArray& bytes)
{
    // Counts bytes accepted for sending, not delivered. Without a socket the result is 0, not Qt's
    // -1 for failure.
    return m_socket ? m_socket->write(bytes) : 0;
}

QAbstractSocket::SocketState RawTcpSocket::state() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

bool RawTcpSocket::writeOut(int msecs)
{
    // Without a socket nothing can be waiting, which counts as success.
    return m_socket ? writeOutSocket(*m_socket, msecs) : true;
}
