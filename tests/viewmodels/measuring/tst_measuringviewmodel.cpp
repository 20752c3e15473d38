// The measuring screen's state object over the program's own managers: two fake devices (a PD
// device and an HV source) live in the core context's device manager, a third fake that is never
// opened stands for a device that has dropped off.

#include "../../data/containertestsupport.h"
#include "../../devices/cabletestsupport.h"
#include "../../devices/devicetestsupport.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "reports/report.h"
#include "viewmodels/measuringviewmodel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

const ManagedDeviceUuid pdUuid(QUuid("{a1111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{a3333333-3333-4333-8333-333333333333}"));

bool measuring(ManagedDevice* device)
{
    return device && device->testState(ManagedDevice::State(2));
}

} // namespace

// The core context, its two devices and the registered cable are set up once and shared by the
// test functions, which Qt runs in the order of declaration. Each function builds its own view
// model, and cleanup() brings the shared managers to rest in between.
class TestMeasuringViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void noDeviceIsStartableAndNotMeasuring();
    void routineStateStopsOnlyWhenSwitchingOnOrOff_data();
    void routineStateStopsOnlyWhenSwitchingOnOrOff();
    void operationModeEmitsOnEveryCall();
    void readinessStartsTheCurrentMeasurement();
    void parametersOfTheCurrentMeasurement();
    void startStopCancelsWhileAnyDeviceMeasures();
    void startableDevicesWriteTheHvSerialNumber();

private:
    Task* makeCurrentTask();
    void startRun(MeasuringViewModel& model);

    CoreContext* core() const { return CoreContext::instance(); }

    QScopedPointer<FakePluginFolder> m_spare;
    // Owned by this class: a test appends what it wraps, and cleanup() deletes it, also after a
    // failed check.
    QList<ManagedDevice*> m_wrapped;
    QUuid m_cableId;
};

void TestMeasuringViewModel::initTestCase()
{
    CoreContext::registerMetaTypes();
    // The core context loads its devices from the plugin folder beside this program, which no
    // other test shares.
    const QString plugins =
        QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices");
    // Plugins left by an earlier run have to go first: QFile::copy does not overwrite, and init()
    // would load whatever is still there.
    QDir(plugins).removeRecursively();
    QVERIFY(QDir().mkpath(plugins));
    for (const QString& name : {QStringLiteral("fakepd"), QStringLiteral("fakehv")}) {
        const QString file = fakePluginFileName(name);
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_FAKE_PLUGIN_DIR "/") + file,
                            plugins + QLatin1Char('/') + file));
    }
    // Removed before init(), so that devices stored by an earlier run cannot turn up beside the
    // two created here.
    QFile::remove(GlobalConfiguration::instance()->devicesConfigPath());
    QVERIFY(core()->init());
    core()->deviceManager()->createManagedDevice(QUuid(FakePlugins::fakePdUuid), pdUuid,
                                                 QStringLiteral("PD"));
    core()->deviceManager()->createManagedDevice(QUuid(FakePlugins::fakeHvUuid), hvUuid,
                                                 QStringLiteral("HV"));
    QVERIFY(core()->deviceManager()->managedDevice(pdUuid));
    QVERIFY(core()->deviceManager()->managedDevice(hvUuid));
    // The serial number that startableDevicesWriteTheHvSerialNumber() expects to find on the
    // source; it is stored first and the settings are refreshed afterwards.
    core()->deviceManager()->saveDeviceSettings(
        hvUuid, {{QStringLiteral("SerialNumber"), QStringLiteral("HV-4711")}});
    core()->deviceManager()->refreshManagedDeviceSettings();
    m_cableId = CableTest::registerCable();
    QVERIFY(!m_cableId.isNull());
    m_spare.reset(new FakePluginFolder);
    QVERIFY(m_spare->isValid());
}

