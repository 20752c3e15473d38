// The curve reduction: sample channels of every element type, fed chunk by chunk through the
// background worker, reduced into their views' buckets and statistics as the views' spans and the
// channels' data change.

#include "viewtestsupport.h"

#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/viewservice.h"
#include "workertestcase.h"

#include <QApplication>

#include <cmath>

using namespace ViewTest;

namespace {

constexpr int Token = 3;
// One sample every 2 µs. Together with ChunkSamples this fixes the time grid of the tests: 50000
// samples at this rate last exactly 0.1 s, so a chunk appended at n * 0.1 follows the one before
// without gap or overlap.
constexpr double Rate = 500000.0;
constexpr int ChunkSamples = 50000;

ChannelViewRepository* repository()
{
    return CoreContext::instance()->channelViewRepository();
}

// Integer-valued samples with repeated extremes, the same in every element type.
template <typename T> QVector<T> pattern(int count, int seed)
{
    QVector<T> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = T(((i + seed) * 37) % 201 - 100);
    return samples;
}

// Guards against NaN and infinity, which a division by a zero count or the root of a slightly
// negative variance would leave behind. The bounds are included because an extreme still at its
// starting value would show up there.
bool finite(const CurveStatistics& s)
{
    for (double value : {s.minimumTime, s.minimum, s.maximumTime, s.maximum, s.mean, s.rms,
                         s.standardDeviation, s.sumOfSquares, s.sum, s.bounds.left(),
                         s.bounds.right(), s.bounds.top(), s.bounds.bottom()}) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// A view of the channel over the span, registered and filled by the worker.
QSharedPointer<ChannelView> viewOf(Fixture& fixture, const ChannelKey& key, const Timespan& span,
                                   double offset = 0.0)
{
    // The view is registered first and gets its span afterwards, so the worker may be given more
    // than one job for it. Callers settle before they read points or statistics.
    QSharedPointer<ChannelView> view =
        repository()->channelView(fixture.container.get(), key, Token);
    // A null view is passed on to the caller instead of being dereferenced here.
    if (view)
        view->setViewTimespan(span, offset);
    return view;
}

} // namespace

class TestCurveReduction : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot ending in _data with the slot of the same name without the suffix and
    // runs that once per row. Renaming one of the two alone leaves the QFETCH calls without their
    // columns.
    void bucketWidths_data();
    void bucketWidths();
    void windowBounds_data();
    void windowBounds();

    void bucketsKeepTheLastSamplesOfEveryChunk();
    void chunksShorterThanABucketAreDrawn();
    void aHugeSpanDrawsOneBucketPerChunk();
    void everySampleViews_data();
    void everySampleViews();
    void openEndedViewReceivesEveryNewSample();
    void constantSignalAndEmptySpan_data();
    void constantSignalAndEmptySpan();
    void transforms_data();
    void transforms();
    void elementTypesAgree();
    void changesOutsideTheSpan();
    void offsetShiftsTimesNotTheSelection();
    void statisticsFoldWindows();
};

