/*
 * Runs single jobs and job trees through JobExecutor and checks ids, order, signals, cancelling,
 * stopping and timeouts. Tests build TestJob objects with makeJob, set their switches or a work
 * function and hand the root to execute, which has run the tree by the time it returns. A job
 * proves that it ran by appending its label to a QStringList owned by the test, so expected traces
 * read as execution order. Log output is checked through WarningCapture or QTest::ignoreMessage.
 * The id counter is shared by the whole process, so the first test slot has to stay first.
 */
#include "data/jobs/abstractjob.h"
#include "data/jobs/jobexecutor.h"
#include "data/jobs/jobhandle.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <functional>
#include <set>

namespace {

// Collects warnings so a test can tell whether the executor logged anything.
class WarningCapture
{
public:
    // The message list is static and outlives the object, so it is emptied here; otherwise a test
    // would see the warnings of an earlier one.
    WarningCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&WarningCapture::handler);
    }
    // Puts the earlier handler back, so that Qt Test handles messages itself again once the
    // capture goes out of scope.
    ~WarningCapture() { qInstallMessageHandler(m_previous); }

    QStringList messages() const { return s_messages; }

private:
    // Qt takes a plain function pointer as message handler, hence a static function and a static
    // list.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Nothing is passed on to the previous handler, so captured warnings do not reach the test
        // output and debug messages vanish.
        if (type == QtWarningMsg || type == QtCriticalMsg)
            s_messages.append(text);
    }

    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// A job whose behaviour each test sets; it writes its label into a shared trace when it runs.
class TestJob : public AbstractJob
{
    Q_OBJECT

public:
    explicit TestJob(QString label, QStringList* trace = nullptr)
        : m_label(std::move(label))
        , m_trace(trace)
    {}

    // The base class is asked first and can still refuse; the switch only adds one more reason to
    // fail.
    bool checkPrecondition() const override
    {
        return AbstractJob::checkPrecondition() && precondition;
    }
    QString description() const override
    {
        return AbstractJob::description() + QStringLiteral(" [%1]").arg(m_label);
    }
    bool execute() override
    {
        // The label is written before the work runs, so a job comes ahead of whatever its work
        // executes: "outer" before "inner" in the nested test.
        if (m_trace)
            m_trace->append(m_label);
        // A work function, when set, decides the outcome and the result switch is ignored.
        return work ? work(this) : result;
    }
    bool onCancel() override { return acceptsCancel; }

    // With these defaults a job passes its check, succeeds and refuses to be cancelled.
    bool precondition = true;
    bool acceptsCancel = false;
    bool result = true;
    // Receives the job as an argument, so a lambda can add children without holding a shared
    // pointer to its own job, which would be a reference cycle.
    std::function<bool(TestJob*)> work;

private:
    QString m_label;
    // Not owned, and null in tests that do not look at the order. The list has to outlive the
    // job's run.
    QStringList* m_trace;
};

// A job that adds children named in a map when it runs.
static QSharedPointer<TestJob> makeJob(const QString& label, QStringList* trace,
                                       std::function<bool(TestJob*)> work = {})
{
    auto job = QSharedPointer<TestJob>::create(label, trace);
    job->work = std::move(work);
    return job;
}

class TstJobFramework : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slots in the order of their declaration; a slot placed above this one that
    // makes a job would shift the ids.
    void firstJobHasIdZero();
    void idsWrapAfterLargestValue();
    void idsAreUniqueAcrossThreads();
    void treeRunsBreadthFirstAndChainsNames();
    void runEmitsSignalsInProtocolOrder_data();
    void runEmitsSignalsInProtocolOrder();
    void failedJobStillRunsItsChildren_data();
    void failedJobStillRunsItsChildren();
    void refusedCancelIsAskedAgain();
    void rootHandleCancelsWaitingDescendantsAfterRootIsGone();
    void jobWithoutLiveHandleGivesChildrenNoHandle();
    void secondHandleIsRefused();
    void stopDropsRestOfTreeAndLaterCalls();
    void nullJobIsSkipped();
    void sharedPointerTravelsAsMetaType();
    void timeoutDisabledWhenZeroOrLess();
    void timedOutOnlyAfterTimeoutWhileRunning();
    void nestedExecuteKeepsOuterTreeRunning();
};

