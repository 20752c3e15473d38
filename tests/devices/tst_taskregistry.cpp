// The task registry on an in-memory store, and every deletion path refusing what would leave the
// data folder or remove it: through removeTask and handed to the delete jobs directly.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"
#include "tasktestsupport.h"

#include "core/globalconfiguration.h"
#include "data/jobs/directorydelete.h"
#include "data/jobs/measurementstoragejobs.h"
#include "data/jobs/taskjobs.h"
#include "db/measuremententity.h"
#include "db/taskentity.h"
#include "devices/abstracttaskdatasource.h"
#include "devices/task.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

using TaskTest::absolute;
using TaskTest::dataFolder;

// Takes a full path. Callers wrap a data folder path in absolute() and pass a path in the outside
// folder as it is.
void put(const QString& path)
{
    TaskTest::touch(path);
}

// Answers each storage hook with success and keeps nothing, so a false from addTask, removeTask or
// reloadTask in these tests comes from the registry and not from a failing store.
class MemoryTaskSource : public AbstractTaskDataSource
{
public:
    // Counts the calls of loadTaskEntity, so a test can show that a reload never got as far as the
    // store.
    int loads = 0;

protected:
    bool onTaskAdded(Task*) override { return true; }
    bool removeTaskEntity(const Db::TaskEntity&) override { return true; }
    Db::TaskEntity loadTaskEntity(const QUuid& id, bool* ok) override
    {
        ++loads;
        *ok = true;
        return Db::TaskEntity(id);
    }
    bool saveTaskEntity(const Db::TaskEntity&) override { return true; }
};

// Draws a new id on each call, so two entities made with the same path are still two different
// tasks. Keep the returned entity when the same id is needed again.
Db::TaskEntity entityWith(const QString& path, const QString& tester = QString())
{
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setTaskPath(path);
    entity.setTester(tester);
    return entity;
}

} // namespace

class TestTaskRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the other slots and also before badPaths_data(). The files made here are
    // shared by all slots and rows, so a slot must not use them up.
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        worker()->start();
        // Something outside the data folder that a bad path would reach.
        QVERIFY(m_outside.isValid());
        // This file is the target of the "absolute" row. Report.pdf lies directly in the folder
        // that Task_link points to, so a deletion following the link would hit it.
        put(m_outside.filePath(QStringLiteral("x/keep.dat")));
        put(m_outside.filePath(QStringLiteral("Report.pdf")));
        // A healthy neighbour inside the data folder. An empty path or "." names the data folder
        // itself, and deleting that would take this file along.
        put(absolute(QStringLiteral("Task_other/M_1/.measurement")));
        QVERIFY(QFile::link(m_outside.path(), absolute(QStringLiteral("Task_link"))));
    }

    void registration()
    {
        MemoryTaskSource source;
        const Db::TaskEntity entity = entityWith(QStringLiteral("Task_a"), QStringLiteral("A"));
        Task* first = source.addTask(entity);
        QVERIFY(first);
        // The second add has an id that is already registered. It is refused, and the next line
        // shows that the first Task stays the registered one.
        QVERIFY(!source.addTask(entity));
        QCOMPARE(source.task(entity.id()), first);
        QVERIFY(!source.contains(QUuid()));
        QVERIFY(source.contains(entity.id()));

        // The three tasks share one folder path and differ in their ids, so the path does not
        // serve as a key here. With the first task there are four tasks but three testers: "A"
        // occurs twice and is listed once, while "a" counts as a tester of its own.
        for (const QString& tester :
             {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("a")})
            QVERIFY(source.addTask(entityWith(QStringLiteral("Task_t"), tester)));
        // The test does not depend on the order of testers(). Sorting compares character codes,
        // which puts the capitals before "a".
        QStringList testers = source.testers();
        std::sort(testers.begin(), testers.end());
        QCOMPARE(testers, (QStringList{"A", "B", "a"}));

        // The capture has to exist before the call whose message it should hold.
        LogCapture log;
        QVERIFY(!source.removeTask(QUuid::createUuid()));
        QVERIFY(log.contains(QStringLiteral("Can't find Task")));
        // The reload ends with false, and the counter still at 0 shows that it gave up before
        // asking the store.
        QVERIFY(!source.reloadTask(first));
        QCOMPARE(source.loads, 0);
    }

    // removeTask returns before the folder is gone, because a job in the worker deletes it.
    // Looking at the folder is only meaningful after waitForWorker().
    void removeTaskDeletesItsFolder()
    {
        // The files lie two levels down, so the folder disappears only if the deletion goes
        // through its subfolders.
        put(absolute(QStringLiteral("Task_x/M_1/.measurement")));
        put(absolute(QStringLiteral("Task_x/R_1/Report.pdf")));
        MemoryTaskSource source;
        const Db::TaskEntity entity = entityWith(QStringLiteral("Task_x"));
        QVERIFY(source.addTask(entity));
        QVERIFY(source.removeTask(entity.id()));
        QVERIFY(waitForWorker());
        QVERIFY(!QFileInfo::exists(absolute(QStringLiteral("Task_x"))));
    }

    void badPaths_data()
    {
        QTest::addColumn<QString>("path");
        // A link out of the data folder is never followed; only the link itself may go.
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("dot") << QStringLiteral(".") << true;
        QTest::newRow("parent") << QStringLiteral("../x") << true;
        // Starts in a folder that exists and then climbs twice, which ends at "../x" just like the
        // row above. A check of the first path part alone would let this one through.
        QTest::newRow("inner parent") << QStringLiteral("Task_other/../../x") << true;
        QTest::newRow("absolute") << m_outside.filePath(QStringLiteral("x")) << true;
        // The link itself lies inside the data folder, so this row expects no refusal in the log.
        // Its target must still survive.
        QTest::newRow("link out") << QStringLiteral("Task_link") << false;
    }

    // Sends each path through two rounds: first the way a user's removal takes, then straight into
    // the four jobs, where the check in removeTask cannot help. The survivors are checked after
    // each round.
    void badPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        MemoryTaskSource source;
        const Db::TaskEntity entity = entityWith(path);
        QVERIFY(source.addTask(entity));
        LogCapture log;
        // The removal succeeds even for a refused path: the task leaves the registry, and only its
        // folder is kept.
        QVERIFY(source.removeTask(entity.id()));
        QVERIFY(waitForWorker());
        // Compares in both directions, so the link row also fails if the message appears without
        // need.
        QCOMPARE(log.contains(QStringLiteral("Kept the folder of task")), refused);
        verifyNothingLost();

        // The jobs judge the same path again themselves.
        Db::MeasurementEntity measurement;
        measurement.setPath(path);
        CoreContext::instance()->addJob(new Jobs::DirectoryDelete({path}, dataFolder()));
        CoreContext::instance()->addJob(new Jobs::ReportFileDelete({path}, dataFolder()));
        CoreContext::instance()->addJob(new Jobs::MeasurementDelete(dataFolder(), measurement));
        CoreContext::instance()->addJob(new Jobs::TaskCleanup(dataFolder(), entity));
        QVERIFY(waitForWorker());
        verifyNothingLost();
    }

    // Shows that the two setters differ: the segment setter signals on each call, the termination
    // setter only when the value changes.
    void evaluationSetters()
    {
        Task task(entityWith(QStringLiteral("Task_eval")), nullptr);
        const QUuid segment = QUuid::createUuid();
        const QUuid termination = QUuid::createUuid();
        QSignalSpy segments(&task, &Task::segmentEvaluationChanged);
        QSignalSpy terminations(&task, &Task::terminationEvaluationChanged);
        task.setSegmentEvaluation(0, segment, 2.0);
        task.setSegmentEvaluation(0, segment, 2.0);
        QCOMPARE(segments.size(), 2);
        task.setTerminationAEvaluation(1, termination, 1.0);
        task.setTerminationAEvaluation(1, termination, 1.0);
        QCOMPARE(terminations.size(), 1);
        // NaN is unequal to itself, so setting it twice counts as two changes. With the one signal
        // from before that makes three.
        task.setTerminationAEvaluation(1, termination, qQNaN());
        task.setTerminationAEvaluation(1, termination, qQNaN());
        QCOMPARE(terminations.size(), 3);
        QCOMPARE(task.semantic(), 1);
        // The semantic stays at 1: setSemantic(7) does not alter what semantic() reports.
        task.setSemantic(7);
        QCOMPARE(task.semantic(), 1);
    }

    // A segment has been rated 3.0, yet without a cable both sums are 0.0. The log message tells
    // this zero from a real rating of zero.
    void evaluationWithoutCable()
    {
        Task task(entityWith(QStringLiteral("Task_nocable")), nullptr);
        task.setSegmentEvaluation(0, QUuid::createUuid(), 3.0);
        LogCapture log;
        QCOMPARE(task.phaseEvaluation(0), 0.0);
        QCOMPARE(task.cableEvaluation(), 0.0);
        QVERIFY(log.contains(QStringLiteral("no cable found for phaseEvaluation")));
    }

    void saveGivesTheRatingATime()
    {
        MemoryTaskSource source;
        Db::TaskEntity entity = entityWith(QStringLiteral("Task_saved"));
        // A fixed date in the past, so that a time stamp taken from the clock at the save could
        // not pass for the creation date.
        const QDateTime created(QDate(2025, 5, 6), QTime(7, 8, 9));
        entity.setCreationDate(created);
        Task* task = source.addTask(entity);
        QVERIFY(task);
        task->rating().setTaskId(entity.id());
        QVERIFY(!task->evaluationTimestamp().isValid());
        QSignalSpy stamped(task, &Task::evaluationTimestampChanged);
        // Saving gives a rating without a time the creation date of the task and signals this
        // once.
        QVERIFY(task->save());
        QCOMPARE(stamped.size(), 1);
        QCOMPARE(task->evaluationTimestamp(), created);

        // A task without a data source can be neither saved nor reloaded. Both calls return false
        // instead of reaching through the null pointer.
        Task orphan(entityWith(QStringLiteral("Task_orphan")), nullptr);
        LogCapture log;
        QVERIFY(!orphan.save());
        QVERIFY(!orphan.reload());
        QVERIFY(log.contains(QStringLiteral("Datasource is 0!")));
    }

    void adoptingAnotherEntity()
    {
        Db::TaskEntity entity = entityWith(QStringLiteral("Task_adopt"), QStringLiteral("A"));
        Task task(entity, nullptr);
        QSignalSpy testers(&task, &Task::testerChanged);
        QSignalSpy comments(&task, &Task::commentChanged);
        QSignalSpy cables(&task, &Task::cableIdChanged);
        // The task already holds this record, so there is nothing to adopt and the call returns
        // false.
        QVERIFY(!task.setEntity(entity));
        // Copies of an entity share its record; another record of the same task comes from the
        // store.
        Db::TaskEntity other(entity.id());
        // Id and path stay the same while tester and cable differ. So testerChanged and
        // cableIdChanged fire once each, and commentChanged stays silent.
        other.setTaskPath(entity.taskPath());
        other.setTester(QStringLiteral("B"));
        other.setCableId(QUuid::createUuid());
        QVERIFY(task.setEntity(other));
        QCOMPARE(testers.size(), 1);
        QCOMPARE(testers.first().first().toString(), QStringLiteral("B"));
        QCOMPARE(cables.size(), 1);
        QCOMPARE(comments.size(), 0);
        QCOMPARE(task.tester(), QStringLiteral("B"));
        QCOMPARE(task.semantic(), 1);
    }

    void measurementCountsFromAnalysis()
    {
        Task task(entityWith(QStringLiteral("Task_counts")), nullptr);
        QVERIFY(!task.hasMeasurementData());
        // The inner maps go from a semantic to a count, and measurementCount() adds them up over
        // the outer keys: semantic 7 has 2 under key 0 and 1 under key 1, which makes 3.
        task.setMeasurementSemanticInfo({{0, {{7, 2}, {4, 1}}}, {1, {{7, 1}}}});
        QCOMPARE(task.measurementCount(7), 3);
        QCOMPARE(task.measurementCount(4), 1);
        QVERIFY(task.hasMeasurementData());
    }

private:
    // QVERIFY returns only from this helper when it fails. The calling test is marked as failed
    // but runs on.
    void verifyNothingLost()
    {
        QVERIFY(QFileInfo::exists(m_outside.filePath(QStringLiteral("x/keep.dat"))));
        QVERIFY(QFileInfo::exists(m_outside.filePath(QStringLiteral("Report.pdf"))));
        QVERIFY(QFileInfo::exists(absolute(QStringLiteral("Task_other/M_1/.measurement"))));
        QVERIFY(QFileInfo(dataFolder()).isDir());
    }

    // A member, so the folder lives as long as the test object and is removed with it.
    QTemporaryDir m_outside;
};

CORVANE_TEST_MAIN_WITH(QApplication, TestTaskRegistry)
#include "tst_taskregistry.moc"
