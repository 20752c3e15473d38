/*
 * Hides a framed client behind the byte-stream interface of HvSourceSocket. connectToHost only
 * starts an attempt; m_talSocket is set when the client reports the accepted registration, and
 * state, error and write depend on it until connectionLost clears it. Incoming requests and
 * responses go into one queue, which readAll empties in order of arrival.
 */
#include "talsocketwrapper.h"

#include "talclient.h"

#include <qxtlogger.h>

namespace {

const QString logTag = QStringLiteral("[TalSockerWrapper]");

} // namespace

TalSocketWrapper::TalSocketWrapper(QObject* parent)
    : HvSourceSocket(parent)
    , m_client(new TalClient(this))
{
    connect(m_client, QOverload<TalSocket*>::of(&TalClient::clientConnected), this,
            &TalSocketWrapper::onClientConnected);
    connect(m_client, QOverload<TalSocket*>::of(&TalClient::clientClosedFinished), this,
            &TalSocketWrapper::onClientClosedFinished);
    connect(m_client, &Socket::netError, this, &TalSocketWrapper::onClientNetError);
    connect(m_client, &QAbstractSocket::disconnected, this, &TalSocketWrapper::connectionLost);
}

TalSocketWrapper::~TalSocketWrapper()
{
    // Nothing may reach this object from its dying client.
    m_client->disconnect(this);
}

void TalSocketWrapper::connectToHost(const QString& host, quint16 port)
{
    // Until the new attempt registers, write answers 0 instead of -1, and frames left from the old
    // connection do not reach the new reader.
    m_lost = false;
    m_receivedMessages.clear();
    m_client->openConnection(SocketBase::FullClient, host, port, OpenTimeOutMs);
}

void TalSocketWrapper::connectToHost(const QHostAddress& address, quint16 port)
{
    connectToHost(address.toString(), port);
}

void TalSocketWrapper::disconnectFromHost()
{
    m_client->closeConnection();
}

void TalSocketWrapper::close() {}

void TalSocketWrapper::abort() {}

bool TalSocketWrapper::reset()
{
    return false;
}

bool TalSocketWrapper::flush()
{
    return false;
}

QAbstractSocket::SocketState TalSocketWrapper::state() const
{
    // While the registration is still running there is no socket yet, so this reads as
    // unconnected, not as connecting.
    return m_talSocket ? m_talSocket->state() : QAbstractSocket::UnconnectedState;
}

QAbstractSocket::SocketError TalSocketWrapper::error() const
{
    return m_talSocket ? m_talSocket->error() : QAbstractSocket::UnknownSocketError;
}

QString TalSocketWrapper::errorString() const
{
    return m_talSocket ? m_talSocket->errorString() : QStringLiteral("No socket");
}

void TalSocketWrapper::onClientConnected(TalSocket* pTalSocket)
{
    m_talSocket = pTalSocket;
    connect(m_talSocket, &TalSocket::requestArrived, this, &TalSocketWrapper::onRequestArrived);
    connect(m_talSocket, &TalSocket::responseArrived, this, &TalSocketWrapper::onResponseArrived);
    emit connected();
}

void TalSocketWrapper::onClientClosedFinished(TalSocket*)
{
    connectionLost();
}

void TalSocketWrapper::connectionLost()
{
    // The client's close report and its disconnected signal both lead here; the cleared pointer
    // lets only the first one through.
    if (!m_talSocket)
        return;
    // If a reconnect delivered the same socket object, slots left connected would run twice and
    // queue each frame twice.
    disconnect(m_talSocket, &TalSocket::requestArrived, this, &TalSocketWrapper::onRequestArrived);
    disconnect(m_talSocket, &TalSocket::responseArrived, this,
               &TalSocketWrapper::onResponseArrived);
    // Pointer and flag are settled before the signals, so a slot that calls state() or write()
    // already sees the link as gone.
    m_talSocket = nullptr;
    m_lost = true;
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit disconnected();
}

void TalSocketWrapper::onClientNetError(Socket*, SocketBase::NetError error)
{
    emit clientError(m_client, error);
}

void TalSocketWrapper::onRequestArrived(TalSocket* pTalSocket, TalMessage* pMsg)
{
    if (!pMsg)
        return;
    m_receivedMessages.enqueue(*pMsg);
    // Called before readyRead, so that the reader's work does not hold up the response.
    pTalSocket->sendResponse(TalMessage::ResponseOk, pMsg, false);
    emit readyRead();
}

void TalSocketWrapper::onResponseArrived(TalSocket*, TalMessage* pMsg)
{
    if (!pMsg)
        return;
    m_receivedMessages.enqueue(*pMsg);
    emit readyRead();
}

QByteArray TalSocketWrapper::readAll()
{
    // Documents are joined without a separator, so the reader has to find their ends. The result
    // can be empty although readyRead was sent, since other commands and failed reads add nothing.
    QByteArray bytes;
    while (!m_receivedMessages.isEmpty()) {
        TalMessage message = m_receivedMessages.dequeue();
        if (message.cmd() == JsonCommand) {
            QByteArray payload(message.size(), Qt::Uninitialized);
            if (message.readBlock(payload.data(), message.size()))
                bytes.append(payload);
        } else if (message.cmd() != SilentCommand) {
            qxtLog->trace(logTag, QStringLiteral("non JSON command"), int(message.cmd()));
        }
    }
    return bytes;
}

qint64 TalSocketWrapper::write(const QByteArray& bytes)
{
    // 0 means that no link exists yet, -1 that it was lost or that the document cannot be sent.
    if (!m_talSocket)
        return m_lost ? -1 : 0;
    if (bytes.size() > TalMessage::MaxDataSize) {
        // One frame holds at most 65535 bytes; a cut document would be a different command.
        qxtLog->warning(logTag, QStringLiteral("JSON document too long for one frame:"),
                        bytes.size());
        return -1;
    }
    if (m_talSocket->state() != QAbstractSocket::ConnectedState)
        return -1;
    TalMessage message;
    message.setData(bytes.constData(), static_cast<ushort>(bytes.size()));
    m_talSocket->sendRequest(JsonCommand, 0, message, TalClient::RequestTimeOut);
    return bytes.size();
}

bool TalSocketWrapper::writeOut(int msecs)
{
    return writeOutSocket(*m_client, msecs);
}
