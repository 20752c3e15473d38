// The task observer: which of a task's measurements match its filters, reported as additions
// and removals tagged with its key, across changes of kind, new measurements, the task's
// destruction and a switch to another task.

#include "coretestsupport.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/taskobserver.h"
#include "devices/measurement.h"
#include "devices/task.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Passed to each observer below and compared again in uuidsOf(), so a signal that carries another
// key shows up as a failed comparison.
constexpr int Key = 42;

// Gathers the first argument of each recorded signal into a set, so the order and repeats of
// signals do not matter to the comparisons. A second argument other than Key adds a null uuid as
// an extra element, which makes the set differ from one made up of measurement uuids. The callers
// therefore check the key without a step of their own.
QSet<QUuid> uuidsOf(const QSignalSpy& spy)
{
    QSet<QUuid> result;
    for (const QList<QVariant>& call : spy) {
        result.insert(call.at(0).value<QUuid>());
        if (call.at(1).toInt() != Key)
            result.insert(QUuid());
    }
    return result;
}

// A task with four measurements: three of kind 7 (oldest first) and the newest of kind 2.
struct Fixture
{
    // The creation times are set by hand, one second apart, because measurements created in a
    // quick loop could get equal times and "newest" would then be undecided. They start 100 s in
    // the past, m.at(0) at -100 s up to m.at(3) at -97 s, which leaves room for a measurement
    // created later in a test to be the newest.
    Fixture()
        : task(Db::TaskEntity(QUuid::createUuid()), nullptr)
    {
        const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
        const int kinds[] = {7, 7, 7, 2};
        for (int i = 0; i < 4; ++i) {
            Measurement* measurement = task.createMeasurement(QStringLiteral("m%1").arg(i));
            measurement->setSemantic(kinds[i]);
            measurement->setCreatedAt(start.addSecs(i));
            m.append(measurement->uuid());
        }
    }
    Task task;
    // In creation order: the tests and the data table name a measurement by its index here, and a
    // higher index means a newer measurement.
    QList<QUuid> m;
};

} // namespace

// Each test builds its own fixture and observer and attaches its spies only after the setup calls
// whose signals it does not want to count. The observer's reports are checked directly after the
// call that causes them, except for the removal of a measurement, which has to be waited for.
class TestTaskObserver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void filters_data();
    void filters();
    void sameFilterTwiceDoesNothing();
    void followsNewMeasurementsAndKinds();
    void clearingReportsEverythingRemoved();
    void destroyedTaskEndsTheReports();
    void nextTaskReportsTheOldOnesRemoved();
    void aLeavingMeasurementIsReportedWhileTheTaskHoldsIt();
};

void TestTaskObserver::initTestCase()
{
    // QSignalSpy can only record argument types known to the meta-type system, so this has to run
    // before the first spy is created.
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
}

void TestTaskObserver::cleanupTestCase()
{
    // The drain needs a worker that is still running, so it has to come before stop().
    CoreContext::instance()->backgroundWorker()->drain(5000);
    CoreContext::instance()->backgroundWorker()->stop();
}

// The kind column is written to filter.kind: 1 selects by semantic, 2 by uuid, and 3 is a value
// that must match nothing. A semantic of 0 accepts any kind of measurement. The expected column
// holds indices into Fixture::m.
void TestTaskObserver::filters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("semantic");
    QTest::addColumn<bool>("newestOnly");
    // Index into Fixture::m for a filter built from a uuid, or -1 for one built from semantic and
    // newestOnly.
    QTest::addColumn<int>("byUuid");
    QTest::addColumn<QList<int>>("expected");
    // Index 3 is newer but of kind 2, so the newest has to be looked for among the measurements of
    // kind 7 only, which gives 2.
    QTest::newRow("newest of kind 7") << 1 << 7 << true << -1 << QList<int>{2};
    QTest::newRow("all of kind 7") << 1 << 7 << false << -1 << QList<int>{0, 1, 2};
    QTest::newRow("newest of any kind") << 1 << 0 << true << -1 << QList<int>{3};
    QTest::newRow("any kind") << 1 << 0 << false << -1 << QList<int>{0, 1, 2, 3};
    QTest::newRow("kind without measurements") << 1 << 5 << true << -1 << QList<int>{};
    QTest::newRow("by uuid ignores the kind") << 2 << 2 << false << 1 << QList<int>{1};
    // With kind 1 the same semantic 0 would match all four measurements, so the empty result comes
    // from the kind alone.
    QTest::newRow("unknown kind") << 3 << 0 << false << -1 << QList<int>{};
}

