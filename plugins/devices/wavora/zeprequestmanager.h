#pragma once

#include "zeppacket.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>

// The outgoing queue of the source's link. The source handles one request at a time: the
// manager hands out one, keeps it in flight with the time it went out until an answer to the
// same command releases it, and orders the waiting ones by priority (higher first), first in
// first out within a priority.
class ZepRequestManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 noCommand = 0xFFFF;

    explicit ZepRequestManager(QObject* parent = nullptr);

    void addRequest(const ZepPacket& packet, int priority);
    bool canSendNext() const;
    // A request with this command and payload waits in the queue (the one in flight not counted).
    bool isWaiting(quint16 command, const QByteArray& data) const;
    // The next request, now in flight. On an empty queue a packet of zeros, nothing changed.
    ZepPacket takeAndPrepareNextRequest(const QDateTime& now);
    // Releases the request in flight when the command is its own (or noCommand).
    bool acknowledgeRequest(quint16 command);
    // A request is in flight and went out more than timeoutMs before now.
    bool isTimedOut(const QDateTime& now, qint64 timeoutMs) const;
    ZepPacket currentRequest() const { return m_current; }
    void clear();

private:
    static ZepPacket emptyRequest();

    ZepPacket m_current = emptyRequest();
    QMap<int, QList<ZepPacket>> m_queue;
    QDateTime m_sendTime;
};
