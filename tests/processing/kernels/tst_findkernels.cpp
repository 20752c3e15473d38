/*
 * Checks the kernels that search float and char channels for times, intervals and extreme values.
 * The chunks are short enough to work out by hand: a sample's time is the chunk's begin plus its
 * index divided by the sample rate. A search that finds nothing returns NaN, which is also the
 * result for an unknown mode, so those tests read the log to tell the two apart. Spans are half
 * open: a sample lying exactly on the end is left out.
 */
#include "kernelfixtures.h"

#include "processing/kernels/findkernel.h"
#include "processing/kernels/maxamplitudekernel.h"
#include "processing/kernels/maxelementkernel.h"

#include <QtTest>

#include <cmath>

using namespace KernelFixtures;

namespace {

// 0.5, 1.5, 2.0, 0.1, 0.2 at 1000 S/s from 10 s: the chunk spans [10, 10.005].
std::unique_ptr<FloatChannel> fiveSamples()
{
    return floatChannel(1000.0, {{10.0, {0.5f, 1.5f, 2.0f, 0.1f, 0.2f}}});
}

// The tolerance of 1 ns is far below the sample steps used here, so a neighbouring sample cannot
// pass. A NaN on either side gives false.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

} // namespace

class TestFindKernels : public QObject
{
    Q_OBJECT
private slots:
    void findOverOneChunk_data();
    void findOverOneChunk();
    void firstAndLastAcrossChunks();
    void sampleAtTheSpanEnd();
    void unknownSearchModeSkipsEveryChunk();
    void intervalsInsideAWindow();
    void unknownIntervalMode();
    void maxAmplitudeSkipsZeroChunks();
    void maxAmplitudeOfASlice();
    void maxElement();
};

void TestFindKernels::findOverOneChunk_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<double>("time"); // NaN: none

    const double none = std::nan("");
    QTest::newRow("0 first above") << 0 << 1.0f << 0.0f << 10.001;
    QTest::newRow("2 last above") << 2 << 1.0f << 0.0f << 10.002;
    // The largest magnitude is 2.0, so a bound of 5 is never passed.
    QTest::newRow("6 last magnitude above") << 6 << 5.0f << 0.0f << none;
    QTest::newRow("3 last below") << 3 << 1.0f << 0.0f << 10.004;
    // Both bounds count here: 0.5 and 1.5 lie below 1.6, and 2.0 is the first sample between 1.6
    // and 3.0.
    QTest::newRow("8 first inside") << 8 << 1.6f << 3.0f << 10.002;
    // 0.5 and 1.5 lie between 0.4 and 1.8, so 2.0 at index 2 is the first outside.
    QTest::newRow("9 first outside") << 9 << 0.4f << 1.8f << 10.002;
    // 2.0 is the largest sample, and being equal to the bound is not enough.
    QTest::newRow("strict bound") << 0 << 2.0f << 0.0f << none;
}

void TestFindKernels::findOverOneChunk()
{
    QFETCH(int, mode);
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(double, time);
    const auto channel = fiveSamples();
    const double found = FindKernel().find(*channel, Timespan(10.0, 10.005), mode, a, b);
    // NaN is not equal even to itself, so an expected miss needs its own branch. On a failure the
    // time is printed with 12 digits, since the default of 6 would hide small differences.
    if (std::isnan(time))
        QVERIFY(std::isnan(found));
    else
        QVERIFY2(near(found, time), qPrintable(QString::number(found, 'g', 12)));
}

