/*
 * Exercises the job queue and its table of job states, from adding a job to its end, cancellation
 * and cleanup. Three set-ups occur: a started worker thread, a worker that runs a job inside
 * addJob, and a worker never started whose job slots the test calls itself under a false clock.
 * Semaphores, not sleeps, hold jobs at a chosen point, and their 60 s bounds keep a failed test
 * from hanging. Jobs capture test locals by reference, so the worker has to be idle or stopped
 * before those locals go.
 */
#include "core/backgroundworker.h"
#include "data/jobs/abstractjob.h"
#include "data/jobs/jobhandle.h"

#include <QAtomicInt>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

// A job that runs a function; the precondition and the answer to a cancel request are settable.
class FunctionJob : public AbstractJob
{
    Q_OBJECT

public:
    explicit FunctionJob(std::function<bool()> work = {})
        : m_work(std::move(work))
    {}

    bool checkPrecondition() const override
    {
        // The base class is asked first; if it refuses, the settable function is not called. An
        // empty function means no further condition.
        return AbstractJob::checkPrecondition() && (!precondition || precondition());
    }
    // The function's result is the job's result; a job without a function succeeds.
    bool execute() override { return m_work ? m_work() : true; }
    bool onCancel() override { return acceptsCancel; }

    // Called on the thread that runs the job, so it has to be set before the job is added.
    std::function<bool()> precondition;
    // Cancel requests are refused unless a test sets this.
    bool acceptsCancel = false;

private:
    std::function<bool()> m_work;
};

// For jobs that need no settings. Tests that set a precondition or the cancel answer build the job
// by hand first.
static AbstractJobSharedPtr makeJob(std::function<bool()> work = {})
{
    return AbstractJobSharedPtr(new FunctionJob(std::move(work)));
}

// Gives a default entry if the id is not in the table, so callers that care whether it exists
// compare the returned id with the one asked for.
static BackgroundWorker::JobInfo entry(const BackgroundWorker& worker, quint64 id)
{
    const QList<BackgroundWorker::JobInfo> states = worker.jobStates();
    for (const BackgroundWorker::JobInfo& info : states) {
        if (info.id == id)
            return info;
    }
    return {};
}

class TstBackgroundWorker : public QObject
{
    Q_OBJECT

private slots:
    void runsJobsInOrderInWorkerThread();
    void startedWhenAddedWhileNothingRuns();
    void preconditionFailureEndsWithoutRunning();
    void cancelledThroughHandle();
    void nullJobGivesNullHandle();
    void cleanupRemovesOnlyOldEndedEntries_data();
    void cleanupRemovesOnlyOldEndedEntries();
    void cleanupKeepsActiveEntries();
    void stopReturnsAfterThreadEnded();
    void busyDetection_data();
    void busyDetection();
    void drainWaitsForQueuedJobsAndReportsLeftovers();
    void jobsAddedFromWorkerThread();
};

void TstBackgroundWorker::runsJobsInOrderInWorkerThread()
{
    BackgroundWorker worker(0, false);
    QSignalSpy finishedSpy(&worker, &BackgroundWorker::finished);
    worker.start();

    constexpr int count = 1000;
    QMutex mutex;
    QList<int> order;
    QStringList threadNames;
    QList<quint64> ids;
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because it changes with the loop; the lists are shared by
        // reference and guarded by the mutex.
        AbstractJobSharedPtr job = makeJob([&, i] {
            QMutexLocker locker(&mutex);
            order.append(i);
            threadNames.append(QThread::currentThread()->objectName());
            return true;
        });
        // The id is noted to find the job's entry in the table later.
        ids.append(job->id());
        QVERIFY(worker.addJob(job));
    }
    QVERIFY(worker.waitForIdle(60000));

    QMutexLocker locker(&mutex);
    QCOMPARE(order.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(order.at(i), i);
    // The set folds a thousand names into one, so a single job run on another thread would show up
    // as a second element.
    QCOMPARE(QSet<QString>(threadNames.begin(), threadNames.end()),
             QSet<QString>{QStringLiteral("BackgroundWorker")});
    QHash<quint64, BackgroundWorker::JobInfo> table;
    for (const BackgroundWorker::JobInfo& info : worker.jobStates())
        table.insert(info.id, info);
    // Entries stay in the table after their jobs have ended. Keyed by id, two jobs with the same
    // id would make this count too small.
    QCOMPARE(table.size(), count);
    for (quint64 id : ids) {
        const BackgroundWorker::JobInfo info = table.value(id);
        QCOMPARE(info.state, int(BackgroundWorker::Finished));
        QCOMPARE(info.name, QStringLiteral("FunctionJob"));
        QVERIFY(info.created.isValid());
        // Both times may fall into the same millisecond, so equality is allowed.
        QVERIFY(info.ended >= info.created);
    }
    QVERIFY(worker.isIdle());
    // The signal may come after waitForIdle has returned, so it is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(!finishedSpy.isEmpty(), 60000);
    worker.stop();
}

