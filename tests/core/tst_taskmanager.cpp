// The task manager on the program's own database and data folder: new tasks and their folder
// names, removal that keeps reports when the task row stays, the clean-up at exit that never
// deletes measured work, and the repair job that counts and removes broken tasks and folders.

#include "coretestsupport.h"
#include "sidedatabase.h"

#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/jobs/databasedefragmentation.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/reportrepository.h"
#include "db/segmentdescriptionrepository.h"
#include "db/stationrepository.h"
#include "db/taskrepository.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include "recordstore/databaseconfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>

namespace {

// Collects every log line while it lives.
class LogCapture
{
public:
    // The handler passed to Qt must be a plain function pointer, so the lambda can capture nothing
    // and the lines live in static storage shared by all instances. Construction clears that
    // storage, so a second capture made while the first lives would wipe what the first had
    // collected. Captured messages are not passed on to the previous handler.
    LogCapture()
    {
        // Held to the end of the constructor, so a message from another thread waits until
        // m_previous is set and the list is empty.
        QMutexLocker locker(&mutex());
        lines().clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                QMutexLocker locker(&mutex());
                lines().append(text);
            });
    }
    // Puts back the handler found at construction, so captures must end in the reverse order of
    // their start.
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    bool contains(const QString& part) const
    {
        QMutexLocker locker(&mutex());
        for (const QString& line : lines()) {
            if (line.contains(part))
                return true;
        }
        return false;
    }
    // A line holding every part.
    bool containsAll(const QStringList& parts) const
    {
        // All parts must stand in one line, in any order. This ties an id to its own folder and
        // message, which several calls of contains() could not do, since each might match a
        // different line.
        QMutexLocker locker(&mutex());
        for (const QString& line : lines()) {
            bool all = true;
            for (const QString& part : parts)
                all = all && line.contains(part);
            if (all)
                return true;
        }
        return false;
    }

private:
    // A function-local static is built on first use and outlives every LogCapture, so the handler
    // never finds it missing.
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous;
};

// Keeps what execute() returned, because the worker runs the job and drops out of the test's view.
// The value is written on the worker's thread and read on the test's, hence the atomic. The tests
// construct it with 0 where the job may only count and with 1 where it has to remove.
class RecordingRepair : public Jobs::DatabaseDefragmentation
{
public:
    using DatabaseDefragmentation::DatabaseDefragmentation;
    bool execute() override
    {
        result = DatabaseDefragmentation::execute();
        return result;
    }
    std::atomic<bool> result{false};
};

CoreContext* core()
{
    return CoreContext::instance();
}

TaskManager* manager()
{
    return core()->taskManager();
}

QString dataPath()
{
    return GlobalConfiguration::instance()->dataPath();
}

// Missing parent folders are made first, since opening a file does not create them. A failed
// mkpath therefore shows up as a failed open. An existing file is emptied by the open.
bool touch(const QString& relative)
{
    const QString path = QDir(dataPath()).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Statements on a connection of their own, as another program would run them.
bool sql(const QString& statement)
{
    return runSideStatement(dataPath(), statement);
}

// Needed before a test looks at folders a removal deletes or at a job's result, as both are
// produced by the background worker. Wrap the call in QVERIFY, so that a worker that does not
// finish fails the test at that spot.
bool waitForWorker()
{
    return core()->backgroundWorker()->drain(10000);
}

} // namespace

// All tests share one CoreContext with its database and data folder. Qt Test runs initTestCase()
// once, then init() before every test function and data row, and cleanupTestCase() last. A test
// may therefore leave tasks and folders behind, as long as init() knows how to clear them.
class TestTaskManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void newTaskNames();
    void refusedPaths_data();
    void refusedPaths();
    void repositoryRefusalRegistersNothing();
    void failedRowDeleteKeepsReports();
    void removalTakesReportsAndFolder();
    void exitWithoutCleanUpOnlyWarns();
    void exitCleanUpKeepsMeasuredWork();
    void exitDropsUnsavedMeasurements();
    void exitKeepsTasksWithUnsettledSaves();
    void nothingIsDeletedAfterAFailedLoad();
    void countingChangesNothing();
    void repairRemovesBrokenTasksAndFolders();
    void repairThatTimesOutRemovesNothingLater();
    void listsIgnoreFilesAndLinks();

