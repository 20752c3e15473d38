/*
 * Checks the statistics that sort events into bins by a value, derive or take two count
 * thresholds, and write a class into each counted event. Events builds the input, makeStatistics
 * supplies an object for the range 0 to 1000 that reads and writes the position, and most
 * expectations follow from how many events share a bin. classify has to run before the histogram,
 * thresholds and cluster values are read, as they describe its last run. It changes the flags of
 * the events themselves, so a second run starts from the classes left by the first.
 */
#include "../support/pdlocstatustest.h"

#include "processing/pdanalysis/pdlocstatistics.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <deque>

using namespace MappingEventClass;

namespace {

// The statistics reach the value through this pair of functions and not through a fixed member, so
// the same code can work on another quantity of the event.
double positionOf(const PdLocEvent& e)
{
    return e.position();
}

void setPositionOf(PdLocEvent& e, double value)
{
    e.setPosition(value);
}

// Owns events and hands out the pointer list the statistics take.
struct Events
{
    // A deque keeps its elements in place when it grows at the end. In a vector a reallocation
    // would leave the pointers in list dangling.
    std::deque<PdLocEvent> store;
    QList<PdLocEvent*> list;

    PdLocEvent* add(double position, int32_t flags = 0)
    {
        store.emplace_back();
        store.back().setPosition(position);
        store.back().setClassFlags(flags);
        list.append(&store.back());
        return &store.back();
    }
};

// With the default range the bins are 10 wide and centred on 0, 10, up to 1000, so the outer edges
// lie at -5 and 1005.
PdLocStatistics makeStatistics(double start = 0.0, double end = 1000.0)
{
    return PdLocStatistics(start, end, positionOf, setPositionOf);
}

} // namespace

class TestPdLocStatistics : public QObject
{
    Q_OBJECT

private slots:
    void histogramEdges();
    void automaticThresholds();
    void neighbouringCrowdedBinsFormOneCluster();
    void userClasses();
    void nullEventRefused();
    void manualThresholds();
    void setValuesInRange();
    void rangeNarrowerThanOneBin();
    void filters();
    void extremes();
    void histogramOf();
};

void TestPdLocStatistics::histogramEdges()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    events.add(-5.0);   // first edge: first bin
    events.add(1005.0); // last edge: counted in the last entry
    events.add(1005.5); // beyond: not counted
    events.add(-5.1);   // before: not counted
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    const PdLocHistogram edges = statistics.lastHistogram(true);
    // From -5 to 1005 there are 1010 / 10 = 101 bins and so 102 edges. The counts have 102 entries
    // as well, because the last one holds values lying exactly on the last edge.
    QCOMPARE(edges.first.size(), 102);
    QCOMPARE(edges.first.first(), -5.0);
    QCOMPARE(edges.first.last(), 1005.0);
    QCOMPARE(edges.first[1], 5.0);
    QCOMPARE(edges.second.size(), 102);
    QCOMPARE(edges.second.first(), 1);
    QCOMPARE(edges.second.last(), 1);
    int total = 0;
    for (int c : edges.second)
        total += c;
    QCOMPARE(total, 2);
    // Passing false gives bin centres in place of edges, one fewer: 101 values from 0 to 1000.
    const PdLocHistogram centres = statistics.lastHistogram(false);
    QCOMPARE(centres.first.size(), 101);
    QCOMPARE(centres.first.first(), 0.0);
    QCOMPARE(centres.first.last(), 1000.0);
}

void TestPdLocStatistics::automaticThresholds()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    for (int i = 0; i < 100; ++i)
        events.add(5.0 + 10.0 * i);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    double high = 0.0;
    double low = 0.0;
    QCOMPARE(statistics.thresholds(&high, &low), PdLocStatus::Ok);
    QCOMPARE(high, 3.0);
    QCOMPARE(low, 2.0);
    // One event per bin is not above the low threshold of 2, so all are low, and without a bin
    // above the high threshold there is no cluster.
    for (const PdLocEvent* e : events.list)
        QCOMPARE(e->classFlags(), int32_t(SystemLow));
    QVERIFY(statistics.clusterMeanValues().isEmpty());
}

