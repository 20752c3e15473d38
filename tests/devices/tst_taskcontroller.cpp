// The task controller over a registry of its own, the fake devices and a measurement manager:
// working modes, current task and measurement, and that no switch leaves a device measuring.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"
#include "cabletestsupport.h"
#include "devicetestsupport.h"
#include "memorytasks.h"
#include "sidedatabase.h"

#include "buildinfo.h"
#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "db/stationentity.h"
#include "db/stationrepository.h"
#include "db/taskentity.h"
#include "devices/abstracttaskdatasource.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include "recordstore/databaseconfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// calls() maps these ids by hand: pdA, pdB and hvC stand for serials 1, 2 and 3, the first two
// under the plugin fakepd and the third under fakehv. A further id needs its own entry there,
// since an unlisted one falls through to serial 3 of fakepd.
const ManagedDeviceUuid pdA(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid pdB(QUuid("{22222222-2222-4222-8222-222222222222}"));
const ManagedDeviceUuid hvC(QUuid("{33333333-3333-4333-8333-333333333333}"));

// A null device counts as not measuring, so a check like !measuring(...) also passes when the
// device manager knows no such device.
bool measuring(ManagedDevice* device)
{
    return device && device->testState(ManagedDevice::State(2));
}

} // namespace

// Every test drives a fresh controller built by init() and then looks at the outcome from outside:
// signals through spies, device traffic through calls(), log lines through the recorder. Tasks
// usually come from addTask(), which enters them in the in-memory registry and in the program's
// own. The cable manager, report manager and database belong to CoreContext and live on from test
// to test, so whatever a test leaves there, such as a cable or a trigger, meets the tests after
// it.
class TestTaskController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sameModeDoesNothing();
    void calibrationTwiceDiscardsTheFirstMeasurement();
    void aMeasurementWithoutAFolderIsReported();
    void modesOpenAndCloseTheRightDevices();
    void taskSwitchClosesOnlyDevicesLeftBehind();
    void newTaskAndLoading();
    void savingKeepsOrSetsTheKind();
    void noSwitchLeavesADeviceMeasuring_data();
    void noSwitchLeavesADeviceMeasuring();
    void reportIsPreparedOnce_data();
    void reportIsPreparedOnce();
    void reportRequestsAreRelayed();
    void cleanupLetsGoOfTheCurrentTask();
    void removingACableRemovesItsTasks();
    void refusedTaskRemovalKeepsTheCable();
    void refusedCableRemovalKeepsTheStations();
    void failedSaveKeepsTheEdits();
    void newCableIsSavedReloadedAndCancelled();
    void currentCableGoneAfterDatabaseReload();

private:
    QUuid addTask(const QSet<ManagedDeviceUuid>& devices, const QUuid& cableId = QUuid());
    QStringList calls(const ManagedDeviceUuid& uuid) const;
    bool sql(const QString& statement);
    void startRun();

    // Declared in order of dependence: the controller gets raw pointers to the three objects above
    // it. Members are destroyed in reverse order, so the controller goes before anything it points
    // to, even if cleanup() did not run.
    QScopedPointer<FakePluginFolder> m_folder;
    QScopedPointer<DeviceManager> m_devices;
    QScopedPointer<MeasurementManager> m_manager;
    QScopedPointer<MemoryTasks> m_tasks;
    QScopedPointer<TaskController> m_controller;
    // Set anew by init() and not deleted here; the tests hand it to logTexts() to count warnings.
    RecordingEngine* m_recorder = nullptr;
    QHash<ManagedDeviceUuid, QStringList*> m_journals;
    // Not reset by init(). One test object serves the whole run, so the folders Task_1, Task_2 and
    // so on stay distinct from test to test.
    int m_taskNumber = 0;
    // The cable addTask() uses when none is named. It is registered once for the run and again
    // after the database reload, which drops it.
    QUuid m_cableId;
};