// Adding a job emits started as long as no job is running. The first job is held twice, in its
// precondition and in its work: the second job, added during the check, raises the count to 2, and
// the third, added during the work, leaves it there.
void TstBackgroundWorker::startedWhenAddedWhileNothingRuns()
{
    BackgroundWorker worker(0, false);
    QSignalSpy startedSpy(&worker, &BackgroundWorker::started);
    QSignalSpy finishedSpy(&worker, &BackgroundWorker::finished);
    worker.start();

    // The first semaphore reports that the check was entered, the second lets the check pass, the
    // third ends the work.
    QSemaphore checking;
    QSemaphore startFirst;
    QSemaphore release;
    auto* first = new FunctionJob([&] { return release.tryAcquire(1, 60000); });
    first->precondition = [&] {
        checking.release();
        return startFirst.tryAcquire(1, 60000);
    };
    worker.addJob(AbstractJobSharedPtr(first));
    QCOMPARE(startedSpy.count(), 1);
    // A job that is only checking its precondition does not count as running.
    QVERIFY(checking.tryAcquire(1, 60000));
    worker.addJob(makeJob());
    QCOMPARE(startedSpy.count(), 2);

    startFirst.release();
    // Passing the check and becoming Running happen on the worker thread, so the state has to be
    // awaited before the third job is added.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isBusy(), 60000);
    worker.addJob(makeJob());
    QCOMPARE(startedSpy.count(), 2);
    QCOMPARE(finishedSpy.count(), 0);

    release.release();
    QVERIFY(worker.waitForIdle(60000));
    // How often the signal comes in total is not fixed here, just that it comes.
    QTRY_VERIFY_WITH_TIMEOUT(finishedSpy.count() >= 1, 60000);
    worker.stop();
}

void TstBackgroundWorker::preconditionFailureEndsWithoutRunning()
{
    // Everything runs inside addJob here, so the table can be read in the middle of the run.
    BackgroundWorker worker(0, true);
    auto* job = new FunctionJob([] { return true; });
    // Read before the job is handed over, because the worker then owns it and the raw pointer must
    // not be used afterwards.
    const quint64 id = job->id();
    // Both start values would fail the checks below, so a precondition that was never called is
    // noticed.
    bool busyWhileChecking = true;
    int stateWhileChecking = -1;
    // Calls back into the worker from inside addJob, so the worker must be able to answer while a
    // check is in progress.
    job->precondition = [&] {
        busyWhileChecking = worker.isBusy();
        stateWhileChecking = entry(worker, id).state;
        return false;
    };
    // Has to be announced before the message is written; the test also fails if the message does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, "[JobExecutor]: \"FunctionJob\" failed!");
    worker.addJob(AbstractJobSharedPtr(job));

    QCOMPARE(stateWhileChecking, int(BackgroundWorker::CheckingPrecondition));
    QVERIFY(!busyWhileChecking);
    const BackgroundWorker::JobInfo info = entry(worker, id);
    QCOMPARE(info.state, int(BackgroundWorker::PreconditionFailed));
    // A job that never ran still gets an end time, which the cleanup needs.
    QVERIFY(info.ended.isValid());
    QVERIFY(worker.isIdle());
}

