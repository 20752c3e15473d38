/*
 * Checks how charge and phase samples are counted into two-dimensional histogram matrices, and how
 * those matrices are summed, split over threads and reduced to plot points. Small helpers build
 * the matrices and the synthetic phase and charge series. Expected values are either worked out by
 * hand or, for the concurrent merge, computed by a single accumulator call over the same samples.
 * The tests share no state through the class, but the concurrent one changes the global thread
 * pool for a while and puts it back.
 */
#include "kernelfixtures.h"

#include "processing/kernels/concurrentmerger.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/prpdaxes.h"
#include "processing/kernels/prpddatafilter.h"
#include "processing/kernels/prpdhistogrammkernel.h"

#include <QtTest>

#include <random>

using namespace KernelFixtures;

namespace {

using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

// Sized by axis edges, not bins: 501 charge edges by 361 phase edges. The cell for phase index p
// and charge index c is data[p * 501 + c], which is how the tests below address it.
Matrix standardMatrix()
{
    return Matrix(new SpbMatrix<unsigned int>(501, 361));
}

// A null matrix gives 0 because the loop condition tests the pointer before the size. The 64-bit
// sum keeps many unsigned int cells from wrapping.
unsigned long long total(const Matrix& matrix)
{
    unsigned long long sum = 0;
    for (size_t i = 0; matrix && i < matrix->size(); ++i)
        sum += matrix->data[i];
    return sum;
}

// Phase in radians rising by one degree per sample.
std::vector<float> phaseRamp(int n)
{
    std::vector<float> phases(size_t(n), 0.0f);
    // The remainder keeps the phase below one full turn: sample 359 is 359 degrees, sample 360 is
    // 0 again.
    for (int i = 0; i < n; ++i)
        phases[size_t(i)] = float(std::fmod(i, 360.0) * M_PI / 180.0);
    return phases;
}

// Magnitudes run from 10^-12.5 to 10^-6.5, so some fall below the first charge edge of 1e-12, and
// about 30 percent are negative. The fixed seed makes a run repeatable.
std::vector<float> randomCharge(int n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> exponent(-12.5, -6.5);
    std::bernoulli_distribution negative(0.3);
    std::vector<float> values(static_cast<size_t>(n));
    for (float& value : values)
        value = float((negative(generator) ? -1.0 : 1.0) * std::pow(10.0, exponent(generator)));
    return values;
}

} // namespace

// The PRPD kernels: axes, histogram sums, filter order and the concurrent merge.
class TestPrPdKernels : public QObject
{
    Q_OBJECT
private slots:
    void axes();
    void histogramSumsAndPoints();
    void histogramLeavesOutTheLastRowAndColumn();
    void histogramWithoutMatrices();
    void filterOrderAndSpan();
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void partSizes_data();
    void partSizes();
    void partThreads_data();
    void partThreads();
    void concurrentMergeEqualsOneThread_data();
    void concurrentMergeEqualsOneThread();
    void spanOutsideThePhaseGivesZeros();
    void spanEndIsExclusive();
    void repeatedFilterEventCountsOnce();
};

void TestPrPdKernels::axes()
{
    const PrPdAxes axes = PrPdAxes::standard();
    QCOMPARE(axes.phaseEdges.size(), 361);
    QCOMPARE(axes.chargeEdges.size(), 501);
    QCOMPARE(axes.phaseEdges.last(), 360.0f);
    // The tolerance is a millionth of the expected edge. A common absolute tolerance such as 1e-6
    // would accept even zero here.
    QVERIFY(qAbs(axes.chargeEdges.first() - 1e-12f) < 1e-18f);
    // 100 bins per decade.
    QVERIFY(qAbs(axes.chargeEdges.at(100) / axes.chargeEdges.at(0) - 10.0f) < 1e-3f);
}

void TestPrPdKernels::histogramSumsAndPoints()
{
    PrPdHistogrammKernel kernel;
    Matrix a = standardMatrix();
    Matrix b = standardMatrix();
    a->data[10 * 501 + 200] = 2;
    b->data[10 * 501 + 200] = 3;
    kernel.addMatrix(1, a);
    kernel.addMatrix(2, b);
    // An empty matrix is not stored, so the count stays at 2 although three keys were passed.
    kernel.addMatrix(3, Matrix(new SpbMatrix<unsigned int>()));
    QCOMPARE(kernel.matrixCount(), 2);
    kernel.accumulate();
    QCOMPARE(kernel.points().size(), 1);
    const QVector3D point = kernel.points().first();
    // The point lies at the middle of its bin: phase index 10 spans 10 to 11 degrees, giving 10.5,
    // and the charge is the mean of edges 200 and 201. The height is the sum 2 + 3.
    QCOMPARE(point.x(), 10.5f);
    QCOMPARE(point.y(), (kernel.chargeEdges().at(200) + kernel.chargeEdges().at(201)) * 0.5f);
    QCOMPARE(point.z(), 5.0f);
    QCOMPARE(kernel.maximum(), 5u);
    // The stored matrices are not changed by the sum.
    QCOMPARE(a->data[10 * 501 + 200], 2u);

    Matrix replacement = standardMatrix();
    replacement->data[0] = 7;
    kernel.addMatrix(2, replacement);
    kernel.accumulate();
    // Cell 0 brings a second point with height 7, next to the cell that still holds counts from
    // the first matrix.
    QCOMPARE(kernel.points().size(), 2);
    QCOMPARE(kernel.maximum(), 7u);
}