// A failed check here keeps all tests from running, as QtTest stops when initTestCase() fails. The
// database has to be up before the cable is registered.
void TestTaskController::initTestCase()
{
    // A print draws the cable plan with Qt Quick, which has no OpenGL here.
    qputenv("QT_QUICK_BACKEND", "software");
    CoreContext::registerMetaTypes();
    worker()->start();
    // The report manager keeps its reports and task infos in the database.
    QVERIFY(CoreContext::instance()->databaseManager()->init());
    m_cableId = CableTest::registerCable();
    QVERIFY(!m_cableId.isNull());
}

// Builds from the bottom up: plugin folder, devices, measurement manager, tasks, controller. Each
// step uses objects made before it, so the order cannot be changed freely.
void TestTaskController::init()
{
    // Installed before the managers are built, so that what they log while starting goes to this
    // recorder too.
    m_recorder = installRecordingEngine();
    m_folder.reset(new FakePluginFolder);
    QVERIFY(m_folder->isValid());
    m_devices.reset(new DeviceManager(
        m_folder->path(), m_folder->settingsFile(QStringLiteral("threeplusthree.cfg"))));
    QVERIFY(m_devices->initialize());
    m_manager.reset(new MeasurementManager(nullptr, m_devices.data()));
    m_tasks.reset(new MemoryTasks);
    m_controller.reset(
        new TaskController(nullptr, m_manager.data(), m_devices.data(), m_tasks.data()));
    QVERIFY(m_controller->initialize());
}

// Tears down from the controller, which points to the other objects, to the device manager, which
// the measurement manager points to. The program's task registry outlives the test and must be
// emptied by hand. The plugin folder stays until init() replaces it, when the device manager is
// already gone. Waiting for the worker comes last, so background work begun by the test or the
// teardown does not run into the next test.
void TestTaskController::cleanup()
{
    m_controller.reset();
    m_manager.reset();
    m_tasks.reset();
    CoreContext::instance()->taskManager()->clear();
    m_devices.reset();
    waitForWorker();
}

// Registers one entity twice, in the controller's registry and in the program's, so both know the
// task under the same id. The device list is set only on the controller's task. The result is a
// null id if the in-memory registry returns no task, and then nothing enters the program's
// registry.
QUuid TestTaskController::addTask(const QSet<ManagedDeviceUuid>& devices, const QUuid& cableId)
{
    const QString path = QStringLiteral("Task_%1").arg(++m_taskNumber);
    // Measurements get their folders inside this one, so it must exist before a mode that records
    // is entered.
    QDir().mkpath(GlobalConfiguration::instance()->dataPath() + QLatin1Char('/') + path);
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setTaskPath(path);
    entity.setCreationDate(QDateTime::currentDateTime());
    // A null id means the cable shared by the run, so this helper cannot make a task without a
    // cable.
    entity.setCableId(cableId.isNull() ? m_cableId : cableId);
    Task* task = m_tasks->addTask(entity);
    if (!task)
        return QUuid();
    task->setDeviceUuidList(devices);
    // Reports find their task in the program's task registry, not in the controller's.
    CoreContext::instance()->taskManager()->addTask(entity);
    return entity.id();
}

// Looks up the live fake device on each call and returns what it has recorded. Without a live fake
// the list is empty, so !calls(x).contains("open") also holds for a device that was not created at
// all. A found entry tells that the call was made by now, not when.
QStringList TestTaskController::calls(const ManagedDeviceUuid& uuid) const
{
    const QString serial = uuid == pdA   ? QStringLiteral("1")
                           : uuid == pdB ? QStringLiteral("2")
                                         : QStringLiteral("3");
    const QString plugin = uuid == hvC ? QStringLiteral("fakehv") : QStringLiteral("fakepd");
    FakeDeviceControl* fake = fakeControl(liveFakeDevice(m_folder->pluginFile(plugin), serial));
    return fake ? fake->calls() : QStringList();
}

// Runs a statement on a connection of its own, as another program would.
bool TestTaskController::sql(const QString& statement)
{
    return runSideStatement(RecordStore::Database::DatabaseConfig::DefaultFolder(), statement);
}