void TstBackgroundWorker::cancelledThroughHandle()
{
    BackgroundWorker worker(0, false);
    bool ran = false;
    auto* job = new FunctionJob([&] { return ran = true; });
    job->acceptsCancel = true;
    const quint64 id = job->id();
    QSharedPointer<JobHandle> handle = worker.addJob(AbstractJobSharedPtr(job));
    QVERIFY(handle);
    // The thread is not started yet, so the job is certainly still queued when it is cancelled.
    handle->cancel();
    worker.start();
    QVERIFY(worker.waitForIdle(60000));
    // Even a cancelled job has to leave the queue, or waitForIdle would not return; its work must
    // not run.
    QVERIFY(!ran);
    QCOMPARE(entry(worker, id).state, int(BackgroundWorker::Cancelled));
    worker.stop();
}

void TstBackgroundWorker::nullJobGivesNullHandle()
{
    BackgroundWorker worker(0, true);
    QSignalSpy startedSpy(&worker, &BackgroundWorker::started);
    // A null job leaves no trace: no handle, no table entry and no signal.
    QVERIFY(!worker.addJob(AbstractJobSharedPtr()));
    QVERIFY(worker.jobStates().isEmpty());
    QCOMPARE(startedSpy.count(), 0);
}

// An ended entry goes once its age in whole seconds exceeds 300: 299 s stays, 300.999 s counts as
// 300 and stays, 301 s goes. The same holds for the three ways a job can end, which makes nine
// rows.
void TstBackgroundWorker::cleanupRemovesOnlyOldEndedEntries_data()
{
    QTest::addColumn<int>("endState");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("kept");

    const QList<QPair<int, const char*>> ends{{BackgroundWorker::Finished, "finished"},
                                              {BackgroundWorker::Cancelled, "cancelled"},
                                              {BackgroundWorker::PreconditionFailed, "failed"}};
    for (const auto& end : ends) {
        QTest::addRow("%s 299 s", end.second) << end.first << qint64(299000) << true;
        // Only whole seconds count.
        QTest::addRow("%s 300.999 s", end.second) << end.first << qint64(300999) << true;
        QTest::addRow("%s 301 s", end.second) << end.first << qint64(301000) << false;
    }
}

void TstBackgroundWorker::cleanupRemovesOnlyOldEndedEntries()
{
    QFETCH(int, endState);
    QFETCH(qint64, ageMs);
    QFETCH(bool, kept);

    // The thread is never started: the table is driven through the job slots directly.
    BackgroundWorker worker(0, false);
    qint64 clock = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch();
    // The clock is read through a reference, so adding to the variable moves the worker's time. It
    // has to be set before the job is added, so that the recorded times come from it.
    worker.setClock([&clock] { return clock; });

    AbstractJobSharedPtr job = makeJob();
    const quint64 id = job->id();
    worker.addJob(job);
    // The slots are called in the order in which a running job would report: check, then start and
    // finish, or one of the two other ends.
    worker.onJobCheckingPrecondition(id);
    if (endState == BackgroundWorker::Finished) {
        worker.onJobStarted(id);
        worker.onJobFinished(id);
    } else if (endState == BackgroundWorker::Cancelled) {
        worker.onJobCancelled(id);
    } else {
        worker.onJobPreconditionFailed(id);
    }
    QCOMPARE(entry(worker, id).state, endState);
    // The end time must be exactly the false clock's, otherwise the ages below would mean nothing.
    QCOMPARE(entry(worker, id).ended, QDateTime::fromMSecsSinceEpoch(clock));

    clock += ageMs;
    worker.onJobCleanup();
    // A removed entry comes back as a default one, whose id differs.
    QCOMPARE(entry(worker, id).id == id, kept);

    // Signals for an entry that the cleanup removed change nothing.
    worker.onJobFinished(id);
    QCOMPARE(entry(worker, id).id == id, kept);
}

