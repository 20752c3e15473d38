/*
 * Runs a charge meter through its two stages and its block statistics. Samples pass through a peak
 * follower that jumps up to each larger magnitude and decays slowly, then through an exponential
 * smoother; both keep their state between filter calls, so each test builds its own object.
 * Settings are read and written by integer index, and the mean or median is taken separately over
 * a finished block.
 */
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/pdcharge.h"

#include <QtTest>

#include <cmath>

class TestPdCharge : public QObject
{
    Q_OBJECT

private slots:
    void zeroAttackFollowsEveryRise();
    void constantInputSmoothsSlowly();
    void stateCarriesAcrossChunks();
    // Qt Test calls a slot ending in _data to fill the table for the slot of the same base name,
    // so the two names must stay paired.
    void settings_data();
    void settings();
    void statistic_data();
    void statistic();
    void statisticLeavesInputAlone();
    void meanOfChargeStream();
};

void TestPdCharge::zeroAttackFollowsEveryRise()
{
    PdCharge charge;
    // Without smoothing the follower output is visible directly.
    QCOMPARE(charge.setParameter(PdCharge::SmoothingTime, 0.0), PdLocStatus::Ok);
    // The 2 lies below the held 3, so the output must be the decayed 3, about 2.99997, and not the
    // new sample.
    const float in[] = {1.0f, -3.0f, 2.0f, 5.0f, 0.0f};
    float out[5];
    QCOMPARE(charge.filter(in, out, 5), PdLocStatus::Ok);
    QCOMPARE(out[0], 1.0f);
    QCOMPARE(out[1], 3.0f);                   // magnitude
    QVERIFY(out[2] < 3.0f && out[2] > 2.99f); // decays slowly (0.44 s at 200 kS/s)
    QCOMPARE(out[3], 5.0f);
    QVERIFY(out[4] < 5.0f && out[4] > 4.99f);
}

void TestPdCharge::constantInputSmoothsSlowly()
{
    PdCharge charge;
    const float one = 1.0f;
    float out = 0.0f;
    QCOMPARE(charge.filter(&one, &out, 1), PdLocStatus::Ok);
    // From a zero state, one step of an exponential smoother towards 1 yields 1 - exp(-1/N). N =
    // 500000 samples is 2.5 s at 200 kS/s, giving about 2.0e-6.
    const double expected = 1.0 - std::exp(-1.0 / 500000.0);
    QVERIFY(std::fabs(out - expected) < 1e-9);
    QVERIFY(std::fabs(out - 2.0e-6) < 1e-8);
}

void TestPdCharge::stateCarriesAcrossChunks()
{
    const std::vector<float> x = TestSignals::chargeStream(2000, 200000.0, 1000.0, 1e-9f);
    PdCharge whole;
    PdCharge pieces;
    std::vector<float> y1(x.size());
    std::vector<float> y2 = x;
    QCOMPARE(whole.filter(x.data(), y1.data(), 2000), PdLocStatus::Ok);
    // Filtering in place also checks that input and output may be the same buffer. The 700 and
    // 1300 samples together make up the 2000 of the single call, and the results must match
    // exactly.
    QCOMPARE(pieces.filter(y2.data(), y2.data(), 700), PdLocStatus::Ok);
    QCOMPARE(pieces.filter(y2.data() + 700, y2.data() + 700, 1300), PdLocStatus::Ok);
    QCOMPARE(y2, y1);
}

void TestPdCharge::settings_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<PdLocStatus>("status");
    QTest::newRow("sample rate 0") << 1 << 0.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("decay -1") << 3 << -1.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("attack NaN") << 2 << std::nan("") << PdLocStatus::InvalidParameter;
    QTest::newRow("index 5") << 5 << 1.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("sample rate") << 1 << 1e6 << PdLocStatus::Ok;
    QTest::newRow("smoothing 0") << 4 << 0.0 << PdLocStatus::Ok;
}