// The expected width is the span times the rate, divided by 10000 and rounded, and at least 1. For
// 100 s at 1 MHz that is 1e8 samples / 10000 = 10000. A bounded span counts in full even where it
// is longer than the channel's 10 s; only an open end is cut to the channel.
void TestCurveReduction::bucketWidths_data()
{
    QTest::addColumn<Timespan>("view");
    QTest::addColumn<Timespan>("channel");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("width");
    const Timespan channel(0, 10);
    QTest::newRow("100 s at 1 MHz") << Timespan(0, 100) << channel << 1e6 << 10000;
    QTest::newRow("1000 s at 1 MHz") << Timespan(0, 1000) << channel << 1e6 << 100000;
    QTest::newRow("10 ms at 1 MHz") << Timespan(0, 0.01) << channel << 1e6 << 1;
    // 1000 samples / 10000 gives 0.1, which would round to 0; the width stays at 1, as a bucket
    // needs at least one sample.
    QTest::newRow("2 ms at 500 kHz") << Timespan(0, 0.002) << channel << Rate << 1;
    // 24000 / 10000 is 2.4 and goes down to 2, so the width is not simply rounded up.
    QTest::newRow("rounds to 2") << Timespan(0, 0.024) << channel << 1e6 << 2;
    QTest::newRow("rounds to 3") << Timespan(0, 0.03) << channel << 1e6 << 3;
    // The open end is replaced by the channel's end at 10 s: 1e7 samples / 10000 = 1000.
    QTest::newRow("unbounded takes the channel") << Timespan(0, Largest) << channel << 1e6 << 1000;
    QTest::newRow("fully unbounded") << Timespan(-Largest, Largest) << channel << 1e6 << 1000;
    // Only the open side is clipped. The span becomes 5 to 10 s, and 5e6 / 10000 = 500.
    QTest::newRow("open end clipped") << Timespan(5, Largest) << channel << 1e6 << 500;
    QTest::newRow("open begin clipped") << Timespan(-Largest, 2.5) << channel << 1e6 << 250;
    // Clipping the end to 10 s puts it before the begin at 20 s. The negative length must come out
    // as the smallest width, not as a negative one.
    QTest::newRow("open end past the data") << Timespan(20, Largest) << channel << 1e6 << 1;
    // 1e300 counts as a bounded end, so the channel does not clip it. The quotient of 1e302 is far
    // beyond an int, and converting it unchecked would be undefined; the width stops at the
    // largest int.
    QTest::newRow("huge bounded span") << Timespan(0, 1e300) << channel << 1e6 << 2147483647;
    // Without data there is nothing to clip an open end to, and the width falls back to 1.
    QTest::newRow("no data") << Timespan(0, Largest) << Timespan() << 1e6 << 1;
}

void TestCurveReduction::bucketWidths()
{
    QFETCH(Timespan, view);
    QFETCH(Timespan, channel);
    QFETCH(double, rate);
    QFETCH(int, width);
    QCOMPARE(ViewService::bucketWidth(view, channel, rate), width);
}

// Begin and end are sample indices of a half-open range, each the rounded distance from the
// chunk's begin times the rate. A span starting at 1.254 gives 0.254 * 100 = 25.4, so index 25.
// The two flags say whether the chunk is the first or the last of the selection, where the span's
// own bounds apply.
void TestCurveReduction::windowBounds_data()
{
    QTest::addColumn<Timespan>("view");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("last");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    // A chunk of 100 samples over [1, 2] at 100 Hz.
    QTest::newRow("contained") << Timespan(0, 3) << true << true << 0 << 100;
    QTest::newRow("starts inside") << Timespan(1.254, 3) << true << true << 25 << 100;
    QTest::newRow("ends inside") << Timespan(0, 1.5) << true << true << 0 << 50;
    QTest::newRow("both inside") << Timespan(1.2, 1.7) << true << true << 20 << 70;
    // The same span as in the row above, yet with both flags off its bounds are ignored and all
    // 100 samples are taken.
    QTest::newRow("a middle chunk is whole") << Timespan(1.2, 1.7) << false << false << 0 << 100;
    // 1.125 is exact in binary, so the product is a true tie at 12.5. Rounding half to even would
    // give 12 here.
    QTest::newRow("half rounds away from zero") << Timespan(1.125, 3) << true << true << 13 << 100;
    // The end is held at 0 instead of going negative, which makes the range empty.
    QTest::newRow("before the chunk") << Timespan(-Largest, 0.5) << true << true << 0 << 0;
    // The begin is held at the sample count. Begin and end meet at 100, so the range is empty and
    // never points past the chunk.
    QTest::newRow("after the chunk") << Timespan(5, 6) << true << true << 100 << 100;
}

