/*
 * Checks the signal routines against hand-worked numbers, golden tables read from text files, and
 * a brute-force median. Each test creates the filter, transform or median handles it needs, sets
 * them up, runs them and compares both the numbers and the returned status, so no state passes
 * from one test to the next. Order matters within a test: a handle has to receive its taps, design
 * or window before it can process samples. The expected statuses follow a pattern:
 * InvalidParameter for a refused argument, OutOfMemory for a null handle, and Failed where no
 * result can be produced, such as filtering without taps.
 */
#include "../support/goldentables.h"
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/pdlocdft.h"
#include "processing/pdanalysis/pdlocmedian.h"
#include "processing/pdanalysis/signalhelpers.h"

#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

using namespace PdSignal;

namespace {

// A failed QCOMPARE or QVERIFY returns from the test function at once. With these deleters behind
// the unique_ptr aliases below, the filter is released on that path too.
struct IirDeleter
{
    void operator()(IirFilter* f) const { destroyIir(f); }
};
struct FirDeleter
{
    void operator()(FirFilter* f) const { destroyFir(f); }
};
using IirPtr = std::unique_ptr<IirFilter, IirDeleter>;
using FirPtr = std::unique_ptr<FirFilter, FirDeleter>;

double sumAbs(const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += std::fabs(v);
    return std::max(s, 1.0);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// QTest runs the private slots in the order declared here, so a new test has to be listed among
// them. A slot ending in _data is not run as a test of its own; it supplies the rows for the slot
// with the same name without that ending.
class TestSignalHelpers : public QObject
{
    Q_OBJECT

private slots:
    void statistics();
    void refusedArguments();
    void replaceBelowCatchesNaN();
    void movingAverageTaps();
    void firStreamsAcrossCalls();
    void firSetUpErrors();
    void autocorrelationMatchesGolden();
    void autocorrelationNormalisedToLagZero();
    void iirTapErrors_data();
    void iirTapErrors();
    void butterworthTapsMatchGolden();
    void designRefusesOutOfRange();
    void zeroPhaseKeepsPeakIndex();
    void zeroPhaseNeedsDesign();
    void transformsMatchGolden();
    void inverseAfterForwardRestoresInput();
    void hammingWindow();
    void runningMedianExample();
    void runningMedianMatchesBruteForce_data();
    void runningMedianMatchesBruteForce();
    void runningMedianWindow();
};

void TestSignalHelpers::statistics()
{
    const float values[] = {1, 2, 3, 4};
    float out = 0.0f;
    QCOMPARE(mean(values, 4, &out), PdLocStatus::Ok);
    QCOMPARE(out, 2.5f);
    QCOMPARE(sum(values, 4, &out), PdLocStatus::Ok);
    QCOMPARE(out, 10.0f);
    QCOMPARE(standardDeviation(values, 4, &out), PdLocStatus::Ok);
    // The divisor is n - 1: around the mean 2.5 the squared deviations are 2.25 + 0.25 + 0.25 +
    // 2.25 = 5, divided by 3. That is also why a single value, which would divide by 0, is
    // expected to fail below.
    QVERIFY(std::fabs(out - std::sqrt(5.0f / 3.0f)) < 1e-6f);
    QCOMPARE(standardDeviation(values, 1, &out), PdLocStatus::Failed);

    // Holds 7 and -7 so that the magnitude and the signed extremes can be told apart, and holds -7
    // twice, at 1 and 4, to fix which index a tie reports.
    const float mixed[] = {3, -7, 7, 1, -7};
    int index = -1;
    QCOMPARE(maximumIndex(mixed, 5, &out, &index), PdLocStatus::Ok);
    QCOMPARE(index, 2);
    QCOMPARE(maximumAbsolute(mixed, 5, &out), PdLocStatus::Ok);
    QCOMPARE(out, 7.0f);
    float lo = 0.0f;
    float hi = 0.0f;
    int loIndex = -1;
    int hiIndex = -1;
    QCOMPARE(minMaxIndex(mixed, 5, &lo, &loIndex, &hi, &hiIndex), PdLocStatus::Ok);
    QCOMPARE(loIndex, 1); // first of the equal minima
    QCOMPARE(hiIndex, 2);
    // 1e300 does not fit in a float, so the check on dhi would see infinity if the values passed
    // through single precision on the way.
    const double big[] = {1e300, -2.0, 5.0};
    double dlo = 0.0;
    double dhi = 0.0;
    QCOMPARE(minMax64(big, 3, &dlo, &dhi), PdLocStatus::Ok);
    QCOMPARE(dhi, 1e300);
    double dot = 0.0;
    QCOMPARE(dotProduct(values, values, 4, &dot), PdLocStatus::Ok);
    // 1 + 4 + 9 + 16 = 30.
    QCOMPARE(dot, 30.0);
}

void TestSignalHelpers::refusedArguments()
{
    const float values[] = {1, 2};
    float out[2] = {5, 5};
    // The 9 and the 5s in out are markers: the later checks on them show that a refused call
    // leaves the caller's output untouched.
    float single = 9.0f;
    QCOMPARE(mean(values, 0, &single), PdLocStatus::InvalidParameter);
    QCOMPARE(mean(nullptr, 2, &single), PdLocStatus::InvalidParameter);
    QCOMPARE(single, 9.0f);
    QCOMPARE(multiplyConstant(values, NaN, out, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(addConstant(values, std::numeric_limits<float>::infinity(), out, 2),
             PdLocStatus::InvalidParameter);
    QCOMPARE(subtractConstant(values, 1.0f, nullptr, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(out[0], 5.0f);
    QCOMPARE(multiplyConstant(values, 3.0f, out, 2), PdLocStatus::Ok);
    // The accepted call does write: 2 * 3 = 6 replaces the marker 5.
    QCOMPARE(out[1], 6.0f);
}

// Every ordered comparison with NaN is false, so a plain "x < threshold" test would let NaN
// through. The third element pins down that NaN is replaced as well. The call works in place, and
// a NaN threshold is refused because nothing can be ordered against it.
void TestSignalHelpers::replaceBelowCatchesNaN()
{
    float x[] = {-1.0f, 2.0f, NaN, 0.0f};
    QCOMPARE(replaceBelow(x, x, 4, 0.0f, 0.0f), PdLocStatus::Ok);
    QCOMPARE(x[0], 0.0f);
    QCOMPARE(x[1], 2.0f);
    QCOMPARE(x[2], 0.0f);
    QCOMPARE(x[3], 0.0f);
    QCOMPARE(replaceBelow(x, x, 4, NaN, 0.0f), PdLocStatus::InvalidParameter);
}

// An order of 100 means 101 taps, and the gain of 1 is shared equally among them, so each tap is 1
// / 101.
void TestSignalHelpers::movingAverageTaps()
{
    FirPtr fir(createFir());
    QCOMPARE(setMovingAverage(fir.get(), 100, 1.0f), PdLocStatus::Ok);
    QCOMPARE(fir->count, 101);
    QCOMPARE(fir->order, 100);
    for (double tap : fir->taps)
        QCOMPARE(float(tap), 1.0f / 101.0f);
    // This refusal must leave the earlier 101 taps in force, because the stream below is filtered
    // with them. A refused setFirTaps behaves differently and drops the taps, as firSetUpErrors
    // shows.
    QCOMPARE(setMovingAverage(fir.get(), 10, NaN), PdLocStatus::InvalidParameter);
    // A constant settles at its value after the taps have filled.
    const std::vector<float> ones(300, 1.0f);
    std::vector<float> out(300);
    QCOMPARE(filterStream(fir.get(), ones.data(), out.data(), 300), PdLocStatus::Ok);
    // The delay line starts at zero. At index 50 only 51 of the 101 taps have seen a one, which
    // gives 51 / 101, about 0.505; from index 100 on, all of them have.
    QVERIFY(std::fabs(out[50] - 51.0f / 101.0f) < 1e-5f);
    QVERIFY(std::fabs(out[299] - 1.0f) < 1e-5f);
}

// Filtering in pieces must equal filtering in one go, which holds only if the filter carries its
// last inputs from one call to the next. Both filters start from the same taps and history, so the
// split at 123 is the only difference between them.
void TestSignalHelpers::firStreamsAcrossCalls()
{
    const std::vector<float> x = TestSignals::whiteNoise(500, 1.0, 3);
    const std::vector<float> taps = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f, -0.05f};
    // Six taps reach back over five earlier samples, so the history holds one value fewer than the
    // taps.
    const std::vector<float> history = {1.0f, -1.0f, 0.5f, 2.0f, 0.0f};
    FirPtr one(createFir());
    FirPtr two(createFir());
    for (FirFilter* f : {one.get(), two.get()}) {
        QCOMPARE(setFirTaps(f, 1, taps.data(), int(taps.size())), PdLocStatus::Ok);
        QCOMPARE(setDelayLine(f, history.data(), 5), PdLocStatus::Ok);
    }
    std::vector<float> whole(x.size());
    QCOMPARE(filterStream(one.get(), x.data(), whole.data(), 500), PdLocStatus::Ok);
    std::vector<float> split(x.size());
    QCOMPARE(filterStream(two.get(), x.data(), split.data(), 123), PdLocStatus::Ok);
    QCOMPARE(filterStream(two.get(), x.data() + 123, split.data() + 123, 377), PdLocStatus::Ok);
    for (size_t i = 0; i < x.size(); ++i)
        QCOMPARE(split[i], whole[i]);
}

// Walks one filter through its states: no taps, valid taps, then taps dropped by a refused call.
// The order of the calls is part of the test, since each expected status depends on what the calls
// before it left behind.
void TestSignalHelpers::firSetUpErrors()
{
    const float taps[] = {0.5f, 0.5f};
    const float x[] = {1.0f};
    float y[1];
    FirPtr fir(createFir());
    QCOMPARE(setDelayLine(fir.get(), nullptr, 0), PdLocStatus::Failed);
    QCOMPARE(setFirTaps(fir.get(), 1, taps, 2), PdLocStatus::Ok);
    // Two taps need only one earlier sample, so a history of two is refused. A null history of
    // length 0 is accepted on the next line.
    QCOMPARE(setDelayLine(fir.get(), taps, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(setDelayLine(fir.get(), nullptr, 0), PdLocStatus::Ok);
    // A refused form drops the old taps: the filter does not run on stale ones.
    QCOMPARE(setFirTaps(fir.get(), 2, taps, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(filterStream(fir.get(), x, y, 1), PdLocStatus::Failed);
    QCOMPARE(setFirTaps(nullptr, 1, taps, 2), PdLocStatus::OutOfMemory);
    QCOMPARE(setFirTaps(fir.get(), 1, taps, 0), PdLocStatus::InvalidParameter);
}

// Each key reads "ac n m type": input length, number of lags and autocorrelation type. The input
// is stored once per length under "ac_in n" and shared by the keys with that n.
void TestSignalHelpers::autocorrelationMatchesGolden()
{
    const GoldenTable table(QStringLiteral("autocorrelation.txt"));
    QVERIFY(!table.isEmpty());
    const QStringList keys = table.keys(QStringLiteral("ac "));
    // Without a minimum count, a table with no matching keys would skip the loop and pass without
    // checking anything.
    QVERIFY(keys.size() >= 40);
    for (const QString& key : keys) {
        const QStringList parts = key.split(QLatin1Char(' '));
        const int n = parts[1].toInt();
        const int m = parts[2].toInt();
        const int type = parts[3].toInt();
        const std::vector<float> in = table.floats(QStringLiteral("ac_in %1").arg(n));
        QCOMPARE(int(in.size()), n);
        const std::vector<double> expected = table.values(key);
        std::vector<float> out(static_cast<size_t>(m));
        QCOMPARE(autocorrelate(in.data(), n, out.data(), m, type), PdLocStatus::Ok);
        // The allowed error is relative to lag 0, not to each lag, because a lag may lie close to
        // zero, where a relative limit would be too strict to meet.
        const double scale = std::fabs(expected[0]);
        for (int lag = 0; lag < m; ++lag) {
            QVERIFY2(std::fabs(out[size_t(lag)] - expected[size_t(lag)]) <= 2e-5 * scale,
                     qPrintable(QStringLiteral("%1 lag %2: %3 vs %4")
                                    .arg(key)
                                    .arg(lag)
                                    .arg(out[size_t(lag)])
                                    .arg(expected[size_t(lag)])));
        }
    }
}

// Type 3 divides by lag 0, so the first result is 1. Type 4 and a request for no lags are both
// refused.
void TestSignalHelpers::autocorrelationNormalisedToLagZero()
{
    const std::vector<float> x = TestSignals::sine(400, 100.0, 3.0, 2.0, 0.0, 5.0);
    std::vector<float> r(50);
    QCOMPARE(autocorrelate(x.data(), 400, r.data(), 50, 3), PdLocStatus::Ok);
    QCOMPARE(r[0], 1.0f);
    QCOMPARE(autocorrelate(x.data(), 400, r.data(), 50, 4), PdLocStatus::InvalidParameter);
    QCOMPARE(autocorrelate(x.data(), 400, r.data(), 0, 0), PdLocStatus::InvalidParameter);
    // A constant has no correlation left after the mean: lag 0 is 0 and stays unscaled.
    const std::vector<float> constant(10, 3.0f);
    QCOMPARE(autocorrelate(constant.data(), 10, r.data(), 5, 3), PdLocStatus::Ok);
    // Dividing by lag 0 here would be 0 / 0 and give NaN, so the scaling has to be skipped.
    // QCOMPARE on floats is relative, which leaves no slack when the expected value is 0.
    QCOMPARE(r[0], 0.0f);
}

// Separates two kinds of error. A tap count that does not suit the form, or an unsupported form,
// is InvalidParameter; a well-formed set whose a0 is zero is Failed, because the filter is
// normalised by a0. Form 4 lists the numerator and then an equally long denominator, so in {1, 1,
// 0, 0.5} a0 is the third value.
void TestSignalHelpers::iirTapErrors_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QVector<double>>("taps");
    QTest::addColumn<PdLocStatus>("status");
    QTest::newRow("form 4, a0 = 0") << 4 << QVector<double>{1, 1, 0, 0.5} << PdLocStatus::Failed;
    QTest::newRow("form 4, 7 taps")
        << 4 << QVector<double>{1, 1, 1, 1, 1, 1, 1} << PdLocStatus::InvalidParameter;
    QTest::newRow("form 4, one tap") << 4 << QVector<double>{1} << PdLocStatus::InvalidParameter;
    QTest::newRow("form 8, 4 taps")
        << 8 << QVector<double>{1, 1, 1, 0.5} << PdLocStatus::InvalidParameter;
    // Two sections of six taps, b0 b1 b2 a0 a1 a2. The first has a0 = 1, while in the second it is
    // the tenth value of the list, 0, so every section has to be checked and not just the first.
    QTest::newRow("form 5, second section a0 = 0")
        << 5 << QVector<double>{1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0} << PdLocStatus::Failed;
    QTest::newRow("form 3") << 3 << QVector<double>{1, 1, 1, 0.5} << PdLocStatus::InvalidParameter;
    QTest::newRow("form 4") << 4 << QVector<double>{1, 1, 1, 0.5} << PdLocStatus::Ok;
    QTest::newRow("form 8") << 8 << QVector<double>{1, 2, 1, 1, 0.1, 0.2} << PdLocStatus::Ok;
}

void TestSignalHelpers::iirTapErrors()
{
    QFETCH(int, form);
    QFETCH(QVector<double>, taps);
    QFETCH(PdLocStatus, status);
    IirPtr iir(createIir());
    QCOMPARE(setIirTaps(iir.get(), form, taps.constData(), taps.size()), status);
    // A refused set must not leave a partly filled filter: count stays 0, whereas the accepted
    // form 8 row gives 6.
    QCOMPARE(iir->count, status == PdLocStatus::Ok ? taps.size() : 0);
}

// Each key reads "butter kind order cutoff". One filter is redesigned for all the keys, so every
// design also has to replace the previous one completely.
void TestSignalHelpers::butterworthTapsMatchGolden()
{
    const GoldenTable table(QStringLiteral("butterworth.txt"));
    const QStringList keys = table.keys(QStringLiteral("butter "));
    QCOMPARE(keys.size(), 144);
    IirPtr iir(createIir());
    for (const QString& key : keys) {
        const QStringList parts = key.split(QLatin1Char(' '));
        const int kind = parts[1].toInt();
        const int order = parts[2].toInt();
        const double cutoff = parts[3].toDouble();
        QCOMPARE(designIir(iir.get(), kind, cutoff, order), PdLocStatus::Ok);
        QCOMPARE(iir->kind, kind);
        QCOMPARE(iir->form, 4);
        QCOMPARE(iir->order, order);
        // A null pointer with length 0 asks iirTaps to allocate the array and report its length.
        // The caller then owns it, so it goes into a unique_ptr before the next check can return
        // from the test.
        float* taps = nullptr;
        int length = 0;
        QCOMPARE(iirTaps(iir.get(), &taps, &length), PdLocStatus::Ok);
        std::unique_ptr<float[]> owned(taps);
        const std::vector<double> expected = table.values(key);
        QCOMPARE(length, int(expected.size()));
        for (int i = 0; i < length; ++i) {
            QVERIFY2(std::fabs(taps[i] - expected[size_t(i)]) <=
                         1e-6 * std::fabs(expected[size_t(i)]),
                     qPrintable(QStringLiteral("%1 tap %2").arg(key).arg(i)));
        }
    }
}

// Tries one bad argument at a time: the kind, the cutoff, then an order above and below the
// accepted range. None of them may leave the filter marked as designed, so reading its taps has to
// fail.
void TestSignalHelpers::designRefusesOutOfRange()
{
    IirPtr iir(createIir());
    QCOMPARE(designIir(iir.get(), 3, 0.1, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(designIir(iir.get(), 1, 0.5, 2), PdLocStatus::InvalidParameter);
    QCOMPARE(designIir(iir.get(), 1, 0.1, 13), PdLocStatus::InvalidParameter);
    QCOMPARE(designIir(iir.get(), 2, 0.1, 0), PdLocStatus::InvalidParameter);
    QVERIFY(!iir->designed);
    float* taps = nullptr;
    int length = 0;
    QCOMPARE(iirTaps(iir.get(), &taps, &length), PdLocStatus::Failed);
    // With a buffer supplied by the caller, length states its capacity. A second-order design has
    // three numerator and three denominator taps, so room for two is refused.
    float shortBuffer[2];
    float* given = shortBuffer;
    length = 2;
    QCOMPARE(designIir(iir.get(), 1, 0.1, 2), PdLocStatus::Ok);
    QCOMPARE(iirTaps(iir.get(), &given, &length), PdLocStatus::InvalidParameter);
}

// The pulse is centred in 1001 samples, with 500 on each side. A single forward pass would delay
// the peak; a zero-phase filter has to leave it at index 500.
void TestSignalHelpers::zeroPhaseKeepsPeakIndex()
{
    std::vector<float> x(1001, 0.0f);
    TestSignals::addGaussianPulse(x, 500.0, 8.0, 1.0);
    TestSignals::add(x, TestSignals::sine(1001, 1.0, 0.3, 0.05));
    IirPtr iir(createIir());
    QCOMPARE(designIir(iir.get(), 1, 0.05, 4), PdLocStatus::Ok);
    std::vector<float> y(x.size());
    QCOMPARE(filterZeroPhase(iir.get(), x.data(), y.data(), int(x.size())), PdLocStatus::Ok);
    const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
    QCOMPARE(int(peak), 500);
    // The response is symmetric about the peak, as a phase shift would not leave it.
    for (int k = 1; k < 60; ++k)
        QVERIFY(std::fabs(y[size_t(500 - k)] - y[size_t(500 + k)]) < 2e-3f);
    // In place gives the same.
    std::vector<float> z = x;
    QCOMPARE(filterZeroPhase(iir.get(), z.data(), z.data(), int(z.size())), PdLocStatus::Ok);
    // Comparing whole vectors uses ==, so the in-place result must match exactly, not just within
    // the tolerance QCOMPARE allows for single floats.
    QCOMPARE(z, y);
}

void TestSignalHelpers::zeroPhaseNeedsDesign()
{
    float x[4] = {1, 2, 3, 4};
    IirPtr iir(createIir());
    QCOMPARE(filterZeroPhase(iir.get(), x, x, 4), PdLocStatus::Failed);
    QCOMPARE(filterZeroPhase(nullptr, x, x, 4), PdLocStatus::OutOfMemory);
    const double taps[4] = {1, 1, 1, 0.5};
    QCOMPARE(setIirTaps(nullptr, 4, taps, 4), PdLocStatus::OutOfMemory);
    // The filter is designed first so that the refusal on the next line can only come from the
    // length of 0.
    QCOMPARE(designIir(iir.get(), 2, 0.1, 1), PdLocStatus::Ok);
    QCOMPARE(filterZeroPhase(iir.get(), x, x, 0), PdLocStatus::InvalidParameter);
}

// The text after "real_in " names the transform length and is reused to look up the matching
// result rows. The three transform objects live across the whole loop, so each must adapt when the
// length changes.
void TestSignalHelpers::transformsMatchGolden()
{
    const GoldenTable table(QStringLiteral("dft.txt"));
    const QStringList keys = table.keys(QStringLiteral("real_in "));
    QVERIFY(keys.size() >= 10);
    PdLocDft* forward = createDft();
    PdLocDft* power = createDft();
    PdLocDft* inverse = createDft();
    for (const QString& key : keys) {
        const QString n = key.section(QLatin1Char(' '), 1);
        const std::vector<float> x = table.floats(key);
        const int count = int(x.size());
        // No bin of the spectrum can exceed the sum of the input magnitudes, which makes that sum
        // a natural scale for the error.
        const double scale = sumAbs(x);

        std::vector<PdLocComplex> spectrum(static_cast<size_t>(count));
        QCOMPARE(fullSpectrum(forward, x.data(), spectrum.data(), count), PdLocStatus::Ok);
        const std::vector<double> re = table.values(QStringLiteral("full_re ") + n);
        const std::vector<double> im = table.values(QStringLiteral("full_im ") + n);
        for (int k = 0; k < count; ++k) {
            QVERIFY2(std::abs(std::complex<double>(spectrum[size_t(k)]) -
                              std::complex<double>(re[size_t(k)], im[size_t(k)])) <= 1e-5 * scale,
                     qPrintable(QStringLiteral("n %1 bin %2").arg(n).arg(k)));
        }

        std::vector<float> p(static_cast<size_t>(count));
        QCOMPARE(powerSpectrum(power, x.data(), p.data(), count), PdLocStatus::Ok);
        const std::vector<double> expectedPower = table.values(QStringLiteral("power ") + n);
        // Square roots turn power back into magnitude, so the same limit applies as for the
        // spectrum. Compared directly, an error e on a magnitude A would grow to about 2 * A * e.
        for (int k = 0; k < count; ++k)
            QVERIFY(std::fabs(std::sqrt(p[size_t(k)]) - std::sqrt(expectedPower[size_t(k)])) <=
                    1e-5 * scale);

        const std::vector<float> inRe = table.floats(QStringLiteral("complex_in_re ") + n);
        const std::vector<float> inIm = table.floats(QStringLiteral("complex_in_im ") + n);
        std::vector<PdLocComplex> z(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            z[size_t(i)] = PdLocComplex(inRe[size_t(i)], inIm[size_t(i)]);
        QCOMPARE(inverseComplex(inverse, z.data(), z.data(), count), PdLocStatus::Ok);
        const std::vector<double> outRe = table.values(QStringLiteral("inverse_re ") + n);
        const std::vector<double> outIm = table.values(QStringLiteral("inverse_im ") + n);
        // The inverse divides by the length, so its outputs are bounded by the sum of magnitudes
        // over count, and the error limit shrinks by the same factor.
        const double inverseScale = (sumAbs(inRe) + sumAbs(inIm)) / count;
        for (int i = 0; i < count; ++i) {
            QVERIFY(std::abs(std::complex<double>(z[size_t(i)]) -
                             std::complex<double>(outRe[size_t(i)], outIm[size_t(i)])) <=
                    1e-5 * inverseScale);
        }
    }
    destroyDft(forward);
    destroyDft(power);
    destroyDft(inverse);

    float x[4] = {};
    PdLocComplex out[4];
    QCOMPARE(fullSpectrum(nullptr, x, out, 4), PdLocStatus::OutOfMemory);
    // The handle is null here too, yet the status differs from the line above: the count is
    // checked before the handle.
    QCOMPARE(fullSpectrum(nullptr, x, out, 0), PdLocStatus::InvalidParameter);
}

// Forward and inverse together must return the input without further scaling, and a real input
// must come back with no imaginary part. The lengths cover a single sample, the primes 17 and
// 4001, and the even composite 1000, so lengths that are not powers of two are exercised.
void TestSignalHelpers::inverseAfterForwardRestoresInput()
{
    PdLocDft* forward = createDft();
    PdLocDft* inverse = createDft();
    for (int n : {1, 17, 1000, 4001}) {
        const std::vector<float> x = TestSignals::whiteNoise(n, 2.0, uint32_t(n));
        std::vector<PdLocComplex> spectrum(static_cast<size_t>(n));
        QCOMPARE(fullSpectrum(forward, x.data(), spectrum.data(), n), PdLocStatus::Ok);
        QCOMPARE(inverseComplex(inverse, spectrum.data(), spectrum.data(), n), PdLocStatus::Ok);
        for (int i = 0; i < n; ++i) {
            QVERIFY(std::fabs(spectrum[size_t(i)].real() - x[size_t(i)]) < 1e-4f);
            QVERIFY(std::fabs(spectrum[size_t(i)].imag()) < 1e-4f);
        }
    }
    destroyDft(forward);
    destroyDft(inverse);
}

void TestSignalHelpers::hammingWindow()
{
    const float in[5] = {1, 1, 1, 1, 1};
    float out[5];
    // The qualifier is needed because this test slot has the same name and would hide the function
    // in the namespace.
    QCOMPARE(PdSignal::hammingWindow(in, out, 2), PdLocStatus::Failed);
    QCOMPARE(PdSignal::hammingWindow(in, out, 0), PdLocStatus::InvalidParameter);
    QCOMPARE(PdSignal::hammingWindow(in, out, 5), PdLocStatus::Ok);
    // The weights follow 0.54 - 0.46 * cos(2 * pi * i / (n - 1)). For n = 5 the cosine is 1, 0 and
    // -1 at i = 0, 1 and 2, giving 0.08, 0.54 and 1.
    QVERIFY(std::fabs(out[0] - 0.08f) < 1e-6f);
    QVERIFY(std::fabs(out[2] - 1.0f) < 1e-6f);
    QVERIFY(std::fabs(out[1] - 0.54f) < 1e-6f);
}

void TestSignalHelpers::runningMedianExample()
{
    PdLocMedian* median = createMedian();
    QCOMPARE(setWindow(median, 3), PdLocStatus::Ok);
    float x[5] = {5, 1, 4, 2, 3};
    float out[5];
    QCOMPARE(runningMedian(median, x, out, 5), PdLocStatus::Ok);
    // Samples beyond either end count as zero. The windows are {0, 5, 1}, {5, 1, 4}, {1, 4, 2},
    // {4, 2, 3} and {2, 3, 0}, with medians 1, 4, 2, 3 and 2.
    const float expected[5] = {1, 4, 2, 3, 2};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(out[i], expected[i]);
    // In place gives the same.
    QCOMPARE(runningMedian(median, x, x, 5), PdLocStatus::Ok);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(x[i], expected[i]);
    destroyMedian(median);
}

void TestSignalHelpers::runningMedianMatchesBruteForce_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("withTies");
    QTest::newRow("W 1") << 1 << 50 << false;
    QTest::newRow("W 7") << 7 << 300 << false;
    QTest::newRow("W 39 with ties") << 39 << 500 << true;
    // With 60 samples and 50 positions on each side, every window runs past at least one end, so
    // the padding zeros take part in every median.
    QTest::newRow("W 101 longer than the input") << 101 << 60 << false;
}

void TestSignalHelpers::runningMedianMatchesBruteForce()
{
    QFETCH(int, window);
    QFETCH(int, length);
    QFETCH(bool, withTies);
    std::vector<float> x = TestSignals::whiteNoise(length, 1.0, uint32_t(window));
    if (withTies) {
        // Rounding to whole numbers makes many samples equal, which checks that a value leaving
        // the window removes just one of its duplicates.
        for (float& v : x)
            v = std::round(v * 2.0f);
    }
    PdLocMedian* median = createMedian();
    QCOMPARE(setWindow(median, window), PdLocStatus::Ok);
    std::vector<float> out(x.size());
    QCOMPARE(runningMedian(median, x.data(), out.data(), length), PdLocStatus::Ok);
    const int h = window / 2;
    for (int i = 0; i < length; ++i) {
        // Rebuilds the window from scratch at each position, with zeros outside the input. It
        // holds 2 * h + 1 values, so the median is the one at index h, and nth_element puts it
        // there without a full sort.
        std::vector<float> w;
        for (int j = i - h; j <= i + h; ++j)
            w.push_back(j >= 0 && j < length ? x[size_t(j)] : 0.0f);
        std::nth_element(w.begin(), w.begin() + h, w.end());
        QCOMPARE(out[size_t(i)], w[size_t(h)]);
    }
    destroyMedian(median);
}

// An even window has no middle element, so 4 is reduced to 3. A window of 0, a null handle and an
// empty input are refused.
void TestSignalHelpers::runningMedianWindow()
{
    PdLocMedian* median = createMedian();
    QCOMPARE(setWindow(median, 4), PdLocStatus::Ok);
    QCOMPARE(median->window, 3);
    QCOMPARE(setWindow(median, 0), PdLocStatus::InvalidParameter);
    QCOMPARE(setWindow(nullptr, 3), PdLocStatus::OutOfMemory);
    float x[1] = {1};
    QCOMPARE(runningMedian(median, x, x, 0), PdLocStatus::InvalidParameter);
    destroyMedian(median);
}

// The tests need no application object or event loop. The include after this line brings in the
// meta-object code for the class, which has to be here because Q_OBJECT is used in a source file
// and not in a header.
QTEST_APPLESS_MAIN(TestSignalHelpers)
#include "tst_signalhelpers.moc"