private:
    // A stored task with the given folder (made when asked) and cable.
    Task* storedTask(bool withFolder, const QUuid& cableId = QUuid(),
                     const QString& tester = QString());
    QUuid validCable();
    Report* storedReport(const QUuid& taskId);
    int taskRows(const QUuid& id);
};

void TestTaskManager::initTestCase()
{
    // The device manager refuses to start without its plugin folder next to the program.
    QVERIFY(
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices")));
    QVERIFY(core()->init());
}

void TestTaskManager::cleanupTestCase()
{
    // Lets queued deletions end before the application object goes away.
    QVERIFY(waitForWorker());
}

void TestTaskManager::init()
{
    // Must come first: the trigger from failedRowDeleteKeepsReports makes every delete on the
    // tasks table fail, so the removals below would achieve nothing if it were still there.
    sql(QStringLiteral("DROP TRIGGER IF EXISTS broken"));
    // exitWithoutCleanUpOnlyWarns turns this off, and the other exit tests need it on.
    GlobalConfiguration::instance()->setValue(QStringLiteral("Data/CleanUp"), true);
    for (Task* task : manager()->tasks())
        manager()->removeTask(task->entityId());
    // Removing a task leaves its folder to the worker. Waiting here keeps the sweep below from
    // running alongside those deletions.
    QVERIFY(waitForWorker());
    QDir data(dataPath());
    // The sweep catches what belongs to no task: orphan folders, plain files and links made by
    // earlier tests. System is included so that links whose target is gone are listed too.
    for (const QFileInfo& entry :
         data.entryInfoList({QStringLiteral("Task_*")}, QDir::AllEntries | QDir::System |
                                                            QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The link check has to come before isDir(), which follows links. A link to a folder is
        // removed as a file; removeRecursively() on it would empty the target outside the data
        // folder.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
    // The repair tests compare exact totals, so one leftover task would shift their numbers.
    QVERIFY(manager()->tasks().isEmpty());
}

// Returns null only when the manager refuses to create the task; a failed save is just logged.
// With the default arguments the task has neither cable nor tester and so is not valid, which
// makes it a candidate for the clean-up at exit and, for want of a cable, for the repair.
Task* TestTaskManager::storedTask(bool withFolder, const QUuid& cableId, const QString& tester)
{
    Task* task = manager()->createTask();
    if (!task)
        return nullptr;
    task->setCableId(cableId);
    task->setTester(tester);
    if (!manager()->saveTask(task))
        qWarning() << "storedTask: save failed";
    // Creating a task does not make its folder (see newTaskNames), so a test that wants one makes
    // it here.
    if (withFolder)
        QDir(dataPath()).mkpath(task->taskPath());
    return task;
}

// Builds the smallest cable these tests need to pass validate(): voltage, type, a station at each
// end and one segment. The result is a null id when the stored cable does not validate, so a
// caller that depends on a valid one has to check.
QUuid TestTaskManager::validCable()
{
    Db::DatabaseManager* db = core()->databaseManager();
    auto* cables = db->cableRepository();
    Db::CableEntity cable = cables->createCable(QUuid::createUuid());
    cable.setVoltage(12000.0);
    cable.setType(Cables::Entities::Enumerations::CableType(1));
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        Db::StationEntity station(QUuid::createUuid());
        station.setName(name);
        // The station goes into the repository first, and the cable is then given the repository's
        // entity, not the local object.
        db->stationRepository()->add(station);
        if (name == QLatin1String("A"))
            cable.setStationA(*db->stationRepository()->entity(station.id()));
        else
            cable.setStationB(*db->stationRepository()->entity(station.id()));
    }
    // The first description of a cable type is enough, hence the break. The segment is a reference
    // into the cable, so the setters change the cable itself. Without any such description the
    // cable stays without a segment.
    for (const auto* description : db->segmentDescriptionRepository()->entities()) {
        if (description->isCableType()) {
            Db::SegmentEntity& segment = cable.createSegment(0, QUuid::createUuid());
            segment.setIndex(0);
            segment.setLength(500.0);
            segment.setDetail(*description);
            break;
        }
    }
    if (!cables->add(cable) || !cables->save(cable))
        qWarning() << "validCable: could not store";
    // Validation runs on the cable as the repository returns it, not on the local one. The cable
    // manager is told separately, because adding to the repository here bypasses it.
    const Db::CableEntity stored = cables->cable(cable.id());
    core()->cableManager()->registerCable(stored);
    return stored.validate() ? stored.id() : QUuid();
}

// Stores the report in the database and then registers it with the report manager, so that removal
// can be checked on both sides. It has a side effect: a task without a cable is given one and
// saved. It still has no tester unless one was set, so it stays invalid.
Report* TestTaskManager::storedReport(const QUuid& taskId)
{
    // The report manager registers only reports whose task has a cable.
    Task* task = manager()->task(taskId);
    if (task && task->cableId().isNull()) {
        task->setCableId(validCable());
        manager()->saveTask(task);
    }
    Db::ReportEntity report(QUuid::createUuid());
    report.setTaskId(taskId);
    auto* reports = core()->databaseManager()->reportRepository();
    if (!reports->addReport(report) || !reports->saveReport(report))
        return nullptr;
    return core()->reportManager()->addReport(report);
}

// Asks the repository instead of the task manager, so a test can tell a task dropped from the
// manager from one whose row is gone. The result is a count, not a flag, so a duplicate row would
// show as 2.
int TestTaskManager::taskRows(const QUuid& id)
{
    int rows = 0;
    for (const Db::TaskEntity* entity : core()->databaseManager()->taskRepository()->entities())
        rows += entity->id() == id ? 1 : 0;
    return rows;
}

void TestTaskManager::newTaskNames()
{
    QSignalSpy added(manager(), &TaskManager::taskAdded);
    Task* first = manager()->createTask();
    Task* second = manager()->createTask();
    QVERIFY(first && second);
    // The last group accepts upper-case hex digits only. The length checked below follows from the
    // parts: 5 for "Task_", 8 digits, a dash, 6 digits, an underscore and 8 hex digits make 29.
    const QRegularExpression shape(QStringLiteral("^Task_\\d{8}-\\d{6}_[0-9A-F]{8}$"));
    QVERIFY2(shape.match(first->taskPath()).hasMatch(), qPrintable(first->taskPath()));
    QVERIFY(shape.match(second->taskPath()).hasMatch());
    QCOMPARE(first->taskPath().size(), 29);
    QVERIFY(first->taskPath() != second->taskPath());
    QCOMPARE(added.size(), 2);
    QCOMPARE(added.at(0).at(0).toUuid(), first->entityId());
    QCOMPARE(first->semantic(), int(DataContainerSemanticTask));
    // The folder is made by whoever saves measurements into it.
    QVERIFY(!QDir(dataPath()).exists(first->taskPath()));
}

// Each path would put the task folder outside the data folder or on the folder itself.
// "Task_x/../../y" begins harmlessly, but the first ".." leads back to the data folder and the
// second above it. "." matters because removing such a task would mean removing the whole data
// folder.
void TestTaskManager::refusedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("absolute") << QStringLiteral("/tmp/Task_x");
    QTest::newRow("parent") << QStringLiteral("../Task_x");
    QTest::newRow("inner parent") << QStringLiteral("Task_x/../../y");
    QTest::newRow("data folder") << QStringLiteral(".");
}

void TestTaskManager::refusedPaths()
{
    QFETCH(QString, path);
    // Both ways of creating a task have to refuse, and a refused one must not stay registered.
    QVERIFY(!manager()->createTask(QUuid::createUuid(), path));
    QVERIFY(!manager()->createTaskIfAbsent(QUuid::createUuid(), path));
    QVERIFY(manager()->tasks().isEmpty());
}

void TestTaskManager::repositoryRefusalRegistersNothing()
{
    Task* task = storedTask(false);
    const QUuid id = task->entityId();
    // Either match counts as present: here the id is known and the path new, in the next call the
    // path is taken and the id new.
    QVERIFY(!manager()->createTaskIfAbsent(id, QStringLiteral("Task_other")));
    QVERIFY(!manager()->createTaskIfAbsent(QUuid::createUuid(), task->taskPath()));

    // The repository refuses a second task of a stored id.
    QSignalSpy added(manager(), &TaskManager::taskAdded);
    QVERIFY(!manager()->createTask(id, QStringLiteral("Task_other")));
    // Listeners must not hear of a task that was never registered, so the signal may come only
    // after the repository has accepted it.
    QCOMPARE(added.size(), 0);
    QCOMPARE(manager()->tasks().size(), 1);

    // With id and path both new the task is created, and the given path is kept as it stands
    // instead of a generated name.
    Task* imported = manager()->createTaskIfAbsent(QUuid::createUuid(), QStringLiteral("Task_i"));
    QVERIFY(imported);
    QCOMPARE(imported->taskPath(), QStringLiteral("Task_i"));
}

void TestTaskManager::failedRowDeleteKeepsReports()
{
    Task* task = storedTask(true);
    const QUuid id = task->entityId();
    QVERIFY(storedReport(id));
    // The trigger is part of the database schema, so although a side connection creates it, it
    // also stops the manager's own delete. ABORT undoes the statement and reports an error, and
    // the row stays.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER broken BEFORE DELETE ON tasks BEGIN "
                               "SELECT RAISE(ABORT, 'injected failure'); END")));
    QSignalSpy removing(manager(), &TaskManager::taskRemoving);

    QVERIFY(!manager()->removeTask(id));
    // The row delete decides everything: when it fails, no removal is announced and the reports
    // stay both in the report manager and in the database.
    QCOMPARE(removing.size(), 0);
    QCOMPARE(core()->reportManager()->reportsOfTask(id).size(), 1);
    QCOMPARE(core()->databaseManager()->reportRepository()->reportsOfTasks({id}).size(), 1);
    QCOMPARE(taskRows(id), 1);
    QVERIFY(manager()->task(id));
    // A folder deletion queued by mistake would run on the worker, so checking without this wait
    // could pass too early.
    QVERIFY(waitForWorker());
    QVERIFY(QDir(dataPath()).exists(task->taskPath()));
}