void TestCurveReduction::windowBounds()
{
    QFETCH(Timespan, view);
    QFETCH(bool, first);
    QFETCH(bool, last);
    QFETCH(int, begin);
    QFETCH(int, end);
    const Timespan chunk(1, 2);
    // The trailing arguments are the rate in hertz and the number of samples in the chunk; both
    // have to fit the one second of the chunk's span.
    QCOMPARE(ViewService::firstSampleIndex(view, chunk, first, 100.0, 100), begin);
    QCOMPARE(ViewService::endSampleIndex(view, chunk, last, 100.0, 100), end);
}

void TestCurveReduction::bucketsKeepTheLastSamplesOfEveryChunk()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, 10000, Rate);
    // The chunks lie back to back from 0 to 0.3 s, well inside the view's 20 s, so the number of
    // points depends on the data and not on the span's ends.
    for (int chunk = 0; chunk < 3; ++chunk) {
        QVector<float> samples = pattern<float>(ChunkSamples, chunk);
        if (chunk == 1)
            samples.last() = 1000.0f; // the very last sample, in the chunk's last bucket
        fixture.append(key, chunk * 0.1, samples);
    }
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0, 20));
    QVERIFY(view);
    // The first fill is queued as the view is registered and may be done before any spy could
    // listen: wait for the data itself.
    QVERIFY(settle());
    QTRY_VERIFY(!view->isEmpty());

    // 20 s at 500 kHz: buckets of 1000 samples, 50 per chunk, two points each.
    const QVector<QPointF> points = view->points();
    // 3 chunks * 50 buckets * 2 points = 300. A bucket missing at the end of a chunk would take
    // two points away for each chunk.
    QCOMPARE(points.size(), 3 * 50 * 2);
    // The points come in pairs at the time where their bucket starts, the maximum first and the
    // minimum second. The indices below build on this: bucket b has its maximum at 2 * b.
    for (int i = 0; i < points.size(); i += 2) {
        QCOMPARE(points.at(i).x(), points.at(i + 1).x());
        QVERIFY(points.at(i).y() >= points.at(i + 1).y());
    }
    QCOMPARE(points.at(2).x(), 1000 / Rate);
    // Index 100 is bucket 50, the first of the second chunk. Its time comes from that chunk's own
    // begin.
    QCOMPARE(points.at(100).x(), 0.1);
    // The spike's bucket starts at sample 49000 of the second chunk.
    QCOMPARE(points.at(198).y(), 1000.0);
    QVERIFY(qFuzzyCompare(points.at(198).x(), 0.1 + 49000 / Rate));

    // The statistics work on the samples and not on the buckets: the spike's time is that of
    // sample 49999, 0.199998 s, while its bucket is drawn at 0.198 s.
    const CurveStatistics statistics = view->statistics();
    QVERIFY(statistics.valid);
    QCOMPARE(statistics.count, 3 * ChunkSamples);
    QCOMPARE(statistics.maximum, 1000.0);
    QVERIFY(qFuzzyCompare(statistics.maximumTime, 0.1 + 49999 / Rate));
    QCOMPARE(statistics.minimum, -100.0);
    QCOMPARE(view->chunkTimeSpans().size(), 3);
}

// Each chunk holds 500 samples, 1 ms, while a view of 20 s asks for buckets of 1000. Buckets do
// not reach across a chunk's border, so a chunk must not be dropped for failing to fill one.
void TestCurveReduction::chunksShorterThanABucketAreDrawn()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, 10000, Rate);
    for (int chunk = 0; chunk < 4; ++chunk)
        fixture.append(key, chunk * 0.001, ramp<float>(500, 1.0, chunk));
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0, 20));
    QVERIFY(settle());
    // One bucket of 1000 samples would cover two chunks; each chunk draws its own short one.
    const QVector<QPointF> points = view->points();
    // 4 chunks with one bucket each, two points per bucket.
    QCOMPARE(points.size(), 8);
    for (int chunk = 0; chunk < 4; ++chunk) {
        // qFuzzyCompare is relative and finds nothing equal to zero but zero itself. Adding 1 to
        // both sides gives the first chunk, which starts at time 0, a usable tolerance.
        QVERIFY(qFuzzyCompare(points.at(2 * chunk).x() + 1, chunk * 0.001 + 1));
        // The ramp starts at the chunk's number and climbs by 1, so chunk 2 runs from 2 to 501.
        // Values from a neighbouring chunk would shift one of the two extremes.
        QCOMPARE(points.at(2 * chunk).y(), 499.0 + chunk);
        QCOMPARE(points.at(2 * chunk + 1).y(), double(chunk));
    }
}

