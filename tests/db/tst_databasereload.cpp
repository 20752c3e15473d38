// The database inside the running core: the embedded file lands in the data folder (on a server
// given by "--db", none is made there), and a reload lets queued jobs end before the caches they
// may hold are replaced.

#include "../core/coretestsupport.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/jobs/abstractjob.h"
#include "db/databasemanager.h"
#include "recordstore/iconfig.h"

#include <QApplication>
#include <QAtomicInt>
#include <QDir>
#include <QSignalSpy>
#include <QThread>

namespace {

QAtomicInt finishedJobs;

// Stands for a job that works on cached records while the operator asks for a reload.
class SlowJob : public AbstractJob
{
public:
    bool execute() override
    {
        QThread::msleep(40);
        finishedJobs.fetchAndAddOrdered(1);
        return true;
    }
};

} // namespace

class TestDatabaseReload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void embeddedDatabaseInDataFolder();
    void reloadWaitsForQueuedJobs();
    void cleanupTestCase();
};

void TestDatabaseReload::initTestCase()
{
    // The device manager refuses to start without its plugin folder next to the program.
    QVERIFY(
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices")));
    QVERIFY(CoreContext::instance()->init());
}

void TestDatabaseReload::embeddedDatabaseInDataFolder()
{
    const QString file = QDir(GlobalConfiguration::instance()->dataPath())
                             .filePath(QStringLiteral("corvane.sqlite"));
    Db::DatabaseManager* manager = CoreContext::instance()->databaseManager();
    QVERIFY(manager->isInitialized());
    // On the server the records go there, never into a file beside the measurements.
    QCOMPARE(QFile::exists(file), !TestPostgres::requested());
    QCOMPARE(manager->configuration()->Type(), TestPostgres::requested() ? 3 : 2);
}

void TestDatabaseReload::reloadWaitsForQueuedJobs()
{
    CoreContext* core = CoreContext::instance();
    finishedJobs.storeRelaxed(0);
    for (int i = 0; i < 5; ++i)
        QVERIFY(core->addJob(new SlowJob));
    QSignalSpy reloaded(core->databaseManager(), &Db::DatabaseManager::reloaded);
    QVERIFY(core->reloadDb());
    QCOMPARE(finishedJobs.loadRelaxed(), 5);
    QCOMPARE(reloaded.count(), 1);
}

void TestDatabaseReload::cleanupTestCase()
{
    CoreContext::instance()->shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDatabaseReload)
#include "tst_databasereload.moc"