void TestTaskManager::removalTakesReportsAndFolder()
{
    Task* task = storedTask(true);
    // Id and path are copied because the task pointer must not be used once the manager has
    // removed the task.
    const QUuid id = task->entityId();
    const QString path = task->taskPath();
    // A file two levels down, so the removal has to be recursive to succeed.
    QVERIFY(touch(path + QStringLiteral("/M_1/data.dat")));
    QVERIFY(storedReport(id));
    QSignalSpy removing(manager(), &TaskManager::taskRemoving);

    QVERIFY(manager()->removeTask(id));
    QCOMPARE(removing.size(), 1);
    QVERIFY(core()->reportManager()->reportsOfTask(id).isEmpty());
    QVERIFY(core()->databaseManager()->reportRepository()->reportsOfTasks({id}).isEmpty());
    QCOMPARE(taskRows(id), 0);
    QVERIFY(waitForWorker());
    QVERIFY(!QDir(dataPath()).exists(path));
}

void TestTaskManager::exitWithoutCleanUpOnlyWarns()
{
    // The task below has no cable, tester or folder. With the setting on,
    // exitCleanUpKeepsMeasuredWork expects just such a task to be deleted, so only the setting
    // keeps it here.
    GlobalConfiguration::instance()->setValue(QStringLiteral("Data/CleanUp"), false);
    Task* task = storedTask(false);
    const QUuid id = task->entityId();
    LogCapture log;
    manager()->shutdown();
    QVERIFY(log.containsAll({QStringLiteral("[TaskManager]:"), QStringLiteral("Would delete task"),
                             id.toString(), QStringLiteral("in"), task->taskPath(),
                             QStringLiteral("from database")}));
    QVERIFY(manager()->task(id));
    QCOMPARE(taskRows(id), 1);
}