// The span gives the largest int as bucket width. Added to a sample index above 0 that no longer
// fits an int, so a chunk's end has to be found without such a sum.
void TestCurveReduction::aHugeSpanDrawsOneBucketPerChunk()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, 10000, Rate);
    for (int chunk = 0; chunk < 3; ++chunk)
        fixture.append(key, chunk * 0.1, pattern<float>(ChunkSamples, chunk));
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0, 1e300));
    QVERIFY(settle());
    const QVector<QPointF> points = view->points();
    QCOMPARE(points.size(), 6);
    for (int chunk = 0; chunk < 3; ++chunk) {
        QCOMPARE(points.at(2 * chunk).y(), 100.0);
        QCOMPARE(points.at(2 * chunk + 1).y(), -100.0);
    }
    // The width has no influence on the statistics; all 150000 samples are counted though six
    // points are drawn.
    QCOMPARE(view->statistics().count, 3 * ChunkSamples);
}

// A view draws every sample either because its span is short or because of the channel's semantic.
// The last two rows share span and data and differ in the semantic alone, which separates the two
// causes.
void TestCurveReduction::everySampleViews_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<Timespan>("span");
    QTest::addColumn<int>("points");
    // 2 ms hold 1000 samples, for a bucket width of 1. A bucket of one sample gives one point and
    // not a pair, hence 1000 and not 2000.
    QTest::newRow("2 ms view") << 10000 << Timespan(0.1, 0.102) << 1000;
    QTest::newRow("withstand channel") << 10016 << Timespan(0, 20) << 2 * ChunkSamples;
    QTest::newRow("HV source channel") << 10009 << Timespan(0, 20) << 2 * ChunkSamples;
    // Here the 20 s span gives buckets of 1000 samples: 2 chunks * 50 buckets * 2 points = 200.
    QTest::newRow("charge channel, same span") << 10000 << Timespan(0, 20) << 2 * 50 * 2;
}

void TestCurveReduction::everySampleViews()
{
    QFETCH(int, semantic);
    QFETCH(Timespan, span);
    QFETCH(int, points);
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, semantic, Rate);
    fixture.append(key, 0.0, ramp<float>(ChunkSamples));
    // The second ramp goes on where the first one ended, so a sample's value equals its index over
    // both chunks. A float holds these integers exactly, the largest being 99999.
    fixture.append(key, 0.1, ramp<float>(ChunkSamples, 1.0, ChunkSamples));
    QSharedPointer<ChannelView> view = viewOf(fixture, key, span);
    QVERIFY(settle());
    const QVector<QPointF> drawn = view->points();
    QCOMPARE(drawn.size(), points);
    // The bucketed row is recognised by its number of points and ends here, as pairs of extremes
    // do not fit the check of one point per sample. A new row that expects 200 single points would
    // skip that check too.
    if (points == 2 * 50 * 2)
        return;
    // One point per sample, each at its own time with its own value.
    const double firstSample = std::round(span.begin() * Rate);
    for (int i = 0; i < drawn.size(); ++i) {
        QCOMPARE(drawn.at(i).y(), firstSample + i);
        QVERIFY(qFuzzyCompare(drawn.at(i).x() + 1, (firstSample + i) / Rate + 1));
    }
}

