/*
 * Sends a reply to a packet of the right size and restarts a single-shot watchdog with it. The
 * watchdog runs from activate() to deactivate(); its expiry is passed on as timeout().
 */
#include "alivechecker.h"

#include "dampexcodes.h"

#include <QTimer>

AliveChecker::AliveChecker(quint8 firstId, quint8 secondId, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_firstId(firstId)
    , m_secondId(secondId)
    , m_watchdog(new QTimer(this))
{
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(timeoutMs);
    connect(m_watchdog, &QTimer::timeout, this, &AliveChecker::timeout);
}

bool AliveChecker::isActive() const
{
    return m_watchdog->isActive();
}

int AliveChecker::timeoutMs() const
{
    return m_watchdog->interval();
}

void AliveChecker::onLonPacket(const QByteArray& data)
{
    if (data.size() != Dampex::AlivePacketSize)
        return;
    // A fault flag does not end the handling: the reply still goes out.
    if (data.at(6) != 0)
        emit fatalErrorState();
    QByteArray reply(Dampex::AliveReplySize, '\0');
    reply[0] = data.at(0);
    reply[1] = char(Dampex::PcNode);
    reply[2] = char(m_firstId);
    reply[3] = char(m_secondId);
    reply[6] = data.at(7);
    emit send(qint8(Dampex::PcNode), qint8(Dampex::AliveReplyNv), reply);
    // A stopped watchdog stays stopped, or a late packet after deactivate() would lead to a
    // time-out with no connection to watch.
    if (m_watchdog->isActive())
        m_watchdog->start();
}

void AliveChecker::setTimeout(int timeout)
{
    // A running watchdog starts over with the new interval.
    m_watchdog->setInterval(timeout);
}

void AliveChecker::activate()
{
    m_watchdog->start();
}

void AliveChecker::deactivate(int)
{
    m_watchdog->stop();
}