void TestPrPdKernels::histogramLeavesOutTheLastRowAndColumn()
{
    PrPdHistogrammKernel kernel;
    Matrix matrix = standardMatrix();
    // 361 edges bound only 360 bins, so phase index 360 and charge index 500 have no upper edge to
    // take a middle from. Counts there yield no point and do not raise the maximum either.
    matrix->data[360 * 501 + 3] = 4;
    matrix->data[5 * 501 + 500] = 4;
    kernel.addMatrix(1, matrix);
    kernel.accumulate();
    QVERIFY(kernel.points().isEmpty());
    QCOMPARE(kernel.maximum(), 0u);
}

void TestPrPdKernels::histogramWithoutMatrices()
{
    PrPdHistogrammKernel kernel;
    kernel.accumulate();
    QVERIFY(kernel.points().isEmpty());
    QCOMPARE(kernel.maximum(), 0u);
    QVERIFY(kernel.accumulated().isEmpty());
}

void TestPrPdKernels::filterOrderAndSpan()
{
    PrPdDataFilter filter;
    QVERIFY(filter.timespan().isNull());
    // Events sort by charge first and by time among equal charges, so the order of times is 3, 9,
    // 5. Taking the span from the first and last entries would wrongly give 3 to 5.
    filter.setEvents({{2e-12f, 5.0}, {1e-12f, 9.0}, {1e-12f, 3.0}});
    const QList<PrPdFilterEvent> events = filter.events();
    QCOMPARE(events.at(0).time, 3.0);
    QCOMPARE(events.at(1).time, 9.0);
    QCOMPARE(events.at(2).time, 5.0);
    QCOMPARE(events.at(2).charge, 2e-12f);
    // From the earliest to the latest event, whatever their charges.
    QCOMPARE(filter.timespan(), Timespan(3.0, 9.0));
}

void TestPrPdKernels::partSizes_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QVector<int>>("parts");
    // Each part gets samples / threads, rounded down, and the last also takes the remainder: 10 /
    // 4 is 2, leaving 2 + 2 for the last. With fewer samples than threads everything goes into one
    // part, and zero threads count as one.
    QTest::newRow("10 on 4") << 10 << 4 << QVector<int>{2, 2, 2, 4};
    QTest::newRow("3 on 4") << 3 << 4 << QVector<int>{3};
    QTest::newRow("10 on 1") << 10 << 1 << QVector<int>{10};
    QTest::newRow("10 on 0") << 10 << 0 << QVector<int>{10};
    QTest::newRow("none") << 0 << 4 << QVector<int>{};
}

void TestPrPdKernels::partSizes()
{
    QFETCH(int, samples);
    QFETCH(int, threads);
    QFETCH(QVector<int>, parts);
    QCOMPARE(ConcurrentMerger::partSizes(samples, threads), parts);
}

void TestPrPdKernels::partThreads_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("used");
    const int least = ConcurrentMerger::MinPartSamples;
    QTest::newRow("device record on 16") << 100000 << 16 << 1;
    QTest::newRow("one part's worth on 16") << least << 16 << 1;
    // The result is the number of whole minimum parts that fit, limited to the thread count and
    // never below 1. One sample short of two parts therefore stays on one thread.
    QTest::newRow("just under two parts on 16") << 2 * least - 1 << 16 << 1;
    QTest::newRow("two parts on 16") << 2 * least << 16 << 2;
    QTest::newRow("many parts on 16") << 100 * least << 16 << 16;
    QTest::newRow("many parts on 0") << 100 * least << 0 << 1;
    QTest::newRow("none") << 0 << 16 << 1;
}

void TestPrPdKernels::partThreads()
{
    QFETCH(int, samples);
    QFETCH(int, threads);
    QFETCH(int, used);
    QCOMPARE(ConcurrentMerger::partThreads(samples, threads), used);
}