void TestMeasuringViewModel::cleanup()
{
    // Leaving measurement mode ends what a test left running. The end does not come at once, so
    // the state is polled before devices are deleted and the worker is drained.
    core()->taskController()->setMode(TaskController::Main);
    QTRY_VERIFY(!core()->measurementManager()->state().isActive());
    qDeleteAll(m_wrapped);
    m_wrapped.clear();
    QVERIFY(waitForWorker());
}

// Makes a task with the shared cable and both devices the current one. Returns null if no task
// could be created or if the controller did not take over that very object, so callers check the
// result before they go on.
Task* TestMeasuringViewModel::makeCurrentTask()
{
    Task* task = core()->taskManager()->createTask();
    if (!task)
        return nullptr;
    task->setCable(m_cableId);
    task->setDeviceUuidList({pdUuid, hvUuid});
    core()->taskController()->setCurrentMeasurementTask(task->taskEntity().id());
    return core()->taskController()->currentTask() == task ? task : nullptr;
}

// Brings the model into a real run and needs a current task, so makeCurrentTask() comes first. A
// model without devices is startable as well; both devices are therefore added before the wait for
// isStartable(), which would otherwise pass at once.
void TestMeasuringViewModel::startRun(MeasuringViewModel& model)
{
    TaskController* controller = core()->taskController();
    controller->setMode(TaskController::Measurement);
    model.addDevice(core()->deviceManager()->managedDevice(pdUuid));
    model.addDevice(core()->deviceManager()->managedDevice(hvUuid));
    QTRY_VERIFY(model.isStartable());
    controller->startCurrentMeasurement(0);
    QTRY_VERIFY(core()->measurementManager()->state().isRunning());
    QTRY_VERIFY(model.isMeasuring());
}

// With no device there is none to hold the start back and none that measures, so the empty model
// is startable and idle. A last test operation mode of -1 stands for none so far.
void TestMeasuringViewModel::noDeviceIsStartableAndNotMeasuring()
{
    MeasuringViewModel model;
    QVERIFY(model.isStartable());
    QVERIFY(!model.isMeasuring());
    QVERIFY(model.devicesOfSemantics({0, 1}).isEmpty());
    QCOMPARE(model.routineState(), 0);
    QCOMPARE(model.lastTestOperationMode(), -1);
    QVERIFY(!model.isRoutineCompleted());
}

// The run stops when exactly one of the two states is 0: going from 0 to 2 or from 4 to 0 stops
// it, going from 3 to 1 or from 2 to 2 does not.
void TestMeasuringViewModel::routineStateStopsOnlyWhenSwitchingOnOrOff_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<QList<int>>("emitted");
    QTest::newRow("switching on") << 0 << 2 << true << QList<int>{2};
    QTest::newRow("between steps") << 3 << 1 << false << QList<int>{1};
    QTest::newRow("same step") << 2 << 2 << false << QList<int>{};
    QTest::newRow("switching off") << 4 << 0 << true << QList<int>{0};
}

void TestMeasuringViewModel::routineStateStopsOnlyWhenSwitchingOnOrOff()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, stops);
    QFETCH(QList<int>, emitted);
    QVERIFY(makeCurrentTask());
    MeasuringViewModel model;
    // Set before the run starts, because going from 0 to another state is itself a switching on
    // and would stop the devices. A 0 needs no call, being the model's initial state.
    if (from != 0)
        model.setRoutineState(from);
    startRun(model);
    ManagedDevice* pd = core()->deviceManager()->managedDevice(pdUuid);
    // Stops and state signals go into one list, so their order can be checked: the device has to
    // be stopped before the new state is announced.
    QStringList order;
    connect(pd, &ManagedDevice::stateChanged, &model, [&order, pd]() {
        if (!measuring(pd))
            order.append(QStringLiteral("stopped"));
    });
    connect(&model, &MeasuringViewModel::isRoutineStateChanged, pd,
            [&order](int state) { order.append(QString::number(state)); });

    model.setRoutineState(to);
    QCOMPARE(model.routineState(), to);
    QStringList expected;
    if (stops)
        expected << QStringLiteral("stopped");
    for (int state : emitted)
        expected << QString::number(state);
    // Only the beginning is compared, so entries after the expected ones do not count. For 0 to 2
    // the list has to start with "stopped", "2", and it must do so by the time setRoutineState()
    // returns, as nothing here waits.
    QCOMPARE(order.mid(0, expected.size()), expected);
    QCOMPARE(measuring(pd), !stops);
}