void TestCurveReduction::openEndedViewReceivesEveryNewSample()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, 10004, Rate);
    fixture.append(key, 0.0, ramp<float>(ChunkSamples));
    // The span begins exactly where the first chunk ends, so none of that chunk's samples belong
    // to it, not even the last one at 0.099998 s.
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0.1, Largest));
    QVERIFY(settle());
    QVERIFY(view->isEmpty());

    // As the withstand filter does: the view waits beyond the data for the next chunk.
    QSignalSpy changed(view.data(), &AbstractChannelView::dataChanged);
    fixture.append(key, 0.1, ramp<float>(10000, 1.0, 7));
    QVERIFY(settle());
    QTRY_VERIFY(changed.count() > 0);
    const QVector<QPointF> points = view->points();
    // The new chunk lasts 0.02 s. Clipped to the data, the open span holds 10000 samples, which is
    // a width of 1 and one point for each.
    QCOMPARE(points.size(), 10000);
    QCOMPARE(points.first(), QPointF(0.1, 7.0));
    QCOMPARE(points.last().y(), 10006.0);
    QCOMPARE(view->statistics().count, 10000);
}

// The floats 3.3f and 0.1f are widened to double, because the samples pass through float and the
// expected value must carry the same rounding. Values such as 0.1 also have no exact binary form,
// so summing 100000 of them gathers an error that the statistics must not show.
void TestCurveReduction::constantSignalAndEmptySpan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::newRow("float") << 2 << 2.5;
    QTest::newRow("float 3.3") << 2 << double(3.3f);
    QTest::newRow("float 0.1") << 2 << double(0.1f);
    QTest::newRow("double") << 5 << -0.75;
    QTest::newRow("double 0.1") << 5 << 0.1;
    QTest::newRow("int16") << 7 << -7.0;
    QTest::newRow("int32") << 8 << 123456.0;
}

void TestCurveReduction::constantSignalAndEmptySpan()
{
    QFETCH(int, type);
    QFETCH(double, value);
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(type, 10000, Rate);
    for (int chunk = 0; chunk < 2; ++chunk) {
        const double begin = chunk * 0.1;
        // The type number chosen for the channel and the element type of the appended vector must
        // belong together, which is why each type has its own case.
        switch (type) {
        case 2:
            fixture.append(key, begin, QVector<float>(ChunkSamples, float(value)));
            break;
        case 5:
            fixture.append(key, begin, QVector<double>(ChunkSamples, value));
            break;
        case 7:
            fixture.append(key, begin, QVector<short>(ChunkSamples, short(value)));
            break;
        default:
            fixture.append(key, begin, QVector<int>(ChunkSamples, int(value)));
            break;
        }
    }
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0, 20));
    // The data end at 0.2 s, so this second view of the same channel selects nothing.
    QSharedPointer<ChannelView> empty = viewOf(fixture, key, Timespan(30, 40));
    QVERIFY(settle());

    const CurveStatistics statistics = view->statistics();
    QVERIFY(statistics.valid);
    // A comparison with 0.0 allows no tolerance. Taking the squared mean from the mean square can
    // leave a tiny rest for a constant signal, and even that would fail here.
    QCOMPARE(statistics.standardDeviation, 0.0);
    QCOMPARE(statistics.mean, value);
    QCOMPARE(statistics.rms, std::fabs(value));
    QCOMPARE(statistics.minimum, value);
    QCOMPARE(statistics.maximum, value);
    // Ties: inside a chunk the first sample holds the minimum and the last the maximum; across
    // chunks the earlier chunk keeps them.
    QCOMPARE(statistics.minimumTime, 0.0);
    // The maximum stays at sample 49999 of the first chunk, 0.099998 s, although the second chunk
    // reaches the same value later.
    QVERIFY(qFuzzyCompare(statistics.maximumTime, (ChunkSamples - 1) / Rate));
    QCOMPARE(statistics.bounds.left(), 0.0);
    QVERIFY(qFuzzyCompare(statistics.bounds.right(), 0.1 + (ChunkSamples - 1) / Rate));
    // Top and bottom meet, so the rectangle has no height.
    QCOMPARE(statistics.bounds.top(), value);
    QCOMPARE(statistics.bounds.bottom(), value);
    QVERIFY(finite(statistics));

    QVERIFY(empty->points().isEmpty());
    const CurveStatistics none = empty->statistics();
    QVERIFY(!none.valid);
    QCOMPARE(none.count, 0);
    // Statistics without a sample still hold finite numbers, so no division by the zero count may
    // happen.
    QVERIFY(finite(none));
    // The list names the channel's chunks, whether or not the view's span touches them.
    QCOMPARE(empty->chunkTimeSpans().size(), 2);
}

