#include "../coretestsupport.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "db/databasemanager.h"
#include "devices/devicemanager.h"

#include <QApplication>
#include <QDir>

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

    core->shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCoreInitFailure)
#include "tst_coreinitfailure.moc"