void TestPdLocStatistics::neighbouringCrowdedBinsFormOneCluster()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    // Five events fall in 495 to 505, four in 505 to 515 and three in 195 to 205. The first two
    // counts are above 3 and their bins adjoin, so they form a single cluster.
    for (double p : {498.0, 499.0, 500.0, 501.0, 502.0}) // bin around 500
        events.add(p);
    for (double p : {506.0, 508.0, 510.0, 512.0}) // the next bin
        events.add(p);
    for (double p : {200.0, 201.0, 202.0}) // medium: 3 is not above the threshold 3
        events.add(p);
    events.add(100.0);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    QCOMPARE(statistics.clusterMeanValues().size(), 1);
    // The mean is taken over the nine events, (2500 + 2036) / 9 = 504, and not over the two bin
    // means 500 and 509, which would give 504.5. The median is the fifth value, 502.
    QCOMPARE(statistics.clusterMeanValues().first(), 4536.0 / 9.0);
    QCOMPARE(statistics.clusterMedianValues().first(), 502.0);
    // The list keeps the order of adding: 0 to 8 are the cluster, 9 to 11 the medium bin and 12
    // the single event.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(events.list[i]->classFlags(), int32_t(SystemHigh));
    for (int i = 9; i < 12; ++i)
        QCOMPARE(events.list[i]->classFlags(), int32_t(SystemMedium));
    QCOMPARE(events.list[12]->classFlags(), int32_t(SystemLow));
}

void TestPdLocStatistics::userClasses()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    // Five events in one bin would exceed the high threshold if they were counted; as rejected
    // events they neither count nor receive a system class.
    for (int i = 0; i < 5; ++i)
        events.add(500.0, UserRejected);
    PdLocEvent* valid = events.add(700.0, UserValid | SystemMedium);
    PdLocEvent* sensitivity = events.add(300.0, Sensitivity);
    PdLocEvent* unlocalised = events.add(400.0, SystemDefault);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(events.list[i]->classFlags(), int32_t(UserRejected));
    // The earlier SystemMedium is replaced by the new result while the user's own class stays:
    // system classes are recomputed, user classes are kept.
    QCOMPARE(valid->classFlags(), int32_t(UserValid | SystemLow));
    QCOMPARE(sensitivity->classFlags(), int32_t(Sensitivity));
    QCOMPARE(unlocalised->classFlags(), int32_t(SystemDefault));
    // Only the valid event was counted.
    int total = 0;
    for (int c : statistics.lastHistogram(true).second)
        total += c;
    QCOMPARE(total, 1);
}

void TestPdLocStatistics::nullEventRefused()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    for (int i = 0; i < 5; ++i)
        events.add(500.0, SystemDefault | SystemLow);
    // The null comes last, so the unchanged flags below show that the whole list is checked before
    // the first event is written.
    events.list.append(nullptr);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::InvalidParameter);
    // Iterates over store because list now contains the null pointer.
    for (const PdLocEvent& e : events.store)
        QCOMPARE(e.classFlags(), int32_t(SystemDefault | SystemLow));
    QVERIFY(statistics.histogramOf(events.list, -1, true).first.isEmpty());
    QCOMPARE(statistics.setValuesInRange(events.list, 0, 1000, 1, positionOf, setPositionOf),
             PdLocStatus::InvalidParameter);
    QCOMPARE(events.store.front().position(), 500.0);
}