// The absolute value is taken before the sign is turned, so both together always end at or below
// zero: 17 becomes -17. The lowest value of an integer type has no positive partner in that type,
// which makes these rows fail if the sample is transformed before it is widened to double.
void TestCurveReduction::transforms_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<double>("drawn");
    QTest::newRow("int8 absolute") << 6 << -128.0 << true << false << 128.0;
    QTest::newRow("int8 inverted") << 6 << -128.0 << false << true << 128.0;
    // -128 becomes 128 and then -128 again. In the other order the result would be 128.
    QTest::newRow("int8 both") << 6 << -128.0 << true << true << -128.0;
    QTest::newRow("int8 positive inverted") << 6 << 5.0 << false << true << -5.0;
    QTest::newRow("int16 absolute") << 7 << -32768.0 << true << false << 32768.0;
    QTest::newRow("int16 inverted") << 7 << -32768.0 << false << true << 32768.0;
    // Negating a double zero gives -0.0, whereas the inverted integer zero is expected without a
    // sign.
    QTest::newRow("int16 zero inverted") << 7 << 0.0 << false << true << 0.0;
    QTest::newRow("int32 absolute") << 8 << -2147483648.0 << true << false << 2147483648.0;
    QTest::newRow("int32 inverted") << 8 << -2147483648.0 << false << true << 2147483648.0;
    QTest::newRow("int32 both") << 8 << 17.0 << true << true << -17.0;
    QTest::newRow("float absolute") << 2 << -2.5 << true << false << 2.5;
    QTest::newRow("float both") << 2 << 2.5 << true << true << -2.5;
    QTest::newRow("double inverted") << 5 << 1e-300 << false << true << -1e-300;
    QTest::newRow("double absolute of -0") << 5 << -0.0 << true << false << 0.0;
    // For this type the absolute value turns a nonzero sample into 1, while inverting, in the next
    // row, leaves the 3 as it is.
    QTest::newRow("bool absolute") << 4 << 3.0 << true << false << 1.0;
    QTest::newRow("bool inverted") << 4 << 3.0 << false << true << 3.0;
    QTest::newRow("bool plain") << 4 << 0.0 << false << false << 0.0;
}

