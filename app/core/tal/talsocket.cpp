/*
 * Moves frames between the connection and their handlers. Outgoing messages are encoded, written
 * and flushed, and a request is also noted as pending. Incoming characters collect in m_buffer,
 * where dataRead cuts them into lines and decodes them. dispatchFrame posts the message to this
 * same object as an event, and customEvent later hands it to handleRequest or handleResponse,
 * which emit the signals. Because of that detour no handler runs while the read loop is working on
 * m_buffer.
 */
#include "core/tal/talsocket.h"

#include "core/tal/socketevents.h"

#include <QCoreApplication>
#include <QtDebug>

#include <cstring>

TalSocket::TalSocket(QObject* parent)
    : Socket(parent)
    , m_buffer(new char[BufferSize])
{}

TalSocket::~TalSocket() = default;

// Without a connection nothing is sent and nothing is noted as pending.
void TalSocket::sendRequest(uchar cmd, uint messageId, const TalMessage& data, int timeout)
{
    if (state() != QAbstractSocket::ConnectedState)
        return;
    TalMessage message(cmd, TalMessage::Request, messageId);
    message.copyData(data);
    writeFrame(message);
    // Noted even when the write fell short, since writeFrame only warns.
    addPendingRequest(messageId, timeout);
}

void TalSocket::sendRequest(uchar cmd, uint messageId, int timeout)
{
    sendRequest(cmd, messageId, TalMessage(), timeout);
}

// The message id of the request goes back with the answer, because dispatchFrame matches responses
// to pending requests by it.
void TalSocket::sendResponse(TalMessage::FrameType type, TalMessage* request, bool withData)
{
    if (state() != QAbstractSocket::ConnectedState || !request)
        return;
    TalMessage response(request->cmd(), type, request->messageId());
    if (withData)
        response.copyData(*request);
    writeFrame(response);
}

void TalSocket::writeFrame(const TalMessage& message)
{
    const QByteArray frame = message.encode();
    // write returns -1 on an error, which this test covers as well.
    if (write(frame) < frame.size())
        qWarning("TalSocket: Not all data written.");
    flush();
}

SocketBase::NetError TalSocket::mapFailedResponseToNetError(TalMessage::FrameType type)
{
    switch (type) {
    case TalMessage::ResponseInvalidFrameFormat:
        return SocketBase::InvalidFrameFormat;
    case TalMessage::ResponseInvalidStartupSequence:
        return SocketBase::InvalidStartupSequence;
    case TalMessage::ResponseOtherFullClientActive:
        return SocketBase::OtherFullClientActive;
    case TalMessage::ResponseProtocolViolation:
        return SocketBase::ProtocolViolation;
    case TalMessage::ResponseApplicationError:
        return SocketBase::ApplicationError;
    default:
        return SocketBase::Unspecified;
    }
}

void TalSocket::dataRead()
{
    TalMessage message;
    // One wait per call, so that a peer sending a frame byte by byte cannot hold the thread for
    // longer than that wait at a time; the next bytes raise readyRead again.
    bool waited = false;
    while (bytesAvailable() > 0) {
        // Appends behind a partial frame kept from before. Room is left each time, because a full
        // buffer is either emptied or moved down before the loop comes back here.
        const qint64 got = read(m_buffer.get() + m_count, BufferSize - m_count);
        if (got <= 0)
            break;
        m_count += static_cast<int>(got);

        int pos = 0;
        bool partial = false;
        // Takes the complete lines one by one: of 40 characters that begin with two frames of 18,
        // pos ends at 36 and 4 are kept.
        while (pos < m_count) {
            bool wellFormed = false;
            const uint used =
                message.decode(m_buffer.get() + pos, static_cast<uint>(m_count - pos), &wellFormed);
            if (used == 0) {
                partial = true;
                break;
            }
            pos += static_cast<int>(used);
            if (wellFormed) {
                dispatchFrame(message);
            } else {
                // The malformed line is dropped whole; reading goes on behind its line feed.
                QCoreApplication::postEvent(this,
                                            new EventSocketError(SocketBase::InvalidFrameFormat));
            }
        }

        if (!partial) {
            m_count = 0;
            continue;
        }
        if (pos == 0 && m_count == BufferSize) {
            // A full buffer without a line feed cannot become a frame any more.
            QCoreApplication::postEvent(this, new EventSocketError(SocketBase::InvalidFrameFormat));
            m_count = 0;
            continue;
        }
        // Keep the partial frame at the start of the buffer and give its rest a short while.
        m_count -= pos;
        if (pos > 0)
            std::memmove(m_buffer.get(), m_buffer.get() + pos, static_cast<size_t>(m_count));
        if (bytesAvailable() == 0) {
            // The partial frame stays in m_buffer when the loop ends here, and the next call
            // appends to it.
            if (waited)
                break;
            waited = true;
            if (!waitForMoreData(PartialFrameWaitMs))
                break;
        }
    }
}

// Every type but Request counts as a response, also a number without an enumerator. One whose id
// has no pending request is reported as InvalidHandle and not delivered.
void TalSocket::dispatchFrame(const TalMessage& message)
{
    if (message.frameType() == TalMessage::Request) {
        QCoreApplication::postEvent(this, new EventSocketRequest(message));
        return;
    }
    if (!takePendingRequest(message.messageId())) {
        QCoreApplication::postEvent(this, new EventSocketError(SocketBase::InvalidHandle));
        return;
    }
    QCoreApplication::postEvent(this, new EventSocketResponse(message));
}

// pMsg points to a local copy in customEvent: receivers may change it, but must not keep the
// pointer after the call.
void TalSocket::handleRequest(TalMessage* pMsg)
{
    emit requestArrived(this, pMsg);
}

void TalSocket::handleResponse(TalMessage* pMsg)
{
    emit responseArrived(this, pMsg);
}

void TalSocket::customEvent(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case EventSocketRequest::EventType: {
        // The event gives its message as const, while handlers move the cursor and may write their
        // answer into the message, so they get a copy.
        TalMessage message = static_cast<EventSocketMessage*>(event)->message();
        handleRequest(&message);
        break;
    }
    case EventSocketResponse::EventType: {
        TalMessage message = static_cast<EventSocketMessage*>(event)->message();
        handleResponse(&message);
        break;
    }
    case EventSocketError::EventType:
        handleError(static_cast<EventSocketError*>(event)->error());
        break;
    default:
        Socket::customEvent(event);
        break;
    }
}