// Seven of the eight tasks are invalid, and what they hold decides their fate. An empty folder, no
// folder or a cable without tester does not save a task; a measurement file, a file deep in the
// tree, a report or any other file does. The eighth is valid and must not be touched.
void TestTaskManager::exitCleanUpKeepsMeasuredWork()
{
    const QUuid cable = validCable();
    QVERIFY(!cable.isNull());
    Task* empty = storedTask(true);
    Task* noFolder = storedTask(false);
    Task* measured = storedTask(true);
    QVERIFY(touch(measured->taskPath() + QStringLiteral("/M_1/.measurement")));
    Task* deepData = storedTask(true);
    QVERIFY(touch(deepData->taskPath() + QStringLiteral("/M_1/raw/x/channel.dat")));
    Task* reported = storedTask(true);
    QVERIFY(storedReport(reported->entityId()));
    Task* printed = storedTask(true);
    QVERIFY(touch(printed->taskPath() + QStringLiteral("/Report.pdf")));
    Task* noTester = storedTask(false, cable);
    Task* complete = storedTask(false, cable, QStringLiteral("Ada"));
    QVERIFY(complete->isValid());
    QVERIFY(!noTester->isValid());

    const QList<Task*> gone{empty, noFolder, noTester};
    const QList<Task*> kept{measured, deepData, reported, printed};
    // Ids and paths are taken before shutdown(), since the pointers of deleted tasks are of no use
    // afterwards.
    QList<QPair<QUuid, QString>> goneIds;
    for (Task* task : gone)
        goneIds.append({task->entityId(), task->taskPath()});
    QList<QPair<QUuid, QString>> keptIds;
    for (Task* task : kept)
        keptIds.append({task->entityId(), task->taskPath()});
    const QUuid completeId = complete->entityId();

    LogCapture log;
    manager()->shutdown();
    for (const auto& [id, path] : goneIds) {
        QVERIFY(log.containsAll({QStringLiteral("Deleting task"), id.toString(), path}));
        QVERIFY(!manager()->task(id));
        QCOMPARE(taskRows(id), 0);
        // There is no wait for the worker before this check: the folders must be gone by the time
        // shutdown() returns.
        QVERIFY(!QDir(dataPath()).exists(path));
    }
    for (const auto& [id, path] : keptIds) {
        // Kept tasks are still named in the log, with the wording used when the clean-up is
        // switched off.
        QVERIFY(log.containsAll({QStringLiteral("Would delete task"), id.toString(), path}));
        QVERIFY(manager()->task(id));
        QCOMPARE(taskRows(id), 1);
        QVERIFY(QDir(dataPath()).exists(path));
    }
    QVERIFY(manager()->task(completeId));
    // The valid task is no candidate at all, so its id appears in no line, neither as deleted nor
    // as spared.
    QVERIFY(!log.contains(completeId.toString()));
}

