// Task records on an embedded database: the wrapper's fields and rating, adding, saving by
// state, refreshing, and removal that never leaves a task without its rating.

#include "cabledbfixture.h"

#include "db/ratingrepository.h"
#include "db/taskrepository.h"

#include "recordstore/tablegateway.h"

#include "pdmodel/pdtask.h"

#include <QtTest>

using CableDbFixture::LogCapture;
using CableDbFixture::TestDatabase;
using Ferra::Entities::Enumerations::EntityState;
using RecordStore::Database::TableGateway;

// The test functions share only m_database, which init() replaces before each of them, so none
// relies on rows or cached tasks left by another.
class TestTaskRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newEntityWithId();
    void devicesSkipTextsThatAreNoUuid();
    void nullWrapperGivesEmptyValues();
    void addGivesTheRatingItsTask();
    void saveByState();
    void failingInsertIsReported();
    void failingRowDeleteKeepsTheRating();
    void removeDeletesRowThenRating();
    void refreshOfUncachedIdAddsNothing();
    void failedReadFailsTheLoad();

private:
    // A task added and stored, with its rating.
    Db::TaskEntity storedTask(const QString& path = QStringLiteral("Task_x"));

    std::unique_ptr<TestDatabase> m_database;
    Db::TaskRepository* tasks() { return m_database->manager().taskRepository(); }
    Db::RatingRepository* ratings() { return m_database->manager().ratingRepository(); }
};

void TestTaskRecords::init()
{
    // The new fixture is built before the assignment destroys the previous one, so two of them
    // exist for a moment.
    m_database = std::make_unique<TestDatabase>();
    QVERIFY(m_database->start());
}

// Failures only raise a warning here, because QVERIFY returns without a value and cannot be used
// in a function that returns one. The tests notice a failed setup through their own checks.
Db::TaskEntity TestTaskRecords::storedTask(const QString& path)
{
    Db::TaskEntity task(QUuid::createUuid());
    task.setTaskPath(path);
    if (!tasks()->add(task))
        qWarning() << "storedTask: add failed";
    // Only a starting value: the loop picks the cached task by its id, so the order of entities()
    // does not matter.
    Db::TaskEntity cached = *tasks()->entities().constLast();
    for (Db::TaskEntity* entity : tasks()->entities()) {
        if (entity->id() == task.id())
            cached = *entity;
    }
    // Task and rating go through separate repositories. The task is saved first, and if that fails
    // the rating is not saved at all.
    if (!tasks()->save(cached) || !ratings()->save(cached.rating()))
        qWarning() << "storedTask: save failed";
    return cached;
}

void TestTaskRecords::newEntityWithId()
{
    const QUuid id = QUuid::createUuid();
    // The second of slack lets a date cut to whole seconds pass: for a start at 12:00:05.700 the
    // limit is 12:00:04.700, so 12:00:05.000 is still accepted.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Db::TaskEntity task(id);
    QCOMPARE(task.id(), id);
    QVERIFY(task.isNew());
    QVERIFY(task.creationDate() >= before);
    QVERIFY(task.creationDate() <= QDateTime::currentDateTime());
    QVERIFY(task.rating().taskId().isNull());

    // The record library gives a task made without id a fresh one.
    QVERIFY(!Db::TaskEntity().id().isNull());

    // The rating had no task id until now; add() must fill it in. The task was never given a
    // cable, so it is looked up under the null cable id.
    QVERIFY(tasks()->add(task));
    const auto cached = tasks()->tasksOfCable(QUuid());
    QVERIFY(cached.contains(id));
    QCOMPARE(cached.value(id)->rating().taskId(), id);
    QVERIFY(ratings()->ratingOfTaskWithoutCable(id));
}

void TestTaskRecords::devicesSkipTextsThatAreNoUuid()
{
    Db::TaskEntity task;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Two of the five texts must survive. The word text, the empty text and the null UUID are
    // dropped, while b counts although it is written without braces.
    task.taskRecord()->SetDevices({a.toString(), QStringLiteral("no uuid"), QString(),
                                   QUuid().toString(), b.toString(QUuid::WithoutBraces)});
    QCOMPARE(task.devices(), (QSet<QUuid>{a, b}));

    task.setDevices({a, b});
    QCOMPARE(task.devices(), (QSet<QUuid>{a, b}));
    QVERIFY(task.taskRecord()->Devices().contains(a.toString(QUuid::WithBraces)));
}

void TestTaskRecords::nullWrapperGivesEmptyValues()
{
    // Passing an empty pointer differs from the default constructor, which makes a task with a
    // fresh id.
    Db::TaskEntity null{std::shared_ptr<PD::Entities::PdTask>()};
    LogCapture log;
    null.setTester(QStringLiteral("x"));
    QVERIFY(null.tester().isEmpty());
    QVERIFY(null.cableId().isNull());
    QVERIFY(!null.creationDate().isValid());
    QVERIFY(null.devices().isEmpty());
    QVERIFY(log.contains(QStringLiteral("[TaskEntity]: Entity is Null!")));

    LogCapture ratingLog;
    // The rating has an id but no task id, and setRating() must refuse it with false and a message
    // that says so.
    QVERIFY(!null.setRating(Db::RatingEntity(QUuid::createUuid())));
    QVERIFY(ratingLog.contains(QStringLiteral("ratingEntity has no taskId!")));
}

