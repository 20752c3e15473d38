// The task filter over the task list of the program's managers: cable choice, stored tasks,
// complete tasks, the analyses a filter change starts and the sort order.

#include "../core/coretestsupport.h"
#include "../devices/cabletestsupport.h"
#include "plots/plottestsupport.h"

#include "cables/station.h"
#include "core/taskmanager.h"
#include "data/jobs/taskjobs.h"
#include "db/databasemanager.h"
#include "viewmodels/taskfilterlistviewmodel.h"
#include "viewmodels/tasklistviewmodel.h"

#include <QStandardItemModel>
#include <QtTest>

#include <clocale>

// Checks which tasks pass the filter, in what order they appear and how many analysis jobs a
// filter change starts. initTestCase() fills the managers of the CoreContext singleton once with
// two cables and four tasks. Each later test puts its own list and proxy over these same tasks, so
// a test that edits a task has to put it back. The job counts cover only what happens after a test
// has created its JobRecorder. Tests that set a cable filter end with waitForWorker().
class TestTaskFilterListViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshProxyShowsNothing();
    void cableChoiceAndAnalyses();
    void onlyStoredTasks();
    void incompleteTasksAreHidden();
    void sorting();
    void otherSourceModelIsRefused();

private:
    QUuid makeCable();
    Task* makeTask(const QUuid& cableId, const QString& tester, const QDateTime& createdAt);
    QSet<QUuid> visibleTasks(const TaskFilterListViewModel& proxy) const;

    // Cable A carries three of the four tasks, cable B only m_b1.
    QUuid m_cableA;
    QUuid m_cableB;
    // The tasks are created through the task manager and not deleted here. The first three have a
    // tester and count as complete; m_untested has none.
    Task* m_a1 = nullptr;
    Task* m_a2 = nullptr;
    Task* m_b1 = nullptr;
    Task* m_untested = nullptr;
};

// Registers a cable with two new stations and one segment on phase 1, and gives a null id if the
// manager returns no cable.
QUuid TestTaskFilterListViewModel::makeCable()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setVoltage(12000.0);
    entity.setType(Cables::Entities::Enumerations::CableType(1));
    entity.setStationA(cables->addStation(QUuid::createUuid())->entity());
    entity.setStationB(cables->addStation(QUuid::createUuid())->entity());
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(CableTest::Phase1Velocity);
    Db::SegmentEntity& segment = entity.createSegment(1, QUuid::createUuid());
    segment.setIndex(0);
    segment.setLength(CableTest::Phase1Length);
    segment.setDetail(description);
    // The same description goes into the segment and to the manager, so both know the identical
    // type and velocity.
    cables->registerSegmentDescription(description);
    Cable* cable = cables->registerCable(entity);
    return cable ? cable->id() : QUuid();
}

// The setters run on a task that the manager has already created, so a list built later finds it
// among the manager's tasks.
Task* TestTaskFilterListViewModel::makeTask(const QUuid& cableId, const QString& tester,
                                            const QDateTime& createdAt)
{
    Task* task = CoreContext::instance()->taskManager()->createTask();
    task->setCable(cableId);
    task->setTester(tester);
    task->setCreatedAt(createdAt);
    return task;
}

void TestTaskFilterListViewModel::initTestCase()
{
    // Collation of the C library, as the proxy uses it.
    std::setlocale(LC_ALL, "C.UTF-8");
    // Meta types, worker and database come first, since makeCable() and makeTask() below work
    // through the managers.
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
    m_cableA = makeCable();
    m_cableB = makeCable();
    // If a check in initTestCase() fails, Qt Test runs none of the test functions, so a bad cable
    // cannot show up later as a puzzling filter result.
    QVERIFY(CoreContext::instance()->cableManager()->cable(m_cableA)->isValid());
    // Counted from 1 March 2026, m_untested falls on 2 March, m_a1 on 10 March and m_a2 on 21
    // March.
    const QDateTime base(QDate(2026, 3, 1), QTime(10, 0));
    // The December task comes first in time but last as short date text ("25 Dec 2025" after "10
    // Mar 2026").
    m_a1 = makeTask(m_cableA, QStringLiteral("bert"), base.addDays(9));
    // The testers differ in case: in the C.UTF-8 collation capitals come before small letters,
    // which gives Anna, Carl, bert, while an order blind to case would give Anna, bert, Carl.
    m_a2 = makeTask(m_cableA, QStringLiteral("Anna"), base.addDays(20));
    m_b1 = makeTask(m_cableB, QStringLiteral("Carl"), QDateTime(QDate(2025, 12, 25), QTime(10, 0)));
    m_untested = makeTask(m_cableA, QString(), base.addDays(1));
    QVERIFY(m_a1 && m_a2 && m_b1 && m_untested);
}

// Collects the task ids from column 2, whose RowIdRole is the id of the task. The result is a set,
// so the tests that use it do not depend on the sort order.
QSet<QUuid> TestTaskFilterListViewModel::visibleTasks(const TaskFilterListViewModel& proxy) const
{
    QSet<QUuid> ids;
    for (int row = 0; row < proxy.rowCount(); ++row)
        ids.insert(proxy.index(row, 2).data(AbstractListViewModel::RowIdRole).toUuid());
    return ids;
}

void TestTaskFilterListViewModel::freshProxyShowsNothing()
{
    TaskListViewModel list;
    // Shows that the list does have rows, so the zero below comes from the filter and not from an
    // empty source.
    QVERIFY(list.rowCount() >= 4);
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    QCOMPARE(proxy.rowCount(), 0);
    // task() finds a task by id although its row is filtered out.
    QCOMPARE(proxy.task(m_a1->taskEntity().id()), m_a1);
}

