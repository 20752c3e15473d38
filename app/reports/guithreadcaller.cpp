/*
 * Passes functions to the GUI thread while the calling thread waits with a time limit. call() and
 * the queued lambda share two objects: PendingCall, which tells the caller that the lambda is
 * through, and Life, through which close() switches off lambdas that have not run yet. The first
 * timeout sets a flag that is not cleared again.
 */
#include "reports/guithreadcaller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>
#include <QWaitCondition>

namespace {

std::atomic<int> g_timeoutForTests{0};

// One call queued to the GUI thread, which its caller waits for.
struct PendingCall
{
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
};

} // namespace

GuiThreadCaller::GuiThreadCaller(const char* tag)
    : m_tag(tag)
    , m_life(QSharedPointer<Life>::create())
{}

GuiThreadCaller::~GuiThreadCaller()
{
    close();
}

void GuiThreadCaller::setTimeoutForTests(int ms)
{
    g_timeoutForTests.store(ms);
}

int GuiThreadCaller::timeout()
{
    const int forTests = g_timeoutForTests.load();
    return forTests > 0 ? forTests : TimeoutMs;
}

bool GuiThreadCaller::inGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void GuiThreadCaller::close()
{
    QMutexLocker lock(&m_life->mutex);
    m_life->alive = false;
}

bool GuiThreadCaller::call(const std::function<void()>& function, const char* what)
{
    const QString tag = QStringLiteral("[%1]:").arg(QLatin1String(m_tag));
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        qWarning().noquote() << tag << what << "needs an application object!";
        return false;
    }
    if (inGuiThread()) {
        function();
        return true;
    }
    if (m_unanswered.load()) {
        qWarning().noquote() << tag << what
                             << "skipped: the GUI thread did not answer an earlier call!";
        return false;
    }
    const QSharedPointer<PendingCall> pending = QSharedPointer<PendingCall>::create();
    // Both shared pointers are copied into the lambda, so it can still run after the caller has
    // timed out or this object is gone. Whatever the function itself captures by reference has no
    // such protection.
    const QSharedPointer<Life> life = m_life;
    QMetaObject::invokeMethod(
        application,
        [life, pending, function] {
            {
                // Held while the function runs, so the function must not call close(): the mutex
                // is not recursive.
                QMutexLocker lock(&life->mutex);
                if (life->alive)
                    function();
            }
            QMutexLocker lock(&pending->mutex);
            pending->done = true;
            pending->finished.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&pending->mutex);
    const int bound = timeout();
    const QDeadlineTimer deadline(bound);
    // The flag covers spurious wake-ups and a lambda that finishes before the wait starts; the
    // deadline is fixed, so repeated waits do not prolong it.
    while (!pending->done) {
        if (!pending->finished.wait(&pending->mutex, deadline))
            break;
    }
    if (!pending->done) {
        m_unanswered.store(true);
        qWarning().noquote() << tag << what << "GUI thread did not answer within" << bound << "ms";
        return false;
    }
    return true;
}
