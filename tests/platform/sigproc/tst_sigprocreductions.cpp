/*
 * Checks the library's minimum, maximum, largest magnitude and index reductions against a plain
 * reference loop. Each float case is a data row: its vector goes through Plain and through the
 * sigproc calls, and same() compares the value results while the indices are compared as integers.
 * The rows put NaNs, infinities, signed zeros and ties at positions where the result depends on
 * the order of the samples. A second test repeats the combined calls on doubles. The generators
 * have fixed seeds, so a run can be repeated.
 */
#include <sigproc/vector.h>

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The reductions as one plain loop from the first sample, whose results (NaN, ties, the sign of
// a zero) the library keeps.
template <typename T> struct Plain
{
    T min;
    T max;
    T maxAbs;
    int minIndex = 0;
    int maxIndex = 0;

    // Needs at least one sample, since x[0] is read before the loop.
    Plain(const std::vector<T>& x)
    {
        min = max = x[0];
        maxAbs = std::fabs(x[0]);
        for (size_t i = 1; i < x.size(); ++i) {
            // std::min and std::max return their first argument unless the second is strictly
            // better, and a comparison with NaN is false. So a NaN in x[0] stays to the end, a
            // later NaN is passed over, and of 0.0 and -0.0 the one met first is kept.
            min = std::min(min, x[i]);
            max = std::max(max, x[i]);
            maxAbs = std::max(maxAbs, T(std::fabs(x[i])));
            // The strict comparison keeps the first of equal samples, and keeps index 0 when x[0]
            // is NaN.
            if (x[i] < x[size_t(minIndex)])
                minIndex = int(i);
            if (x[i] > x[size_t(maxIndex)])
                maxIndex = int(i);
        }
    }
};

// Equal bit for bit, or both NaN.
template <typename T> bool same(T a, T b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Compares bytes because 0.0 == -0.0 is true and would hide a wrong sign.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T> QString describe(T a, T b)
{
    return QStringLiteral("%1 (sign %2) against %3 (sign %4)")
        .arg(double(a))
        .arg(std::signbit(a))
        .arg(double(b))
        .arg(std::signbit(b));
}

// A signal of n samples: noise, with the given samples placed at their positions.
std::vector<float> signal(int n, const QVector<QPair<int, float>>& placed, uint32_t seed)
{
    std::mt19937 random(seed);
    // Noise stays within -1 and 1, so a placed 5 or -9 is certain to be an extreme.
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = noise(random);
    // Positions must be below n; they are not checked here.
    for (const auto& p : placed)
        x[size_t(p.first)] = p.second;
    return x;
}

} // namespace

// Lets a QVariant hold the vector, which the test data table needs for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::vector<float>)

class TestSigprocReductions : public QObject
{
    Q_OBJECT
private slots:
    void sameAsThePlainLoop_data();
    void sameAsThePlainLoop();
    void doublesSameAsThePlainLoop();
};

void TestSigprocReductions::sameAsThePlainLoop_data()
{
    QTest::addColumn<std::vector<float>>("x");

    QTest::newRow("one sample") << std::vector<float>{-2.5f};
    // The expected values are NaN and the expected indices 0, although 7 at index 500 exceeds all
    // the noise.
    QTest::newRow("NaN first wins") << signal(1000, {{0, NaN}, {500, 7.0f}}, 1);
    QTest::newRow("NaN later is skipped") << signal(1000, {{3, NaN}, {17, NaN}, {999, NaN}}, 2);
    QTest::newRow("all NaN but the first")
        << std::vector<float>{1.0f, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN,
                              NaN,  NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN};
    // The minimum index is 41, not 299, and the largest magnitude is Inf.
    QTest::newRow("infinities") << signal(300, {{40, Inf}, {41, -Inf}, {299, -Inf}}, 3);
    // Zeros compare equal; of equal values the first in order is the result.
    std::vector<float> mixed(37, 0.0f);
    for (size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = -0.0f;
    QTest::newRow("zeros of both signs, negative first") << mixed;
    std::vector<float> zeros(70, 0.0f);
    zeros[0] = 1.0f;
    zeros[5] = -0.0f;
    zeros[40] = -1.0f;
    QTest::newRow("negative zero before positive ones") << zeros;
    std::vector<float> positiveFirst(70, -0.0f);
    positiveFirst[2] = 0.0f;
    positiveFirst[0] = -3.0f;
    QTest::newRow("positive zero before negative ones") << positiveFirst;
    // The zero found first decides the sign, wherever the other zero lies in the lanes.
    std::vector<float> maxZero(40, -1.0f);
    // The maximum is the -0.0 at index 5; the 0.0 at index 16 is not greater, so it must not
    // replace it.
    maxZero[5] = -0.0f;
    maxZero[16] = 0.0f;
    QTest::newRow("maximum is a zero, negative first") << maxZero;
    std::vector<float> minZero(40, 1.0f);
    minZero[5] = 0.0f;
    minZero[16] = -0.0f;
    QTest::newRow("minimum is a zero, positive first") << minZero;
    // The same extreme twice, in different blocks and lanes: the first index wins.
    QTest::newRow("ties across blocks")
        << signal(20000, {{4097, 5.0f}, {12000, 5.0f}, {9000, -5.0f}, {19999, -5.0f}}, 4);
    // 1000003 leaves three samples over after blocks of 4, 8 or 16, and both extremes are among
    // those three.
    QTest::newRow("extremes in the tail")
        << signal(1000003, {{1000002, 9.0f}, {1000001, -9.0f}}, 5);
    QTest::newRow("extremes at the start") << signal(100000, {{0, 9.0f}, {1, -9.0f}}, 6);
    QTest::newRow("large noise") << signal(10000000, {}, 7);
}

void TestSigprocReductions::sameAsThePlainLoop()
{
    QFETCH(std::vector<float>, x);
    const int n = int(x.size());
    const Plain<float> plain(x);

    const float minimum = sigproc::minimum(x.data(), n);
    const float maximum = sigproc::maximum(x.data(), n);
    const float maximumAbsolute = sigproc::maximumAbsolute(x.data(), n);
    QVERIFY2(same(minimum, plain.min), qPrintable(describe(minimum, plain.min)));
    QVERIFY2(same(maximum, plain.max), qPrintable(describe(maximum, plain.max)));
    QVERIFY2(same(maximumAbsolute, plain.maxAbs),
             qPrintable(describe(maximumAbsolute, plain.maxAbs)));
    QCOMPARE(sigproc::maximumIndex(x.data(), n), plain.maxIndex);

    float lo = 0.0f;
    float hi = 0.0f;
    sigproc::minMax(x.data(), n, lo, hi);
    QVERIFY2(same(lo, plain.min), qPrintable(describe(lo, plain.min)));
    QVERIFY2(same(hi, plain.max), qPrintable(describe(hi, plain.max)));

    // -1 is no valid index, so an index left unwritten fails the comparison.
    int loIndex = -1;
    int hiIndex = -1;
    sigproc::minMaxIndex(x.data(), n, lo, loIndex, hi, hiIndex);
    QCOMPARE(loIndex, plain.minIndex);
    QCOMPARE(hiIndex, plain.maxIndex);
    // Ties each value to its index: the value must be the very sample found there, down to the
    // sign of a zero.
    QVERIFY(same(lo, x[size_t(plain.minIndex)]));
    QVERIFY(same(hi, x[size_t(plain.maxIndex)]));
}

void TestSigprocReductions::doublesSameAsThePlainLoop()
{
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> x(50001);
    for (double& v : x)
        v = noise(random);
    x[7] = std::numeric_limits<double>::quiet_NaN();
    x[30000] = 12.0;
    x[40000] = 12.0;
    x[20000] = -12.0;
    const int n = int(x.size());
    // The first round skips the NaN at index 7 and finds -12 at 20000 and 12 at 30000, the earlier
    // of the two. The second round has NaN in x[0], so both values are NaN and both indices 0.
    // Plain is built anew each round because x has changed.
    for (int round = 0; round < 2; ++round) {
        const Plain<double> plain(x);
        double lo = 0.0;
        double hi = 0.0;
        sigproc::minMax(x.data(), n, lo, hi);
        QVERIFY(same(lo, plain.min));
        QVERIFY(same(hi, plain.max));
        int loIndex = -1;
        int hiIndex = -1;
        sigproc::minMaxIndex(x.data(), n, lo, loIndex, hi, hiIndex);
        QCOMPARE(loIndex, plain.minIndex);
        QCOMPARE(hiIndex, plain.maxIndex);
        // A NaN first sample is the result.
        x[0] = std::numeric_limits<double>::quiet_NaN();
    }
}

QTEST_APPLESS_MAIN(TestSigprocReductions)
#include "tst_sigprocreductions.moc"