void TstJobFramework::firstJobHasIdZero()
{
    // Runs first in this process, before any other job was made.
    TestJob first(QStringLiteral("first"));
    QCOMPARE(first.id(), quint64(0));
    TestJob second(QStringLiteral("second"));
    QCOMPARE(second.id(), quint64(1));
}

void TstJobFramework::idsWrapAfterLargestValue()
{
    // The largest id is 2147483636. Starting one below it, the third job already begins again at
    // 0.
    JobCounter::setNext(2147483635);
    TestJob a(QStringLiteral("a"));
    TestJob b(QStringLiteral("b"));
    TestJob c(QStringLiteral("c"));
    QCOMPARE(a.id(), quint64(2147483635));
    QCOMPARE(b.id(), quint64(2147483636));
    QCOMPARE(c.id(), quint64(0));
}

void TstJobFramework::idsAreUniqueAcrossThreads()
{
    JobCounter::setNext(0);
    constexpr int threads = 4;
    constexpr int perThread = 5000;
    QMutex mutex;
    std::set<quint64> ids;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread gathers its ids in a local vector and takes the mutex once at the end, so
        // the lock does not keep the threads in step while they draw ids.
        workers.append(QThread::create([&] {
            std::vector<quint64> local;
            for (int i = 0; i < perThread; ++i)
                local.push_back(TestJob(QString()).id());
            QMutexLocker locker(&mutex);
            ids.insert(local.begin(), local.end());
        }));
    }
    for (QThread* worker : workers)
        worker->start();
    for (QThread* worker : workers) {
        QVERIFY(worker->wait(60000));
        delete worker;
    }
    QCOMPARE(ids.size(), size_t(threads * perThread));
    // 4 threads with 5000 jobs each give 20000 distinct ids. Counted from 0 the largest must then
    // be 19999, which also rules out skipped numbers.
    QCOMPARE(*ids.rbegin(), quint64(threads * perThread - 1));
}

void TstJobFramework::treeRunsBreadthFirstAndChainsNames()
{
    QStringList trace;
    QSharedPointer<TestJob> d;
    QSharedPointer<TestJob> c;
    // D is added while B runs but lands behind C, which A had added before. A depth-first run
    // would give A, B, D, C instead.
    auto b = makeJob(QStringLiteral("B"), &trace, [&](TestJob* self) {
        d = makeJob(QStringLiteral("D"), &trace);
        self->addJob(d);
        return true;
    });
    auto a = makeJob(QStringLiteral("A"), &trace, [&](TestJob* self) {
        self->addJob(b);
        c = makeJob(QStringLiteral("C"), &trace);
        self->addJob(c);
        return true;
    });
    // Read before the run, while neither job has been given a name, so the expected names are
    // built from the bare descriptions.
    const QString aDescription = a->description();
    const QString bDescription = b->description();
    QCOMPARE(aDescription, QStringLiteral("TestJob [A]"));

    JobExecutor executor(0);
    executor.execute(a);

    QCOMPARE(trace, QStringList({"A", "B", "C", "D"}));
    QVERIFY(a->name().isEmpty());
    QCOMPARE(b->name(), aDescription);
    QCOMPARE(c->name(), aDescription);
    // With the labels filled in this is "TestJob [A] -> TestJob [B]": the path from the root to
    // the parent, without D itself.
    QCOMPARE(d->name(), aDescription + QStringLiteral(" -> ") + bDescription);
    // The executor has taken the children out of their parent, so nothing is left to run a second
    // time.
    QVERIFY(a->takeJobs().isEmpty());
}

void TstJobFramework::runEmitsSignalsInProtocolOrder_data()
{
    QTest::addColumn<bool>("precondition");
    QTest::addColumn<bool>("acceptsCancel");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("signalsSeen");
    QTest::addColumn<bool>("executed");
    QTest::addColumn<bool>("logsFailure");

    const QStringList ran{"checkingPrecondition", "started", "finished"};
    // A failing execute still ends in finished, so the signals look like success and the log line
    // tells the two apart. A failed precondition is logged as well, an accepted cancel is not.
    QTest::newRow("runs") << true << false << true << ran << true << false;
    QTest::newRow("execute fails") << true << false << false << ran << true << true;
    QTest::newRow("precondition fails")
        << false << false << true << QStringList{"checkingPrecondition", "preconditionFailed"}
        << false << true;
    QTest::newRow("cancel accepted")
        << true << true << true << QStringList{"checkingPrecondition", "cancelled"} << false
        << false;
    QTest::newRow("cancel refused") << true << false << true << ran << true << false;
}

