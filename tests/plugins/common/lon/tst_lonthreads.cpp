// The stack's worker base and wake-up: workers stop cooperatively within their bound from every
// kind of wait, and a signal that comes between a waiter's check and its wait is not lost.

#include "logcapture.h"

#include "common/lon/cevent.h"
#include "common/lon/cprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

// A worker running the given body, which may use the protected waits through the worker.
class Worker : public CProcess
{
public:
    using Body = std::function<void(Worker&)>;
    explicit Worker(Body body, CEvent* event = nullptr)
        : m_body(std::move(body))
        , m_event(event)
    {}
    ~Worker() override { stop(); }

    void run() override { m_body(*this); }

    bool pauseFor(int ms) { return pause(ms); }
    void verdicts(bool failFirst)
    {
        if (failFirst) {
            failedResult();
            okResult();
        } else {
            okResult();
            failedResult();
        }
    }

    std::atomic<bool> running{false};

protected:
    void wakeForStop() override
    {
        if (m_event)
            m_event->signal();
    }

private:
    Body m_body;
    CEvent* m_event;
};

bool waitRunning(const Worker& worker)
{
    return QTest::qWaitFor([&] { return worker.running.load(); }, 10000);
}

} // namespace

class LonThreadsTest : public QObject
{
    Q_OBJECT

private slots:
    void ticketSeesEarlierSignal();
    void pingPongLosesNoWakeUp();
    void stopEndsLongPause();
    void stopEndsEventWait_data();
    void stopEndsEventWait();
    void destructorStopsRunningWorker();
    void overrunIsLoggedAndNotDeleted();
    void workerFirstVerdictWins();
    void stackNeverTerminatesThreads();
};

void LonThreadsTest::ticketSeesEarlierSignal()
{
    CEvent event;
    const quint64 ticket = event.ticket();
    event.signal(); // no thread waits yet
    QElapsedTimer timer;
    timer.start();
    QVERIFY(event.wait(ticket, 10000));
    QVERIFY2(timer.elapsed() < 5000, "a signal before the wait must not be lost");

    // With a ticket taken after the signal, the wait lasts its slice and says nothing moved.
    timer.restart();
    QVERIFY(!event.wait(event.ticket(), 50));
    QVERIFY(timer.elapsed() >= 40);
}

void LonThreadsTest::pingPongLosesNoWakeUp()
{
    // Two threads hand a counter to each other through one event, each checking the counter
    // before its wait: a wake-up lost between check and wait shows as a wait running out.
    CEvent event;
    QMutex mutex;
    int counter = 0;
    constexpr int rounds = 2000;
    std::atomic<int> lostWaits{0};
    auto player = [&](int parity) {
        return [&, parity](Worker&) {
            for (;;) {
                const quint64 ticket = event.ticket();
                {
                    QMutexLocker lock(&mutex);
                    if (counter >= rounds)
                        return;
                    if (counter % 2 == parity) {
                        ++counter;
                        lock.unlock();
                        event.signal();
                        continue;
                    }
                }
                if (!event.wait(ticket, 5000)) {
                    ++lostWaits;
                    return;
                }
            }
        };
    };
    Worker even(player(0));
    Worker odd(player(1));
    even.start();
    odd.start();
    QVERIFY(QTest::qWaitFor([&] { return even.isFinished() && odd.isFinished(); }, 60000));
    QCOMPARE(lostWaits.load(), 0);
    QCOMPARE(counter, rounds);
}

void LonThreadsTest::stopEndsLongPause()
{
    // Like the link's connect wait: one long wait that the stop must cut short.
    Worker worker([](Worker& self) {
        self.running = true;
        while (self.pauseFor(10000)) {
        }
    });
    worker.start();
    QVERIFY(waitRunning(worker));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(worker.stop());
    QVERIFY(timer.elapsed() < CProcess::stopBoundMs);
    QVERIFY(worker.isFinished());
    QVERIFY(worker.isStopRequested());
}

void LonThreadsTest::stopEndsEventWait_data()
{
    QTest::addColumn<bool>("wakesEvent");
    QTest::newRow("woken by the stop") << true;
    QTest::newRow("seen at the end of a slice") << false;
}

void LonThreadsTest::stopEndsEventWait()
{
    // Like a synchronous request: waiting on the link's event for an answer that never comes.
    QFETCH(bool, wakesEvent);
    CEvent event;
    Worker worker(
        [&event](Worker& self) {
            self.running = true;
            while (!self.isStopRequested())
                event.wait(event.ticket());
        },
        wakesEvent ? &event : nullptr);
    worker.start();
    QVERIFY(waitRunning(worker));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(worker.stop());
    QVERIFY(timer.elapsed() < CProcess::stopBoundMs);
    QVERIFY(worker.isFinished());
}

void LonThreadsTest::destructorStopsRunningWorker()
{
    QElapsedTimer timer;
    {
        Worker worker([](Worker& self) {
            self.running = true;
            while (self.pauseFor(500)) {
            }
        });
        worker.start();
        QVERIFY(waitRunning(worker));
        timer.start();
    }
    QVERIFY(timer.elapsed() < CProcess::stopBoundMs);
}

void LonThreadsTest::overrunIsLoggedAndNotDeleted()
{
    LogCapture log;
    std::atomic<bool> release{false};
    Worker worker([&release](Worker& self) {
        self.running = true;
        // Deaf to the stop request, bounded by its own time.
        QElapsedTimer own;
        own.start();
        while (!release.load() && own.elapsed() < 30000)
            QThread::msleep(5);
    });
    worker.start();
    QVERIFY(waitRunning(worker));
    QVERIFY(!worker.stop());
    QVERIFY(worker.isRunning());
    QVERIFY(log.contains(QStringLiteral("did not stop within 2000 ms")));
    release = true;
    QVERIFY(worker.wait(10000));
}

void LonThreadsTest::workerFirstVerdictWins()
{
    Worker failing([](Worker& self) { self.verdicts(true); });
    Worker succeeding([](Worker& self) { self.verdicts(false); });
    QCOMPARE(failing.getResult(), ResultPending);
    failing.start();
    succeeding.start();
    QVERIFY(failing.wait(10000));
    QVERIFY(succeeding.wait(10000));
    QCOMPARE(failing.getResult(), ResultFailed);
    QCOMPARE(succeeding.getResult(), ResultOk);
}

void LonThreadsTest::stackNeverTerminatesThreads()
{
    const QString folder = QStringLiteral(CORVANE_SOURCE_DIR "/plugins/common/lon");
    QDirIterator it(folder, {"*.h", "*.cpp"}, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        ++files;
        QVERIFY2(!file.readAll().contains("terminate("), qPrintable(file.fileName()));
    }
    QVERIFY(files > 0);
}

QTEST_GUILESS_MAIN(LonThreadsTest)
#include "tst_lonthreads.moc"
