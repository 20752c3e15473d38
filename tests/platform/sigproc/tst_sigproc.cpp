/*
 * Checks Fourier transforms, Butterworth design, recursive and FIR filtering, autocorrelation, the
 * Hamming window and the transform plan cache. Tests feed seeded noise plus a sine, or a plain
 * sine, through the library and compare the output with a double-precision definition, a golden
 * table, a known value or a second route through the same library. The plan cache is shared by the
 * whole process, so transforms in one test leave plans behind for the next, and the cache tests
 * must hold whatever ran before them. The threaded tests collect results in workers and judge them
 * on the main thread after joining.
 */
#include "../../processing/support/goldentables.h"
#include "../../processing/support/signalgenerator.h"

#include <sigproc/correlation.h>
#include <sigproc/dft.h>
#include <sigproc/fir.h>
#include <sigproc/iir.h>
#include <sigproc/vector.h>
#include <sigproc/window.h>

#include <QtTest>

#include <algorithm>
#include <complex>
#include <thread>
#include <vector>

using sigproc::Complex;
using sigproc::Status;

// Lets QVariant carry the enum, which addColumn and QFETCH need for the cut-off test. It has to
// stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(sigproc::FilterKind)

namespace {

// Reference DFT straight from its definition, in double.
std::vector<std::complex<double>> referenceDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> s;
        for (size_t i = 0; i < n; ++i) {
            // Reducing k * i modulo n keeps the angle within one turn, where sine and cosine lose
            // no accuracy to a large argument. For n = 1000 and k = i = 999, the product 998001
            // becomes 1.
            const double angle = -2.0 * TestSignals::Pi * double((k * i) % n) / double(n);
            s += double(x[i]) * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = s;
    }
    return out;
}

// The sum of magnitudes bounds the size of any DFT bin, so tolerances built on it grow with the
// signal. The floor of 1 keeps them from shrinking to nothing for a very small input.
double scaleOf(const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += std::fabs(v);
    return std::max(s, 1.0);
}

std::vector<float> testSignal(int n, uint32_t seed)
{
    std::vector<float> x = TestSignals::whiteNoise(n, 1.0, seed);
    TestSignals::add(x, TestSignals::sine(n, 100.0, 7.0, 2.0));
    return x;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data fills a
// table, and the slot of the same name without the suffix runs once per row, so the two must be
// renamed together.
class TestSigproc : public QObject
{
    Q_OBJECT

private slots:
    void realForwardMatchesDefinition_data();
    void realForwardMatchesDefinition();
    void complexInverseRestoresInput_data();
    void complexInverseRestoresInput();
    void butterworthMatchesGolden();
    void butterworthCutoffIsHalfPower_data();
    void butterworthCutoffIsHalfPower();
    void butterworthRefusesOutOfRange();
    void sectionsEqualDirectForm();
    void firStreamsAcrossCalls();
    void autocorrelationMatchesDefinition_data();
    void autocorrelationMatchesDefinition();
    void hammingNeedsThreeSamples();
    void transformsFromManyThreads();
    void planCacheCanBeCleared();
    void planCacheKeepsTheRecentLengths();
};

void TestSigproc::realForwardMatchesDefinition_data()
{
    QTest::addColumn<int>("n");
    // Covers the single sample, odd and even lengths, primes, a power of two and composites.
    for (int n : {1, 2, 3, 7, 8, 100, 1000, 1001})
        QTest::addRow("n=%d", n) << n;
}

void TestSigproc::realForwardMatchesDefinition()
{
    QFETCH(int, n);
    const std::vector<float> x = testSignal(n, uint32_t(n));
    // A real signal has a conjugate-symmetric spectrum, so n / 2 + 1 bins describe it: 5 for n = 8
    // and 4 for n = 7.
    std::vector<Complex> half(static_cast<size_t>(n / 2 + 1));
    QCOMPARE(sigproc::realForward(x.data(), half.data(), n), Status::Ok);
    const auto reference = referenceDft(x);
    const double tolerance = 1e-5 * scaleOf(x);
    for (int k = 0; k <= n / 2; ++k) {
        QVERIFY2(std::abs(std::complex<double>(half[size_t(k)]) - reference[size_t(k)]) <=
                     tolerance,
                 qPrintable(QStringLiteral("bin %1").arg(k)));
    }
    // The complex transform of the same real input agrees over all bins.
    std::vector<Complex> in(x.begin(), x.end());
    std::vector<Complex> full(static_cast<size_t>(n));
    QCOMPARE(sigproc::complexForward(in.data(), full.data(), n), Status::Ok);
    for (int k = 0; k < n; ++k)
        QVERIFY(std::abs(std::complex<double>(full[size_t(k)]) - reference[size_t(k)]) <=
                tolerance);
}

void TestSigproc::complexInverseRestoresInput_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("offset");
    for (int n : {1, 5, 64, 1000, 1001}) {
        QTest::addRow("n=%d out of place", n) << n << false << 0;
        QTest::addRow("n=%d in place", n) << n << true << 0;
        // An offset of 1 starts the data one Complex into its buffer, so the transform can't count
        // on the alignment of a fresh allocation.
        QTest::addRow("n=%d unaligned", n) << n << false << 1;
    }
}