void TestTaskManager::exitDropsUnsavedMeasurements()
{
    // With cable and tester the task itself is valid, so the test is about its measurements alone.
    Task* task = storedTask(true, validCable(), QStringLiteral("Ada"));
    const QString folder = task->taskPath() + QStringLiteral("/M_1");
    // The folder holds no .measurement, the file a finished save leaves behind (see
    // exitKeepsTasksWithUnsettledSaves), so the measurement counts as unsaved.
    QVERIFY(touch(folder + QStringLiteral("/.tmp")));
    QVERIFY(task->createMeasurement(folder));
    // A measurement whose stored path leaves its task is dropped, its folder left alone.
    QVERIFY(QDir(dataPath()).mkpath(QStringLiteral("Task_elsewhere/M_2")));
    QVERIFY(task->createMeasurement(QStringLiteral("Task_elsewhere/M_2")));

    manager()->shutdown();
    // The deletions report back through the event loop; an emptied task folder goes with them.
    QTRY_VERIFY(task->measurementIds().isEmpty());
    QVERIFY(!QDir(dataPath()).exists(folder));
    QVERIFY(QDir(dataPath()).exists(QStringLiteral("Task_elsewhere/M_2")));
}

void TestTaskManager::exitKeepsTasksWithUnsettledSaves()
{
    // Invalid (no cable, no tester): without the running save it would be removed at exit.
    Task* task = storedTask(true);
    const QUuid id = task->entityId();
    Measurement* measurement = task->addNewMeasurement();
    QVERIFY(measurement);
    const QString folder = measurement->path();
    // A true result means only that the save has begun; isSaved() turns true later, through the
    // event loop. Nothing may run that loop before shutdown(), or the save would no longer be
    // unsettled when the manager looks.
    QVERIFY(measurement->save());
    manager()->shutdown();
    QVERIFY(manager()->task(id));
    QCOMPARE(taskRows(id), 1);
    // Keeping the task is not enough: the save must also reach its end after shutdown() and leave
    // its file on disk.
    QTRY_VERIFY(measurement->isSaved());
    QVERIFY(QFileInfo::exists(dataPath() + QLatin1Char('/') + folder + "/.measurement"));
}

