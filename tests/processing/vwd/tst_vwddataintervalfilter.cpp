/*
 * Feeds a VwdDataIntervalFilter through hand-filled channel views and checks what it answers. Test
 * voltage chunks cut the time axis into intervals, charge and voltage samples are paired by time,
 * and each pair lands in an interval, whose largest charge comes back from maxDataPoints. Calling
 * setData on a view is enough to drive the filter, so the order of these calls decides what is
 * still pending and which intervals exist. The operation mode picks the rule that cuts the
 * intervals; mode 4 has none.
 */
#include "processing/vwd/vwddataintervalfilter.h"
#include "processing/vwd/vwdintervalmanager.h"
#include "viewmodels/channelview.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

constexpr int Key = 7;
// Serves as the open end of a span: a query from 0.0 to Largest covers every time the tests use,
// and a view starts with this same span.
constexpr double Largest = std::numeric_limits<double>::max();

using ViewPtr = QSharedPointer<ChannelView>;

// The view gets a null channel, so it only ever holds what a test hands to setData. The token must
// match the key given to the filter, or the filter ignores the view.
ViewPtr makeView(int token = Key)
{
    return ViewPtr(new ChannelView(QSharedPointer<AbstractChannel>(), token));
}

// A filter wired to three views the way the measurement manager wires it.
struct Rig
{
    explicit Rig(int operationMode)
        : filter(operationMode, Key)
    {
        filter.setTestVoltageView(testVoltage, Key);
        filter.setChargeView(charge, Key);
        filter.setVoltageView(voltage, Key);
    }

    // Charge goes in first and waits as pending until the voltage of the same time arrives, so one
    // call completes one pair with the second setData.
    void pair(double time, double q, double u)
    {
        charge->setData({QPointF(time, q)}, CurveStatistics());
        voltage->setData({QPointF(time, u)}, CurveStatistics());
    }
    // Only begin and end matter here: the level is a constant 1.0, and half the length decides how
    // far before the chunk an interval is cut.
    void chunk(double begin, double end)
    {
        testVoltage->setData({QPointF(begin, 1.0), QPointF(end, 1.0)}, CurveStatistics());
    }

    // Declared before the filter, so the filter is destroyed first, while the rig still holds its
    // views.
    ViewPtr testVoltage = makeView();
    ViewPtr charge = makeView();
    ViewPtr voltage = makeView();
    VwdDataIntervalFilter filter;
};

QList<double> times(const QVector<VwdDataPoint>& points)
{
    QList<double> result;
    for (const VwdDataPoint& point : points)
        result.append(point.time);
    return result;
}

} // namespace

class TestVwdDataIntervalFilter : public QObject
{
    Q_OBJECT

private slots:
    void pairsWithinTenMilliseconds_data();
    void pairsWithinTenMilliseconds();
    void unpairedChargeWaitsForALaterUpdate();
    void firstValueOfATimeWins();
    void viewsAreNarrowedToLaterSamples();
    void missingViewsAreReported();
    void maximaPerIntervalAndSpans();
    void disturbanceLevelHasNoManager();
    void resetDiscardsEverythingAndFollowsTheMode();
};

// The rows lie on both sides of the 10 ms tolerance, in both directions. None sits at exactly 10
// ms, where the outcome would hang on the rounding of doubles.
void TestVwdDataIntervalFilter::pairsWithinTenMilliseconds_data()
{
    QTest::addColumn<double>("voltageTime");
    QTest::addColumn<bool>("paired");
    QTest::newRow("8 ms later") << 5.008 << true;
    QTest::newRow("8 ms earlier") << 4.992 << true;
    QTest::newRow("11 ms later") << 5.011 << false;
    QTest::newRow("11 ms earlier") << 4.989 << false;
}

void TestVwdDataIntervalFilter::pairsWithinTenMilliseconds()
{
    QFETCH(double, voltageTime);
    QFETCH(bool, paired);
    Rig rig(0);
    rig.chunk(4.0, 6.0);
    // Created after the chunk, so the count covers the charge and voltage updates alone. A charge
    // without a partner must not emit; the voltage that completes the pair does, once.
    QSignalSpy changed(&rig.filter, &VwdDataIntervalFilter::dataChanged);
    rig.charge->setData({QPointF(5.0, 3.0)}, CurveStatistics());
    rig.voltage->setData({QPointF(voltageTime, 200.0)}, CurveStatistics());
    QCOMPARE(changed.count(), paired ? 1 : 0);
    QCOMPARE(rig.filter.pendingChargeCount(), paired ? 0 : 1);
    const QVector<VwdDataPoint> maxima = rig.filter.maxDataPoints(Timespan(0.0, Largest));
    QCOMPARE(maxima.size(), paired ? 1 : 0);
    if (paired) {
        // The pair takes the time of its charge sample: a voltage at 5.008 still gives a point at
        // 5.0.
        QCOMPARE(maxima.first().time, 5.0);
        QCOMPARE(maxima.first().voltage, 200.0);
    }
}