void TestTaskObserver::filters()
{
    QFETCH(int, kind);
    QFETCH(int, semantic);
    QFETCH(bool, newestOnly);
    QFETCH(int, byUuid);
    QFETCH(QList<int>, expected);
    Fixture fixture;
    MeasurementFilter filter = byUuid >= 0 ? MeasurementFilter(fixture.m.at(byUuid))
                                           : MeasurementFilter(semantic, newestOnly);
    // Set after construction because the table also needs a kind that is meant to match nothing.
    filter.kind = kind;

    TaskObserver observer(Key);
    observer.setTask(&fixture.task);
    QSignalSpy added(&observer, &TaskObserver::measurementAdded);
    QSignalSpy changed(&observer, &TaskObserver::measurementsChanged);
    observer.addMeasurementFilter(filter);

    QSet<QUuid> want;
    for (int index : expected)
        want.insert(fixture.m.at(index));
    QCOMPARE(uuidsOf(added), want);
    // One change signal covers the whole batch: "any kind" gives four additions but a single
    // change. A filter that matches nothing gives no change signal.
    QCOMPARE(changed.size(), expected.isEmpty() ? 0 : 1);
}

void TestTaskObserver::sameFilterTwiceDoesNothing()
{
    Fixture fixture;
    TaskObserver observer(Key);
    observer.setTask(&fixture.task);
    QSignalSpy changed(&observer, &TaskObserver::measurementsChanged);
    observer.addMeasurementFilter(MeasurementFilter(7, false));
    observer.addMeasurementFilter(MeasurementFilter(7, false));
    // The first call reported the three measurements of kind 7, and the repeated filter must not
    // raise the count to 2.
    QCOMPARE(changed.size(), 1);
    // Differing only in newestOnly is another filter; it matches nothing new.
    observer.addMeasurementFilter(MeasurementFilter(7, true));
    QCOMPARE(changed.size(), 1);
}

// The filter first matches m.at(2). The spies come after it, so that first addition is not
// recorded and the sets below hold only what the later steps cause.
void TestTaskObserver::followsNewMeasurementsAndKinds()
{
    Fixture fixture;
    TaskObserver observer(Key);
    observer.setTask(&fixture.task);
    observer.addMeasurementFilter(MeasurementFilter(7, true));
    QSignalSpy added(&observer, &TaskObserver::measurementAdded);
    QSignalSpy removing(&observer, &TaskObserver::measurementRemoving);

    // The newest one turns into kind 7: it takes over.
    fixture.task.measurement(fixture.m.at(3))->setSemantic(7);
    // m.at(3) is one second newer than m.at(2). Now that both are of kind 7, a newest-only filter
    // can hold only m.at(3), so the change is one removal and one addition.
    QCOMPARE(uuidsOf(removing), QSet<QUuid>{fixture.m.at(2)});
    QCOMPARE(uuidsOf(added), QSet<QUuid>{fixture.m.at(3)});

    // Without clearing, the uuids of the first step would still be in the sets compared below.
    added.clear();
    removing.clear();
    // No creation time is set here: the fixture's times lie about 100 s back, so this measurement
    // is the newest without further help.
    Measurement* newer = fixture.task.createMeasurement(QStringLiteral("m4"));
    newer->setSemantic(7);
    QCOMPARE(uuidsOf(added), QSet<QUuid>{newer->uuid()});
    QCOMPARE(uuidsOf(removing), QSet<QUuid>{fixture.m.at(3)});
}

void TestTaskObserver::clearingReportsEverythingRemoved()
{
    Fixture fixture;
    TaskObserver observer(Key);
    observer.setTask(&fixture.task);
    observer.addMeasurementFilter(MeasurementFilter(0, false));
    QSignalSpy removing(&observer, &TaskObserver::measurementRemoving);
    QSignalSpy changed(&observer, &TaskObserver::measurementsChanged);
    observer.clearMeasurementFilters();
    QCOMPARE(uuidsOf(removing), QSet<QUuid>(fixture.m.cbegin(), fixture.m.cend()));
    // Four removals, one change signal. The second clear finds no match left to remove and stays
    // silent.
    QCOMPARE(changed.size(), 1);
    observer.clearMeasurementFilters();
    QCOMPARE(changed.size(), 1);
}