void TestTaskManager::nothingIsDeletedAfterAFailedLoad()
{
    Task* task = storedTask(false);
    const QUuid id = task->entityId();
    QVERIFY(storedTask(true));
    // Without its table the reload fails, while the rows survive under the other name. The tasks
    // loaded earlier stay registered, so the manager still has two candidates it could wrongly
    // delete.
    QVERIFY(sql(QStringLiteral("ALTER TABLE tasks RENAME TO tasks_away")));
    QVERIFY(!core()->reloadDb());
    QVERIFY(!manager()->isDatabaseLoaded());

    {
        LogCapture log;
        manager()->shutdown();
        QVERIFY(log.contains(QStringLiteral("no task is cleaned up")));
        QVERIFY(!log.contains(QStringLiteral("Deleting task")));
        QVERIFY(manager()->task(id));
    }
    {
        // Run directly on this thread, without the worker, so the return value and the signal can
        // be checked at once.
        RecordingRepair repair(1);
        QSignalSpy counts(&repair, &Jobs::DatabaseDefragmentation::defragmentationChanged);
        LogCapture log;
        QVERIFY(!repair.execute());
        QCOMPARE(counts.size(), 1);
        // A repair that refuses to run still reports once: 0 broken of the 2 tasks that are still
        // registered.
        QCOMPARE(counts.at(0).at(0).toInt(), 0);
        QCOMPARE(counts.at(0).at(1).toInt(), 2);
        QVERIFY(log.contains(QStringLiteral("the repair does not run")));
    }

    // The table must get its name back before anything else uses the database, init() of the next
    // test included. The task is then looked up by id again, not through the old pointer.
    QVERIFY(sql(QStringLiteral("ALTER TABLE tasks_away RENAME TO tasks")));
    QVERIFY(core()->reloadDb());
    manager()->reload();
    QVERIFY(manager()->task(id));
    QCOMPARE(taskRows(id), 1);
}

void TestTaskManager::countingChangesNothing()
{
    const QUuid cable = validCable();
    Task* healthy = storedTask(true, cable, QStringLiteral("Ada"));
    Task* both = storedTask(false);     // no folder and no cable: counted once
    Task* cableOnly = storedTask(true); // folder, but no cable
    QVERIFY(QDir(dataPath()).mkpath(QStringLiteral("Task_orphan")));
    QVERIFY(healthy && both && cableOnly);

    const auto job = QSharedPointer<RecordingRepair>::create(0);
    QSignalSpy counts(job.data(), &Jobs::DatabaseDefragmentation::defragmentationChanged);
    core()->addJob(job);
    QVERIFY(waitForWorker());
    QVERIFY(job->result);
    QCOMPARE(counts.size(), 1);
    // Broken are the two tasks without a cable and the orphan folder, which makes 3. The total is
    // also 3, but it counts the tasks, healthy one included, and not the orphan.
    QCOMPARE(counts.at(0).at(0).toInt(), 3);
    QCOMPARE(counts.at(0).at(1).toInt(), 3);
    QCOMPARE(manager()->tasks().size(), 3);
    QVERIFY(QDir(dataPath()).exists(QStringLiteral("Task_orphan")));
}