void TestSigproc::complexInverseRestoresInput()
{
    QFETCH(int, n);
    QFETCH(bool, inPlace);
    QFETCH(int, offset);
    const std::vector<float> re = testSignal(n, 1);
    const std::vector<float> im = testSignal(n, 2);
    std::vector<Complex> buffer(static_cast<size_t>(n + offset));
    Complex* x = buffer.data() + offset;
    for (int i = 0; i < n; ++i)
        x[i] = Complex(re[size_t(i)], im[size_t(i)]);
    // The copy must come before the transforms: the inverse writes into x in all rows, and the
    // in-place forward overwrites it too.
    const std::vector<Complex> original(x, x + n);
    std::vector<Complex> spectrum(static_cast<size_t>(n));
    QCOMPARE(sigproc::complexForward(x, inPlace ? x : spectrum.data(), n), Status::Ok);
    Complex* from = inPlace ? x : spectrum.data();
    // The round trip compares without rescaling, so the inverse has to include the factor 1 / n;
    // without it, n = 1000 would return values 1000 times too large.
    QCOMPARE(sigproc::complexInverse(from, x, n), Status::Ok);
    for (int i = 0; i < n; ++i)
        QVERIFY(std::abs(x[i] - original[size_t(i)]) <=
                1e-4f * (1.0f + std::abs(original[size_t(i)])));
}

void TestSigproc::butterworthMatchesGolden()
{
    const GoldenTable table(QStringLiteral("butterworth.txt"));
    QVERIFY(!table.isEmpty());
    const QStringList keys = table.keys(QStringLiteral("butter "));
    // Expects 144 designs, so a table cut short fails here instead of quietly testing less.
    QCOMPARE(keys.size(), 2 * 12 * 6);
    for (const QString& key : keys) {
        const QStringList parts = key.split(QLatin1Char(' '));
        // A key reads "butter", kind, order, cut-off, parted by single spaces. The kind is stored
        // as the enum's number, so renumbering FilterKind would pair rows with the wrong design.
        const auto kind = sigproc::FilterKind(parts[1].toInt());
        const int order = parts[2].toInt();
        const double cutoff = parts[3].toDouble();
        const std::vector<double> expected = table.values(key);
        std::vector<double> taps;
        QCOMPARE(sigproc::butterworth(kind, cutoff, order, taps), Status::Ok);
        QCOMPARE(taps.size(), expected.size());
        double largest = 0.0;
        for (double v : expected)
            largest = std::max(largest, std::fabs(v));
        for (size_t i = 0; i < taps.size(); ++i) {
            // Relative to the tap itself, with a floor for taps that are tiny or zero beside the
            // largest one. With a largest tap of 1, an expected 0.5 allows 5e-10 and an expected 0
            // allows 1e-15 rather than demanding an exact match.
            const double tolerance = 1e-9 * std::max(std::fabs(expected[i]), 1e-6 * largest);
            QVERIFY2(std::fabs(taps[i] - expected[i]) <= tolerance,
                     qPrintable(QStringLiteral("%1 tap %2: %3 vs %4")
                                    .arg(key)
                                    .arg(i)
                                    .arg(taps[i], 0, 'g', 17)
                                    .arg(expected[i], 0, 'g', 17)));
        }
    }
}