// Needs a current task that uses pdA and hvC. A failed check returns only from this helper; the
// calling test is marked as failed but goes on.
void TestTaskController::startRun()
{
    m_controller->setMode(TaskController::Measurement);
    // The devices leave State(0) some time after the mode switch, so the event loop has to run
    // until both have done so; only then is the measurement started.
    QTRY_VERIFY(!m_devices->managedDevice(pdA)->testState(ManagedDevice::State(0)));
    QTRY_VERIFY(!m_devices->managedDevice(hvC)->testState(ManagedDevice::State(0)));
    m_controller->startCurrentMeasurement(0);
    QTRY_VERIFY(m_manager->state().isRunning());
    QVERIFY(measuring(m_devices->managedDevice(pdA)));
}

// The first call also pins the starting point: a fresh controller is already in Main, so setting
// Main emits nothing. Settings twice then gives one signal, not two.
void TestTaskController::sameModeDoesNothing()
{
    QSignalSpy changed(m_controller.data(), &TaskController::modeChanged);
    m_controller->setMode(TaskController::Main);
    QCOMPARE(changed.count(), 0);
    m_controller->setMode(TaskController::Settings);
    m_controller->setMode(TaskController::Settings);
    QCOMPARE(changed.count(), 1);
}

// Entering Calibration makes a measurement with a folder on disk. Leaving the mode without saving
// and entering it again must give a new measurement and remove the folder of the first.
void TestTaskController::calibrationTwiceDiscardsTheFirstMeasurement()
{
    m_controller->setCurrentMeasurementTask(addTask({pdA}));
    m_controller->setMode(TaskController::Calibration);
    // A QPointer, because the controller may delete this measurement at a mode switch; the pointer
    // then turns null instead of dangling.
    QPointer<Measurement> first = m_controller->currentMeasurement();
    QVERIFY(first);
    QCOMPARE(first->semantic(), 3);
    // The path is taken now, while the measurement surely exists, since it is needed after the
    // object may be gone.
    const QString folder =
        GlobalConfiguration::instance()->dataPath() + QLatin1Char('/') + first->path();
    QVERIFY(QDir(folder).exists());
    m_controller->setMode(TaskController::Settings);
    m_controller->setMode(TaskController::Calibration);
    Measurement* second = m_controller->currentMeasurement();
    // If the first measurement has been deleted, the comparison is against null, so it is the test
    // of second itself that carries the check.
    QVERIFY(second && second != first);
    QCOMPARE(second->semantic(), 3);
    QVERIFY(waitForWorker());
    // The folder goes in the background, so its absence is polled for even after the worker has
    // caught up.
    QTRY_VERIFY(!QDir(folder).exists());
}

void TestTaskController::aMeasurementWithoutAFolderIsReported()
{
    // A file where the task folder should be: no measurement folder can be made in it.
    const QUuid taskId = addTask({pdA});
    const QString taskFolder = GlobalConfiguration::instance()->dataPath() + QLatin1Char('/') +
                               m_tasks->task(taskId)->taskPath();
    // addTask() has made the folder, and a file cannot be opened for writing where a directory
    // stands. Opening the blocker then creates an empty file under that very path.
    QVERIFY(QDir(taskFolder).removeRecursively());
    QFile blocker(taskFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The spy starts before the task is set, so the count of one covers both the task change and
    // the mode switch: the failure is reported once, not at each step.
    QSignalSpy notified(m_manager.data(), &AbstractManager::notification);
    m_controller->setCurrentMeasurementTask(taskId);
    m_controller->setMode(TaskController::Calibration);
    QVERIFY(!m_controller->currentMeasurement());
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.first().at(0).value<StatusType>(), StatusError);
    const QString text = notified.first().at(1).toString();
    // The message shows the path in the platform's own form, so the expected path is converted
    // too; with plain slashes the check would fail on Windows.
    QVERIFY2(text.contains(QDir::toNativeSeparators(taskFolder)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("nothing can be recorded")), qPrintable(text));
}