void TestTaskManager::repairRemovesBrokenTasksAndFolders()
{
    const QUuid cable = validCable();
    Task* healthy = storedTask(true, cable, QStringLiteral("Ada"));
    const QUuid healthyId = healthy->entityId();
    QList<QPair<QUuid, QString>> broken;
    for (int i = 0; i < 3; ++i) {
        // The first task has no folder, the other two have one but no cable, so both kinds of
        // broken task are covered.
        Task* task = storedTask(i != 0);
        broken.append({task->entityId(), task->taskPath()});
    }
    QVERIFY(touch(QStringLiteral("Task_orphan1/M_1/a.dat")));
    QVERIFY(QDir(dataPath()).mkpath(QStringLiteral(".Task_hidden")));
    QVERIFY(QDir(dataPath()).mkpath(QStringLiteral("Task_orphan2")));

    // Every emission and the end of the job's run, in the order they happen.
    QStringList events;
    // The lambdas below run on the worker's thread through direct connections. Queued ones would
    // wait for this thread's event loop and record the order of delivery, not the order of events.
    QMutex eventsMutex;
    const auto job = QSharedPointer<RecordingRepair>::create(1);
    connect(
        job.data(), &Jobs::DatabaseDefragmentation::defragmentationChanged, this,
        [&](int count, int total) {
            QMutexLocker locker(&eventsMutex);
            events << QStringLiteral("%1/%2").arg(count).arg(total);
        },
        Qt::DirectConnection);
    connect(
        job.data(), &AbstractJob::finished, this,
        [&] {
            QMutexLocker locker(&eventsMutex);
            events << QStringLiteral("end");
        },
        Qt::DirectConnection);
    LogCapture log;
    core()->addJob(job);
    QVERIFY(waitForWorker());
    QVERIFY(job->result);
    // Three broken tasks and two orphan folders give 5, against 4 registered tasks, so the count
    // can exceed the total. Removing the tasks leaves 2, removing the folders 0. The total stays
    // at 4 although one task remains, and the last count comes before the job ends.
    QCOMPARE(events, (QStringList{QStringLiteral("5/4"), QStringLiteral("2/4"),
                                  QStringLiteral("0/4"), QStringLiteral("end")}));

    for (const auto& [id, path] : broken) {
        QVERIFY(!manager()->task(id));
        QCOMPARE(taskRows(id), 0);
        QVERIFY(!QDir(dataPath()).exists(path));
        QVERIFY(log.contains(id.toString()));
    }
    QVERIFY(manager()->task(healthyId));
    QVERIFY(QDir(dataPath()).exists(healthy->taskPath()));
    QVERIFY(!QDir(dataPath()).exists(QStringLiteral("Task_orphan1")));
    QVERIFY(!QDir(dataPath()).exists(QStringLiteral("Task_orphan2")));
    // Hidden folders are not matched by the name pattern's leading "Task_".
    QVERIFY(QDir(dataPath()).exists(QStringLiteral(".Task_hidden")));
    QVERIFY(log.contains(QStringLiteral("Task_orphan1")));
    // init() sweeps only names that begin with "Task_", so this folder would stay for the
    // following tests.
    QDir(QDir(dataPath()).filePath(QStringLiteral(".Task_hidden"))).removeRecursively();
}

