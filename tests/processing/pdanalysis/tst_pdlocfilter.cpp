/*
 * Tests PdLocFilter as a band-pass with gain and offset removal, and as a mixer and running
 * averager of records. A filter needs a valid band, from the constructor or from setBand(), before
 * filter() can succeed. The mix functions combine two records given in one call, whereas the
 * average functions build on a state kept in the object. That state is shared by averageByNoise()
 * and averageByWeight(), fixes the record length from its first record on, and is cleared by
 * resetAverage().
 */
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/pdlocfilter.h"

#include <QtTest>

#include <cmath>

// Qt Test runs the private slots as test functions; a slot ending in _data supplies the rows for
// the slot it is named after.
class TestPdLocFilter : public QObject
{
    Q_OBJECT

private slots:
    void setBandRefusesInvertedBand_data();
    void setBandRefusesInvertedBand();
    void undesignedFilterFails();
    void gainScalesOutput();
    void offsetFromFirstSamples_data();
    void offsetFromFirstSamples();
    void bandPassRemovesOutOfBand();
    void mixByNoise();
    void mixByWeight();
    void averageByNoise();
    void averageByWeightAndReset();
};

void TestPdLocFilter::setBandRefusesInvertedBand_data()
{
    QTest::addColumn<float>("lower");
    QTest::addColumn<float>("upper");
    QTest::addColumn<float>("sampleRate");
    QTest::addColumn<float>("gain");
    QTest::addColumn<PdLocStatus>("status");
    QTest::newRow("inverted") << 25e6f << 5e4f << 125e6f << 1.0f << PdLocStatus::InvalidParameter;
    QTest::newRow("upper above rate")
        << 5e4f << 200e6f << 125e6f << 1.0f << PdLocStatus::InvalidParameter;
    QTest::newRow("NaN gain") << 5e4f << 25e6f << 125e6f << std::nanf("")
                              << PdLocStatus::InvalidParameter;
    QTest::newRow("zero lower") << 0.0f << 25e6f << 125e6f << 1.0f << PdLocStatus::InvalidParameter;
    // 70 MHz is below the sample rate but above its half, 62.5 MHz, so this row needs the stricter
    // limit than the row with 200 MHz.
    QTest::newRow("upper above half the rate")
        << 5e4f << 70e6f << 125e6f << 1.0f << PdLocStatus::InvalidParameter;
    QTest::newRow("valid") << 5e4f << 25e6f << 125e6f << 2.0f << PdLocStatus::Ok;
}

void TestPdLocFilter::setBandRefusesInvertedBand()
{
    QFETCH(float, lower);
    QFETCH(float, upper);
    QFETCH(float, sampleRate);
    QFETCH(float, gain);
    QFETCH(PdLocStatus, status);
    // Starts from a valid band, so the status compared comes from setBand() alone.
    PdLocFilter filter(5e4f, 25e6f, 125e6f);
    QCOMPARE(filter.setBand(lower, upper, sampleRate, gain), status);
}

void TestPdLocFilter::undesignedFilterFails()
{
    // A constructor cannot return a status, so the inverted band shows up only when filter() is
    // called.
    PdLocFilter filter(25e6f, 5e4f, 125e6f);
    std::vector<float> x(100, 1.0f);
    std::vector<float> y(100);
    QCOMPARE(filter.filter(x.data(), y.data(), 100), PdLocStatus::Failed);
    QCOMPARE(filter.setBand(5e4f, 25e6f, 125e6f, 1.0f), PdLocStatus::Ok);
    QCOMPARE(filter.filter(x.data(), y.data(), 100), PdLocStatus::Ok);
    // Checked once the band is valid, since before that filter() fails for want of a design.
    QCOMPARE(filter.filter(nullptr, y.data(), 100), PdLocStatus::InvalidParameter);
}

void TestPdLocFilter::gainScalesOutput()
{
    std::vector<float> x = TestSignals::whiteNoise(2000, 1.0, 8);
    TestSignals::addBipolarPulse(x, 125e6, 1000, 2e-8, 10.0);
    PdLocFilter once(5e4f, 25e6f, 125e6f);
    PdLocFilter twice(5e4f, 25e6f, 125e6f);
    // The same band as in the constructor, so the gain is the only difference between the two
    // filters.
    QCOMPARE(twice.setBand(5e4f, 25e6f, 125e6f, 2.0f), PdLocStatus::Ok);
    std::vector<float> y1(x.size());
    std::vector<float> y2(x.size());
    QCOMPARE(once.filter(x.data(), y1.data(), 2000), PdLocStatus::Ok);
    QCOMPARE(twice.filter(x.data(), y2.data(), 2000), PdLocStatus::Ok);
    for (size_t i = 0; i < x.size(); ++i)
        QVERIFY(std::fabs(y2[i] - 2.0f * y1[i]) <= 1e-5f * (1.0f + std::fabs(y1[i])));
}