void TstJobFramework::runEmitsSignalsInProtocolOrder()
{
    QFETCH(bool, precondition);
    QFETCH(bool, acceptsCancel);
    QFETCH(bool, result);
    QFETCH(QStringList, signalsSeen);
    QFETCH(bool, executed);
    QFETCH(bool, logsFailure);

    QStringList trace;
    auto job = makeJob(QStringLiteral("job"), &trace);
    job->precondition = precondition;
    job->acceptsCancel = acceptsCancel;
    job->result = result;
    const quint64 id = job->id();

    QStringList seen;
    // Makes a slot for one signal. The name and id are copied into the inner lambda because the
    // parameter is gone once record returns, while seen lives as long as the test.
    auto record = [&](const char* name) {
        return [&seen, name, id](quint64 emittedId) {
            QCOMPARE(emittedId, id);
            seen.append(QString::fromLatin1(name));
        };
    };
    connect(job.data(), &AbstractJob::checkingPrecondition, this, record("checkingPrecondition"));
    connect(job.data(), &AbstractJob::preconditionFailed, this, record("preconditionFailed"));
    connect(job.data(), &AbstractJob::cancelled, this, record("cancelled"));
    connect(job.data(), &AbstractJob::started, this, record("started"));
    connect(job.data(), &AbstractJob::finished, this, record("finished"));

    // Cancelling comes before execute, so the executor meets a job whose cancel state is already
    // settled.
    job->cancel();
    QCOMPARE(job->isCancelled(), acceptsCancel);

    WarningCapture capture;
    JobExecutor executor(0);
    QSignalSpy finishedSpy(&executor, &JobExecutor::executionFinished);
    executor.execute(job);

    QCOMPARE(seen, signalsSeen);
    QCOMPARE(!trace.isEmpty(), executed);
    // executionFinished marks the end of an execute call, not its success, so it comes once
    // whatever happened to the job.
    QCOMPARE(finishedSpy.count(), 1);
    const QStringList expectedLog =
        logsFailure ? QStringList{QStringLiteral("[JobExecutor]: \"TestJob\" failed!")}
                    : QStringList{};
    QCOMPARE(capture.messages(), expectedLog);
}

void TstJobFramework::failedJobStillRunsItsChildren_data()
{
    QTest::addColumn<bool>("precondition");
    QTest::newRow("precondition fails") << false;
    QTest::newRow("execute fails") << true;
}

void TstJobFramework::failedJobStillRunsItsChildren()
{
    QFETCH(bool, precondition);
    QStringList trace;
    auto root = makeJob(QStringLiteral("root"), &trace);
    root->precondition = precondition;
    root->result = false;
    // Children registered before the run (a failed precondition never reaches execute).
    root->addJob(makeJob(QStringLiteral("child1"), &trace));
    root->addJob(makeJob(QStringLiteral("child2"), &trace));

    // Hides the expected warning and also fails the test if it never comes. Both ways of failing
    // log the same text.
    QTest::ignoreMessage(QtWarningMsg, "[JobExecutor]: \"TestJob\" failed!");
    JobExecutor executor(0);
    executor.execute(root);

    // The root writes its label inside execute, so it is absent from the trace when its
    // precondition failed.
    const QStringList expected =
        precondition ? QStringList{"root", "child1", "child2"} : QStringList{"child1", "child2"};
    QCOMPARE(trace, expected);
}

void TstJobFramework::refusedCancelIsAskedAgain()
{
    TestJob job(QStringLiteral("job"));
    job.cancel();
    QVERIFY(!job.isCancelled());
    job.acceptsCancel = true;
    job.cancel();
    QVERIFY(job.isCancelled());
    // Once cancelled the job is not asked again.
    job.acceptsCancel = false;
    job.cancel();
    QVERIFY(job.isCancelled());
}