void TestSigproc::butterworthCutoffIsHalfPower_data()
{
    QTest::addColumn<sigproc::FilterKind>("kind");
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("cutoff");
    QTest::newRow("low 1 0.1") << sigproc::FilterKind::LowPass << 1 << 0.1;
    QTest::newRow("low 4 0.05") << sigproc::FilterKind::LowPass << 4 << 0.05;
    QTest::newRow("high 2 0.2") << sigproc::FilterKind::HighPass << 2 << 0.2;
    QTest::newRow("high 6 0.1") << sigproc::FilterKind::HighPass << 6 << 0.1;
}

void TestSigproc::butterworthCutoffIsHalfPower()
{
    QFETCH(sigproc::FilterKind, kind);
    QFETCH(int, order);
    QFETCH(double, cutoff);
    std::vector<double> taps;
    QCOMPARE(sigproc::butterworth(kind, cutoff, order, taps), Status::Ok);
    sigproc::Iir iir;
    QCOMPARE(iir.setDirect(taps.data(), int(taps.size())), Status::Ok);
    // A sine at the cut-off comes out with amplitude 1 / sqrt(2) once the filter has settled.
    const int n = 20000;
    const std::vector<float> x = TestSignals::sine(n, 1.0, cutoff, 1.0);
    std::vector<float> y(static_cast<size_t>(n));
    iir.filter(x.data(), y.data(), n);
    // Measures the second half, after the start-up transient. A sine's amplitude is its RMS times
    // sqrt(2), so an RMS of 0.5 reads as 0.7071, the half-power value.
    const double amplitude = TestSignals::rms(y.data() + n / 2, n / 2) * std::sqrt(2.0);
    QVERIFY2(std::fabs(amplitude - std::sqrt(0.5)) < 0.005, qPrintable(QString::number(amplitude)));
}

void TestSigproc::butterworthRefusesOutOfRange()
{
    std::vector<double> taps;
    // Each call breaks one argument alone. Both ends of the cut-off range, 0 and 0.5, are
    // themselves refused, as are orders 0 and 13.
    QCOMPARE(sigproc::butterworth(sigproc::FilterKind::LowPass, 0.5, 2, taps), Status::BadArgument);
    QCOMPARE(sigproc::butterworth(sigproc::FilterKind::LowPass, 0.0, 2, taps), Status::BadArgument);
    QCOMPARE(sigproc::butterworth(sigproc::FilterKind::LowPass, 0.1, 13, taps),
             Status::BadArgument);
    QCOMPARE(sigproc::butterworth(sigproc::FilterKind::HighPass, 0.1, 0, taps),
             Status::BadArgument);
}

