/*
 * Exercises the interval type and its three managers directly, without a filter or views. Each
 * test feeds chunks, points or zero crossings into a manager and reads back the start times of its
 * intervals, which are also the keys of its map. The default manager cuts at a chunk once the
 * newest interval holds a point, the Wavor one at positive zero crossings, and the CrSlope one by
 * chunk count and voltage direction. Points then go into the interval that covers their time, if
 * it is recent enough.
 */
#include "processing/vwd/vwdintervalmanager.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

// Two points are enough for the slope manager, which takes the direction from the first and last
// voltage.
TestVoltageChunk chunkOf(double begin, double end, double firstVoltage, double lastVoltage)
{
    return {QPointF(begin, firstVoltage), QPointF(end, lastVoltage)};
}

// The zero crossing is passed as 0.0, which the Wavor manager treats as none. Equal default
// voltages suit tests in which the direction plays no part.
void feedChunk(VwdIntervalManager& manager, double begin, double end, double firstVoltage = 1.0,
               double lastVoltage = 1.0)
{
    manager.manageTestVoltageIntervals(chunkOf(begin, end, firstVoltage, lastVoltage),
                                       Timespan(begin, end), 0.0);
}

QList<double> starts(const VwdIntervalManager& manager)
{
    return manager.intervals().keys();
}

} // namespace

class TestVwdIntervalManager : public QObject
{
    Q_OBJECT

private slots:
    void intervalKeepsEarliestMaximumAndRefusesStrangers();
    void defaultManagerCutsHalfAChunkBeforeTheNext();
    void pointBeforeAnyChunkGetsItsIntervalMovedAndStarted();
    void boundaryIsClampedAtZero();
    void wavorManagerFollowsRisingZeroCrossings();
    void crSlopeFinishesByCounterAndByDirection();
    void pointInTheSixthNewestIntervalIsRefused();
};

void TestVwdIntervalManager::intervalKeepsEarliestMaximumAndRefusesStrangers()
{
    VwdFilterInterval interval(Timespan(0.0, 10.0));
    // A time of -1.0 marks an interval without points, which is why points with a negative time
    // are refused.
    QCOMPARE(interval.maxChargeDataPoint().time, -1.0);
    QVERIFY(interval.addDataPoint({1.0, 5.0, 100.0}));
    // The charge equals that of the first point. Both are kept, but the earlier one stays the
    // maximum.
    QVERIFY(interval.addDataPoint({2.0, 5.0, 100.0}));
    QVERIFY(!interval.addDataPoint({2.0, 5.0, 100.0}));  // already held
    QVERIFY(!interval.addDataPoint({-0.5, 9.0, 100.0})); // no point
    QVERIFY(!interval.addDataPoint({10.5, 9.0, 100.0})); // outside
    QVERIFY(interval.addDataPoint({10.0, 4.0, 100.0}));  // end included
    QCOMPARE(interval.maxChargeDataPoint().time, 1.0);
    QCOMPARE(interval.removeDataPoint({1.0, 5.0, 100.0}), 1);
    // After the removal the maximum is found anew among the remaining points: 5.0 at 2.0 beats 4.0
    // at 10.0.
    QCOMPARE(interval.maxChargeDataPoint().time, 2.0);

    VwdFilterInterval zeroLength(Timespan(3.0, 3.0));
    // An interval without length takes no point, not even one at its own instant, although the end
    // is otherwise included.
    QVERIFY(!zeroLength.addDataPoint({3.0, 1.0, 1.0}));

    QSignalSpy started(&interval, &VwdFilterInterval::intervalStarted);
    // The span ends before it begins, so the interval keeps 0 to 10. The start itself counts all
    // the same and is signalled once.
    interval.start(Timespan(5.0, 4.0)); // refused span, still started
    QVERIFY(interval.isStarted());
    QCOMPARE(interval.timespan(), Timespan(0.0, 10.0));
    QCOMPARE(started.count(), 1);
    interval.finish(Timespan(0.0, 8.0));
    QVERIFY(interval.isFinished());
    QCOMPARE(interval.timespan(), Timespan(0.0, 8.0));
}