void TestPdCharge::settings()
{
    QFETCH(int, index);
    QFETCH(double, value);
    QFETCH(PdLocStatus, status);
    PdCharge charge;
    // The different start values, 0 here and -1 for the second read, matter for index 5: the final
    // comparison holds only if the getter writes its output even when it rejects the index.
    double before = 0.0;
    const PdLocStatus readable = charge.parameter(index, &before);
    QCOMPARE(charge.setParameter(index, value), status);
    double after = -1.0;
    QCOMPARE(charge.parameter(index, &after), readable);
    // A rejected value must leave the old setting in place.
    QCOMPARE(after, status == PdLocStatus::Ok ? value : before);
}

void TestPdCharge::statistic_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("expected");
    QTest::addColumn<PdLocStatus>("status");
    // Sorted, this is 1, 3, 5, 9, so the median is (3 + 5) / 2 = 4, whereas the mean would be 4.5.
    QTest::newRow("median even") << QVector<float>{1, 5, 3, 9} << 2 << 4.0f << PdLocStatus::Ok;
    QTest::newRow("median odd") << QVector<float>{7, 1, 3} << 2 << 3.0f << PdLocStatus::Ok;
    QTest::newRow("mean") << QVector<float>{7, 1, 3, 1} << 1 << 3.0f << PdLocStatus::Ok;
    QTest::newRow("type 3") << QVector<float>{7, 1, 3} << 3 << 0.0f
                            << PdLocStatus::InvalidParameter;
    QTest::newRow("empty median") << QVector<float>{} << 2 << 0.0f << PdLocStatus::InvalidParameter;
}

void TestPdCharge::statistic()
{
    QFETCH(QVector<float>, values);
    QFETCH(int, type);
    QFETCH(float, expected);
    QFETCH(PdLocStatus, status);
    const PdCharge charge;
    float out = 0.0f;
    // The empty row passes a null pointer with size 0, which must be refused with the output at 0.
    QCOMPARE(charge.statistic(values.isEmpty() ? nullptr : values.constData(), values.size(), &out,
                              type),
             status);
    QCOMPARE(out, expected);
}

void TestPdCharge::statisticLeavesInputAlone()
{
    const PdCharge charge;
    // Deliberately unsorted, so a median that sorted the caller's buffer would show up in the
    // comparison below.
    const float values[] = {9, 1, 5, 3};
    float copy[4];
    std::copy(values, values + 4, copy);
    float out = 0.0f;
    QCOMPARE(charge.statistic(copy, 4, &out, 2), PdLocStatus::Ok);
    QCOMPARE(out, 4.0f);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(copy[i], values[i]);
}

void TestPdCharge::meanOfChargeStream()
{
    // Pulses of 1 nC at 1000 per second: the fast follower holds about the pulse charge, so the
    // smoothed reading settles near it (about 1 nC times the hold between pulses).
    PdCharge charge;
    // 0.01 s is 2000 samples at 200 kS/s, short enough to settle well within the one-second
    // stream.
    QCOMPARE(charge.setParameter(PdCharge::SmoothingTime, 0.01), PdLocStatus::Ok);
    const std::vector<float> x = TestSignals::chargeStream(200000, 200000.0, 1000.0, 1e-9f);
    std::vector<float> y(x.size());
    QCOMPARE(charge.filter(x.data(), y.data(), int(x.size())), PdLocStatus::Ok);
    float mean = 0.0f;
    // Skipping the first 100000 samples, 0.5 s or 50 smoothing times, keeps the start-up ramp out
    // of the mean.
    QCOMPARE(charge.statistic(y.data() + 100000, 100000, &mean, 1), PdLocStatus::Ok);
    // Between pulses (1 ms) the follower decays by exp(-1 ms / 0.44 s): about 0.1 %.
    QVERIFY2(mean > 0.99e-9f && mean <= 1.0e-9f, qPrintable(QString::number(mean)));
}

// No application object is created, so tests added here can't rely on an event loop.
QTEST_APPLESS_MAIN(TestPdCharge)
#include "tst_pdcharge.moc"