// Goes through four modes with one device of each plugin. Calibration opens pdA but not hvC,
// Measurement opens hvC as well, Main disengages pdA and drops the measurement, and Reporting
// closes both.
void TestTaskController::modesOpenAndCloseTheRightDevices()
{
    m_controller->setCurrentMeasurementTask(addTask({pdA, hvC}));
    m_controller->setMode(TaskController::Calibration);
    QVERIFY(calls(pdA).contains(QStringLiteral("open")));
    QVERIFY(!calls(hvC).contains(QStringLiteral("open")));
    m_controller->setMode(TaskController::Measurement);
    QVERIFY(calls(hvC).contains(QStringLiteral("open")));
    m_controller->setMode(TaskController::Main);
    QVERIFY(calls(pdA).contains(QStringLiteral("disengage")));
    QVERIFY(!m_controller->currentMeasurement());
    m_controller->setMode(TaskController::Reporting);
    QVERIFY(calls(pdA).contains(QStringLiteral("close")));
    QVERIFY(calls(hvC).contains(QStringLiteral("close")));
}

// The tasks overlap in pdB: {pdA, pdB} gives way to {pdB, hvC}. Only pdA is missing from the
// second set, so only pdA may be closed, while pdB carries over.
void TestTaskController::taskSwitchClosesOnlyDevicesLeftBehind()
{
    const QUuid first = addTask({pdA, pdB});
    const QUuid second = addTask({pdB, hvC});
    m_controller->setCurrentMeasurementTask(first);
    m_controller->openDevices(false);
    // The switch is made only once pdA has left State(0), so that there is an open device to
    // close.
    QTRY_VERIFY(!m_devices->managedDevice(pdA)->testState(ManagedDevice::State(0)));
    QSignalSpy changed(m_controller.data(), &TaskController::currentMeasurementTaskChanged);
    m_controller->setCurrentMeasurementTask(second);
    QCOMPARE(changed.count(), 1);
    QVERIFY(calls(pdA).contains(QStringLiteral("close")));
    QVERIFY(!calls(pdB).contains(QStringLiteral("close")));
    QVERIFY(!calls(hvC).contains(QStringLiteral("close")));
}

// Covers the edges of loading in one sequence: saving with no new task, a first load, a repeated
// load, an unknown id, and unloading. The two misuse cases end in a logged warning.
void TestTaskController::newTaskAndLoading()
{
    m_controller->saveNewTask();
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("No new task to save!"))
                 .size(),
             1);
    const QUuid task = addTask({pdA});
    QSignalSpy started(m_controller.data(), &TaskController::startLoadingTask);
    QSignalSpy finished(m_controller.data(), &TaskController::finishedLoadingTask);
    // The task becomes current before loadTask() returns, while its measurements follow later.
    // That is why the id is compared at once but the finished signal is waited for.
    m_controller->loadTask(task, false);
    QCOMPARE(m_controller->currentTaskUuid(), task);
    // The measurements load in the background; start and end of that load are announced.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toUuid(), task);
    QCOMPARE(finished.first().at(0).toUuid(), task);
    QVERIFY(m_tasks->task(task)->isLoaded());
    // New spies start at zero, whereas the ones above already hold the first load. A task that is
    // both current and loaded must cause neither a load nor a task change.
    QSignalSpy loading(m_controller.data(), &TaskController::startLoadingTask);
    QSignalSpy changed(m_controller.data(), &TaskController::currentMeasurementTaskChanged);
    m_controller->loadTask(task, false);
    QCOMPARE(loading.count(), 0);
    QCOMPARE(changed.count(), 0);
    m_controller->loadTask(QUuid::createUuid(), false);
    QCOMPARE(
        logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("because not found!")).size(),
        1);
    m_controller->unloadTask();
    QVERIFY(m_controller->currentTaskUuid().isNull());
}

// The argument 0 keeps the kind the measurement was made with, so 2 stays 2; another value
// replaces it, so 2 becomes 7. In both cases the object survives the save, which the QPointer
// shows, and the controller no longer holds it as current.
void TestTaskController::savingKeepsOrSetsTheKind()
{
    m_controller->setCurrentMeasurementTask(addTask({pdA}));
    m_controller->newMeasurement(2);
    QPointer<Measurement> kept = m_controller->currentMeasurement();
    m_controller->saveCurrentMeasurement(0);
    QVERIFY(kept);
    QCOMPARE(kept->semantic(), 2);
    QVERIFY(!m_controller->currentMeasurement());
    m_controller->newMeasurement(2);
    QPointer<Measurement> changed = m_controller->currentMeasurement();
    m_controller->saveCurrentMeasurement(7);
    QVERIFY(changed);
    QCOMPARE(changed->semantic(), 7);
    QVERIFY(waitForWorker());
}