void TestPdLocFilter::offsetFromFirstSamples_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("offset");
    // A ramp 0, 1, 2, ...: the offset is the mean of the first min(count, 50) samples.
    QTest::newRow("30 samples") << 30 << 14.5;
    // The first 50 samples, 0 to 49, have the mean 24.5; the mean of the whole ramp would be
    // 499.5.
    QTest::newRow("1000 samples") << 1000 << 24.5;
}

void TestPdLocFilter::offsetFromFirstSamples()
{
    QFETCH(int, count);
    QFETCH(double, offset);
    // A band so wide that a slow ramp passes unchanged, so what is left is the offset removal.
    PdLocFilter filter(1.0f, 31.25e6f, 125e6f);
    std::vector<float> x(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        x[size_t(i)] = float(i);
    std::vector<float> y(x.size());
    QCOMPARE(filter.filter(x.data(), y.data(), count), PdLocStatus::Ok);
    // Five samples at each end stay out of the comparison, where the filter meets the edge of the
    // record; the short row still checks samples 5 to 24.
    for (int i = 5; i < count - 5; ++i)
        QVERIFY2(std::fabs(y[size_t(i)] - (i - offset)) < 0.05,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(y[size_t(i)])));
}

void TestPdLocFilter::bandPassRemovesOutOfBand()
{
    // 10 kHz lies below the band, 1 MHz inside it and 50 MHz above it (sample rate 125 MHz).
    const int n = 125000;
    // One filter serves all three sines, so a result must not depend on the record filtered
    // before.
    PdLocFilter filter(5e4f, 25e6f, 125e6f);
    for (const auto& c :
         {std::make_pair(1e4, false), std::make_pair(1e6, true), std::make_pair(5e7, false)}) {
        const std::vector<float> x = TestSignals::sine(n, 125e6, c.first, 1.0);
        std::vector<float> y(x.size());
        QCOMPARE(filter.filter(x.data(), y.data(), n), PdLocStatus::Ok);
        // Only the middle half is measured, away from the ends of the record. Its 62500 samples
        // last 0.5 ms, 5 whole periods even at 10 kHz, so rms * sqrt(2) is the amplitude of the
        // sine.
        const double amplitude = TestSignals::rms(y.data() + n / 4, n / 2) * std::sqrt(2.0);
        if (c.second)
            QVERIFY2(amplitude > 0.95, qPrintable(QString::number(amplitude)));
        else
            QVERIFY2(amplitude < 0.5, qPrintable(QString::number(amplitude)));
    }
}

