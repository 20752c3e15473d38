/*
 * Implements the counted wake-up: signal() moves the counter under the mutex, and waiters compare
 * it with a ticket taken earlier.
 */
#include "common/lon/cevent.h"

#include <QDeadlineTimer>

void CEvent::signal()
{
    QMutexLocker lock(&m_mutex);
    ++m_counter;
    m_condition.wakeAll();
}

quint64 CEvent::ticket() const
{
    QMutexLocker lock(&m_mutex);
    return m_counter;
}

bool CEvent::wait(quint64 ticket, int sliceMs)
{
    // One deadline serves all rounds of the loop, so spurious wake-ups cannot lengthen the slice.
    QDeadlineTimer deadline(sliceMs);
    QMutexLocker lock(&m_mutex);
    // Spurious wake-ups return to the wait until the slice is over.
    while (m_counter == ticket) {
        if (!m_condition.wait(&m_mutex, deadline))
            break;
    }
    return m_counter != ticket;
}

void CEvent::wait()
{
    wait(ticket());
}