void TestCurveReduction::transforms()
{
    QFETCH(int, type);
    QFETCH(double, value);
    QFETCH(bool, absolute);
    QFETCH(bool, inverted);
    QFETCH(double, drawn);
    Fixture fixture;
    // At 100 Hz the view's single second amounts to 100 samples and a bucket width of 1, so each
    // of the four samples appears as a point of its own.
    const ChannelKey key = fixture.addChannel(type, 10000, 100.0);
    constexpr int Count = 4;
    switch (type) {
    case 2:
        fixture.append(key, 0.0, QVector<float>(Count, float(value)));
        break;
    case 4:
        fixture.append(key, 0.0, QVector<unsigned char>(Count, (unsigned char)(value)));
        break;
    case 5:
        fixture.append(key, 0.0, QVector<double>(Count, value));
        break;
    case 6:
        fixture.append(key, 0.0, QVector<signed char>(Count, (signed char)(value)));
        break;
    case 7:
        fixture.append(key, 0.0, QVector<short>(Count, short(value)));
        break;
    default:
        fixture.append(key, 0.0, QVector<int>(Count, int(value)));
        break;
    }
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0, 1));
    // The configuration is read, changed in two members and set again, which keeps its other
    // settings as they were.
    ChannelViewConfig config = view->viewConfig();
    config.absolute = absolute;
    config.inverted = inverted;
    view->setViewConfig(config);
    QVERIFY(settle());

    const QVector<QPointF> points = view->points();
    QCOMPARE(points.size(), Count);
    for (const QPointF& point : points) {
        QCOMPARE(point.y(), drawn);
        // 0.0 and -0.0 compare equal, so only the sign bit can tell them apart.
        QVERIFY(!std::signbit(point.y()) || drawn < 0);
    }
    // The statistics follow the transformed values and not the stored ones: four samples of -128
    // taken as absolute give a sum of 512.
    QCOMPARE(view->statistics().minimum, drawn);
    QCOMPARE(view->statistics().sum, Count * drawn);
}

void TestCurveReduction::elementTypesAgree()
{
    Fixture fixture;
    const ChannelKey floats = fixture.addChannel(2, 10000, Rate);
    const ChannelKey doubles = fixture.addChannel(5, 10000, Rate);
    const ChannelKey shorts = fixture.addChannel(7, 10000, Rate);
    for (int chunk = 0; chunk < 2; ++chunk) {
        fixture.append(floats, chunk * 0.1, pattern<float>(ChunkSamples, chunk));
        fixture.append(doubles, chunk * 0.1, pattern<double>(ChunkSamples, chunk));
        fixture.append(shorts, chunk * 0.1, pattern<short>(ChunkSamples, chunk));
    }
    // Bucketed and sample by sample.
    for (const Timespan& span : {Timespan(0, 20), Timespan(0.05, 0.051)}) {
        QList<QSharedPointer<ChannelView>> views;
        for (const ChannelKey& key : {floats, doubles, shorts})
            views << viewOf(fixture, key, span);
        QVERIFY(settle());
        const QVector<QPointF> reference = views.first()->points();
        const CurveStatistics expected = views.first()->statistics();
        QVERIFY(!reference.isEmpty());
        QVERIFY(expected.valid);
        for (const QSharedPointer<ChannelView>& view : views) {
            QCOMPARE(view->points(), reference);
            const CurveStatistics statistics = view->statistics();
            QCOMPARE(statistics.minimumTime, expected.minimumTime);
            QCOMPARE(statistics.maximumTime, expected.maximumTime);
            QCOMPARE(statistics.minimum, expected.minimum);
            QCOMPARE(statistics.maximum, expected.maximum);
            QCOMPARE(statistics.count, expected.count);
            // Mean and rms come out of long sums, where rounding may differ with the element type,
            // so they get a small tolerance.
            QVERIFY(std::fabs(statistics.mean - expected.mean) < 1e-6);
            QVERIFY(std::fabs(statistics.rms - expected.rms) < 1e-6);
        }
    }
}

void TestCurveReduction::changesOutsideTheSpan()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, 10000, 100.0);
    fixture.append(key, 0.0, ramp<float>(100));
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0, 1));
    QVERIFY(settle());
    const QVector<QPointF> before = view->points();
    QCOMPARE(before.size(), 100);

    QSignalSpy changed(view.data(), &AbstractChannelView::dataChanged);
    QSignalSpy spans(view.data(), &ChannelView::chunkTimeSpansChanged);
    // The new chunk starts at 1.0, the very end of the view's span. Its first sample must not
    // count as inside.
    fixture.append(key, 1.0, ramp<float>(100, 1.0, 500));
    QVERIFY(settle());
    // Waiting for the chunk list first shows that the view has heard of the new chunk. Only then
    // does a count of zero data changes mean anything.
    QTRY_COMPARE(spans.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(view->points(), before);
    QCOMPARE(view->chunkTimeSpans(), (QList<Timespan>{Timespan(0, 1), Timespan(1, 2)}));

    // The span moves to where the channel has no data: the curve goes.
    view->setViewTimespan(Timespan(5, 6));
    QVERIFY(settle());
    QTRY_VERIFY(changed.count() > 0);
    QVERIFY(view->isEmpty());
    QVERIFY(!view->statistics().valid);
}

