/*
 * Drives data containers and their controllers against the running background worker and checks
 * which jobs they queue and what can be read back. The worker is started once for all tests and
 * drained before it stops, so job ids keep rising from test to test. Tests that look at queued
 * jobs therefore remember the last id, make a change, wait for the worker and compare the names
 * that came after it. Parameter reads go through views filled by the worker, with the caller
 * waiting for a limited time.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "db/datacontainerentity.h"

#include <QApplication>
#include <QSemaphore>

#include <algorithm>

namespace {

ParameterInfo parameterInfo(int semantic)
{
    ParameterInfo info;
    info.name = QStringLiteral("P%1").arg(semantic);
    // The same number is later passed to parameterValue() to find the parameter again.
    info.semantic = semantic;
    return info;
}

// The class names of the root jobs queued since `after`, in queue order.
QStringList jobsAfter(quint64 after)
{
    QList<BackgroundWorker::JobInfo> states = worker()->jobStates();
    // The order in which the worker reports its jobs is not relied on; rising ids stand for the
    // order of queueing.
    std::sort(states.begin(), states.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    QStringList names;
    for (const auto& state : states) {
        // The comparison is strict, so the job that was last when the mark was taken is left out.
        if (state.id > after)
            names << state.name;
    }
    return names;
}

quint64 lastJobId()
{
    // Stays 0 when no job has been reported yet, and then each job with a higher id counts as new.
    quint64 last = 0;
    for (const auto& state : worker()->jobStates())
        last = std::max(last, state.id);
    return last;
}

} // namespace

// The default and the channel-plot controller, and reading parameter views through them.
class TestController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void channelPlotControllerRedrawsAfterEachChange();
    void defaultBackendKeepsData();
    void addParametersRenewsControllerData();
    void waitingReadsFromTheGuiAndTheWorker();
    void busyWorkerBoundsTheWait();
};

void TestController::initTestCase()
{
    // Types are registered before the worker starts, because Qt can pass custom types between
    // threads through queued signals only once they are known.
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestController::cleanupTestCase()
{
    // Jobs still queued by the last test finish before the worker is stopped.
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestController::channelPlotControllerRedrawsAfterEachChange()
{
    const QString refresh = QStringLiteral("Jobs::DataContainerRefreshChannelPlotViews");
    auto* controller = new ChannelPlotController;
    DataContainer plot(controller, nullptr);
    DataContainer source(nullptr, nullptr);
    const ChannelKey sourceKey = source.addChannel(floatInfo(1), ManagedDeviceUuid())->key();
    // Adding the source channel queues a job too; it has to be done before the mark is taken.
    QVERIFY(waitForWorker());

    quint64 mark = lastJobId();
    const ChannelKey key = plot.addChannel(floatInfo(2), ManagedDeviceUuid())->key();
    QVERIFY(waitForWorker());
    // A new channel has nothing to draw yet, so it is initialized without a redraw.
    QCOMPARE(jobsAfter(mark), QStringList{QStringLiteral("Jobs::ChannelInitialize")});

    const auto expectOne = [&](const QString& job) {
        QVERIFY(waitForWorker());
        QCOMPARE(jobsAfter(mark), QStringList({job, refresh}));
        // Moving the mark lets the next step see its own two jobs and not those of the steps
        // before.
        mark = lastJobId();
    };
    mark = lastJobId();
    QVERIFY(plot.appendChannelData(key, floatDelivery(0, 10)));
    expectOne(QStringLiteral("Jobs::ChannelAppendChunk"));
    QVERIFY(plot.insertChannelData(key, floatDelivery(1, 10)));
    expectOne(QStringLiteral("Jobs::ChannelInsertChunk"));
    QVERIFY(plot.replaceChannelData(key, floatDelivery(1, 10), Timespan(1, 1.09)));
    expectOne(QStringLiteral("Jobs::ChannelReplaceChunk"));
    controller->clearData(plot.entity(), plot.data(), key);
    expectOne(QStringLiteral("Jobs::ChannelClearData"));

    QVERIFY(plot.addChannel(&source, sourceKey, InfiniteTimespan));
    QVERIFY(waitForWorker());
    // Copying a channel from another container takes two jobs, but the plot is redrawn once, after
    // the data has arrived.
    QCOMPARE(jobsAfter(mark), QStringList({QStringLiteral("Jobs::ChannelInitialize"),
                                           QStringLiteral("Jobs::ChannelAppendChannel"), refresh}));
}

void TestController::defaultBackendKeepsData()
{
    DataContainerController controller;
    Db::DataContainerEntity entity;
    const ManagedDeviceUuid device(QUuid::createUuid());
    std::unique_ptr<AbstractChannelBackend> backend(
        controller.createBackend(entity, device, floatInfo(4)));
    QVERIFY(dynamic_cast<NullBackend*>(backend.get()));
    // Refusing the release keeps chunks in the channel's memory, which is what makes the data last
    // with this backend.
    QVERIFY(!backend->canReleaseChunk(Timespan(0, 1)));
    // The key is put together from the entity's id, the device and the id in the channel info.
    QCOMPARE(backend->key(), ChannelKey(DataContainerUuid(entity.id()), device, 4));
}

void TestController::addParametersRenewsControllerData()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid first(QUuid::createUuid());
    const ManagedDeviceUuid second(QUuid::createUuid());
    container.addParameter(parameterInfo(8), first, nullptr, 1.0);
    container.addParameter(parameterInfo(9), second, nullptr, 2.0);
    DataContainerController* controller = container.controller();
    // Holding the old store keeps its address from being reused, so a different pointer below
    // proves that a new store was made.
    const QSharedPointer<Data> before = controller->controllerData();
    controller->addParameters(&container);
    const QSharedPointer<Data> renewed = controller->controllerData();
    QVERIFY(renewed != before);
    QVERIFY(renewed != container.data());

    QList<ParameterKey> expected = container.data()->parameterKeys();
    QList<ParameterKey> keys = renewed->parameterKeys();
    // Two parameters were added here, yet the renewed store has three keys; the loop asks just
    // that those of the container are among them.
    QCOMPARE(keys.size(), 3);
    for (const ParameterKey& key : expected)
        QVERIFY(keys.contains(key));
    bool allInvalid = true;
    // The values are read on the worker and the outcome is collected in a flag, which the test
    // thread checks afterwards. They are invalid although the container's parameters were given
    // 1.0 and 2.0: the keys are taken over, not the values.
    inWorker([&] {
        for (const ParameterKey& key : keys)
            allInvalid = allInvalid && !renewed->findParameter(key)->value().isValid();
    });
    QVERIFY(allInvalid);
}

void TestController::waitingReadsFromTheGuiAndTheWorker()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    Parameter* parameter = container.addParameter(parameterInfo(9), device, nullptr, 42.0);
    QVERIFY(waitForWorker());

    // Starts as false, so a true result must have come from the call.
    bool ok = false;
    QCOMPARE(container.parameterValue(device, 9, -1, -1, &ok).toDouble(), 42.0);
    QVERIFY(ok);

    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(
            &container, container.data()->parameter(parameter->key()), 3);
    container.setParameterValue(parameter->key(), 43.0);
    // The second argument asks to wait. The new value 43 is in the view as soon as the call
    // returns, without draining the worker first.
    QVERIFY(container.refreshParameterView(view, true));
    QCOMPARE(view->data().toDouble(), 43.0);

    // On the worker the wait would be for a job that can only run after it.
    bool returned = false;
    bool filled = true;
    inWorker([&] {
        filled = container.refreshParameterView(view, true);
        returned = true;
    });
    QVERIFY(returned);
    QVERIFY(filled);
}

void TestController::busyWorkerBoundsTheWait()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    Parameter* parameter = container.addParameter(parameterInfo(9), device, nullptr, 7.0);
    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(
            &container, container.data()->parameter(parameter->key()), 3);
    QVERIFY(waitForWorker());
    // The view was filled without an explicit refresh. Its known value of 7 makes the later 8 a
    // sign that the delayed jobs did run.
    QCOMPARE(view->data().toDouble(), 7.0);
    container.setParameterValue(parameter->key(), 8.0);

    QSemaphore release;
    // This job occupies the worker until the semaphore is released. Its limit of 60000 ms is far
    // above the 5000 ms the reader waits, but still ends the job if the test stops early.
    CoreContext::instance()->addJob(
        new FunctionJob([&release](FunctionJob*) { return release.tryAcquire(1, 60000); }));
    LogCapture log;
    QVERIFY(!container.refreshParameterView(view, true));
    QVERIFY(log.contains(QStringLiteral("parameter view not refreshed within 5000 ms")));
    // Starts as true, so the false result shows that a plain value read also gives up while the
    // worker is busy.
    bool ok = true;
    container.parameterValue(device, 9, -1, -1, &ok);
    QVERIFY(!ok);

    // The jobs that came too late still run, on the lock and condition they share.
    release.release();
    QVERIFY(waitForWorker());
    QCOMPARE(view->data().toDouble(), 8.0);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestController)
#include "tst_controller.moc"