void TestSigproc::sectionsEqualDirectForm()
{
    // Two second-order designs in one cascade filter like their product in direct form.
    std::vector<double> a;
    std::vector<double> b;
    QCOMPARE(sigproc::butterworth(sigproc::FilterKind::LowPass, 0.2, 2, a), Status::Ok);
    QCOMPARE(sigproc::butterworth(sigproc::FilterKind::HighPass, 0.01, 2, b), Status::Ok);
    std::vector<double> sections;
    for (const auto* t : {&a, &b})
        sections.insert(sections.end(), t->begin(), t->end());
    // Filters in series multiply their transfer functions, so each half of the six coefficients is
    // multiplied as a polynomial. Three by three coefficients give five, hence 5 + 5 places: a[1]
    // * b[2] goes to product[3], and a[4] * b[5] to product[8].
    std::vector<double> product(10, 0.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            product[size_t(i + j)] += a[size_t(i)] * b[size_t(j)];
            product[size_t(5 + i + j)] += a[size_t(3 + i)] * b[size_t(3 + j)];
        }
    }
    sigproc::Iir cascade;
    sigproc::Iir direct;
    // Twelve values are two sections of six, laid end to end in the order butterworth returned
    // them.
    QCOMPARE(cascade.setSections(sections.data(), 12), Status::Ok);
    QCOMPARE(direct.setDirect(product.data(), 10), Status::Ok);
    const std::vector<float> x = testSignal(2000, 9);
    std::vector<float> y1(x.size());
    std::vector<float> y2(x.size());
    cascade.filter(x.data(), y1.data(), int(x.size()));
    direct.filter(x.data(), y2.data(), int(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        QVERIFY(std::fabs(y1[i] - y2[i]) < 1e-4f);
}

void TestSigproc::firStreamsAcrossCalls()
{
    const std::vector<float> taps = {0.5f, -0.25f, 0.125f, 1.0f, 0.3f};
    const std::vector<float> x = testSignal(1000, 4);
    // Two objects are needed because a Fir carries its history from call to call.
    sigproc::Fir whole;
    sigproc::Fir pieces;
    QCOMPARE(whole.setTaps(taps.data(), int(taps.size())), Status::Ok);
    QCOMPARE(pieces.setTaps(taps.data(), int(taps.size())), Status::Ok);
    std::vector<float> y1(x.size());
    QCOMPARE(whole.filter(x.data(), y1.data(), int(x.size())), Status::Ok);
    // In place, in uneven pieces, one of them shorter than the filter.
    std::vector<float> y2 = x;
    int start = 0;
    // The lengths add up to the 1000 samples. Five taps reach four samples back, so the last piece
    // needs one sample from the piece of 1 and three from the piece of 400. Those inputs are
    // already overwritten in y2, so the filter must have kept them itself.
    for (int len : {3, 400, 1, 596}) {
        QCOMPARE(pieces.filter(y2.data() + start, y2.data() + start, len), Status::Ok);
        start += len;
    }
    for (size_t i = 0; i < x.size(); ++i)
        QCOMPARE(y2[i], y1[i]);
    // Direct convolution from a zero history.
    for (size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        // The bound k <= i treats samples before the start as zero: output 0 is 0.5 * x[0], and
        // output 2 uses three taps.
        for (size_t k = 0; k < taps.size() && k <= i; ++k)
            s += double(taps[k]) * x[i - k];
        QVERIFY(std::fabs(s - y1[i]) < 1e-5);
    }
}

void TestSigproc::autocorrelationMatchesDefinition_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    // Asks for more lags than there are samples: lags 200 to 249 have no overlapping pair and must
    // come back as zero.
    QTest::newRow("direct") << 200 << 250;
    QTest::newRow("through the FFT") << 5000 << 2500;
}

void TestSigproc::autocorrelationMatchesDefinition()
{
    QFETCH(int, n);
    QFETCH(int, m);
    const std::vector<float> x = testSignal(n, 11);
    std::vector<float> r(static_cast<size_t>(m));
    QCOMPARE(
        sigproc::autocorrelation(x.data(), n, r.data(), m, sigproc::CorrelationScale::Unbiased),
        Status::Ok);
    double r0 = 0.0;
    for (int lag = 0; lag < m; ++lag) {
        double s = 0.0;
        for (int i = 0; i + lag < n; ++i)
            s += double(x[size_t(i)]) * x[size_t(i + lag)];
        // The unbiased scale divides by the number of overlapping pairs, 50 for n = 200 and lag
        // 150. The test on lag also avoids dividing by zero at lag n.
        const double expected = lag < n ? s / (n - lag) : 0.0;
        if (lag == 0)
            r0 = expected;
        // The error is measured against lag 0, the mean power, because other lags can lie near
        // zero, where a relative limit would be too strict. This relies on the loop starting at
        // lag 0.
        QVERIFY2(std::fabs(r[size_t(lag)] - expected) <= 1e-4 * r0,
                 qPrintable(QStringLiteral("lag %1").arg(lag)));
    }
}