void TestMeasuringViewModel::operationModeEmitsOnEveryCall()
{
    MeasuringViewModel model;
    // This call happens before the spy is attached, so the next one sets a value that is already
    // in force and still has to be signalled, once.
    model.setOperationMode(5);
    QCOMPARE(model.operationMode(), 5);
    QSignalSpy changed(&model, &MeasuringViewModel::operationModeChanged);
    model.setOperationMode(5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<OperationMode>(), OperationMode(5));
    // A change made elsewhere reaches the listeners once; one made here also comes back from
    // the manager.
    core()->measurementManager()->setOperationMode(0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.operationMode(), 0);
    model.setOperationMode(8);
    // From 2 to 4: one signal from the model itself and one for the manager's change to 8. The
    // repeated 5 above gave a single signal because the manager had nothing new to pass back.
    QCOMPARE(changed.count(), 4);
}

void TestMeasuringViewModel::readinessStartsTheCurrentMeasurement()
{
    TaskController* controller = core()->taskController();
    MeasuringViewModel model;
    QStringList order;
    connect(&model, &MeasuringViewModel::nextMeasurementRequested, &model,
            [&order]() { order << QStringLiteral("next"); });
    connect(&model, &MeasuringViewModel::measuringStarted, &model,
            [&order]() { order << QStringLiteral("started"); });
    connect(controller, &TaskController::currentMeasurementStarted, &model,
            [&order]() { order << QStringLiteral("measurement"); });

    // Without a current task readiness starts nothing.
    controller->unloadTask();
    // An earlier test may have left its task with the shared controller, hence the unload; the
    // signal is then sent by hand, without going through the worker.
    emit controller->readyToStartMeasurement();
    QVERIFY(order.isEmpty());

    QVERIFY(makeCurrentTask());
    controller->setMode(TaskController::Measurement);
    model.addDevice(core()->deviceManager()->managedDevice(pdUuid));
    model.addDevice(core()->deviceManager()->managedDevice(hvUuid));
    QTRY_VERIFY(model.isStartable());
    model.setUnsavedMeasurement(true);
    // Asking for the next measurement gives up the unsaved one, so the flag is down as soon as the
    // call returns.
    model.requestNextMeasurement();
    QVERIFY(!model.hasUnsavedMeasurement());
    // Readiness arrives through the worker, after every job queued before the request.
    // The screens hear at once; the recording starts once it is described for the run.
    QTRY_VERIFY(order.contains(QStringLiteral("measurement")));
    // Cut at "next", so anything recorded before the request is left out; from there on the order
    // must be request, start, recording.
    QCOMPARE(order.mid(order.indexOf(QStringLiteral("next"))),
             (QStringList{QStringLiteral("next"), QStringLiteral("started"),
                          QStringLiteral("measurement")}));
    QVERIFY(controller->currentMeasurement());
    QTRY_VERIFY(core()->measurementManager()->state().isRunning());
}