void TstBackgroundWorker::cleanupKeepsActiveEntries()
{
    BackgroundWorker worker(0, false);
    qint64 clock = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch();
    worker.setClock([&clock] { return clock; });

    // The three jobs end up queued, checking and running, the states that no age may remove.
    QList<quint64> ids;
    for (int i = 0; i < 3; ++i) {
        AbstractJobSharedPtr job = makeJob();
        ids.append(job->id());
        worker.addJob(job);
    }
    worker.onJobCheckingPrecondition(ids.at(1));
    worker.onJobCheckingPrecondition(ids.at(2));
    worker.onJobStarted(ids.at(2));

    // Thirty days are 2592000000 ms, more than a 32-bit int holds, so the first factor is widened
    // before multiplying.
    clock += qint64(30) * 24 * 3600 * 1000;
    worker.onJobCleanup();
    QCOMPARE(entry(worker, ids.at(0)).state, int(BackgroundWorker::Queued));
    QCOMPARE(entry(worker, ids.at(1)).state, int(BackgroundWorker::CheckingPrecondition));
    QCOMPARE(entry(worker, ids.at(2)).state, int(BackgroundWorker::Running));
    QVERIFY(worker.isBusy());
}

// Stopping lets the running job finish, starts none of the queued ones and returns once the thread
// has ended.
void TstBackgroundWorker::stopReturnsAfterThreadEnded()
{
    BackgroundWorker worker(0, false);
    worker.start();

    QSemaphore entered;
    QSemaphore release;
    // Written on the worker thread and read here, hence atomic.
    QAtomicInt firstDone = 0;
    QAtomicInt laterRan = 0;
    worker.addJob(makeJob([&] {
        entered.release();
        const bool ok = release.tryAcquire(1, 60000);
        firstDone = 1;
        return ok;
    }));
    QList<quint64> later;
    for (int i = 0; i < 3; ++i) {
        AbstractJobSharedPtr job = makeJob([&] {
            laterRan = 1;
            return true;
        });
        later.append(job->id());
        worker.addJob(job);
    }
    // Without this wait, stop could come before the first job has begun, and that job would never
    // run.
    QVERIFY(entered.tryAcquire(1, 60000));

    // The running job is let go only by an event of this thread, which stop must process.
    QTimer::singleShot(0, this, [&] { release.release(); });
    // If stop blocked without processing events, the timer could not fire and the job would wait
    // out its 60 s.
    worker.stop();

    QVERIFY(worker.workerThread()->isFinished());
    QCOMPARE(firstDone.loadRelaxed(), 1);
    QCOMPARE(laterRan.loadRelaxed(), 0);
    // Delivers any state changes still queued for this thread, so a later job that was wrongly
    // started would show in the table.
    QCoreApplication::processEvents();
    for (quint64 id : later)
        QCOMPARE(entry(worker, id).state, int(BackgroundWorker::Queued));
}

void TstBackgroundWorker::busyDetection_data()
{
    QTest::addColumn<qint64>("timeout");
    QTest::newRow("zero disables") << qint64(0);
    QTest::newRow("negative disables") << qint64(-5);
    QTest::newRow("positive") << qint64(1);
}

// A thread counts as busy when its job has run longer than the given time; zero or a negative time
// switches this off.
void TstBackgroundWorker::busyDetection()
{
    QFETCH(qint64, timeout);
    BackgroundWorker worker(timeout, false);
    worker.start();
    QVERIFY(!worker.isThreadBusy());

    QSemaphore entered;
    QSemaphore release;
    worker.addJob(makeJob([&] {
        entered.release();
        return release.tryAcquire(1, 60000);
    }));
    QVERIFY(entered.tryAcquire(1, 60000));
    if (timeout > 0) {
        // The job is held by the semaphore, so it is bound to pass the limit of 1 however slow the
        // machine is.
        QTRY_VERIFY_WITH_TIMEOUT(worker.isThreadBusy(), 60000);
    } else {
        // Well past any bound of a few milliseconds.
        QThread::msleep(20);
        QVERIFY(!worker.isThreadBusy());
    }
    release.release();
    QVERIFY(worker.waitForIdle(60000));
    // Once the job has ended the thread is no longer busy, whatever the limit.
    QVERIFY(!worker.isThreadBusy());
    worker.stop();
}