void TestVwdIntervalManager::defaultManagerCutsHalfAChunkBeforeTheNext()
{
    VwdIntervalManagerDefault manager;
    // The first chunk opens an interval at its own begin and starts it at once.
    feedChunk(manager, 10.0, 12.0);
    QCOMPARE(starts(manager), QList<double>({10.0}));
    QVERIFY(manager.lastInterval()->isStarted());

    // Empty newest interval: chunks do not cut.
    feedChunk(manager, 12.0, 14.0);
    QCOMPARE(starts(manager), QList<double>({10.0}));

    // This point is what lets the next chunk cut. The begin of an interval belongs to it, so 10.0
    // is accepted.
    QVERIFY(manager.addDataPoint({10.0, 3.0, 50.0}));
    // The chunk lasts two seconds, so the boundary is 20 - 1 = 19. It ends the old interval and
    // begins the new one, which leaves no gap between them.
    feedChunk(manager, 20.0, 22.0);
    QCOMPARE(starts(manager), QList<double>({10.0, 19.0}));
    const auto first = manager.intervals().first();
    QVERIFY(first->isFinished());
    QCOMPARE(first->timespan(), Timespan(10.0, 19.0));
    QCOMPARE(manager.lastInterval()->timespan().begin(), 19.0);
    QVERIFY(manager.lastInterval()->isStarted());

    // The point is older than the chunk that opened the interval but later than the boundary at
    // 19.0, so it belongs to the new interval.
    QVERIFY(manager.addDataPoint({19.5, 1.0, 1.0}));
    QCOMPARE(manager.lastInterval()->dataPoints().size(), 1);
    QVERIFY(!manager.addDataPoint({-1.0, 1.0, 1.0}));
}

void TestVwdIntervalManager::pointBeforeAnyChunkGetsItsIntervalMovedAndStarted()
{
    VwdIntervalManagerDefault manager;
    // With no chunk seen yet, the point opens an interval at its own time, which stays unstarted
    // until a chunk supplies the real begin.
    QVERIFY(manager.addDataPoint({7.0, 2.0, 10.0}));
    QCOMPARE(starts(manager), QList<double>({7.0}));
    QVERIFY(!manager.lastInterval()->isStarted());

    // Holding the pointer across the move keeps the object alive for the spy and lets the check
    // below prove that the same interval, with its point, sits under the new key 5.0.
    const auto moved = manager.lastInterval();
    QSignalSpy started(moved.data(), &VwdFilterInterval::intervalStarted);
    manager.manageTestVoltageIntervals(chunkOf(5.0, 7.0, 1.0, 1.0), Timespan(5.0, 7.0), 0.0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toDouble(), 5.0);
    QVERIFY(moved->isStarted());
    QCOMPARE(manager.intervals().value(5.0), moved);
    QCOMPARE(moved->dataPoints().size(), 1);
    // Holding a point, it is also cut by this chunk, one second before it.
    QCOMPARE(starts(manager), QList<double>({4.0, 5.0}));
}

void TestVwdIntervalManager::boundaryIsClampedAtZero()
{
    VwdIntervalManagerDefault manager;
    QVERIFY(manager.addDataPoint({0.3, 2.0, 10.0}));
    feedChunk(manager, 0.2, 1.2);
    // Moved to 0.2, started, finished by the chunk: the boundary 0.2 - 0.5 becomes 0.
    QCOMPARE(starts(manager), QList<double>({0.0, 0.2}));
}

