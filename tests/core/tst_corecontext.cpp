/*
 * Takes the application-wide CoreContext through its whole life in one process: start, disk space
 * warnings, database reload and shutdown. The tests share that one object, and Qt Test runs the
 * slots in the order they are declared, so the order matters: the first test calls init(), the
 * ones after it rely on the running managers, and the two shutdown tests come last because
 * shutdown() stops the worker. Jobs run on the worker thread leave their names in a list guarded
 * by a mutex, which the test thread reads afterwards.
 */
#include "coretestsupport.h"

#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/diskspacechecker.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/jobs/abstractjob.h"
#include "db/databasemanager.h"
#include "devices/devicemanager.h"
#include "devices/measurementmanager.h"
#include "exchange/dataexchangemanager.h"
#include "reports/reportmanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

namespace {
// Guards the list below: the jobs append to it while they execute, and the shutdown test reads it
// from its own thread.
QMutex ranMutex;
QStringList ran;

// Stands for a save queued just before the program closes.
class SlowJob : public AbstractJob
{
public:
    explicit SlowJob(const QString& name)
        : m_name(name)
    {}
    bool execute() override
    {
        // The pause lets the queue fill up. Ten jobs added in a quick loop need about 300 ms one
        // after another, so shutdown() is called while most of them still wait.
        QThread::msleep(30);
        QMutexLocker locker(&ranMutex);
        ran.append(m_name);
        return true;
    }

private:
    QString m_name;
};

// Creates the file, or empties one that is already there. A failed QVERIFY returns from this
// helper only: the test is marked as failed, but the caller goes on.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestCoreContext : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void initCreatesFoldersAndStartsWorker();
    void diskSpaceWarningBelowThreshold_data();
    void diskSpaceWarningBelowThreshold();
    void unreadableVolumeWarningNamesFolder();
    void reloadDbSignals();
    void shutdownRunsQueuedJobsFirstAndRemovesTopLevelPdfs();
    void secondShutdownDoesNothing();
};

void TestCoreContext::initTestCase()
{
    // The device manager refuses to start without its plugin folder next to the program.
    QVERIFY(
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices")));
}

void TestCoreContext::initCreatesFoldersAndStartsWorker()
{
    CoreContext* core = CoreContext::instance();
    QVERIFY(core->init());
    const QString dataPath = GlobalConfiguration::instance()->dataPath();
    QVERIFY(QDir(dataPath + QStringLiteral("/template")).exists());
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).exists());
    QVERIFY(core->backgroundWorker()->workerThread()->isRunning());
    QVERIFY(core->databaseManager()->isInitialized());
    // The casts give the list one element type, without which the braces would not compile in the
    // loop. On failure the class name in the message tells which manager did not start.
    for (const AbstractManager* manager :
         {static_cast<AbstractManager*>(core->deviceManager()),
          static_cast<AbstractManager*>(core->cableManager()),
          static_cast<AbstractManager*>(core->taskManager()),
          static_cast<AbstractManager*>(core->reportManager()),
          static_cast<AbstractManager*>(core->measurementManager()),
          static_cast<AbstractManager*>(core->dataExchangeManager())})
        QVERIFY2(manager->isInitialized(), manager->metaObject()->className());
    QVERIFY(core->diskSpaceChecker()->isActive());
    // Looks the types up by their registered names, as queued connections do with signal
    // arguments. A name that was not registered gives UnknownType.
    QVERIFY(QMetaType::type("ManagedDeviceUuid") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("Jobs::MeasurementFetchAllResult") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("ReportUuid") != QMetaType::UnknownType);
}

void TestCoreContext::diskSpaceWarningBelowThreshold_data()
{
    QTest::addColumn<qint64>("megaBytes");
    QTest::addColumn<bool>("warned");
    // The limit is exclusive: 499 MB warns and 500 MB does not.
    QTest::newRow("499") << qint64(499) << true;
    QTest::newRow("500") << qint64(500) << false;
    QTest::newRow("0") << qint64(0) << true;
}

void TestCoreContext::diskSpaceWarningBelowThreshold()
{
    QFETCH(qint64, megaBytes);
    QFETCH(bool, warned);
    RecordingEngine* recorder = installRecordingEngine();
    CoreContext::instance()->onAvailableDiskSpaceChanged(megaBytes);
    const QStringList warnings = recorder->texts(QxtLogger::WarningLevel);
    // The text has two spaces on both sides of the number, as in "only  499  MB", and must match
    // exactly.
    const QString expected =
        QStringLiteral("[UI]: There are only  %1  MB of disk space left!").arg(megaBytes);
    QCOMPARE(warnings.contains(expected), warned);
    // The comparison above would also pass if a warning came in other words, so no warning about
    // disk space at all may be present here.
    if (!warned)
        QVERIFY(warnings.filter(QStringLiteral("disk space")).isEmpty());
}

