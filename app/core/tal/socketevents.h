#pragma once

#include "core/tal/socketbase.h"
#include "core/tal/talmessage.h"

#include <QEvent>

// Frames and errors found while reading are handed to the event loop, so that their handlers run
// after the read has returned, in the order the frames arrived.
class EventSocketMessage : public QEvent
{
public:
    EventSocketMessage(QEvent::Type type, const TalMessage& message)
        : QEvent(type)
        , m_message(message)
    {}
    const TalMessage& message() const { return m_message; }

private:
    TalMessage m_message;
};

class EventSocketRequest : public EventSocketMessage
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(65500);

    explicit EventSocketRequest(const TalMessage& message)
        : EventSocketMessage(EventType, message)
    {}
};

class EventSocketResponse : public EventSocketMessage
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(65501);

    explicit EventSocketResponse(const TalMessage& message)
        : EventSocketMessage(EventType, message)
    {}
};

class EventSocketError : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(65502);

    explicit EventSocketError(SocketBase::NetError error)
        : QEvent(EventType)
        , m_error(error)
    {}
    SocketBase::NetError error() const { return m_error; }

private:
    SocketBase::NetError m_error;
};