void TstJobFramework::rootHandleCancelsWaitingDescendantsAfterRootIsGone()
{
    QStringList trace;
    QSharedPointer<JobHandle> rootHandle;
    QPointer<AbstractJob> rootAlive;

    // The inner lambda runs after the root, and with it the outer closure, is gone. That works
    // because it refers to locals of the test and not to the root's self pointer.
    auto root = makeJob(QStringLiteral("root"), &trace, [&](TestJob* self) {
        // The first child cancels the whole tree once the root has been destroyed; its own
        // child (a grandchild of the root) waits behind the root's other children.
        self->addJob(makeJob(QStringLiteral("canceller"), &trace, [&](TestJob* canceller) {
            auto grandchild = makeJob(QStringLiteral("grandchild"), &trace);
            grandchild->acceptsCancel = true;
            canceller->addJob(grandchild);
            // With the root still alive the cancel is skipped; "accepting" and "grandchild" would
            // then run and break the expected trace.
            if (!rootAlive.isNull())
                return false;
            rootHandle->cancel();
            return true;
        }));
        auto accepting = makeJob(QStringLiteral("accepting"), &trace);
        accepting->acceptsCancel = true;
        self->addJob(accepting);
        self->addJob(makeJob(QStringLiteral("refusing"), &trace));
        return true;
    });
    // A QPointer does not keep the root alive and turns null when it is destroyed.
    rootAlive = root.data();
    // The handle has to exist before the root runs, because children come under it when they are
    // added.
    rootHandle = JobHandle::create(root);

    JobExecutor executor(0);
    // Moving gives up the test's own reference. With a copy the root would survive the whole run
    // and rootAlive would not become null.
    executor.execute(std::move(root));
    QCOMPARE(trace, QStringList({"root", "canceller", "refusing"}));
}

void TstJobFramework::jobWithoutLiveHandleGivesChildrenNoHandle()
{
    auto root = makeJob(QStringLiteral("root"), nullptr);
    auto child = makeJob(QStringLiteral("child"), nullptr);
    {
        // The handle dies at the end of this block, before the child is added, so the root has no
        // live handle to pass on.
        QSharedPointer<JobHandle> dropped = JobHandle::create(root);
    }
    root->addJob(child);
    // The child has no handle yet, so a new one is taken without a warning.
    WarningCapture capture;
    JobHandle::create(child);
    QVERIFY(capture.messages().isEmpty());
}

void TstJobFramework::secondHandleIsRefused()
{
    auto job = makeJob(QStringLiteral("job"), nullptr);
    job->acceptsCancel = true;
    QSharedPointer<JobHandle> first = JobHandle::create(job);
    QTest::ignoreMessage(QtWarningMsg, "[AbstractJob]: JobHandle already set.");
    // The caller still gets a handle that can cancel the job itself, but the job keeps the first
    // one and passes that on to children.
    QSharedPointer<JobHandle> second = JobHandle::create(job);

    // The child handle goes to the first handle's tree only.
    auto child = makeJob(QStringLiteral("child"), nullptr);
    child->acceptsCancel = true;
    job->addJob(child);
    second->cancel();
    QVERIFY(job->isCancelled());
    QVERIFY(!child->isCancelled());
    first->cancel();
    QVERIFY(child->isCancelled());

    // A null job yields a handle object, not a null pointer.
    QVERIFY(JobHandle::create(AbstractJobSharedPtr()));
}

void TstJobFramework::stopDropsRestOfTreeAndLaterCalls()
{
    QStringList trace;
    JobExecutor executor(0);
    QSignalSpy finishedSpy(&executor, &JobExecutor::executionFinished);
    auto root = makeJob(QStringLiteral("root"), &trace, [&](TestJob* self) {
        self->addJob(makeJob(QStringLiteral("child"), &trace));
        // Stopping acts between jobs: the root finishes normally and the child it has just added
        // is dropped.
        executor.stop();
        return true;
    });
    executor.execute(root);
    QCOMPARE(trace, QStringList({"root"}));
    QCOMPARE(finishedSpy.count(), 1);

    auto later = makeJob(QStringLiteral("later"), &trace);
    QSignalSpy checkingSpy(later.data(), &AbstractJob::checkingPrecondition);
    // A stopped executor stays stopped. The job is not even asked for its precondition, yet
    // executionFinished is emitted, so a caller waiting for it is not left hanging.
    executor.execute(later);
    QCOMPARE(trace, QStringList({"root"}));
    QCOMPARE(checkingSpy.count(), 0);
    QCOMPARE(finishedSpy.count(), 2);
    QVERIFY(!executor.isRunning());
}

void TstJobFramework::nullJobIsSkipped()
{
    JobExecutor executor(0);
    QSignalSpy finishedSpy(&executor, &JobExecutor::executionFinished);
    executor.execute(AbstractJobSharedPtr());
    QCOMPARE(finishedSpy.count(), 1);
}