void TestSigproc::hammingNeedsThreeSamples()
{
    // With an input of ones the output is the window itself: 0.54 - 0.46 = 0.08 at the edge and
    // 0.54 + 0.46 = 1 in the centre.
    const float in[3] = {1.0f, 1.0f, 1.0f};
    float out[3];
    QCOMPARE(sigproc::hamming(in, out, 2), Status::BadArgument);
    QCOMPARE(sigproc::hamming(in, out, 3), Status::Ok);
    QCOMPARE(out[0], 0.08f);
    QCOMPARE(out[1], 1.0f);
}

void TestSigproc::transformsFromManyThreads()
{
    // Lengths this process has planned before and lengths no test has used yet.
    const std::vector<int> lengths = {64, 1000, 1001, 4093, 7777, 12345, 30030, 65536};
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<Complex>> expected;
    for (int n : {64, 1000, 1001})
        inputs.push_back(testSignal(n, 3)); // warm the cache for these
    for (const auto& x : inputs) {
        std::vector<Complex> out(x.size() / 2 + 1);
        QCOMPARE(sigproc::realForward(x.data(), out.data(), int(x.size())), Status::Ok);
    }
    // The warm-up signals go, so that inputs[i] belongs to lengths[i]. The list must be complete
    // before the threads start, as they read it without a lock.
    inputs.clear();
    for (int n : lengths) {
        inputs.push_back(testSignal(n, uint32_t(n)));
    }

    const int threads = 8;
    // Sized up front so that each worker writes to its own element and the outer vector never
    // reallocates under them.
    std::vector<std::vector<std::vector<Complex>>> results(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t]() {
            for (int round = 0; round < 3; ++round) {
                // Keeps the results of the last round; the earlier rounds just add load on the
                // cache.
                results[size_t(t)].clear();
                // Each thread walks the lengths in its own order, so plan creation and
                // execution of other lengths overlap.
                for (size_t j = 0; j < lengths.size(); ++j) {
                    // Thread 2 begins with lengths[2] = 1001. The comparison below has to use the
                    // same (j + t) shift to find the matching reference.
                    const auto& x = inputs[(j + size_t(t)) % lengths.size()];
                    const int n = int(x.size());
                    std::vector<Complex> spectrum(x.size() / 2 + 1);
                    sigproc::realForward(x.data(), spectrum.data(), n);
                    std::vector<Complex> full(spectrum.begin(), spectrum.end());
                    // Zeros fill the upper bins, so the inverse doesn't give back x. It needs only
                    // a repeatable input, and the reference run builds the same one.
                    full.resize(x.size());
                    sigproc::complexInverse(full.data(), full.data(), n);
                    // One entry holds the half spectrum followed by the inverse: 33 + 64 = 97
                    // values for n = 64.
                    spectrum.insert(spectrum.end(), full.begin(), full.end());
                    results[size_t(t)].push_back(std::move(spectrum));
                }
            }
        });
    }
    // No check stands between starting and joining. A failed QCOMPARE returns from the function,
    // and destroying a thread that is still joinable ends the program.
    for (std::thread& w : workers)
        w.join();

    // One thread alone, afterwards.
    for (const auto& x : inputs) {
        const int n = int(x.size());
        std::vector<Complex> spectrum(x.size() / 2 + 1);
        QCOMPARE(sigproc::realForward(x.data(), spectrum.data(), n), Status::Ok);
        std::vector<Complex> full(spectrum.begin(), spectrum.end());
        full.resize(x.size());
        QCOMPARE(sigproc::complexInverse(full.data(), full.data(), n), Status::Ok);
        spectrum.insert(spectrum.end(), full.begin(), full.end());
        expected.push_back(std::move(spectrum));
    }
    for (int t = 0; t < threads; ++t) {
        QCOMPARE(results[size_t(t)].size(), lengths.size());
        for (size_t j = 0; j < lengths.size(); ++j) {
            const auto& got = results[size_t(t)][j];
            const auto& want = expected[(j + size_t(t)) % lengths.size()];
            QCOMPARE(got.size(), want.size());
            const double tolerance = 1e-6 * scaleOf(inputs[(j + size_t(t)) % lengths.size()]);
            for (size_t k = 0; k < got.size(); ++k)
                QVERIFY(std::abs(got[k] - want[k]) <= tolerance);
        }
    }
}