void TestVwdDataIntervalFilter::unpairedChargeWaitsForALaterUpdate()
{
    Rig rig(0);
    rig.chunk(0.0, 10.0);
    rig.charge->setData({QPointF(1.0, 4.0), QPointF(2.0, 6.0)}, CurveStatistics());
    rig.voltage->setData({QPointF(1.0, 100.0)}, CurveStatistics());
    // The charge at 1.0 has found its voltage; the one at 2.0 stays pending.
    QCOMPARE(rig.filter.pendingChargeCount(), 1);
    // At 5 ms from the waiting charge this voltage is within the tolerance, so both pending lists
    // run empty.
    rig.voltage->setData({QPointF(2.005, 110.0)}, CurveStatistics());
    QCOMPARE(rig.filter.pendingChargeCount(), 0);
    QCOMPARE(rig.filter.pendingVoltageCount(), 0);
    const QVector<VwdDataPoint> maxima = rig.filter.maxDataPoints(Timespan(0.0, Largest));
    // One chunk means one interval, so the two pairs compete and the charge of 6.0 beats 4.0.
    QCOMPARE(maxima.size(), 1);
    QCOMPARE(maxima.first().charge, 6.0);
    QCOMPARE(maxima.first().voltage, 110.0);
}

void TestVwdDataIntervalFilter::firstValueOfATimeWins()
{
    Rig rig(0);
    rig.chunk(0.0, 10.0);
    rig.charge->setData({QPointF(3.0, 2.0), QPointF(3.0, 9.0)}, CurveStatistics());
    // A later update for a time that is already pending must not replace its value either: of 2.0,
    // 9.0 and 8.0 the first is kept.
    rig.charge->setData({QPointF(3.0, 8.0)}, CurveStatistics());
    rig.voltage->setData({QPointF(3.0, 50.0)}, CurveStatistics());
    const QVector<VwdDataPoint> maxima = rig.filter.maxDataPoints(Timespan(0.0, Largest));
    QCOMPARE(maxima.size(), 1);
    QCOMPARE(maxima.first().charge, 2.0);
}

void TestVwdDataIntervalFilter::viewsAreNarrowedToLaterSamples()
{
    Rig rig(0);
    QCOMPARE(rig.charge->viewTimespan(), Timespan(0.0, Largest));
    rig.charge->setData({QPointF(1.0, 1.0), QPointF(4.0, 1.0)}, CurveStatistics());
    // The view moves on to 10 ms after its newest sample, 4.0 + 0.01, so a later refresh does not
    // deliver the same samples again.
    QCOMPARE(rig.charge->viewTimespan().begin(), 4.01);
    rig.chunk(2.0, 3.0);
    QCOMPARE(rig.testVoltage->viewTimespan().begin(), 3.01);

    // Another key is ignored, and so is a view update under it.
    ViewPtr stranger = makeView(Key + 1);
    rig.filter.setChargeView(stranger, Key + 1);
    stranger->setData({QPointF(9.0, 1.0)}, CurveStatistics());
    // The two are the charges at 1.0 and 4.0, which never got a voltage; the stranger's sample at
    // 9.0 would have made three.
    QCOMPARE(rig.filter.pendingChargeCount(), 2);
}

void TestVwdDataIntervalFilter::missingViewsAreReported()
{
    VwdDataIntervalFilter filter(0, Key);
    ViewPtr charge = makeView();
    filter.setChargeView(charge, Key);
    // Has to be announced before the call that triggers it. QtTest also fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, "[VwdDataIntervalFilter] Charge and Voltage ChannelViews "
                                       "must be set for the filter to operate!");
    charge->setData({QPointF(1.0, 1.0)}, CurveStatistics());
    // Without a voltage view the sample is dropped, not kept for later.
    QCOMPARE(filter.pendingChargeCount(), 0);
}