// The numbers select the branches of the switch in the test below. Row 4 runs through its default
// branch, so a new row needs a case of its own or it would test unloading again.
void TestTaskController::noSwitchLeavesADeviceMeasuring_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("mode switch") << 0;
    QTest::newRow("task switch") << 1;
    QTest::newRow("save") << 2;
    QTest::newRow("reporting") << 3;
    QTest::newRow("unload") << 4;
}

void TestTaskController::noSwitchLeavesADeviceMeasuring()
{
    QFETCH(int, action);
    m_controller->setCurrentMeasurementTask(addTask({pdA, hvC}));
    startRun();
    switch (action) {
    case 0:
        m_controller->setMode(TaskController::Calibration);
        break;
    case 1:
        // The new task uses the same two devices. Devices shared by both tasks are not closed by a
        // switch, so here the run has to be stopped explicitly rather than end with a close.
        m_controller->setCurrentMeasurementTask(addTask({pdA, hvC}));
        break;
    case 2:
        m_controller->saveCurrentMeasurement(0);
        break;
    case 3:
        m_controller->setMode(TaskController::Reporting);
        break;
    default:
        m_controller->unloadTask();
        break;
    }
    QTRY_VERIFY(!measuring(m_devices->managedDevice(pdA)));
    QTRY_VERIFY(!measuring(m_devices->managedDevice(hvC)));
    // The recorded call shows that pdA was told to stop, and did not leave the measuring state for
    // some other reason.
    QVERIFY(calls(pdA).contains(QStringLiteral("stop(false)")));
    QVERIFY(waitForWorker());
}

// The expected version depends on whether the task has a measurement. One fresh from
// addNewMeasurement() gives "<v4.3", and a task without any gives the version of this build.
void TestTaskController::reportIsPreparedOnce_data()
{
    QTest::addColumn<bool>("withMeasurement");
    QTest::addColumn<QString>("softwareVersion");
    QTest::newRow("measured with an older version") << true << QStringLiteral("<v4.3");
    QTest::newRow("no measurement") << false << QStringLiteral(CORVANE_APP_VERSION);
}

void TestTaskController::reportIsPreparedOnce()
{
    QFETCH(bool, withMeasurement);
    QFETCH(QString, softwareVersion);
    const QUuid taskId = addTask({pdA});
    // The two registries hold separate task objects, so the measurement is added to each; the
    // controller works on this one.
    if (withMeasurement)
        QVERIFY(m_tasks->task(taskId)->addNewMeasurement());
    // The report judges the task it finds in the program's registry.
    if (withMeasurement)
        QVERIFY(CoreContext::instance()->taskManager()->task(taskId)->addNewMeasurement());
    m_controller->setCurrentMeasurementTask(taskId);
    ReportManager* reports = CoreContext::instance()->reportManager();
    QSignalSpy created(m_controller.data(), &TaskController::reportCreated);

    QVERIFY(m_controller->prepareReport());
    QCOMPARE(created.count(), 1);
    Report* report = m_controller->currentReport();
    QVERIFY(report);
    QCOMPARE(created.first().first().toUuid(), report->entityId());
    QVERIFY(report->task());
    QCOMPARE(report->task()->entityId(), taskId);
    QVERIFY(report->containsCable(m_cableId));
    QVERIFY(m_controller->reportBelongsToTask(taskId, report->entityId()));
    QVERIFY(reports->hasTaskInfo(report->entityId()));
    // Read through the repository and not the report manager, so the check covers what is stored
    // as well as what is held in memory.
    const auto infos =
        CoreContext::instance()->databaseManager()->overviewRepository()->taskInfoEntities(
            report->entityId());
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first()->softwareVersion(), softwareVersion);
    // The task lists only pdA, which comes from the fakepd plugin, so there is no HV device to
    // name.
    QCOMPARE(infos.first()->systemType(), QStringLiteral("Unknown HV source"));

    // A second call finds the report and its task info and makes nothing new.
    QVERIFY(m_controller->prepareReport());
    QCOMPARE(created.count(), 1);
    QCOMPARE(reports->reportsOfTask(taskId).size(), 1);
    QCOMPARE(CoreContext::instance()
                 ->databaseManager()
                 ->overviewRepository()
                 ->taskInfoEntities(report->entityId())
                 .size(),
             1);
}