void TestTaskRecords::addGivesTheRatingItsTask()
{
    Db::TaskEntity task(QUuid::createUuid());
    const QUuid otherTask = QUuid::createUuid();
    // A task id already set on the rating must survive add(); only a null one is replaced, as
    // newEntityWithId() shows.
    task.rating().setTaskId(otherTask);
    QVERIFY(tasks()->add(task));
    QVERIFY(ratings()->ratingOfTaskWithoutCable(otherTask));

    LogCapture log;
    QVERIFY(!tasks()->add(task));
    QVERIFY(log.contains(QStringLiteral("already added to repository and is still active!")));
    // With a null id, the path alone has to find the task. failingRowDeleteKeepsTheRating() asks
    // the other way round, by id with no path.
    QVERIFY(tasks()->contains(QUuid(), task.taskPath()));
}

void TestTaskRecords::saveByState()
{
    Db::TaskEntity task = storedTask();
    QVERIFY(task.isUnchanged());
    QCOMPARE(m_database->count(QStringLiteral("tasks")), 1);

    // Saving an unchanged task must succeed without touching the database, so the gateway's call
    // counter may not move.
    const quint64 before = TableGateway::callCount();
    QVERIFY(tasks()->save(task));
    QCOMPARE(TableGateway::callCount(), before);

    task.setTester(QStringLiteral("Ada"));
    QVERIFY(task.isModified());
    QVERIFY(tasks()->save(task));
    // Loading again reads the stored row, which proves the tester was written and not just cached.
    // The size check rules out a second entry for the same task, and the rating must be attached
    // again.
    QVERIFY(tasks()->load());
    QCOMPARE(tasks()->entities().size(), 1);
    QCOMPARE(tasks()->entities().first()->tester(), QStringLiteral("Ada"));
    QCOMPARE(tasks()->entities().first()->rating().taskId(), task.id());

    LogCapture log;
    Db::TaskEntity stranger(QUuid::createUuid());
    // A task that was never added is refused, not inserted on the fly.
    QVERIFY(!tasks()->save(stranger));
    QVERIFY(log.contains(QStringLiteral("not contained in repository!")));
}

void TestTaskRecords::failingInsertIsReported()
{
    // add() still succeeds with inserts broken, since the row is written only by save(). The fault
    // must therefore surface there.
    QVERIFY(m_database->breakWrites(QStringLiteral("tasks"), QStringLiteral("INSERT")));
    Db::TaskEntity task(QUuid::createUuid());
    QVERIFY(tasks()->add(task));
    LogCapture log;
    QVERIFY(!tasks()->save(task));
    QVERIFY(log.contains(QStringLiteral("[TaskRepository]: Can not insert TaskEntity %1")
                             .arg(task.id().toString())));
}

void TestTaskRecords::failingRowDeleteKeepsTheRating()
{
    const Db::TaskEntity task = storedTask();
    QCOMPARE(m_database->count(QStringLiteral("ratings")), 1);
    // With the row delete failing, remove() must stop before it touches the rating: both rows and
    // both cached entries have to remain.
    QVERIFY(m_database->breakWrites(QStringLiteral("tasks"), QStringLiteral("DELETE")));

    QVERIFY(!tasks()->remove(task));
    QCOMPARE(m_database->count(QStringLiteral("tasks")), 1);
    QCOMPARE(m_database->count(QStringLiteral("ratings")), 1);
    QVERIFY(ratings()->ratingOfTaskWithoutCable(task.id()));
    QVERIFY(tasks()->contains(task.id(), QString()));
}

void TestTaskRecords::removeDeletesRowThenRating()
{
    const Db::TaskEntity task = storedTask();
    QVERIFY(tasks()->remove(task));
    QCOMPARE(m_database->count(QStringLiteral("tasks")), 0);
    QCOMPARE(m_database->count(QStringLiteral("ratings")), 0);
    QVERIFY(!tasks()->contains(task.id(), task.taskPath()));

    LogCapture log;
    // The local copy still carries its id after the removal, so it can be used to show that a
    // second removal is refused.
    QVERIFY(!tasks()->remove(task));
    QVERIFY(log.contains(QStringLiteral("does not exist in repository!")));
}

void TestTaskRecords::refreshOfUncachedIdAddsNothing()
{
    const Db::TaskEntity task = storedTask();
    // Starts as true so that the check below proves refresh() itself wrote false.
    bool valid = true;
    const Db::TaskEntity missing = tasks()->refresh(QUuid::createUuid(), &valid);
    QVERIFY(!valid);
    QVERIFY(missing.isNull());
    QCOMPARE(tasks()->entities().size(), 1);

    // The update bypasses the repository and leaves its cached task outdated, so the new name can
    // only come from reading the row again.
    QVERIFY(m_database->execute({QStringLiteral("UPDATE tasks SET tester = 'Grace'")}));
    const Db::TaskEntity refreshed = tasks()->refresh(task.id(), &valid);
    QVERIFY(valid);
    QCOMPARE(refreshed.tester(), QStringLiteral("Grace"));
}

void TestTaskRecords::failedReadFailsTheLoad()
{
    // Fills the cache first; otherwise the empty list at the end would not show that a failed load
    // clears it.
    storedTask();
    QVERIFY(m_database->execute({QStringLiteral("DROP TABLE tasks")}));
    QVERIFY(!tasks()->load());
    QVERIFY(tasks()->entities().isEmpty());
}

CORVANE_DATABASE_TEST_MAIN(QCoreApplication, TestTaskRecords)
#include "tst_taskrecords.moc"