void TestPdLocFilter::mixByNoise()
{
    PdLocFilter filter(5e4f, 25e6f, 125e6f);
    const std::vector<float> a = TestSignals::whiteNoise(1000, 1.0, 1);
    const std::vector<float> b = TestSignals::whiteNoise(1000, 1.0, 1);
    // Reversing keeps the set of magnitudes and so their median; equal noise levels must give both
    // records the weight 0.5.
    std::vector<float> reversed(a.rbegin(), a.rend()); // same noise level, other samples
    std::vector<float> out(1000);
    QCOMPARE(filter.mixByNoise(a.data(), reversed.data(), out.data(), 1000), PdLocStatus::Ok);
    for (size_t i = 0; i < a.size(); ++i)
        QVERIFY(std::fabs(out[i] - 0.5f * (a[i] + reversed[i])) < 1e-5f);

    const std::vector<float> silent(1000, 0.0f);
    // The silent record has noise level 0 and takes the whole weight, so nothing of the noisy one
    // remains.
    QCOMPARE(filter.mixByNoise(a.data(), silent.data(), out.data(), 1000), PdLocStatus::Ok);
    QVERIFY(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    std::vector<float> ones(1000, 0.0f);
    ones[0] = 3.0f; // noise level 0 (median of the magnitudes), not all-zero
    // Now both levels are 0 and weights by inverse noise are undefined; the result must be the
    // first record's 3, neither the mean 1.5 nor 0.
    QCOMPARE(filter.mixByNoise(ones.data(), silent.data(), out.data(), 1000), PdLocStatus::Ok);
    QCOMPARE(out[0], 3.0f);
    QCOMPARE(filter.mixByNoise(a.data(), b.data(), nullptr, 1000), PdLocStatus::InvalidParameter);
    QCOMPARE(filter.mixByNoise(a.data(), nullptr, out.data(), 1000), PdLocStatus::InvalidParameter);
}

void TestPdLocFilter::mixByWeight()
{
    PdLocFilter filter(5e4f, 25e6f, 125e6f);
    const float a[2] = {1.0f, 2.0f};
    const float b[2] = {3.0f, 6.0f};
    float out[2];
    QCOMPARE(filter.mixByWeight(a, b, out, 2, 0.25f), PdLocStatus::Ok);
    // The weight belongs to the first record: 0.25 * 1 + 0.75 * 3 = 2.5, and 0.25 * 2 + 0.75 * 6 =
    // 5.
    QCOMPARE(out[0], 2.5f);
    QCOMPARE(out[1], 5.0f);
    QCOMPARE(filter.mixByWeight(a, b, out, 2, INFINITY), PdLocStatus::InvalidParameter);
}

void TestPdLocFilter::averageByNoise()
{
    PdLocFilter filter(5e4f, 25e6f, 125e6f);
    const std::vector<float> first = TestSignals::whiteNoise(1000, 1.0, 3);
    std::vector<float> second = TestSignals::whiteNoise(1000, 1.0, 3);
    for (float& v : second)
        v *= std::sqrt(2.0f); // twice the noise power of the first record
    std::vector<float> out(1000);
    QCOMPARE(filter.averageByNoise(first.data(), out.data(), 1000), PdLocStatus::Ok);
    // With no average yet, the first record is taken over unchanged; vectors are compared with ==,
    // so exactly.
    QCOMPARE(out, first);
    QCOMPARE(filter.averageByNoise(second.data(), out.data(), 1000), PdLocStatus::Ok);
    for (size_t i = 0; i < out.size(); ++i) {
        // Noise powers 1 and 2 give the weights 1 and 1/2, which normalise to 2/3 and 1/3.
        const float expected = first[i] * (2.0f / 3.0f) + second[i] * (1.0f / 3.0f);
        QVERIFY(std::fabs(out[i] - expected) < 1e-4f);
    }
    // Another length is refused and leaves the average as it was.
    std::vector<float> shorter(500, 1.0f);
    QCOMPARE(filter.averageByNoise(shorter.data(), shorter.data(), 500),
             PdLocStatus::InvalidParameter);
    std::vector<float> again(1000);
    // Weight 0 for the new record returns the stored average unchanged, which makes it readable
    // for the comparison with the last good output.
    QCOMPARE(filter.averageByWeight(first.data(), again.data(), 1000, 0.0f), PdLocStatus::Ok);
    QCOMPARE(again, out);
}

void TestPdLocFilter::averageByWeightAndReset()
{
    PdLocFilter filter(5e4f, 25e6f, 125e6f);
    const std::vector<float> a(10, 1.0f);
    const std::vector<float> b(10, 5.0f);
    std::vector<float> out(10);
    QCOMPARE(filter.averageByWeight(a.data(), out.data(), 10, 0.5f), PdLocStatus::Ok);
    // The first record counts in full whatever its weight: 1, not 0.5.
    QCOMPARE(out[0], 1.0f);
    QCOMPARE(filter.averageByWeight(b.data(), out.data(), 10, 0.25f), PdLocStatus::Ok);
    // The weight is that of the new record: 0.25 * 5 + 0.75 * 1 = 2.
    QCOMPARE(out[0], 2.0f);
    QCOMPARE(filter.resetAverage(), PdLocStatus::Ok);
    QCOMPARE(filter.averageByWeight(b.data(), out.data(), 10, 0.25f), PdLocStatus::Ok);
    // Had the old average of 2 survived the reset, this would be 0.25 * 5 + 0.75 * 2 = 2.75.
    QCOMPARE(out[0], 5.0f);
    // After a reset another length is welcome.
    QCOMPARE(filter.resetAverage(), PdLocStatus::Ok);
    QCOMPARE(filter.averageByWeight(a.data(), out.data(), 5, 0.25f), PdLocStatus::Ok);
}

QTEST_APPLESS_MAIN(TestPdLocFilter)
#include "tst_pdlocfilter.moc"