// Follows one report through a failed print, a share and a save. Both running flags must be down
// again at the end, or the controller would seem busy for good.
void TestTaskController::reportRequestsAreRelayed()
{
    QSignalSpy printed(m_controller.data(), &TaskController::reportPrinted);
    QSignalSpy shared(m_controller.data(), &TaskController::reportShared);
    // Without a current report nothing is asked of the report manager.
    m_controller->setCurrentMeasurementTask(addTask({pdA}));
    m_controller->printNewReport(nullptr);
    m_controller->shareCurrentReport();
    QCOMPARE(printed.count() + shared.count(), 0);
    QVERIFY(!m_controller->isPrintingReport());
    QVERIFY(!m_controller->isSharingReport());

    // Entering Reporting is enough to get a current report; prepareReport() need not be called
    // first.
    m_controller->setMode(TaskController::Reporting);
    Report* report = m_controller->currentReport();
    QVERIFY(report);
    // No engine program lies beside the tests: the print is started and fails, and the report
    // stays the current one.
    m_controller->printNewReport(nullptr);
    QVERIFY(m_controller->isPrintingReport());
    // The usual limit of QTRY_VERIFY is five seconds; a print gets up to sixty. The flag falling
    // without a reportPrinted signal is what marks the failure.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPrintingReport(), 60000);
    QCOMPARE(printed.count(), 0);
    QCOMPARE(m_controller->currentReport(), report);
    m_controller->shareCurrentReport();
    QVERIFY(m_controller->isSharingReport());
    QTRY_COMPARE_WITH_TIMEOUT(shared.count(), 1, 60000);
    QCOMPARE(shared.first().first().toUuid(), report->entityId());
    QVERIFY(m_controller->saveCurrentReport());
    QVERIFY(!m_controller->isPrintingReport());
    QVERIFY(!m_controller->isSharingReport());
}

// Cleaning up the current task makes the controller drop it. An id the registry does not know
// returns false and leaves the current task alone, which the second half checks with another task.
void TestTaskController::cleanupLetsGoOfTheCurrentTask()
{
    const QUuid taskId = addTask({pdA});
    m_controller->setCurrentMeasurementTask(taskId);
    QVERIFY(m_controller->cleanupTask(taskId));
    QVERIFY(m_controller->currentTaskUuid().isNull());
    // The task stays registered; only its leftovers go.
    QVERIFY(m_tasks->task(taskId));
    QVERIFY(waitForWorker());

    const QUuid other = addTask({pdA});
    m_controller->setCurrentMeasurementTask(other);
    QVERIFY(!m_controller->cleanupTask(QUuid::createUuid()));
    QCOMPARE(m_controller->currentTaskUuid(), other);
}

void TestTaskController::removingACableRemovesItsTasks()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    const QUuid removed = CableTest::registerCable();
    // Two tasks on the doomed cable and one on the shared cable show that all tasks of a cable go,
    // and no others. The first is also made current, so the controller has to let go of it as
    // well.
    const QUuid first = addTask({pdA}, removed);
    const QUuid second = addTask({pdA}, removed);
    const QUuid kept = addTask({pdA});
    m_controller->setCurrentMeasurementTask(first);

    QVERIFY(m_controller->removeCable(removed));
    QVERIFY(!cables->cable(removed));
    QVERIFY(cables->cable(m_cableId));
    QVERIFY(!m_tasks->task(first) && !m_tasks->task(second));
    QVERIFY(m_tasks->task(kept));
    QVERIFY(m_controller->currentTaskUuid().isNull());
    // An unknown cable removes nothing.
    QVERIFY(!m_controller->removeCable(removed));
    QVERIFY(m_tasks->task(kept));
}