void TestCoreContext::unreadableVolumeWarningNamesFolder()
{
    CoreContext* core = CoreContext::instance();
    DiskSpaceChecker* checker = core->diskSpaceChecker();
    // Kept so that the last line can put the shared checker back to the real folder for the tests
    // that follow.
    const QString dataPath = checker->folder();
    QCOMPARE(dataPath, GlobalConfiguration::instance()->dataPath());
    // No volume holds a relative path that does not exist.
    const QString unreadable = QStringLiteral("no-such-volume/data");
    RecordingEngine* recorder = installRecordingEngine();
    checker->setFolder(unreadable);
    // Counts the warnings that name the folder. It asks the recorder again at each call, which the
    // polling below needs.
    const auto named = [&] {
        return recorder->texts(QxtLogger::WarningLevel).filter(unreadable).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(named(), 1, 10000);
    const QString warning = recorder->texts(QxtLogger::WarningLevel).filter(unreadable).first();
    QVERIFY2(warning.startsWith(QStringLiteral("[UI]:")), qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("cannot be read")), qPrintable(warning));
    // Never mistaken for a full disk.
    QVERIFY(recorder->texts(QxtLogger::WarningLevel).filter(QStringLiteral("MB")).isEmpty());
    // Reported once while it stays so: further checks say nothing more.
    for (int check = 0; check < 3; ++check)
        checker->checkSpace();
    QCOMPARE(named(), 1);
    checker->setFolder(dataPath);
}

void TestCoreContext::reloadDbSignals()
{
    CoreContext* core = CoreContext::instance();
    // The spies have to exist before reloadDb(), since a QSignalSpy records only what is emitted
    // after it was connected.
    QSignalSpy starting(core, &CoreContext::startDatabaseReload);
    QSignalSpy reloaded(core, &CoreContext::databaseReloaded);
    QVERIFY(core->reloadDb());
    QCOMPARE(starting.size(), 1);
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(reloaded.at(0).at(0).toBool(), true);
}

void TestCoreContext::shutdownRunsQueuedJobsFirstAndRemovesTopLevelPdfs()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Sets up one file that has to go, report.pdf, and four entries that must stay: another type,
    // an upper-case suffix, a PDF in a subfolder and a folder whose name ends in .pdf.
    QVERIFY(QDir().mkpath(cache + QStringLiteral("/sub")));
    touch(cache + QStringLiteral("/report.pdf"));
    touch(cache + QStringLiteral("/notes.txt"));
    touch(cache + QStringLiteral("/upper.PDF"));
    touch(cache + QStringLiteral("/sub/kept.pdf"));
    QVERIFY(QDir().mkpath(cache + QStringLiteral("/folder.pdf")));

    CoreContext* core = CoreContext::instance();
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("save %1").arg(i);
        expected.append(name);
        QVERIFY(core->addJob(new SlowJob(name)));
    }
    // The checks below read the results without waiting, so every queued job must have finished by
    // the time this call returns.
    core->shutdown();

    {
        QMutexLocker locker(&ranMutex);
        // Compares the whole list, so a lost job, a job run twice or a changed order ("save 1"
        // before "save 0") fails.
        QCOMPARE(ran, expected);
    }
    QVERIFY(!core->backgroundWorker()->workerThread()->isRunning());
    QVERIFY(!QFile::exists(cache + QStringLiteral("/report.pdf")));
    QVERIFY(QFile::exists(cache + QStringLiteral("/notes.txt")));
    QVERIFY(QFile::exists(cache + QStringLiteral("/upper.PDF")));
    QVERIFY(QFile::exists(cache + QStringLiteral("/sub/kept.pdf")));
    QVERIFY(QDir(cache + QStringLiteral("/folder.pdf")).exists());
}

void TestCoreContext::secondShutdownDoesNothing()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The first shutdown would have removed a PDF at this place. That it survives shows that the
    // second call skips the clean-up.
    touch(cache + QStringLiteral("/later.pdf"));
    CoreContext::instance()->shutdown();
    QVERIFY(QFile::exists(cache + QStringLiteral("/later.pdf")));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCoreContext)
#include "tst_corecontext.moc"
