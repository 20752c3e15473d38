#include "../coretestsupport.h"

#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "db/databasemanager.h"
#include "devices/devicemanager.h"
#include "devices/measurementmanager.h"
#include "devices/taskcontroller.h"
#include "exchange/dataexchangemanager.h"
#include "reports/reportmanager.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

// Runs in a folder of its own, next to which no device plugin folder exists, so the real device
// manager fails to initialise as it does in an installation that lacks the folder.
class TestCoreInitFailure : public QObject
{
    Q_OBJECT
private slots:
    void failingDeviceManagerStopsInitialisation();
};

void TestCoreInitFailure::failingDeviceManagerStopsInitialisation()
{
    QVERIFY(!QDir(DeviceManager::pluginPath()).exists());
    RecordingEngine* recorder = installRecordingEngine();

    CoreContext* core = CoreContext::instance();
    QVERIFY(!core->init());

    const QStringList critical = recorder->texts(QxtLogger::CriticalLevel);
    QCOMPARE(critical,
             QStringList{QStringLiteral("[CoreContext]: Can't initialize DeviceManager!")});
    // What started before the failure stays as it is; the process ends right after.
    QVERIFY(core->databaseManager()->isInitialized());
    QVERIFY(core->backgroundWorker()->workerThread()->isRunning());
    QVERIFY(!core->diskSpaceChecker()->isActive());
    // Nothing after the failing manager was initialised.
    QVERIFY(!core->deviceManager()->isInitialized());
    const QList<QPair<const char*, AbstractManager*>> later{
        {"cable", core->cableManager()},
        {"task", core->taskManager()},
        {"report", core->reportManager()},
        {"measurement", core->measurementManager()},
        {"data exchange", core->dataExchangeManager()}};
    for (const auto& [name, manager] : later)
        QVERIFY2(!manager->isInitialized(), name);
    // The controller's start-up would relay the report and measurement managers' signals.
    TaskController* controller = core->taskController();
    QSignalSpy printing(controller, &TaskController::printingReportChanged);
    QSignalSpy started(controller, &TaskController::currentMeasurementStarted);
    emit core->reportManager()->printingChanged(true);
    emit core->measurementManager()->started(MeasurementUuid());
    QCOMPARE(printing.count(), 0);
    QCOMPARE(started.count(), 0);

    core->shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCoreInitFailure)
#include "tst_coreinitfailure.moc"