void TstJobFramework::sharedPointerTravelsAsMetaType()
{
    AbstractJob::registerMetaType();
    // The lookup by name has to lead to the same id as the lookup by type, or code that knows the
    // type by its text would not find it.
    const int type = QMetaType::type("AbstractJobSharedPtr");
    QVERIFY(type != QMetaType::UnknownType);
    QCOMPARE(type, qMetaTypeId<AbstractJobSharedPtr>());

    auto job = makeJob(QStringLiteral("job"), nullptr);
    const QVariant value = QVariant::fromValue<AbstractJobSharedPtr>(job);
    QVERIFY(value.canConvert<QObject*>());
    QCOMPARE(value.value<QObject*>(), static_cast<QObject*>(job.data()));
}

void TstJobFramework::timeoutDisabledWhenZeroOrLess()
{
    for (const qint64 timeout : {qint64(0), qint64(-1)}) {
        JobExecutor executor(timeout);
        // Starts as true, so the test also fails if the job never ran.
        bool seenTimedOut = true;
        QElapsedTimer elapsed;
        elapsed.start();
        auto job = makeJob(QStringLiteral("job"), nullptr, [&](TestJob*) {
            // Long enough that any positive bound of a few ms would have passed.
            QThread::msleep(5);
            seenTimedOut = executor.isTimedOut();
            return true;
        });
        executor.execute(job);
        QVERIFY(elapsed.elapsed() >= 5);
        QVERIFY(!seenTimedOut);
    }
}

void TstJobFramework::timedOutOnlyAfterTimeoutWhileRunning()
{
    constexpr qint64 timeout = 30;
    JobExecutor executor(timeout);
    QVERIFY(!executor.isTimedOut());

    QSemaphore entered;
    QSemaphore release;
    auto first = makeJob(QStringLiteral("first"), nullptr, [&](TestJob* self) {
        self->addJob(makeJob(QStringLiteral("second"), nullptr, [&](TestJob*) {
            entered.release();
            // The wait is bounded, so the runner thread ends by itself even if the test gives up
            // before releasing it.
            return release.tryAcquire(1, 60000);
        }));
        return true;
    });

    QElapsedTimer sinceBeforeStart;
    sinceBeforeStart.start();
    // The job is captured by value, which gives the thread its own reference to it.
    QThread* runner = QThread::create([&executor, first] { executor.execute(first); });
    runner->start();
    QVERIFY(entered.tryAcquire(1, 60000));

    // The bound covers the whole tree: the child runs within the tree that started earlier.
    QTRY_VERIFY_WITH_TIMEOUT(executor.isTimedOut(), 60000);
    // This clock was started before the executor's, so it must be past 30 ms once the executor
    // reports a timeout.
    QVERIFY(sinceBeforeStart.elapsed() > timeout);

    release.release();
    QVERIFY(runner->wait(60000));
    delete runner;
    // The timeout state belongs to a running tree: it is false again after the run although the
    // bound was exceeded.
    QVERIFY(!executor.isTimedOut());
    QVERIFY(!executor.isRunning());
}

void TstJobFramework::nestedExecuteKeepsOuterTreeRunning()
{
    // A job that queues work on its own worker thread runs it inside its execute call; the
    // outer tree is still running when the inner call returns.
    JobExecutor executor(1);
    QSignalSpy finishedSpy(&executor, &JobExecutor::executionFinished);
    QStringList trace;
    bool runningAfterInner = false;
    bool timedOutAfterInner = false;
    auto outer = makeJob(QStringLiteral("outer"), &trace, [&](TestJob*) {
        executor.execute(makeJob(QStringLiteral("inner"), &trace));
        runningAfterInner = executor.isRunning();
        // Sleeps past the 1 ms bound. Had the inner call ended the run state of the outer one, the
        // executor would now count as idle and report no timeout.
        QThread::msleep(5);
        timedOutAfterInner = executor.isTimedOut();
        return true;
    });
    executor.execute(outer);
    QCOMPARE(trace, QStringList({"outer", "inner"}));
    QVERIFY(runningAfterInner);
    QVERIFY(timedOutAfterInner);
    QVERIFY(!executor.isRunning());
    QCOMPARE(finishedSpy.count(), 2);
}

QTEST_GUILESS_MAIN(TstJobFramework)
#include "tst_jobframework.moc"