void TestTaskFilterListViewModel::cableChoiceAndAnalyses()
{
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    JobRecorder jobs;
    proxy.filterByCableId(QVector<QUuid>{m_cableA, m_cableB});
    QCOMPARE(visibleTasks(proxy), (QSet<QUuid>{m_a1->taskEntity().id(), m_a2->taskEntity().id(),
                                               m_b1->taskEntity().id()}));
    // One analysis for each of the three visible tasks; m_untested is hidden and gets none.
    QCOMPARE(jobs.jobs<Jobs::TaskAnalyze>().size(), 3);

    // The same cables in another order change nothing.
    proxy.filterByCableId(QVector<QUuid>{m_cableB, m_cableA});
    QCOMPARE(jobs.jobs<Jobs::TaskAnalyze>().size(), 3);

    // m_b1 was visible before and is analysed again: a changed filter starts jobs for all tasks
    // that pass it, not just for new ones, so the total goes from 3 to 3 + 1 = 4.
    proxy.filterByCableId(m_cableB);
    QCOMPARE(visibleTasks(proxy), QSet<QUuid>{m_b1->taskEntity().id()});
    QCOMPARE(jobs.jobs<Jobs::TaskAnalyze>().size(), 4);
    // Setting the same cable again is no change and leaves the total at 4.
    proxy.filterByCableId(m_cableB);
    QCOMPARE(jobs.jobs<Jobs::TaskAnalyze>().size(), 4);
    QVERIFY(waitForWorker());
}

void TestTaskFilterListViewModel::onlyStoredTasks()
{
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    proxy.filterByCableId(m_cableA);
    QCOMPARE(proxy.rowCount(), 2);
    // Created after the cable filter is set, so the analyses started by that call are not counted.
    JobRecorder jobs;
    // None of the tasks has been stored.
    proxy.filterTransientTasks(true);
    QCOMPARE(proxy.rowCount(), 0);
    // Neither the switch to an empty result nor the repeated call starts a job.
    proxy.filterTransientTasks(true);
    QCOMPARE(jobs.jobs<Jobs::TaskAnalyze>().size(), 0);
    proxy.filterTransientTasks(false);
    QCOMPARE(proxy.rowCount(), 2);
    // m_a1 and m_a2 come back into view and each is analysed once.
    QCOMPARE(jobs.jobs<Jobs::TaskAnalyze>().size(), 2);
    QVERIFY(waitForWorker());
}

void TestTaskFilterListViewModel::incompleteTasksAreHidden()
{
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    proxy.filterByCableId(m_cableA);
    QVERIFY(!visibleTasks(proxy).contains(m_untested->taskEntity().id()));
    // A tester makes it complete; the proxy follows the list.
    m_untested->setTester(QStringLiteral("Dora"));
    QVERIFY(visibleTasks(proxy).contains(m_untested->taskEntity().id()));
    // Also puts the shared task back: sorting() runs later and expects exactly three visible
    // tasks.
    m_untested->setTester(QString());
    QVERIFY(!visibleTasks(proxy).contains(m_untested->taskEntity().id()));
    QVERIFY(waitForWorker());
}

void TestTaskFilterListViewModel::sorting()
{
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    proxy.filterByCableId(QVector<QUuid>{m_cableA, m_cableB});
    proxy.sort(2, Qt::AscendingOrder);
    QList<QDateTime> times;
    for (int row = 0; row < proxy.rowCount(); ++row)
        times << proxy.index(row, 2).data(TaskListViewModel::ValueRole).toDateTime();
    // Without this check an empty list would pass as sorted.
    QCOMPARE(times.size(), 3);
    QVERIFY(std::is_sorted(times.cbegin(), times.cend()));
    QCOMPARE(proxy.index(0, 2).data(AbstractListViewModel::RowIdRole).toUuid(),
             m_b1->taskEntity().id());
    // The text of row 0 sorts after that of row 1, so a sort by display text would have put these
    // rows the other way round.
    QVERIFY(QString::localeAwareCompare(proxy.index(0, 2).data().toString(),
                                        proxy.index(1, 2).data().toString()) > 0);

    proxy.sort(3, Qt::AscendingOrder);
    QStringList testers;
    for (int row = 0; row < proxy.rowCount(); ++row)
        testers << proxy.index(row, 3).data().toString();
    // The expected order is the shown testers sorted once more with the same collation, so the
    // test holds for whatever locale is set.
    QStringList expected = testers;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    QCOMPARE(testers, expected);
    QVERIFY(waitForWorker());
}

void TestTaskFilterListViewModel::otherSourceModelIsRefused()
{
    // Installed before the source model changes, so that it catches the warning.
    RecordingEngine* recorder = installRecordingEngine();
    // Declared before the proxy and therefore destroyed after it, so the source outlives the
    // proxy.
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    QStandardItemModel other;
    proxy.setSourceModel(&other);
    // A refused model leaves the earlier source in place, and the refusal is logged exactly once.
    QCOMPARE(proxy.sourceModel(), &list);
    QCOMPARE(recorder->texts(QxtLogger::WarningLevel)
                 .filter(QStringLiteral(
                     "[TaskFilterListViewModel]: SourceModel must be of type TaskListViewModel!"))
                 .size(),
             1);
}

// Its own data folder: the tests beside it start at the same time and would share a database.
CORVANE_TEST_MAIN_WITH(QApplication, TestTaskFilterListViewModel)
#include "tst_taskfilterlistviewmodel.moc"