void TestFindKernels::firstAndLastAcrossChunks()
{
    // The hits are sample 2 of the chunk from 1.0 s and sample 5 of the chunk from 2.0 s. The
    // first search has to go on past a chunk without a hit, and the last search must not settle
    // for the earlier hit at 1.2.
    const auto channel = floatChannel(10.0, {{0.0, std::vector<float>(10, 0.0f)},
                                             {1.0, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
                                             {2.0, {0, 0, 0, 0, 0, 4, 0, 0, 0, 0}}});
    FindKernel kernel;
    QVERIFY(near(kernel.find(*channel, Timespan(0.0, 3.0), 0, 1.0f, 0.0f), 1.2));
    QVERIFY(near(kernel.find(*channel, Timespan(0.0, 3.0), 2, 1.0f, 0.0f), 2.5));
}

void TestFindKernels::sampleAtTheSpanEnd()
{
    const auto channel = fiveSamples();
    FindKernel kernel;
    // The span ends exactly on sample 2 (2.0): it is not searched.
    QVERIFY(std::isnan(kernel.find(*channel, Timespan(10.0, 10.002), 0, 1.8f, 0.0f)));
    // One sample step more brings in sample 2, whose 2.0 is above 1.8.
    QVERIFY(near(kernel.find(*channel, Timespan(10.0, 10.003), 0, 1.8f, 0.0f), 10.002));
    // The same for the chunk's last sample at 10.004; a span to the chunk's end takes it.
    QVERIFY(std::isnan(kernel.find(*channel, Timespan(10.003, 10.004), 2, 0.15f, 0.0f)));
    // The shorter span held only 0.1, which is below 0.15. This one also reaches the 0.2 at
    // 10.004.
    QVERIFY(near(kernel.find(*channel, Timespan(10.003, 10.005), 2, 0.15f, 0.0f), 10.004));
}

void TestFindKernels::unknownSearchModeSkipsEveryChunk()
{
    const auto channel = fiveSamples();
    LogRecorder log;
    QVERIFY(std::isnan(FindKernel().find(*channel, Timespan(10.0, 10.005), 12, 1.0f, 0.0f)));
    // NaN alone would look like a search without a hit; the messages show that the mode was
    // refused and the chunk skipped.
    QCOMPARE(log.count(QtDebugMsg, {"[FindKernel]:", "unknown searchmode"}), 1);
    QCOMPARE(log.warnings({"Error while processing absolute values for chunk", "Skipping chunk!"}),
             1);
}

void TestFindKernels::intervalsInsideAWindow()
{
    // |x| = 1, 6, 7, 2, 8 at 1000 S/s from 0: inside (5, 10) from t1 to t3, and again from t4
    // to the end of the span.
    const auto channel = floatChannel(1000.0, {{0.0, {1.0f, -6.0f, 7.0f, 2.0f, -8.0f}}});
    const QList<Timespan> intervals =
        FindKernel().findIntervals(*channel, Timespan(0.0, 0.005), 1, 5.0f, 10.0f);
    QCOMPARE(intervals.size(), 2);
    // An interval ends at the time of the first sample outside the window, here the 2 at t3, not
    // at the last sample inside.
    QVERIFY(near(intervals[0].begin(), 0.001) && near(intervals[0].end(), 0.003));
    QVERIFY(near(intervals[1].begin(), 0.004) && near(intervals[1].end(), 0.005));

    // Interval mode 0 compares signed values: only 6 < x < 10 at t2.
    const QList<Timespan> signedIntervals =
        FindKernel().findIntervals(*channel, Timespan(0.0, 0.005), 0, 5.0f, 10.0f);
    // -6 and -8 now lie below the window, which leaves the 7: an interval one sample long.
    QCOMPARE(signedIntervals.size(), 1);
    QVERIFY(near(signedIntervals[0].begin(), 0.002) && near(signedIntervals[0].end(), 0.003));
}

void TestFindKernels::unknownIntervalMode()
{
    const auto channel = fiveSamples();
    LogRecorder log;
    // 0.5, 0.1 and 0.2 lie between the bounds, so the empty result comes from the mode and not
    // from the samples.
    QVERIFY(FindKernel().findIntervals(*channel, Timespan(10.0, 10.005), 2, 0.0f, 1.0f).isEmpty());
    QCOMPARE(log.count(QtDebugMsg, {"unknown intervalmode"}), 1);
}

void TestFindKernels::maxAmplitudeSkipsZeroChunks()
{
    const auto channel =
        floatChannel(10.0, {{0.0, std::vector<float>(10, 0.0f)}, {1.0, {1, -3, 2, 0, 0}}});
    LogRecorder log;
    MaxAmplitudeKernel kernel;
    // The zero chunk is passed over with two debug messages, and the maximum comes from the
    // magnitude of -3 in the next chunk. The counts are checked before the second call, which
    // meets the zero chunk again.
    QCOMPARE(kernel.maxAmplitude(*channel, Timespan(0.0, 1.5)), 3.0);
    QCOMPARE(log.count(QtDebugMsg, {"Detected max amplitude is not a valid floating point number"}),
             1);
    QCOMPARE(log.count(QtDebugMsg, {"[MaxAmplitudeKernel]:", "Skipping chunk for max amplitude "
                                                             "detection!"}),
             1);
    QCOMPARE(kernel.maxAmplitude(*channel, Timespan(0.0, 0.5)), 0.0);
}

void TestFindKernels::maxAmplitudeOfASlice()
{
    // The slice [0.2, 0.5) of one chunk leaves out the larger samples at its ends.
    const auto channel = floatChannel(10.0, {{0.0, {9, 0, 1, -2, 1, 9, 0, 0, 0, 9}}});
    // The slice holds samples 2 to 4, which are 1, -2 and 1. Sample 5 lies exactly on the end at
    // 0.5; taking it in would give 9.
    QCOMPARE(MaxAmplitudeKernel().maxAmplitude(*channel, Timespan(0.2, 0.5)), 2.0);
    QCOMPARE(MaxAmplitudeKernel().maxAmplitude(*channel, InfiniteTimespan), 9.0);
}

void TestFindKernels::maxElement()
{
    MaxElementKernel kernel;
    // The types are named because the braced list does not let the compiler deduce them.
    const auto channel = cachedChannel<CharChannel, signed char>(
        10.0, {{0.0, std::vector<signed char>{-5, 7, -128}}}, 6);
    // Compares signed values: by magnitude -128 would win. The cast to int makes a failure print
    // numbers instead of characters.
    QCOMPARE(int(kernel.maxElement(*channel, InfiniteTimespan)), 7);
    // Without a chunk in the span the result is the lowest signed char, the same as for a chunk
    // holding nothing but -128.
    QCOMPARE(int(kernel.maxElement(*channel, Timespan(5.0, 6.0))), -128);
}

QTEST_GUILESS_MAIN(TestFindKernels)
#include "tst_findkernels.moc"