void TestPrPdKernels::concurrentMergeEqualsOneThread_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("threads");
    QTest::newRow("1e4 on 1") << 10000 << 1;
    QTest::newRow("1e4 on 4") << 10000 << 4;
    QTest::newRow("10007 on 8") << 10007 << 8;
    // Long enough to be split: the calling thread's part and the pool's parts add up.
    QTest::newRow("3 x 2^17 + 7 on 1") << 3 * ConcurrentMerger::MinPartSamples + 7 << 1;
    // By the two rules tested above, this row splits into three parts, not four, with the last one
    // sample longer than the others.
    QTest::newRow("3 x 2^17 + 7 on 4") << 3 * ConcurrentMerger::MinPartSamples + 7 << 4;
}

void TestPrPdKernels::concurrentMergeEqualsOneThread()
{
    QFETCH(int, samples);
    QFETCH(int, threads);
    const int previous = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    const double rate = 1000.0;
    const std::vector<float> charge = randomCharge(samples, 7);
    const std::vector<float> phases = phaseRamp(samples);
    auto chargeChannel = floatChannel(rate, {{2.0, charge}});
    auto phaseChannel = floatChannel(rate, {{2.0, phases}});
    const PrPdAxes axes = PrPdAxes::standard();
    const Chunk* chunk = chargeChannel->firstChunk();
    const Matrix merged = ConcurrentMerger::mergeChunk(axes, chunk->timespan(), chargeChannel.get(),
                                                       phaseChannel.get(), chunk);
    // Restored before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the changed limit in place for later tests.
    QThreadPool::globalInstance()->setMaxThreadCount(previous);

    // The reference result uses the same rate and start for both series, so charge sample i is
    // paired with phase sample i.
    PrPdBinning binning;
    PrPdAccumulator::initPrPdBinning(binning);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::ValueRate, rate);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseRate, rate);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::ValueStart, 2.0);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseStart, 2.0);
    SpbMatrix<unsigned int> single;
    QCOMPARE(PrPdAccumulator::addSamples(binning, charge.data(), samples, phases.data(), samples,
                                         axes.phaseEdges, axes.chargeEdges, single),
             PdLocStatus::Ok);
    // The dimensions must match first, since std::equal reads as many cells from the second matrix
    // as the first one has.
    QCOMPARE(merged->cols, single.cols);
    QCOMPARE(merged->rows, single.rows);
    QVERIFY(std::equal(merged->data, merged->data + merged->size(), single.data));
    // Rules out two all-zero matrices passing as equal.
    QVERIFY(total(merged) > 0);
}

void TestPrPdKernels::spanOutsideThePhaseGivesZeros()
{
    auto chargeChannel = floatChannel(100.0, {{0.0, std::vector<float>(100, 1e-9f)}});
    // The phase begins at 0.5 s, after the span's start at 0.1 s. No partial count is made for the
    // stretch where both exist; the result is a full-size matrix of zeros.
    auto phaseChannel = floatChannel(100.0, {{0.5, phaseRamp(100)}});
    const Matrix merged =
        ConcurrentMerger::mergeChunk(PrPdAxes::standard(), Timespan(0.1, 0.9), chargeChannel.get(),
                                     phaseChannel.get(), chargeChannel->firstChunk());
    QCOMPARE(merged->cols, 501);
    QCOMPARE(total(merged), 0ull);
}

void TestPrPdKernels::spanEndIsExclusive()
{
    // A constant 1e-9 lies within the charge axis, so the total equals the number of samples taken
    // from the span.
    auto chargeChannel = floatChannel(100.0, {{0.0, std::vector<float>(100, 1e-9f)}});
    auto phaseChannel = floatChannel(100.0, {{0.0, phaseRamp(100)}});
    // Samples 10 to 19: the sample at 0.2 s is the end and is left out.
    const Matrix merged =
        ConcurrentMerger::mergeChunk(PrPdAxes::standard(), Timespan(0.1, 0.2), chargeChannel.get(),
                                     phaseChannel.get(), chargeChannel->firstChunk());
    QCOMPARE(total(merged), 10ull);
}

void TestPrPdKernels::repeatedFilterEventCountsOnce()
{
    auto phaseChannel = floatChannel(100.0, {{0.0, phaseRamp(100)}});
    PrPdDataFilter filter;
    // The first two events agree in both charge and time, so three entries give two counts.
    filter.setEvents({{2e-12f, 0.25}, {2e-12f, 0.25}, {3e-12f, 0.5}});
    const Matrix merged =
        ConcurrentMerger::mergeFilterEvents(PrPdAxes::standard(), phaseChannel.get(), filter);
    QCOMPARE(total(merged), 2ull);

    LsPrPdMergeKernel kernel;
    QCOMPARE(kernel.merge(filter, phaseChannel.get()), Timespan(0.25, 0.5));
    kernel.merge(filter, phaseChannel.get());
    // Repeats are dropped within one merge but not between merges: the kernel adds up its calls, 2
    // + 2.
    QCOMPARE(total(kernel.result()), 4ull);
}

// Runs without a GUI application object. The moc output is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPrPdKernels)
#include "tst_prpdkernels.moc"
