/*
 * Holds waiting requests in lists keyed by priority and at most one current request, whose command
 * is noCommand while the slot is free. The caller queues with addRequest, asks canSendNext, then
 * sends what takeAndPrepareNextRequest returns. acknowledgeRequest or clear frees the slot again;
 * isTimedOut only reports and changes nothing.
 */
#include "zeprequestmanager.h"

#include <QDebug>

ZepRequestManager::ZepRequestManager(QObject* parent)
    : QObject(parent)
{}

ZepPacket ZepRequestManager::emptyRequest()
{
    ZepPacket packet;
    packet.command = noCommand;
    return packet;
}

void ZepRequestManager::addRequest(const ZepPacket& packet, int priority)
{
    m_queue[priority].append(packet);
}

bool ZepRequestManager::isWaiting(quint16 command, const QByteArray& data) const
{
    for (const QList<ZepPacket>& waiting : m_queue) {
        for (const ZepPacket& packet : waiting) {
            if (packet.command == command && packet.data == data)
                return true;
        }
    }
    return false;
}

bool ZepRequestManager::canSendNext() const
{
    return m_current.command == noCommand && !m_queue.isEmpty();
}

ZepPacket ZepRequestManager::takeAndPrepareNextRequest(const QDateTime& now)
{
    if (m_queue.isEmpty()) {
        qWarning().noquote() << "[ZepRequestManager]" << Q_FUNC_INFO << "Requests empty!";
        return ZepPacket();
    }
    if (m_current.command != noCommand) {
        qWarning().noquote() << "[ZepRequestManager]" << Q_FUNC_INFO
                             << "Current request with command" << m_current.command
                             << "not ackowledged!";
    }
    // QMap sorts its keys in ascending order, so the last entry has the highest priority: with 1
    // and 5 waiting, 5 is served.
    auto highest = std::prev(m_queue.end());
    m_current = highest->takeFirst();
    // An emptied list has to go, because canSendNext takes a remaining key for a waiting request
    // and takeFirst needs a non-empty list.
    if (highest->isEmpty())
        m_queue.erase(highest);
    m_sendTime = now;
    return m_current;
}

bool ZepRequestManager::acknowledgeRequest(quint16 command)
{
    // noCommand passes this check and releases whatever is in flight.
    if (command < noCommand && command != m_current.command) {
        qDebug().noquote() << "[ZepRequestManager]" << Q_FUNC_INFO
                           << "trying to acknowledge incorrect command" << command
                           << ", required is" << m_current.command;
        return false;
    }
    m_current = emptyRequest();
    return true;
}

bool ZepRequestManager::isTimedOut(const QDateTime& now, qint64 timeoutMs) const
{
    if (m_current.command > noCommand - 1)
        return false;
    // The limit itself still counts as in time: with 500 ms, 501 is the first timeout.
    return now.toMSecsSinceEpoch() - m_sendTime.toMSecsSinceEpoch() > timeoutMs;
}

void ZepRequestManager::clear()
{
    m_current = emptyRequest();
    m_queue.clear();
    m_sendTime = QDateTime();
}
