/*
 * Lets eight threads ask for CoreContext::instance() at nearly the same moment and checks that
 * they all get one object. It has a main of its own because the race exists only while no instance
 * has been created yet.
 */
#include "coretestsupport.h"

#include "core/corecontext.h"

#include <QApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>

class TestCoreContextInstance : public QObject
{
    Q_OBJECT
private slots:
    void racingThreadsCreateOneObject();
};

void TestCoreContextInstance::racingThreadsCreateOneObject()
{
    constexpr int threadCount = 8;
    QSemaphore ready;
    std::atomic<bool> go{false};
    CoreContext* seen[threadCount] = {};
    QList<QThread*> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.append(QThread::create([&, i] {
            ready.release();
            // Spinning on the flag, rather than blocking, lets the threads go on almost together
            // once it is set.
            while (!go.load())
                QThread::yieldCurrentThread();
            // Each thread writes only its own element, and the array is read after wait() has
            // returned, so no lock is needed.
            seen[i] = CoreContext::instance();
        }));
        threads.last()->start();
    }
    ready.acquire(threadCount);
    go = true;
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    QVERIFY(seen[0] != nullptr);
    for (CoreContext* context : seen)
        QCOMPARE(context, seen[0]);
    QCOMPARE(CoreContext::instance(), seen[0]);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCoreContextInstance)
#include "tst_corecontextinstance.moc"