// The fixture sits in a unique_ptr so that the task can be destroyed while the observer lives on.
// The observer has to let go of the task by itself, as nobody calls setTask() here.
void TestTaskObserver::destroyedTaskEndsTheReports()
{
    auto fixture = std::make_unique<Fixture>();
    TaskObserver observer(Key);
    observer.setTask(&fixture->task);
    observer.addMeasurementFilter(MeasurementFilter(0, false));
    QSignalSpy added(&observer, &TaskObserver::measurementAdded);
    QSignalSpy removing(&observer, &TaskObserver::measurementRemoving);
    QSignalSpy changed(&observer, &TaskObserver::measurementsChanged);
    QSignalSpy cable(&observer, &TaskObserver::cableIdChanged);

    fixture.reset();
    QVERIFY(!observer.task());
    QVERIFY(!observer.dataContainer());
    // The matches are not reported as removed when the task dies. Only the cable id is reported,
    // once, as a null uuid.
    QCOMPARE(added.size() + removing.size() + changed.size(), 0);
    QCOMPARE(cable.size(), 1);
    QVERIFY(cable.at(0).at(0).toUuid().isNull());
    // Changing the filters while there is no task must not produce reports either.
    observer.clearMeasurementFilters();
    observer.addMeasurementFilter(MeasurementFilter(7, false));
    QCOMPARE(added.size() + removing.size() + changed.size(), 0);
}

// The uuids matched in a destroyed task are remembered until the next setTask(), which then
// reports them as removed together with the additions from the new task.
void TestTaskObserver::nextTaskReportsTheOldOnesRemoved()
{
    auto old = std::make_unique<Fixture>();
    TaskObserver observer(Key);
    observer.setTask(&old->task);
    observer.addMeasurementFilter(MeasurementFilter(7, false));
    // The old m.at(3) is of kind 2 and was never matched, so it must not turn up among the
    // removals.
    const QSet<QUuid> oldMatched{old->m.at(0), old->m.at(1), old->m.at(2)};
    old.reset();

    Fixture next;
    const QUuid cableId = QUuid::createUuid();
    // Set before the observer knows the task, so the first cable signal below can only come from
    // setTask() reporting the current id.
    next.task.setCableId(cableId);
    QSignalSpy added(&observer, &TaskObserver::measurementAdded);
    QSignalSpy removing(&observer, &TaskObserver::measurementRemoving);
    QSignalSpy cable(&observer, &TaskObserver::cableIdChanged);
    observer.setTask(&next.task);
    QCOMPARE(cable.size(), 1);
    QCOMPARE(cable.at(0).at(0).toUuid(), cableId);
    QCOMPARE(uuidsOf(removing), oldMatched);
    QCOMPARE(uuidsOf(added), (QSet<QUuid>{next.m.at(0), next.m.at(1), next.m.at(2)}));

    // Following the task's cable.
    const QUuid other = QUuid::createUuid();
    next.task.setCableId(other);
    QCOMPARE(cable.size(), 2);
    QCOMPARE(cable.at(1).at(0).toUuid(), other);
    QCOMPARE(cable.at(1).at(1).toInt(), Key);
}

void TestTaskObserver::aLeavingMeasurementIsReportedWhileTheTaskHoldsIt()
{
    Fixture fixture;
    TaskObserver observer(Key);
    observer.setTask(&fixture.task);
    observer.addMeasurementFilter(MeasurementFilter(7, true));
    QList<bool> heldWhenReported;
    // The lambda looks the measurement up at the moment of the signal. A spy alone could not show
    // whether the task still held it then, since its records are read only afterwards.
    connect(&observer, &TaskObserver::measurementRemoving, this, [&](MeasurementUuid uuid) {
        heldWhenReported << bool(fixture.task.measurement(uuid));
    });
    QSignalSpy added(&observer, &TaskObserver::measurementAdded);
    QSignalSpy removing(&observer, &TaskObserver::measurementRemoving);

    // The newest of kind 7 goes; once it is gone the one before it is the newest.
    fixture.task.removeMeasurement(fixture.m.at(2));
    // The removal need not be finished when removeMeasurement() returns, so this runs the event
    // loop until the task has dropped the measurement.
    QTRY_VERIFY(!fixture.task.measurement(fixture.m.at(2)));
    QCOMPARE(uuidsOf(removing), QSet<QUuid>{fixture.m.at(2)});
    QCOMPARE(heldWhenReported, QList<bool>{true});
    // m.at(1) is now the newest of kind 7; m.at(3) is newer but of kind 2.
    QCOMPARE(uuidsOf(added), QSet<QUuid>{fixture.m.at(1)});
}

CORVANE_TEST_MAIN_WITH(QApplication, TestTaskObserver)
#include "tst_taskobserver.moc"