void TstBackgroundWorker::drainWaitsForQueuedJobsAndReportsLeftovers()
{
    BackgroundWorker worker(0, false);
    worker.start();

    // Work that is only queued when the wait begins still runs before the wait returns.
    QAtomicInt ran = 0;
    // Fifty jobs of at least 100 microseconds take 5 ms or more in total, so some are likely to be
    // waiting when drain begins.
    for (int i = 0; i < 50; ++i) {
        worker.addJob(makeJob([&] {
            QThread::usleep(100);
            ran.fetchAndAddRelaxed(1);
            return true;
        }));
    }
    QVERIFY(worker.drain());
    QCOMPARE(ran.loadRelaxed(), 50);
    QVERIFY(worker.unfinishedJobs().isEmpty());

    QSemaphore entered;
    QSemaphore release;
    AbstractJobSharedPtr blocking = makeJob([&] {
        entered.release();
        return release.tryAcquire(1, 60000);
    });
    AbstractJobSharedPtr queued = makeJob();
    const quint64 blockingId = blocking->id();
    const quint64 queuedId = queued->id();
    worker.addJob(blocking);
    worker.addJob(queued);
    // Drops the test's own references, so the report on leftovers has to work from what the worker
    // holds.
    blocking.reset();
    queued.reset();
    QVERIFY(entered.tryAcquire(1, 60000));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[BackgroundWorker\\]: Jobs still unfinished"));
    // The first job's state is left open in this pattern, while the second must be reported as
    // state 0, still in the queue.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("Unfinished job %1 \"FunctionJob\"").arg(blockingId)));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("Unfinished job %1 \"FunctionJob\" state 0").arg(queuedId)));
    // The first job cannot end before it is released, so the 50 ms bound runs out and drain
    // reports failure.
    QVERIFY(!worker.drain(50));
    // The running job counts as unfinished along with the queued one.
    QCOMPARE(worker.unfinishedJobs().size(), 2);
    // The measuring screen keeps itself open while this holds.
    QVERIFY(worker.hasQueuedJobs());

    release.release();
    QVERIFY(worker.waitForIdle(60000));
    QVERIFY(worker.unfinishedJobs().isEmpty());
    QVERIFY(!worker.hasQueuedJobs());
    worker.stop();
}

// A job may add further jobs to its own worker. They run nested inside addJob, so 200 inner jobs
// are done before the outer one ends.
void TstBackgroundWorker::jobsAddedFromWorkerThread()
{
    BackgroundWorker worker(0, false);
    worker.start();

    constexpr int count = 200;
    QAtomicInt outerDone = 0;
    QList<int> ranBeforeAddReturned;
    worker.addJob(makeJob([&] {
        for (int i = 0; i < count; ++i) {
            bool ran = false;
            // The reference to this loop's local is valid just because the job runs before addJob
            // returns.
            worker.addJob(makeJob([&ran] { return ran = true; }));
            // A job queued on the worker thread runs at once, inside addJob.
            if (ran)
                ranBeforeAddReturned.append(i);
        }
        outerDone = 1;
        return true;
    }));
    // Read the table from this thread while the worker thread keeps adding to it.
    while (!outerDone.loadRelaxed())
        QVERIFY(worker.jobStates().size() <= count + 1);

    QVERIFY(worker.waitForIdle(60000));
    // The worker thread alone fills this list, so it is read after the wait, when no job can write
    // to it.
    QCOMPARE(ranBeforeAddReturned.size(), count);
    const QList<BackgroundWorker::JobInfo> states = worker.jobStates();
    // The 200 inner jobs and the outer one.
    QCOMPARE(states.size(), count + 1);
    for (const BackgroundWorker::JobInfo& info : states)
        QCOMPARE(info.state, int(BackgroundWorker::Finished));
    worker.stop();
}

QTEST_GUILESS_MAIN(TstBackgroundWorker)
#include "tst_backgroundworker.moc"