void TestTaskController::refusedTaskRemovalKeepsTheCable()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    const QUuid cableId = CableTest::registerCable();
    const QUuid first = addTask({pdA}, cableId);
    const QUuid second = addTask({pdA}, cableId);
    // Both tasks are refused, so the check that both are still there does not depend on the order
    // in which removal is tried.
    m_tasks->refusedRemovals = {first, second};

    QVERIFY(!m_controller->removeCable(cableId));
    QVERIFY(cables->cable(cableId));
    QVERIFY(m_tasks->task(first) && m_tasks->task(second));

    // Once the tasks can go, the cable goes with them.
    m_tasks->refusedRemovals.clear();
    QVERIFY(m_controller->removeCable(cableId));
    QVERIFY(!cables->cable(cableId));
    QVERIFY(!m_tasks->task(first) && !m_tasks->task(second));
}

// Removal runs in steps: tasks, then the cable, then its stations. When the middle step fails, the
// stations must still be there, because the cable that stays refers to them.
void TestTaskController::refusedCableRemovalKeepsTheStations()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    Cable* cable = m_controller->createNewCable();
    QVERIFY(cable);
    // The cable must be in the database, since a delete trigger fires only for a row that exists.
    QVERIFY(m_controller->saveCurrentCable());
    const QUuid id = cable->id();
    const QUuid stationA = cable->entity().stationAId();
    const QUuid task = addTask({pdA}, id);
    // RAISE(ABORT) makes every delete on the cables table fail with an error. The trigger is part
    // of the database the other tests use, so it has to be dropped again.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER broken_cable_delete BEFORE DELETE ON cables "
                               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")));

    QVERIFY(!m_controller->removeCable(id));
    QVERIFY(cables->cable(id));
    QVERIFY(cables->station(stationA));
    // The tasks went first; a cable that stays simply has none.
    QVERIFY(!m_tasks->task(task));

    QVERIFY(sql(QStringLiteral("DROP TRIGGER broken_cable_delete")));
    QVERIFY(m_controller->removeCable(id));
    QVERIFY(!cables->cable(id) && !cables->station(stationA));
}

// Breaks first the insert and then the update of the same cable. After each failure the same
// object must still be current with its edit intact, so that a later save can succeed without
// entering anything again.
void TestTaskController::failedSaveKeepsTheEdits()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    // The controller is fresh and has no current cable, so there is nothing to save and the answer
    // is false.
    QVERIFY(!m_controller->saveCurrentCable());

    // A new cable whose first save fails stays, unsaved, with its stations.
    Cable* cable = m_controller->createNewCable();
    QVERIFY(cable);
    const QUuid id = cable->id();
    cable->setCableNumber(QStringLiteral("Fresh"));
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER broken_cable_insert BEFORE INSERT ON cables "
                               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")));
    QVERIFY(!m_controller->saveCurrentCable());
    QCOMPARE(m_controller->currentCable(), cable);
    QCOMPARE(cables->cable(id), cable);
    QVERIFY(!cable->isStored());
    QVERIFY(cable->stationA() && cable->stationB());
    QCOMPARE(cable->entity().number(), QStringLiteral("Fresh"));
    QVERIFY(sql(QStringLiteral("DROP TRIGGER broken_cable_insert")));
    QVERIFY(m_controller->saveCurrentCable());
    QVERIFY(cable->isStored());

    // A stored cable whose save fails keeps the operator's edit in memory.
    cable->setCableNumber(QStringLiteral("Edited"));
    // The cable is stored by now, so saving it updates its row. The insert trigger used above
    // would not catch this.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER broken_cable_update BEFORE UPDATE ON cables "
                               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")));
    QVERIFY(!m_controller->saveCurrentCable());
    QCOMPARE(m_controller->currentCable(), cable);
    QCOMPARE(cable->entity().number(), QStringLiteral("Edited"));
    QVERIFY(sql(QStringLiteral("DROP TRIGGER broken_cable_update")));
    QVERIFY(m_controller->saveCurrentCable());
    bool valid = false;
    // Reads the row back from the database; the cable in memory already held "Edited" before the
    // save and would prove nothing.
    const Db::CableEntity stored =
        CoreContext::instance()->databaseManager()->cableRepository()->refresh(id, &valid);
    QVERIFY(valid);
    QCOMPARE(stored.number(), QStringLiteral("Edited"));
    QVERIFY(m_controller->removeCable(id));
}