void TestCurveReduction::offsetShiftsTimesNotTheSelection()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(2, 10000, 100.0);
    fixture.append(key, 0.0, ramp<float>(100));
    // The span picks samples in the channel's own time, here 50 to 99, and the offset is added to
    // what is drawn: 0.5 + 2.5 = 3.0. Had the selection been moved by 2.5 s as well, it would have
    // missed the one second of data.
    QSharedPointer<ChannelView> view = viewOf(fixture, key, Timespan(0.5, 1), 2.5);
    QVERIFY(settle());
    const QVector<QPointF> points = view->points();
    QCOMPARE(points.size(), 50);
    QCOMPARE(points.first(), QPointF(3.0, 50.0));
    // Statistics use the shifted times too, so they match the drawn points.
    QCOMPARE(view->statistics().minimumTime, 3.0);
    QCOMPARE(view->statistics().bounds.left(), 3.0);
}

void TestCurveReduction::statisticsFoldWindows()
{
    // Windows fold one after the other; ties across windows keep the earlier position, and an
    // empty window changes nothing.
    const QVector<float> first{1, -3, 5, 5};
    const QVector<float> second{-3, 5, 0, 2};
    CurveStatistics statistics;
    // The running count is kept by the caller and handed to each call along with the statistics,
    // so both must be the same pair for all windows of one curve.
    qint64 count = 0;
    ViewService::accumulateStatistics(first.constBegin(), first.constEnd(), 10.0, 0.5, statistics,
                                      count);
    // Begin equals end, so there is no sample. If the start time of 99.0 were used all the same,
    // the right bound would end up there.
    ViewService::accumulateStatistics(second.constBegin(), second.constBegin(), 99.0, 0.5,
                                      statistics, count);
    ViewService::accumulateStatistics(second.constBegin(), second.constEnd(), 20.0, 0.5, statistics,
                                      count);
    QCOMPARE(count, qint64(8));
    QCOMPARE(statistics.count, 8);
    QCOMPARE(statistics.minimum, -3.0);
    // The -3 at 10.5 came first and is kept when the second window brings another at 20.0.
    QCOMPARE(statistics.minimumTime, 10.5);
    QCOMPARE(statistics.maximum, 5.0);
    // Inside the first window the later 5 wins, at 10.0 + 3 * 0.5. The equal 5 at 20.5 in the
    // second window does not replace it.
    QCOMPARE(statistics.maximumTime, 11.5);
    QCOMPARE(statistics.sum, 12.0);
    // 1 + 9 + 25 + 25 = 60 from the first window and 9 + 25 + 0 + 4 = 38 from the second.
    QCOMPARE(statistics.sumOfSquares, 98.0);
    QCOMPARE(statistics.mean, 1.5);
    // Top holds the minimum and bottom the maximum, as y grows downwards in a QRectF. The right
    // edge is the last sample's time, 20.0 + 3 * 0.5.
    QCOMPARE(statistics.bounds, QRectF(QPointF(10.0, -3.0), QPointF(21.5, 5.0)));
    // The mean of the squares less the square of the mean: 12.25 - 2.25 = 10, and the root of it.
    QVERIFY(qFuzzyCompare(statistics.standardDeviation, std::sqrt(98.0 / 8 - 2.25)));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCurveReduction)
#include "tst_curvereduction.moc"