void TestTaskManager::repairThatTimesOutRemovesNothingLater()
{
    QList<QUuid> broken;
    for (int i = 0; i < 2; ++i)
        broken << storedTask(false)->entityId();

    QStringList counts;
    QMutex countsMutex;
    // Waiting on a semaphore blocks this thread without running its event loop, which is what
    // makes the job's queued removal time out. A QTRY macro would process events and let the
    // removal through.
    QSemaphore finished;
    const auto job = QSharedPointer<RecordingRepair>::create(1);
    connect(
        job.data(), &Jobs::DatabaseDefragmentation::defragmentationChanged, this,
        [&](int count, int total) {
            QMutexLocker locker(&countsMutex);
            counts << QStringLiteral("%1/%2").arg(count).arg(total);
        },
        Qt::DirectConnection);
    // The connection must be direct: a queued one would need the very thread that is blocked, and
    // the semaphore would never be released in time.
    connect(
        job.data(), &AbstractJob::finished, this, [&] { finished.release(); },
        Qt::DirectConnection);
    LogCapture log;
    core()->addJob(job);
    // The GUI thread stays busy past the job's bound for the removal it queued there.
    QVERIFY(finished.tryAcquire(1, 60000));
    QVERIFY(!job->result);

    // Whatever the job left queued here runs now; it must not remove what the job reported kept.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(waitForWorker());
    {
        QMutexLocker locker(&countsMutex);
        // Two broken of two tasks, reported once after counting and once more after the failed
        // removal. A second count of 0 would claim a removal that did not happen.
        QCOMPARE(counts, (QStringList{QStringLiteral("2/2"), QStringLiteral("2/2")}));
    }
    // Checked after the posted events have run, so a late removal would show here.
    QCOMPARE(manager()->tasksWithoutFolder().size(), 2);
    for (const QUuid& id : std::as_const(broken)) {
        QVERIFY(manager()->task(id));
        QCOMPARE(taskRows(id), 1);
    }
    QVERIFY(log.contains(QStringLiteral("the removal is cancelled")));
}

void TestTaskManager::listsIgnoreFilesAndLinks()
{
    // The link's target lies outside the data folder, so following the link would destroy data
    // that does not belong to the program.
    QTemporaryDir outside;
    QVERIFY(touch(QStringLiteral("Task_x")));
    QVERIFY(QDir(outside.path()).mkpath(QStringLiteral("Task_target")));
    const QString target = outside.filePath(QStringLiteral("Task_target"));
    QFile keep(target + QStringLiteral("/keep.dat"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    QVERIFY(QFile::link(target, QDir(dataPath()).filePath(QStringLiteral("Task_y"))));
    QVERIFY(QDir(dataPath()).mkpath(QStringLiteral("Task_z")));

    const QStringList orphans = manager()->orphanTaskFolders();
    // Of three entries that match the name, only the real folder is an orphan: Task_x is a file
    // and Task_y a link. The list holds absolute paths.
    QCOMPARE(orphans, QStringList{QDir(dataPath()).absoluteFilePath(QStringLiteral("Task_z"))});

    // A task whose stored path is the link counts as having no folder.
    Task* linked = manager()->createTask(QUuid::createUuid(), QStringLiteral("Task_y"));
    QVERIFY(linked);
    const QUuid linkedId = linked->entityId();
    QVERIFY(manager()->tasksWithoutFolder().contains(linkedId));

    const auto job = QSharedPointer<RecordingRepair>::create(1);
    core()->addJob(job);
    QVERIFY(waitForWorker());
    QVERIFY(job->result);
    QVERIFY(!manager()->task(linkedId));
    // The repair may remove the link but must not go through it: the file in the target survives
    // while the link is gone.
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/keep.dat")));
    QVERIFY(!QFileInfo(QDir(dataPath()).filePath(QStringLiteral("Task_y"))).isSymLink());
    // The plain file stays, though its name matches, because only folders count as orphans.
    QVERIFY(QFileInfo(QDir(dataPath()).filePath(QStringLiteral("Task_x"))).isFile());
    QVERIFY(!QDir(dataPath()).exists(QStringLiteral("Task_z")));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestTaskManager)
#include "tst_taskmanager.moc"