// The local pointer is not used after the reload, because the registry that held the cable is
// rebuilt. QtTest runs slots in the order of their declaration, which puts this one last;
// registering the cable again keeps addTask() usable for a test placed after it.
void TestTaskController::currentCableGoneAfterDatabaseReload()
{
    Cable* cable = m_controller->createNewCable();
    QVERIFY(cable);
    // The new cable was never stored: the reloaded database does not have it.
    QVERIFY(CoreContext::instance()->databaseManager()->reload());
    QVERIFY(!m_controller->currentCable());
    // The registry was rebuilt from the database; the test's own cable goes with it.
    m_cableId = CableTest::registerCable();
}

void TestTaskController::newCableIsSavedReloadedAndCancelled()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    Db::DatabaseManager* database = CoreContext::instance()->databaseManager();
    // Turns the type into an int so that QCOMPARE, which wants the same type on both sides, can
    // take plain numbers.
    auto typeOf = [](const Cable* cable) { return int(cable->entity().type()); };

    Cable* cable = m_controller->createNewCable();
    QVERIFY(cable);
    QCOMPARE(m_controller->currentCable(), cable);
    QVERIFY(!cable->isStored());
    QCOMPARE(typeOf(cable), 3);
    const QUuid id = cable->id();
    const QUuid stationA = cable->entity().stationAId();
    const QUuid stationB = cable->entity().stationBId();
    QVERIFY(!stationA.isNull() && !stationB.isNull() && stationA != stationB);

    QVERIFY(m_controller->saveCurrentCable());
    cable = m_controller->currentCable();
    QVERIFY(cable && cable->isStored());
    bool valid = false;
    const Db::CableEntity stored = database->cableRepository()->refresh(id, &valid);
    QVERIFY(valid);
    QCOMPARE(stored.stationAId(), stationA);
    QCOMPARE(stored.stationBId(), stationB);

    // Cancelling a stored cable drops the edit and keeps the cable.
    cable->setCableType(1);
    QCOMPARE(typeOf(cable), 1);
    m_controller->cancelCurrentCable();
    // Looked up again by id, so the test does not count on the cancel keeping the old object
    // alive.
    cable = cables->cable(id);
    QVERIFY(cable && cable->isStored());
    QCOMPARE(typeOf(cable), 3);

    // Cancelling a new cable leaves neither it nor its stations behind.
    Cable* fresh = m_controller->createNewCable();
    QVERIFY(fresh);
    const QUuid freshId = fresh->id();
    const QUuid freshStation = fresh->entity().stationAId();
    QVERIFY(fresh->stationA() && fresh->stationA()->id() == freshStation);
    m_controller->cancelCurrentCable();
    QVERIFY(!cables->cable(freshId));
    QVERIFY(!m_controller->currentCable());
    // For an unknown station the repository gives an entity with a null id, so this line tells
    // that the station is not stored.
    QVERIFY(database->stationRepository()->entity(freshStation)->id().isNull());
    QVERIFY(!database->cableRepository()->contains(freshId));
    QVERIFY(cables->cable(id));
    // The cancelled cable is unknown by now and its removal is refused, while the stored one can
    // still be removed, which also clears the shared database.
    QVERIFY(!m_controller->removeCable(freshId));
    QVERIFY(m_controller->removeCable(id));
}

// A class with Q_OBJECT that is declared in a .cpp file needs its moc output included after it, or
// the program does not link.
CORVANE_TEST_MAIN_WITH(QApplication, TestTaskController)
#include "tst_taskcontroller.moc"