void TestMeasuringViewModel::parametersOfTheCurrentMeasurement()
{
    QVERIFY(makeCurrentTask());
    core()->taskController()->setMode(TaskController::Measurement);
    Measurement* measurement = core()->taskController()->currentMeasurement();
    QVERIFY(measurement);
    MeasuringViewModel model;
    QSignalSpy overflow(&model, &MeasuringViewModel::overflowChanged);
    QSignalSpy maxCharge(&model, &MeasuringViewModel::maxChargeChanged);
    QSignalSpy amplitude(&model, &MeasuringViewModel::chargeAmplitudeChanged);
    QSignalSpy step(&model, &MeasuringViewModel::testroutineStepCounterChanged);

    // A made-up device keeps these parameters apart from those of the opened devices, even where
    // ids are equal.
    const ManagedDeviceUuid device(QUuid::createUuid());
    for (int channel : {2, 3}) {
        ChannelInfo info = floatInfo(channel);
        info.semantic = channel;
        measurement->addChannel(info, device);
    }
    // Adds a parameter with a starting value and returns the key for changing it later, made of
    // container, device and id. A channelId of -1 ties it to neither of the channels above.
    auto add = [&](int semantic, int id, const QVariant& value, int channelId) {
        ParameterInfo info;
        info.id = id;
        info.name = QStringLiteral("p%1").arg(id);
        info.semantic = semantic;
        info.channelId = channelId;
        bool already = false;
        measurement->addParameter(info, device, &already, value);
        return ParameterKey(measurement->dataContainerUuid(), device, id);
    };
    // Each semantic leads to one signal of the model: 7 to overflowChanged, 18 to
    // maxChargeChanged, 16 to chargeAmplitudeChanged and 35 to testroutineStepCounterChanged. The
    // ids from 901 on only have to differ from each other.
    const ParameterKey overflowKey = add(7, 901, QVariant(false), -1);
    const ParameterKey maxKey = add(18, 902, QVariant(1.0), -1);
    const ParameterKey amplitudeKey = add(16, 903, QVariant(1.0), 2);
    const ParameterKey stepKey = add(35, 904, QVariant(1.0), -1);
    // The amplitude is only followed on channel 2.
    const ParameterKey otherAmplitude = add(16, 905, QVariant(1.0), 3);
    // Signals for the starting values have to arrive before the spies are cleared, or they would
    // be counted as changes later.
    QVERIFY(waitForWorker());
    QCoreApplication::processEvents();
    // The opened devices bring parameters of their own; only ours are changed below.
    for (QSignalSpy* spy : {&overflow, &maxCharge, &amplitude, &step})
        spy->clear();

    measurement->setParameterValue(overflowKey, QStringLiteral("yes"));
    measurement->setParameterValue(maxKey, 2.5e-9);
    measurement->setParameterValue(amplitudeKey, 3.5e-9);
    measurement->setParameterValue(stepKey, 4.0);
    QTRY_COMPARE(step.count(), 1);
    QTRY_COMPARE(overflow.count(), 1);
    QVERIFY(overflow.first().first().toBool());
    QTRY_COMPARE(maxCharge.count(), 1);
    QCOMPARE(maxCharge.first().first().toDouble(), 2.5e-9);
    QTRY_COMPARE(amplitude.count(), 1);
    QCOMPARE(amplitude.first().first().toDouble(), 3.5e-9);
    QCOMPARE(step.first().first().toDouble(), 4.0);

    // Values that are no numbers say nothing; the overflow flag always speaks.
    measurement->setParameterValue(maxKey, QStringLiteral("n/a"));
    measurement->setParameterValue(amplitudeKey, QStringLiteral("n/a"));
    // A proper number, so only its channel 3 keeps it from being signalled.
    measurement->setParameterValue(otherAmplitude, 7.0);
    measurement->setParameterValue(stepKey, QStringLiteral("n/a"));
    measurement->setParameterValue(overflowKey, QStringLiteral(""));
    // The flag is set after the others, so there is a signal to wait for although the others must
    // stay silent. The worker and the event queue are then emptied once more before the counts are
    // taken as final.
    QTRY_COMPARE(overflow.count(), 2);
    QVERIFY(waitForWorker());
    QCoreApplication::processEvents();
    QCOMPARE(maxCharge.count(), 1);
    QCOMPARE(amplitude.count(), 1);
    QCOMPARE(step.count(), 1);
    QVERIFY(!overflow.last().first().toBool());
}