void TestVwdDataIntervalFilter::maximaPerIntervalAndSpans()
{
    // Seven periods of ten seconds, two samples each; the second is the larger. The writer asks
    // for the maxima after every change, as the measurement manager does.
    Rig rig(0);
    // Receives the same data as the first rig but is queried only once, at the end, which shows
    // that maxima are gathered by the queries themselves.
    Rig late(0);
    for (int k = 0; k < 7; ++k) {
        for (Rig* each : {&rig, &late}) {
            each->chunk(10.0 * k, 10.0 * k + 1.0);
            each->pair(10.0 * k + 0.2, 1.0 + k, 100.0);
            each->pair(10.0 * k + 0.6, 2.0 + k, 100.0);
        }
        // Querying in every round stores each maximum while its interval is still among the five
        // newest.
        rig.filter.maxDataPoints(Timespan(0.0, Largest));
    }
    QCOMPARE(rig.filter.intervalManager()->intervals().size(), 7);
    const QList<double> expected{0.6, 10.6, 20.6, 30.6, 40.6, 50.6, 60.6};
    // With 7 intervals a refresh keeps the first 2 maxima and recomputes the last 5.
    QCOMPARE(times(rig.filter.maxDataPoints(Timespan(0.0, Largest))), expected);
    QCOMPARE(times(rig.filter.maxDataPoints(Timespan(-Largest, Largest))), expected);
    // Maxima of intervals that were already out of reach at the first query never come back.
    QCOMPARE(times(late.filter.maxDataPoints(Timespan(0.0, Largest))),
             QList<double>({20.6, 30.6, 40.6, 50.6, 60.6}));

    // The span selects by the time of the maximum, not by the interval. The interval from 39.5 to
    // 49.5 overlaps 45 to 70, but its maximum at 40.6 lies outside, so it is left out.
    QCOMPARE(times(rig.filter.maxDataPoints(Timespan(45.0, 70.0))), QList<double>({50.6, 60.6}));
    // This span lies wholly inside one interval and still yields nothing, as the maximum at 40.6
    // comes before 41.0.
    QVERIFY(rig.filter.maxDataPoints(Timespan(41.0, 49.0)).isEmpty());
    QVERIFY(rig.filter.maxDataPoints(Timespan(80.0, 90.0)).isEmpty());

    const QVector<Timespan> lastTwo = rig.filter.intervalTimespans(2, true);
    QCOMPARE(lastTwo.size(), 2);
    // Chunks are one second long, so each cut falls half a second before the next chunk: 50 - 0.5
    // and 60 - 0.5.
    QCOMPARE(lastTwo.first(), Timespan(49.5, 59.5));
    QCOMPARE(lastTwo.last().begin(), 59.5);
    // A count of -1 asks for all intervals. With true the count is taken from the newest end, with
    // false from the oldest, so three of them begin at 0.0.
    QCOMPARE(rig.filter.intervalTimespans(-1, false).size(), 7);
    QCOMPARE(rig.filter.intervalTimespans(3, false).first().begin(), 0.0);
    QCOMPARE(rig.filter.recentIntervalCount(), 5);
    QCOMPARE(rig.filter.testVoltagePhaseId(), -1);
}

void TestVwdDataIntervalFilter::disturbanceLevelHasNoManager()
{
    Rig rig(4);
    QSignalSpy changed(&rig.filter, &VwdDataIntervalFilter::dataChanged);
    rig.chunk(0.0, 1.0);
    rig.pair(0.5, 1.0, 1.0);
    // Neither chunks, pairs nor zero crossings may emit in this mode, and the queries answer
    // empty.
    rig.filter.handleZeroCrossingTime(3.0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(rig.filter.maxDataPoints(Timespan(0.0, Largest)).isEmpty());
    QVERIFY(rig.filter.intervalTimespans(-1, false).isEmpty());
}

void TestVwdDataIntervalFilter::resetDiscardsEverythingAndFollowsTheMode()
{
    Rig rig(0);
    rig.chunk(0.0, 1.0);
    rig.pair(0.5, 1.0, 1.0);
    // Leaves a charge without a voltage, so that the reset has a pending sample to discard as well
    // as a stored point.
    rig.charge->setData({QPointF(0.8, 1.0)}, CurveStatistics());
    QCOMPARE(rig.filter.maxDataPoints(Timespan(0.0, Largest)).size(), 1);
    rig.filter.reset(3);
    QCOMPARE(rig.filter.pendingChargeCount(), 0);
    QVERIFY(rig.filter.maxDataPoints(Timespan(0.0, Largest)).isEmpty());
    QVERIFY(qobject_cast<VwdIntervalManagerWavor*>(rig.filter.intervalManager()));

    // Sine modes take their periods from zero crossings; the views stay connected.
    QSignalSpy changed(&rig.filter, &VwdDataIntervalFilter::dataChanged);
    // The crossings at 2.0 and 4.0 bound a finished interval that takes the point at 3.0. They
    // emit nothing themselves, so the pair accounts for the single signal.
    rig.filter.handleZeroCrossingTime(2.0);
    rig.filter.handleZeroCrossingTime(4.0);
    rig.pair(3.0, 5.0, 9.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(times(rig.filter.maxDataPoints(Timespan(0.0, Largest))), QList<double>({3.0}));
    rig.filter.reset(2);
    QVERIFY(qobject_cast<VwdIntervalManagerCrSlope*>(rig.filter.intervalManager()));
}

QTEST_GUILESS_MAIN(TestVwdDataIntervalFilter)
#include "tst_vwddataintervalfilter.moc"
