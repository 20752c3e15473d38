/*
 * Drives the reprocessing jobs for PRPD and LS-PRPD channels against a small container and checks
 * which children they create, what the kernels count and when a cancel is accepted. A test builds
 * a Fixture, which fills the input channels and registers the kernels. It then either runs a job
 * by hand on the worker thread, to look at children that have not run, or queues the job with
 * CoreContext so that the whole tree runs. The list of processor calls is shared by all tests and
 * has to be cleared before a test counts them.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "data/channelhelper.h"
#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/jobs/jobhandle.h"
#include "data/jobs/prpdjobs.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/processors/prpdprocessors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Channels of these tests keep freed chunk data for an hour unless forced, so that a forced
// release can be told apart from the repository's pass.
class ReleasingController : public DataContainerController
{
public:
    AbstractChannelBackend* createBackend(const Db::DataContainerEntity&,
                                          const ManagedDeviceUuid& device,
                                          const ChannelInfo& info) override
    {
        // 3600000 is the hour in milliseconds. The key gets a default container uuid, since the
        // entity passed in is not used.
        return new NullBackend(ChannelKey(DataContainerUuid(), device, info.id), true, 3600000);
    }
};

// Inside the PRPD charge axis, so that every raw sample is counted.
constexpr float SampleCharge = 1e-9f;

// A null matrix counts as 0, because the loop tests the pointer before it reads the size.
unsigned int total(const PrPdMatrixPtr& counts)
{
    unsigned int sum = 0;
    for (size_t i = 0; counts && i < counts->size(); ++i)
        sum += counts->data[i];
    return sum;
}

// A single cell is enough to mark a result: matrix(3) and matrix(4) are told apart by data[0]
// alone.
PrPdMergeKernel::Matrix matrix(unsigned int count)
{
    PrPdMergeKernel::Matrix result(new SpbMatrix<unsigned int>(1, 1));
    result->data[0] = count;
    return result;
}

// Keeps the order of the jobs, so comparing the names also checks the order in which the children
// were added.
QStringList classNames(const QList<AbstractJobSharedPtr>& jobs)
{
    QStringList names;
    for (const AbstractJobSharedPtr& job : jobs)
        names << QString::fromLatin1(job->metaObject()->className());
    return names;
}

// A PRPD channel with its raw charge and phase channels and its kernels, on one device.
struct Fixture
{
    // Each flag takes away one input or kernel. A key whose channel is left out stays default
    // constructed.
    explicit Fixture(int chunks, bool rawCharge = true, bool phase = true, bool lsKernel = true,
                     DataContainerController* controller = nullptr)
        : container(new DataContainer(controller, nullptr))
        , device(QUuid::createUuid())
    {
        ChannelInfo raw = floatInfo(2, QStringLiteral("Charge raw"), 1);
        raw.semantic = 2;
        const ChannelKey rawKey = container->addChannel(raw, device)->key();
        if (rawCharge)
            rawChargeKey = rawKey;
        // The PRPD channel is built on the raw, charge and phase channels, so these are added
        // first and the kernels are registered once their channel exists.
        ChannelHelper::addChargeChannel(*container, rawKey, 1, 100.0);
        if (phase) {
            phaseKey = ChannelHelper::addPhaseChannel(*container, rawKey, 1, 100.0)->key();
            container->registerKernel(phaseKey, 1, AbstractKernel::Phase);
        }
        prpdKey = ChannelHelper::addPrPdChannel(*container, rawKey, 1)->key();
        container->registerKernel(prpdKey, 1, AbstractKernel::PrPdMerge);
        if (lsKernel)
            container->registerKernel(prpdKey, 1, AbstractKernel::LsPrPdMerge);
        // Delivery i starts at i and brings 10 samples, so five chunks hold 50 samples.
        for (int i = 0; i < chunks; ++i)
            container->appendChannelData(rawKey, floatDelivery(i, 10, SampleCharge));
        // One phase chunk per raw chunk, at a phase of 0.5 rad; after the charge, so that the
        // live processing found no phase and the kernel starts empty.
        for (int i = 0; phase && i < chunks; ++i)
            container->appendChannelData(phaseKey, floatDelivery(i, 10, 0.5f));
        // The channel is removed only after the setup and the deliveries, so the PRPD channel was
        // created with a source that is gone when the job looks for it.
        if (!rawCharge)
            container->removeChannel(rawKey);
        // The deliveries are worked off before the test starts, so live processing cannot mix with
        // the job under test.
        QVERIFY(waitForWorker());
    }

    QSharedPointer<PrPdMergeKernel> mergeKernel() const
    {
        // Gives null when no kernel of this kind is registered or when it has another type.
        return data()->kernel(prpdKey, 1, AbstractKernel::PrPdMerge).dynamicCast<PrPdMergeKernel>();
    }
    QSharedPointer<Data> data() const { return container->data(); }
    QSharedPointer<Data> controllerData() const
    {
        return container->controller()->controllerData();
    }
    // Runs the job on the worker and hands back its children.
    QList<AbstractJobSharedPtr> run(AbstractJob& job, bool* result = nullptr) const
    {
        QList<AbstractJobSharedPtr> children;
        bool ok = false;
        // The children are taken in the same worker call that ran the job. They are handed over
        // without having run, so a test can inspect them or run them itself.
        inWorker([&] {
            ok = job.run();
            children = job.takeJobs();
        });
        if (result)
            *result = ok;
        return children;
    }

    std::unique_ptr<DataContainer> container;
    ManagedDeviceUuid device;
    ChannelKey rawChargeKey;
    ChannelKey phaseKey;
    ChannelKey prpdKey;
};

} // namespace

// Reprocessing of PRPD and LS-PRPD channels and the release of their input data.
class TestPrPdJobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void reprocessingVisitsEveryChunk();
    void windowSelectsTheResult();
    void cancelHook_data();
    void cancelHook();
    void cancelFromAnotherThreadWhileRunning();
    void missingInputChannels_data();
    void missingInputChannels();
    void lsPrPdWithoutKernel();
    void lsPrPdReprocessing();
    void releaseStopsAtARemovedChannel();
};

void TestPrPdJobs::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestPrPdJobs::cleanupTestCase()
{
    // Work still queued is finished before the worker is told to stop.
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestPrPdJobs::init()
{
    // Without this, exact counts such as the 2 calls in lsPrPdReprocessing() would include those
    // of earlier tests.
    Processors::clearPrPdProcessorCalls();
}

// Checks the children alone first and then the finished tree. Five chunks give five timespan jobs,
// one push and one view refresh, so 7 children; the processors see 5 passes and 1 push, so 6
// calls.
void TestPrPdJobs::reprocessingVisitsEveryChunk()
{
    Fixture fixture(5);
    Jobs::PrPdProcess job(fixture.data(), fixture.controllerData(), fixture.prpdKey, 0.0);
    bool result = false;
    const QList<AbstractJobSharedPtr> children = fixture.run(job, &result);
    QVERIFY(result);
    const QString timespan = QStringLiteral("Jobs::PrPdTimespanProcess");
    QCOMPARE(classNames(children), QStringList({timespan, timespan, timespan, timespan, timespan,
                                                QStringLiteral("Jobs::PrPdPushData"),
                                                QStringLiteral("Jobs::ChannelRefreshViews")}));
    QList<Timespan> spans;
    // Child i has to cover the timespan of chunk i, which ties the passes to the chunks in their
    // order.
    inWorker([&] { spans = fixture.data()->findChannel(fixture.rawChargeKey)->chunkTimespans(); });
    for (int i = 0; i < 5; ++i)
        QCOMPARE(qobject_cast<Jobs::PrPdTimespanProcess*>(children.at(i).data())->timespan(),
                 spans.at(i));

    // The whole tree through the worker: one pass per chunk, then the push.
    Processors::clearPrPdProcessorCalls();
    // The children of the first job never ran, so the kernel is still empty and this second job
    // plans the full pass again.
    CoreContext::instance()->addJob(
        new Jobs::PrPdProcess(fixture.data(), fixture.controllerData(), fixture.prpdKey, 0.0));
    QVERIFY(waitForWorker());
    const QList<Processors::PrPdProcessorCall> calls = Processors::prPdProcessorCalls();
    QCOMPARE(calls.size(), 6);
    QCOMPARE(calls.last().processor, QStringLiteral("PrPdPushProcessor"));
    QVERIFY(fixture.mergeKernel()->hasResult());
    PrPdMatrixPtr pushed;
    inWorker([&] {
        pushed =
            static_cast<PrPdChannel*>(fixture.data()->findChannel(fixture.prpdKey))->prPdMatrix();
    });
    QVERIFY(pushed);
    // Every sample lies on the charge axis and is counted once: 5 * 10 = 50. A skipped chunk would
    // give 40, one merged twice 60.
    QCOMPARE(total(pushed), 5u * 10u);
}

// The kernel holds two results, picked by a flag: false for the whole pattern (window 0.0), true
// for a windowed one. An existing whole pattern is pushed as it is, while a windowed one is
// rebuilt even if a result is there.
void TestPrPdJobs::windowSelectsTheResult()
{
    Fixture fixture(5);
    const auto kernel = fixture.mergeKernel();
    // The different counts 3 and 4 show later which of the two results was touched.
    kernel->setResult(false, matrix(3));
    kernel->setResult(true, matrix(4));

    Jobs::PrPdProcess present(fixture.data(), fixture.controllerData(), fixture.prpdKey, 0.0);
    QCOMPARE(classNames(fixture.run(present)),
             QStringList({QStringLiteral("Jobs::PrPdPushData"),
                          QStringLiteral("Jobs::ChannelRefreshViews")}));
    QVERIFY(kernel->result(true));

    Jobs::PrPdProcess windowed(fixture.data(), fixture.controllerData(), fixture.prpdKey, 5.0);
    // Five timespan jobs, the push and the refresh make 7. The children have not run, so the null
    // result below comes from the reset in the job itself, and the whole pattern keeps its 3.
    QCOMPARE(fixture.run(windowed).size(), 7);
    QVERIFY(!kernel->result(true));
    QCOMPARE(kernel->result(false)->data[0], 3u);
}

// A cancel is refused in one case only: no window, a known channel and a kernel without a first
// result. Changing any one of these makes the job cancellable.
void TestPrPdJobs::cancelHook_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<bool>("firstResult");
    QTest::addColumn<bool>("knownChannel");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty kernel") << 0.0 << false << true << false;
    QTest::newRow("window") << 5.0 << false << true << true;
    QTest::newRow("first result") << 0.0 << true << true << true;
    QTest::newRow("unknown channel") << 0.0 << false << false << true;
}

void TestPrPdJobs::cancelHook()
{
    QFETCH(double, window);
    QFETCH(bool, firstResult);
    QFETCH(bool, knownChannel);
    QFETCH(bool, accepted);
    Fixture fixture(1);
    if (firstResult)
        fixture.mergeKernel()->setResult(false, matrix(1));
    // Container and device are those of the fixture; only the id leads to no channel.
    const ChannelKey key = knownChannel
                               ? fixture.prpdKey
                               : ChannelKey(fixture.prpdKey.containerUuid, fixture.device, 4711);
    Jobs::PrPdProcess job(fixture.data(), fixture.controllerData(), key, window);
    // The job has not run yet, so the answer depends on the window, the key and the state of the
    // kernel alone.
    job.cancel();
    QCOMPARE(job.isCancelled(), accepted);
}

// Calls cancel() without pause while the worker runs the job. The kernel starts empty, so the
// cancel has to be refused until the children are added, and all 40 * 10 = 400 samples must
// arrive.
void TestPrPdJobs::cancelFromAnotherThreadWhileRunning()
{
    constexpr int Chunks = 40;
    Fixture fixture(Chunks);
    // The shared pointer keeps the job alive for the cancelling thread after the worker is done
    // with it.
    AbstractJobSharedPtr job(
        new Jobs::PrPdProcess(fixture.data(), fixture.controllerData(), fixture.prpdKey, 0.0));
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::unique_ptr<QThread> canceller(QThread::create([&] {
        QElapsedTimer bound;
        bound.start();
        // The loop also ends by itself after 20 s, which is within the 30 s that wait() allows
        // below.
        while (!stop.load() && bound.elapsed() < 20000) {
            job->cancel();
            ++attempts;
        }
    }));
    canceller->start();
    // The job is queued only once cancelling is under way, so its start is covered too.
    QTRY_VERIFY(attempts.load() > 0);
    CoreContext::instance()->addJob(job);
    QVERIFY(waitForWorker());
    stop = true;
    // The thread uses job, stop and attempts by reference and has to end before they go out of
    // scope.
    QVERIFY(canceller->wait(30000));
    // The parent had added its children before the kernel held a result, so every chunk was
    // merged and pushed.
    PrPdMatrixPtr pushed;
    inWorker([&] {
        pushed =
            static_cast<PrPdChannel*>(fixture.data()->findChannel(fixture.prpdKey))->prPdMatrix();
    });
    QVERIFY(pushed);
    QCOMPARE(total(pushed), unsigned(Chunks) * 10u);
}

void TestPrPdJobs::missingInputChannels_data()
{
    QTest::addColumn<bool>("rawCharge");
    QTest::addColumn<bool>("phase");
    QTest::newRow("no raw charge") << false << true;
    QTest::newRow("no phase") << true << false;
    QTest::newRow("neither") << false << false;
}

// Without one of its inputs the job fails and leaves no children, so nothing is pushed or
// refreshed.
void TestPrPdJobs::missingInputChannels()
{
    QFETCH(bool, rawCharge);
    QFETCH(bool, phase);
    Fixture fixture(1, rawCharge, phase);
    LogCapture log;
    Jobs::PrPdProcess job(fixture.data(), fixture.controllerData(), fixture.prpdKey, 0.0);
    // Starts as true, so that a false can only come from the job.
    bool result = true;
    QVERIFY(fixture.run(job, &result).isEmpty());
    QVERIFY(!result);
    // One message says which pattern is not rebuilt and which records it lacks.
    const QStringList lines =
        log.messages().filter(QStringLiteral("is not rebuilt"), Qt::CaseSensitive);
    QCOMPARE(lines.size(), 1);
    const QString& message = lines.first();
    // Each phrase appears exactly when its input is missing; with neither input, the single
    // message holds both.
    QCOMPARE(message.contains(QStringLiteral("no raw charge records")), !rawCharge);
    QCOMPARE(message.contains(QStringLiteral("no phase records")), !phase);
}

// Here the job fails too, but unlike a PRPD job without inputs it still adds the release, push and
// refresh, because the views must not keep a pattern that ignores the selection.
void TestPrPdJobs::lsPrPdWithoutKernel()
{
    Fixture fixture(1, true, true, false);
    // The whole pattern, published before the selection was made.
    auto* prpd = dynamic_cast<PrPdChannel*>(fixture.data()->findChannel(fixture.prpdKey));
    QVERIFY(prpd);
    inWorker([&] { prpd->setPrPdMatrix(matrix(7)); });
    LogCapture log;
    PrPdDataFilter filter;
    filter.setEvents({{2e-12f, 0.05}});
    Jobs::LsPrPdProcess job(fixture.data(), fixture.controllerData(), fixture.prpdKey, filter);
    bool result = true;
    const QList<AbstractJobSharedPtr> children = fixture.run(job, &result);
    QVERIFY(!result);
    QVERIFY(log.contains(QStringLiteral("Kernel not found!")));
    QCOMPARE(classNames(children), QStringList({QStringLiteral("Jobs::PrPdFreeAfterReprocess"),
                                                QStringLiteral("Jobs::LsPrPdPushData"),
                                                QStringLiteral("Jobs::ChannelRefreshViews")}));
    // The selection could not be applied: the views get no pattern, not the unrestricted one.
    PrPdMatrixPtr published = matrix(1);
    // The children run by hand in the order they were added. The variable starts with a matrix, so
    // a null afterwards was really read from the channel.
    inWorker([&] {
        for (const AbstractJobSharedPtr& child : children)
            child->run();
        published = prpd->prPdMatrix();
    });
    QVERIFY(!published);
}

void TestPrPdJobs::lsPrPdReprocessing()
{
    Fixture fixture(1);
    const auto kernel = fixture.data()
                            ->kernel(fixture.prpdKey, 1, AbstractKernel::LsPrPdMerge)
                            .dynamicCast<LsPrPdMergeKernel>();
    // A stale count that must not survive: 9 plus the two events would give 11 instead of 2.
    kernel->setResult(matrix(9));
    PrPdDataFilter filter;
    // The later event comes first. The pass must still span from the earliest to the latest time,
    // 0.02 to 0.05.
    filter.setEvents({{2e-12f, 0.05}, {1e-12f, 0.02}});
    CoreContext::instance()->addJob(
        new Jobs::LsPrPdProcess(fixture.data(), fixture.controllerData(), fixture.prpdKey, filter));
    QVERIFY(waitForWorker());
    // The result was reset before the pass, which then counted each event once.
    QCOMPARE(total(kernel->result()), 2u);
    const QList<Processors::PrPdProcessorCall> calls = Processors::prPdProcessorCalls();
    // One pass over the single chunk and one push.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.first().timespan, Timespan(0.02, 0.05));
    QCOMPARE(calls.last().processor, QStringLiteral("LsPrPdPushProcessor"));
}

// The inputs are released in the order given. The raw charge channel ahead of the unknown key is
// released, although the job as a whole reports failure.
void TestPrPdJobs::releaseStopsAtARemovedChannel()
{
    Fixture fixture(2, true, true, true, new ReleasingController);
    ChannelKey removed = fixture.phaseKey;
    // A copy of the phase key with another id, so the lookup fails at the second of three keys.
    removed.id = 4711;
    LogCapture log;
    Jobs::PrPdFreeAfterReprocess job(fixture.data(),
                                     {fixture.rawChargeKey, removed, fixture.prpdKey});
    bool result = true;
    int rawCached = -1;
    inWorker([&] {
        // Fills the cache, so that there is something to release. Should the check fail, it leaves
        // just this lambda; rawCached then stays -1 and the comparison below fails as well.
        QVERIFY(fixture.data()->findChannel(fixture.rawChargeKey)->readAll());
        result = job.run();
        rawCached =
            fixture.data()->findChannel(fixture.rawChargeKey)->cachedChunkTimespans().size();
    });
    QVERIFY(!result);
    QVERIFY(log.contains(QStringLiteral("Channel not found!")));
    // The backend would keep the chunks for an hour, so an empty cache proves the forced release.
    QCOMPARE(rawCached, 0);

    // Without a removed channel the release goes through every input.
    Jobs::PrPdFreeAfterReprocess complete(fixture.data(), {fixture.rawChargeKey, fixture.phaseKey});
    inWorker([&] { result = complete.run(); });
    QVERIFY(result);
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestPrPdJobs)
#include "tst_prpdjobs.moc"