void TestSigproc::planCacheCanBeCleared()
{
    const std::vector<float> x = testSignal(333, 5);
    std::vector<Complex> out(333 / 2 + 1);
    QCOMPARE(sigproc::realForward(x.data(), out.data(), 333), Status::Ok);
    QVERIFY(sigproc::cachedPlanCount() > 0);
    // The second transform has to build its plan anew and must reproduce the first result.
    sigproc::clearPlanCache();
    QCOMPARE(sigproc::cachedPlanCount(), 0);
    std::vector<Complex> again(out.size());
    QCOMPARE(sigproc::realForward(x.data(), again.data(), 333), Status::Ok);
    for (size_t k = 0; k < out.size(); ++k)
        QCOMPARE(again[k], out[k]);
}

void TestSigproc::planCacheKeepsTheRecentLengths()
{
    // More lengths than the cache keeps, from several threads at once: plans are pushed out
    // while other threads execute them, and every transform still gives the single-threaded
    // result.
    std::vector<int> lengths;
    // Forty lengths, 200 to 239, against a limit of 16 plans.
    for (int n = 200; n < 240; ++n)
        lengths.push_back(n);
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<Complex>> expected;
    for (int n : lengths) {
        inputs.push_back(testSignal(n, uint32_t(n)));
        expected.emplace_back(size_t(n / 2 + 1));
        QCOMPARE(sigproc::realForward(inputs.back().data(), expected.back().data(), n), Status::Ok);
        QVERIFY(sigproc::cachedPlanCount() <= 16);
    }
    // Forty different lengths fill the cache whatever earlier tests left in it, so the count is
    // exact here.
    QCOMPARE(sigproc::cachedPlanCount(), 16);

    const int threads = 6;
    // Workers count failures in their own slots, and the main thread checks the sums after the
    // join.
    std::vector<int> mismatches(static_cast<size_t>(threads), 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t]() {
            for (int round = 0; round < 5; ++round) {
                for (size_t j = 0; j < lengths.size(); ++j) {
                    // Thread t steps through the lengths by t + 1, and the round shifts the start.
                    // For t = 1, round 3 and j = 10 this is index 23, length 223. The differing
                    // strides make threads ask for different lengths at the same time, which keeps
                    // pushing plans out.
                    const size_t k = (j * size_t(t + 1) + size_t(round)) % lengths.size();
                    std::vector<Complex> out(expected[k].size());
                    // The comparison has no tolerance: a plan rebuilt after being pushed out must
                    // give the same values as the first one.
                    if (sigproc::realForward(inputs[k].data(), out.data(), lengths[k]) !=
                            Status::Ok ||
                        out != expected[k])
                        ++mismatches[size_t(t)];
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (int m : mismatches)
        QCOMPARE(m, 0);
    QVERIFY(sigproc::cachedPlanCount() <= 16);
}

// Runs the slots without creating an application object. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestSigproc)
#include "tst_sigproc.moc"
