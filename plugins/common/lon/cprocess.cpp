/*
 * Ends a worker thread without cancelling it: the request flag is set, pause() and the derived
 * class's own waits are woken, and the join is bounded by stopBoundMs.
 */
#include "common/lon/cprocess.h"

#include "qxtlogger.h"

#include <QDeadlineTimer>

CProcess::CProcess() = default;

CProcess::~CProcess()
{
    if (!stop()) {
        // Deleting a running thread would abort the program: wait for it however long it takes;
        // the overrun has been logged.
        QThread::wait();
    }
}

bool CProcess::stop()
{
    {
        // The flag is set under the mutex that pause() holds while testing it, so the wake-up
        // cannot fall between its test and its wait and be lost.
        QMutexLocker lock(&m_pauseMutex);
        m_stopRequested.store(true);
        m_pauseCondition.wakeAll();
    }
    wakeForStop();
    if (QThread::wait(QDeadlineTimer(stopBoundMs)))
        return true;
    qxtLog->error(QStringLiteral("LON"), QLatin1String(Q_FUNC_INFO),
                  QStringLiteral("worker %1 did not stop within %2 ms")
                      .arg(QString::fromLatin1(metaObject()->className()))
                      .arg(stopBoundMs));
    return false;
}

void CProcess::okResult()
{
    Result pending = ResultPending;
    result.compare_exchange_strong(pending, ResultOk);
}

void CProcess::failedResult()
{
    Result pending = ResultPending;
    result.compare_exchange_strong(pending, ResultFailed);
}

bool CProcess::pause(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&m_pauseMutex);
    // The loop absorbs spurious wake-ups; the deadline is a fixed point in time, so a repeated
    // wait gets just the time left.
    while (!m_stopRequested.load()) {
        if (!m_pauseCondition.wait(&m_pauseMutex, deadline))
            break;
    }
    return !m_stopRequested.load();
}