void TestMeasuringViewModel::startStopCancelsWhileAnyDeviceMeasures()
{
    QVERIFY(makeCurrentTask());
    MeasuringViewModel model;
    QSignalSpy startRequested(&model, &MeasuringViewModel::measurementStartRequested);
    QSignalSpy finished(&model, &MeasuringViewModel::measurementFinished);
    startRun(model);

    // A third device that was never opened has dropped off.
    AbstractDevice* device = createFakeDevice(m_spare->pluginFile(QStringLiteral("fakepd")));
    QVERIFY(device);
    auto* offline =
        new ManagedDevice(ManagedDeviceUuid(QUuid::createUuid()), device, DevicePluginInfo());
    // cleanup() deletes it after the local model is gone, so the model does not outlive its
    // device.
    m_wrapped.append(offline);
    model.addDevice(offline);
    // One device that is not measuring does not end the run for the model: the two others keep it
    // measuring.
    QVERIFY(model.isMeasuring());
    QVERIFY(!model.isStartable());

    model.onStartNextMeasurement();
    QCOMPARE(startRequested.count(), 0);
    QTRY_COMPARE(finished.count(), 1);
    // Cancelled, not relaxed.
    QCOMPARE(finished.first().first().toBool(), false);
    QTRY_VERIFY(!model.isMeasuring());
    QVERIFY(!measuring(core()->deviceManager()->managedDevice(hvUuid)));

    // With nothing measuring the button asks for the next measurement.
    model.onStartNextMeasurement();
    // The unopened device is still in the model and does not hold the request back.
    QCOMPARE(startRequested.count(), 1);
}

void TestMeasuringViewModel::startableDevicesWriteTheHvSerialNumber()
{
    TaskController* controller = core()->taskController();
    Db::OverviewRepository* overviews = core()->databaseManager()->overviewRepository();
    ManagedDevice* hv = core()->deviceManager()->managedDevice(hvUuid);
    // An empty number would make the comparisons below hold even if nothing were written.
    QVERIFY(!hv->serialNumber().isEmpty());

    // A newest report without task info gets nothing.
    Task* bare = makeCurrentTask();
    QVERIFY(bare);
    QVERIFY(controller->prepareReport());
    const QUuid bareReport = controller->currentReport()->entityId();
    QVERIFY(overviews->removeTaskInfoEntities(overviews->taskInfoEntities(bareReport)));
    {
        // The scope ends this model before the second report is prepared, so its reaction to the
        // devices cannot mix with that of the next model.
        MeasuringViewModel model;
        QSignalSpy startable(&model, &MeasuringViewModel::isStartableChanged);
        controller->setMode(TaskController::Measurement);
        model.addDevice(core()->deviceManager()->managedDevice(pdUuid));
        model.addDevice(hv);
        QTRY_VERIFY(model.isStartable());
        QVERIFY(startable.count() > 0);
        QVERIFY(overviews->taskInfoEntities(bareReport).isEmpty());
    }
    controller->setMode(TaskController::Main);

    Task* task = makeCurrentTask();
    QVERIFY(task);
    QVERIFY(controller->prepareReport());
    const QUuid reportId = controller->currentReport()->entityId();
    QCOMPARE(task->reportUuid(), reportId);
    QCOMPARE(overviews->taskInfoEntities(reportId).size(), 1);
    // The record starts without a number, as when the report was prepared with the source off.
    overviews->taskInfoEntities(reportId).first()->setSerialNumber(QString());
    // The blank number is saved too, so a number read back after the reload has to come from what
    // the model wrote.
    QVERIFY(overviews->saveReportData(reportId));

    MeasuringViewModel model;
    controller->setMode(TaskController::Measurement);
    model.addDevice(core()->deviceManager()->managedDevice(pdUuid));
    model.addDevice(hv);
    QTRY_VERIFY(model.isStartable());
    QCOMPARE(overviews->taskInfoEntities(reportId).first()->serialNumber(), hv->serialNumber());
    // Written through to the database: a reload reads it back.
    QVERIFY(overviews->load());
    // Still a single record: the number went into the existing one.
    QCOMPARE(overviews->taskInfoEntities(reportId).size(), 1);
    QCOMPARE(overviews->taskInfoEntities(reportId).first()->serialNumber(), hv->serialNumber());
}

QTEST_MAIN(TestMeasuringViewModel)
#include "tst_measuringviewmodel.moc"
