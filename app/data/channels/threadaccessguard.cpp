/*
 * Compares the calling thread with the recorded one and logs a mismatch, leaving it to the caller
 * to act on the result.
 */
#include "data/channels/threadaccessguard.h"

#include <QDebug>

bool ThreadAccessGuard::checkAccessThread() const
{
    QThread* const access = m_accessThread.data();
    if (!access)
        return true;
    QThread* const current = QThread::currentThread();
    if (!current || current == access)
        return true;
    qDebug() << "Access from " << current << " into Object" << static_cast<const void*>(this)
             << "living in" << access;
    return false;
}