void TestPdLocStatistics::manualThresholds()
{
    PdLocStatistics statistics = makeStatistics();
    // The first argument is the high threshold. A high value below the low one is refused, and so
    // are negative values.
    QCOMPARE(statistics.setThresholds(1, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(statistics.setThresholds(-1, -2), PdLocStatus::InvalidParameter);
    QCOMPARE(statistics.setThresholds(4, 2), PdLocStatus::Ok);
    Events events;
    // Four events at 500 are above 2 but not above 4, which makes them medium; five at 800 are
    // above 4 and become high.
    for (int i = 0; i < 4; ++i)
        events.add(500.0);
    for (int i = 0; i < 5; ++i)
        events.add(800.0);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    double high = 0.0;
    double low = 0.0;
    statistics.thresholds(&high, &low);
    QCOMPARE(high, 4.0);
    QCOMPARE(low, 2.0);
    QCOMPARE(events.list[0]->classFlags(), int32_t(SystemMedium)); // 4 is not above 4
    QCOMPARE(events.list[4]->classFlags(), int32_t(SystemHigh));
    // setBinning can switch the automatic thresholds on again.
    QCOMPARE(statistics.setBinning(true, 3.0, 5.0), PdLocStatus::Ok);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    statistics.thresholds(&high, &low);
    QCOMPARE(high, 3.0);
    QCOMPARE(events.list[0]->classFlags(), int32_t(SystemHigh));
    QCOMPARE(statistics.setBinning(true, std::nan(""), 5.0), PdLocStatus::InvalidParameter);
}

void TestPdLocStatistics::setValuesInRange()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    events.add(-2.5);
    events.add(0.0);
    events.add(-3.0);
    events.add(-3.5);
    // Values from -3 to 0 are set to 0. The event at exactly -3 changes, so the lower bound is
    // inclusive, while -3.5 stays. The event at 0 already has the target value and therefore says
    // nothing about the upper bound.
    QCOMPARE(statistics.setValuesInRange(events.list, -3, 0, 0, positionOf, setPositionOf),
             PdLocStatus::Ok);
    QCOMPARE(events.list[0]->position(), 0.0);
    QCOMPARE(events.list[1]->position(), 0.0);
    QCOMPARE(events.list[2]->position(), 0.0);
    QCOMPARE(events.list[3]->position(), -3.5);
    QCOMPARE(statistics.setValuesInRange(events.list, -3, 0, INFINITY, positionOf, setPositionOf),
             PdLocStatus::InvalidParameter);
    // Without a setter nothing could be written, so a null function is refused just like a target
    // that is not finite.
    QCOMPARE(statistics.setValuesInRange(events.list, -3, 0, 0, positionOf, nullptr),
             PdLocStatus::InvalidParameter);
}

void TestPdLocStatistics::rangeNarrowerThanOneBin()
{
    // The range of 4 is smaller than the usual bin of 10. The edges -2 and 2 checked below show a
    // bin width of 4, equal to the range, again beginning half a bin before the start.
    PdLocStatistics statistics = makeStatistics(0.0, 4.0);
    Events events;
    events.add(1.0);
    events.add(3.0);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    const PdLocHistogram h = statistics.lastHistogram(false);
    QVERIFY(!h.first.isEmpty());
    // Guards against divisions by zero, which would show up here as infinite or NaN positions.
    for (double x : h.first)
        QVERIFY(std::isfinite(x));
    const PdLocHistogram e = statistics.lastHistogram(true);
    QCOMPARE(e.first.first(), -2.0);
    QCOMPARE(e.first[1], 2.0);
    double high = 0.0;
    double low = 0.0;
    statistics.thresholds(&high, &low);
    QVERIFY(std::isfinite(high) && std::isfinite(low));
    // Equal ends leave no width to divide into bins, so such a range is refused.
    QCOMPARE(statistics.setRange(4.0, 4.0), PdLocStatus::InvalidParameter);
}

void TestPdLocStatistics::filters()
{
    const PdLocStatistics statistics = makeStatistics();
    Events events;
    events.add(10.0);
    events.add(20.0, UserRejected);
    events.add(30.0, SystemHigh);
    // Filters skip null entries, unlike classify, which refuses the whole list.
    events.list.insert(1, nullptr);
    const QList<PdLocEvent*> outside =
        statistics.withoutValuesIn(events.list, positionOf, 15.0, 25.0, true);
    QCOMPARE(outside.size(), 2);
    QCOMPARE(outside[0]->position(), 10.0);
    QCOMPARE(outside[1]->position(), 30.0);
    const QList<PdLocEvent*> inside =
        statistics.withoutValuesIn(events.list, positionOf, 15.0, 25.0, false);
    QCOMPARE(inside.size(), 1);
    QCOMPARE(inside[0]->position(), 20.0);
    // An event without any class passes whatever the mask, so this finds the events at 10 and 30.
    const QList<PdLocEvent*> classified =
        statistics.withClasses(events.list, PdLocStatistics::ClassifyMask);
    QCOMPARE(classified.size(), 2);
    const QList<PdLocEvent*> rejected = statistics.withClasses(events.list, UserRejected);
    QCOMPARE(rejected.size(), 2); // the rejected one and the one without any class
}

void TestPdLocStatistics::extremes()
{
    const PdLocStatistics statistics = makeStatistics();
    Events events;
    // For an empty list the start values of the search come back, so a maximum below the minimum
    // means that no event was found. A null entry is passed over.
    QCOMPARE(statistics.maximumValue(events.list, positionOf), -DBL_MAX);
    QCOMPARE(statistics.minimumValue(events.list, positionOf), DBL_MAX);
    events.add(-4.0);
    events.add(7.0);
    events.list.append(nullptr);
    QCOMPARE(statistics.maximumValue(events.list, positionOf), 7.0);
    QCOMPARE(statistics.minimumValue(events.list, positionOf), -4.0);
}

void TestPdLocStatistics::histogramOf()
{
    PdLocStatistics statistics = makeStatistics();
    Events events;
    events.add(500.0);
    events.add(500.0, UserRejected);
    QCOMPARE(statistics.classify(events.list), PdLocStatus::Ok);
    // A mask of -1 has all bits set and so lets through both events, including the rejected one
    // that classify left out.
    const PdLocHistogram all = statistics.histogramOf(events.list, -1, false);
    int total = 0;
    for (int c : all.second)
        total += c;
    QCOMPARE(total, 2);
    // After classify the first event has a system class and the second is rejected, so nothing
    // matches and the result has no edges at all, not a row of zero counts.
    QVERIFY(statistics.histogramOf(events.list, Sensitivity, false).first.isEmpty());
    // The object's own histogram is untouched.
    total = 0;
    for (int c : statistics.lastHistogram(true).second)
        total += c;
    QCOMPARE(total, 1);
}

QTEST_APPLESS_MAIN(TestPdLocStatistics)
#include "tst_pdlocstatistics.moc"
