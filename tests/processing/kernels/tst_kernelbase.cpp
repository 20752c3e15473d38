/*
 * Checks what the kernels share, namely status texts and creation by number, and how
 * FloatDataKernel turns a span of a channel into points of time and value. The test chunks are
 * ramps that count upwards through the channel, so the values of the extracted points show
 * directly which samples were kept. Extraction reads only chunks already in memory and skips the
 * others without loading them.
 */
#include "kernelfixtures.h"

#include "processing/kernels/abstractkernel.h"
#include "processing/kernels/chargefilterkernel.h"
#include "processing/kernels/floatdatakernel.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/maxholdkernel.h"
#include "processing/kernels/phasekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/kernels/voltageamplitudekernel.h"

#include <QtTest>

#include <typeinfo>

using namespace KernelFixtures;

namespace {

// Ten samples 0 .. 9 at 10 S/s from begin (so the chunk spans [begin, begin + 1]).
std::vector<float> ramp(float first = 0.0f)
{
    // With first = 0 the value is the sample's index. Starting the next chunk at 10 continues the
    // count, so each value names one sample of the whole channel.
    std::vector<float> x(10);
    for (int i = 0; i < 10; ++i)
        x[size_t(i)] = first + float(i);
    return x;
}

QList<double> valuesOf(const QVector<QPointF>& points)
{
    // Keeps the values only; the tests check the times separately.
    QList<double> values;
    for (const QPointF& p : points)
        values.append(p.y());
    return values;
}

} // namespace

class TestKernelBase : public QObject
{
    Q_OBJECT
private slots:
    void statusTexts_data();
    void statusTexts();
    void factoryMakesTheKernelOfEachKind_data();
    void factoryMakesTheKernelOfEachKind();
    void extractTrimsASpanInsideOneChunk();
    void extractTakesWholeChunksAndTrimsTheEnds();
    void extractSkipsWhatIsNotCached();
};

void TestKernelBase::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Execution successful";
    QTest::newRow("1") << 1 << "Execution failed";
    QTest::newRow("2") << 2 << "Invalid parameter";
    QTest::newRow("3") << 3 << "Out of memory";
    // 4 and -1 lie just outside the known codes on either side, and both must give the fallback
    // text.
    QTest::newRow("4") << 4 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
}

void TestKernelBase::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(AbstractKernel::statusText(status), text);
}

void TestKernelBase::factoryMakesTheKernelOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("type");
    // Type names differ between compilers, so the table takes them from typeid instead of spelling
    // them out.
    QTest::newRow("0") << 0 << typeid(ChargeFilterKernel).name();
    QTest::newRow("1") << 1 << typeid(LsPrPdMergeKernel).name();
    QTest::newRow("2") << 2 << typeid(PhaseKernel).name();
    QTest::newRow("3") << 3 << typeid(PrPdMergeKernel).name();
    QTest::newRow("4") << 4 << typeid(VoltageAmplitudeKernel).name();
    QTest::newRow("5") << 5 << typeid(MaxHoldKernel).name();
    // A number outside 0 to 5 gives a plain AbstractKernel, not a null pointer.
    QTest::newRow("6") << 6 << typeid(AbstractKernel).name();
    QTest::newRow("-1") << -1 << typeid(AbstractKernel).name();
}

void TestKernelBase::factoryMakesTheKernelOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(QString, type);
    const AbstractKernelPtr kernel = AbstractKernel::create(kind);
    QVERIFY(kernel);
    // AbstractKernel is polymorphic, so typeid of the dereferenced pointer names the class
    // actually created.
    QCOMPARE(QString(typeid(*kernel).name()), type);
    // Has to work for each kind, the plain base object included.
    kernel->reset();
}

void TestKernelBase::extractTrimsASpanInsideOneChunk()
{
    // Chunk [10, 11] at 10 S/s; the span [10.2, 10.7] keeps samples 2 .. n - 3 - 1 = 2 .. 6.
    const auto channel = floatChannel(10.0, {{10.0, ramp()}});
    // The span starts 0.2 s after the chunk does and ends 0.3 s before it, so 2 and 3 samples are
    // cut and 5 of 10 remain.
    const QVector<QPointF> points = FloatDataKernel().extract(*channel, Timespan(10.2, 10.7));
    QCOMPARE(valuesOf(points), (QList<double>{2, 3, 4, 5, 6}));
    // Points carry the channel's own time, not an offset from the chunk or the span.
    QVERIFY(qFuzzyCompare(points.first().x(), 10.2));
}

void TestKernelBase::extractTakesWholeChunksAndTrimsTheEnds()
{
    const auto channel =
        floatChannel(10.0, {{0.0, ramp(0.0f)}, {1.0, ramp(10.0f)}, {2.0, ramp(20.0f)}});
    FloatDataKernel kernel;
    QCOMPARE(kernel.extract(*channel, Timespan(0.0, 3.0)).size(), 30);
    const QVector<QPointF> points = kernel.extract(*channel, Timespan(0.75, 2.25));
    // The first chunk from round(7.5) = 8 (halves round up), all of the second, the third up to
    // n - round(7.5) = 2.
    QCOMPARE(points.first().y(), 8.0);
    QCOMPARE(points.last().y(), 21.0);
    // Samples 8 and 9, the whole second chunk, then 20 and 21.
    QCOMPARE(points.size(), 2 + 10 + 2);
    // Two points come from the first chunk, so index 2 is the first sample of the second chunk, at
    // 1.0 s.
    QVERIFY(qFuzzyCompare(points.at(2).x(), 1.0));
}

void TestKernelBase::extractSkipsWhatIsNotCached()
{
    const QList<QPair<double, std::vector<float>>> chunks{{0.0, ramp(0.0f)}, {1.0, ramp(10.0f)}};
    FloatDataKernel kernel;
    // The span covers both chunks, but they are only stored, so nothing is extracted.
    QVERIFY(kernel.extract(*storedChannel(10.0, chunks), Timespan(0.0, 2.0)).isEmpty());
    // Here the chunks are in memory, but the span lies beyond them.
    QVERIFY(kernel.extract(*floatChannel(10.0, chunks), Timespan(5.0, 6.0)).isEmpty());
    // Only the second chunk loaded: the first is skipped, the second is taken whole.
    const auto partly = storedChannel(10.0, chunks, Timespan(1.5, 1.6));
    // 10 is the first sample of the second chunk. It shows that the first chunk gave no points and
    // that the loaded one is not cut to the span that was read.
    QCOMPARE(valuesOf(kernel.extract(*partly, Timespan(0.0, 2.0))).first(), 10.0);
}

QTEST_GUILESS_MAIN(TestKernelBase)
#include "tst_kernelbase.moc"