void TestVwdIntervalManager::wavorManagerFollowsRisingZeroCrossings()
{
    VwdIntervalManagerWavor manager;
    // Zero and negative times are no crossings and must not open an interval.
    manager.manageTestVoltageIntervals({}, Timespan(), 0.0);
    manager.manageTestVoltageIntervals({}, Timespan(), -3.0);
    QVERIFY(manager.intervals().isEmpty());

    manager.manageTestVoltageIntervals({}, Timespan(), 10.0);
    // A repeated crossing changes nothing; only the later one at 20.0 finishes the interval from
    // 10.0 and opens the next. The chunk and its span may be empty for this manager.
    manager.manageTestVoltageIntervals({}, Timespan(), 10.0);
    manager.manageTestVoltageIntervals({}, Timespan(), 20.0);
    QCOMPARE(starts(manager), QList<double>({10.0, 20.0}));
    QCOMPARE(manager.intervals().value(10.0)->timespan(), Timespan(10.0, 20.0));
    QVERIFY(manager.lastInterval()->isStarted());
}

void TestVwdIntervalManager::crSlopeFinishesByCounterAndByDirection()
{
    VwdIntervalManagerCrSlope manager;
    feedChunk(manager, 10.0, 12.0, 5.0, 1.0); // falling: initial interval
    QCOMPARE(starts(manager).size(), 1);
    feedChunk(manager, 12.0, 14.0, 1.0, 5.0); // rising
    QCOMPARE(starts(manager).size(), 1);
    // The cut falls half a chunk before the begin, 14 - 1 = 13. No points were added in this test:
    // unlike the default manager, this one also cuts an empty interval.
    feedChunk(manager, 14.0, 16.0, 5.0, 1.0); // falling: third chunk, by the counter
    QCOMPARE(starts(manager), QList<double>({10.0, 13.0}));
    // The counter has only just restarted, so it cannot cause this cut. Two falling chunks in a
    // row do, at 16 - 1 = 15.
    feedChunk(manager, 16.0, 18.0, 5.0, 1.0); // falling again: by direction
    QCOMPARE(starts(manager), QList<double>({10.0, 13.0, 15.0}));

    // A chunk of fewer than two points keeps the direction and only advances the counter.
    VwdIntervalManagerCrSlope counterOnly;
    // The spans begin at 10, 12 and 14. A single point gives no direction, so the one cut comes
    // from the count of three.
    for (int i = 0; i < 3; ++i)
        counterOnly.manageTestVoltageIntervals({QPointF(i * 2.0 + 10.0, 1.0)},
                                               Timespan(i * 2.0 + 10.0, i * 2.0 + 11.0), 0.0);
    QCOMPARE(starts(counterOnly).size(), 2);

    // Not a number counts as falling: two in a row cut by direction.
    VwdIntervalManagerCrSlope nan;
    // Comparisons with NaN are false, so a chunk with NaN at either end never counts as rising.
    const double n = std::numeric_limits<double>::quiet_NaN();
    feedChunk(nan, 10.0, 12.0, n, 1.0);
    feedChunk(nan, 12.0, 14.0, 1.0, n);
    QCOMPARE(starts(nan).size(), 2);
}

// Crossings at 10 to 60 open six intervals, the last still open, and a point is offered only to
// the five newest. So 25.0, in the interval from 20 to 30, is in the oldest that still accepts,
// while 15.0 is refused although the interval from 10 to 20 covers its time.
void TestVwdIntervalManager::pointInTheSixthNewestIntervalIsRefused()
{
    VwdIntervalManagerWavor manager;
    for (int i = 1; i <= 6; ++i)
        manager.manageTestVoltageIntervals({}, Timespan(), i * 10.0);
    QCOMPARE(starts(manager).size(), 6);
    QVERIFY(manager.addDataPoint({25.0, 1.0, 1.0}));  // third newest
    QVERIFY(manager.addDataPoint({60.0, 1.0, 1.0}));  // newest, open
    QVERIFY(!manager.addDataPoint({60.0, 1.0, 1.0})); // duplicate
    QTest::ignoreMessage(QtWarningMsg,
                         "[VwdIntervalManager] Failed to add VwdDataPoint to a filter interval!");
    QVERIFY(!manager.addDataPoint({15.0, 1.0, 1.0}));
    QVERIFY(manager.intervals().value(10.0)->dataPoints().isEmpty());
}

QTEST_GUILESS_MAIN(TestVwdIntervalManager)
#include "tst_vwdintervalmanager.moc"
