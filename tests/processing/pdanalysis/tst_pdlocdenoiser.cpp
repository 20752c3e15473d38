/*
 * Tests that PdLocDenoiser takes a narrow spectral line out of a record while noise and a
 * broadband pulse pass. The tests feed a fresh denoiser synthetic records and check the returned
 * status, the output samples or the band sizes read back. The band in bins depends on the record
 * length as well as on the parameters, so process() works it out and window() and medianWindow()
 * are read after it. Unusable parameters therefore show up at process(), not at setParameters().
 */
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/pdlocdenoiser.h"
#include "processing/pdanalysis/pdlocdft.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

bool hasNaN(const std::vector<float>& x)
{
    return std::any_of(x.begin(), x.end(), [](float v) { return std::isnan(v); });
}

// Magnitude of bin k of x.
double binMagnitude(const std::vector<float>& x, int k)
{
    // The sum is not normalised: a sine of amplitude A lying exactly on bin k gives A * n / 2.
    std::complex<double> s;
    const int n = int(x.size());
    for (int i = 0; i < n; ++i) {
        // Whole turns do not change the phase, so k * i is reduced modulo n to keep the angle
        // small and exact; the 64-bit product cannot overflow for int arguments.
        const double a = -2.0 * TestSignals::Pi * double((int64_t(k) * i) % n) / n;
        s += double(x[size_t(i)]) * std::complex<double>(std::cos(a), std::sin(a));
    }
    return std::abs(s);
}

} // namespace

class TestPdLocDenoiser : public QObject
{
    Q_OBJECT

private slots:
    void preparesMedianBand();
    void tooShortRecordStaysUnprepared();
    void narrowBandKeepsGainFactor();
    void removesSineKeepsPulse();
    void allZeroRecord();
    void invalidParametersRefusedAtProcess_data();
    void invalidParametersRefusedAtProcess();
    void refusesBadArguments();
};

void TestPdLocDenoiser::preparesMedianBand()
{
    PdLocDenoiser denoiser;
    const std::vector<float> x = TestSignals::whiteNoise(1000, 1.0, 1);
    std::vector<float> y(x.size());
    QCOMPARE(denoiser.process(x.data(), y.data(), 1000), PdLocStatus::Ok);
    // 1000 * 5e6 / 125e6 = 40 bins; the median window is the odd number just below, which gives it
    // a centre bin.
    QCOMPARE(denoiser.window(), 40);
    QCOMPARE(denoiser.medianWindow(), 39);
    QVERIFY(!hasNaN(y));
    // Another length prepares again.
    std::vector<float> z(2000);
    const std::vector<float> x2 = TestSignals::whiteNoise(2000, 1.0, 2);
    QCOMPARE(denoiser.process(x2.data(), z.data(), 2000), PdLocStatus::Ok);
    // Twice the length halves the bin spacing, so the same bandwidth covers 80 bins; a band kept
    // from the first record would still read 40.
    QCOMPARE(denoiser.window(), 80);
    QCOMPARE(denoiser.medianWindow(), 79);
}

void TestPdLocDenoiser::tooShortRecordStaysUnprepared()
{
    PdLocDenoiser denoiser;
    // 24 * 5e6 / 125e6 = 0.96, less than one whole bin.
    const std::vector<float> x(24, 1.0f);
    std::vector<float> y(24);
    QCOMPARE(denoiser.process(x.data(), y.data(), 24), PdLocStatus::InvalidParameter);
    // Repeated because a failed preparation must not count as done on the next call.
    QCOMPARE(denoiser.process(x.data(), y.data(), 24), PdLocStatus::InvalidParameter);
    QCOMPARE(denoiser.medianWindow(), 0);
}

void TestPdLocDenoiser::narrowBandKeepsGainFactor()
{
    // 50 samples give a band of 2 bins, W = 1: the background is the magnitude itself.
    PdLocDenoiser denoiser;
    QCOMPARE(denoiser.setParameters(125e6f, 5e6f, 2.0f, 10.0f), PdLocStatus::Ok);
    const std::vector<float> x = TestSignals::whiteNoise(50, 1.0, 5);
    std::vector<float> y(50);
    QCOMPARE(denoiser.process(x.data(), y.data(), 50), PdLocStatus::Ok);
    QCOMPARE(denoiser.medianWindow(), 1);
    // With the background equal to the magnitude, the gain is the factor 2 in every bin, below the
    // limit of 10, so the record comes back scaled by 2.
    for (size_t i = 0; i < x.size(); ++i)
        QVERIFY2(std::fabs(y[i] - 2.0f * x[i]) < 1e-4f, qPrintable(QString::number(i)));
}

void TestPdLocDenoiser::removesSineKeepsPulse()
{
    const int n = 4096;
    const double fs = 125e6;
    const int sineBin = 300;
    std::vector<float> noise = TestSignals::whiteNoise(n, 1.0, 42);

    // A strong carrier in the noise comes down to the noise around it.
    std::vector<float> x = noise;
    // The frequency sineBin * fs / n fits 300 whole periods into the record, so the carrier stays
    // in one bin and does not leak into its neighbours.
    TestSignals::add(x, TestSignals::sine(n, fs, sineBin * fs / n, 50.0));
    PdLocDenoiser denoiser;
    std::vector<float> y(static_cast<size_t>(n));
    QCOMPARE(denoiser.process(x.data(), y.data(), n), PdLocStatus::Ok);
    double around = 0.0;
    // Nine bins from 280 to 320 without bin 300 leave eight, hence the division by 8.
    for (int k = sineBin - 20; k <= sineBin + 20; k += 5) {
        if (k != sineBin)
            around += binMagnitude(noise, k) / 8.0;
    }
    const double before = binMagnitude(x, sineBin);
    const double after = binMagnitude(y, sineBin);
    // Confirms the test signal first: the sine alone contributes 50 * 4096 / 2 = 102400 to its
    // bin.
    QVERIFY2(before > 50.0 * around, qPrintable(QStringLiteral("%1 %2").arg(before).arg(around)));
    QVERIFY2(after < 2.0 * around, qPrintable(QStringLiteral("%1 %2").arg(after).arg(around)));
    QVERIFY(TestSignals::rms(y.data(), n) < 1.3 * TestSignals::rms(noise.data(), n));

    // A broadband pulse passes with its peak.
    std::vector<float> p = noise;
    // A pulse this narrow spreads smoothly over many bins, so no bin stands out from the median
    // around it.
    TestSignals::addGaussianPulse(p, 2000.0, 1.5, 40.0);
    QCOMPARE(denoiser.process(p.data(), y.data(), n), PdLocStatus::Ok);
    const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
    QCOMPARE(int(peak), 2000);
    QVERIFY2(std::fabs(y[2000] - p[2000]) < 0.1f * p[2000],
             qPrintable(QStringLiteral("%1 %2").arg(y[2000]).arg(p[2000])));
}

void TestPdLocDenoiser::allZeroRecord()
{
    PdLocDenoiser denoiser;
    const std::vector<float> x(1000, 0.0f);
    // Starts at 1 so that the zeros found below must have been written by process().
    std::vector<float> y(1000, 1.0f);
    QCOMPARE(denoiser.process(x.data(), y.data(), 1000), PdLocStatus::Ok);
    // With magnitude and background both 0, a plain quotient would be 0 / 0.
    QVERIFY(!hasNaN(y));
    QVERIFY(std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; }));
}

void TestPdLocDenoiser::invalidParametersRefusedAtProcess_data()
{
    QTest::addColumn<float>("sampleRate");
    QTest::addColumn<float>("bandwidth");
    QTest::addColumn<float>("gainFactor");
    QTest::addColumn<float>("maxGain");
    QTest::newRow("sample rate below bandwidth") << 1e6f << 5e6f << 1.0f << 10.0f;
    QTest::newRow("zero gain factor") << 125e6f << 5e6f << 0.0f << 10.0f;
    // Ordered comparisons with NaN are false, so a check of the form maxGain <= 0 would not catch
    // it.
    QTest::newRow("NaN max gain") << 125e6f << 5e6f << 1.0f << std::nanf("");
    QTest::newRow("infinite bandwidth") << 125e6f << INFINITY << 1.0f << 10.0f;
}

void TestPdLocDenoiser::invalidParametersRefusedAtProcess()
{
    QFETCH(float, sampleRate);
    QFETCH(float, bandwidth);
    QFETCH(float, gainFactor);
    QFETCH(float, maxGain);
    PdLocDenoiser denoiser;
    const std::vector<float> x = TestSignals::whiteNoise(1000, 1.0, 1);
    std::vector<float> y(1000);
    // A successful run first, so that the refusal below also proves that new parameters discard
    // the band already prepared.
    QCOMPARE(denoiser.process(x.data(), y.data(), 1000), PdLocStatus::Ok);
    QCOMPARE(denoiser.setParameters(sampleRate, bandwidth, gainFactor, maxGain), PdLocStatus::Ok);
    QCOMPARE(denoiser.process(x.data(), y.data(), 1000), PdLocStatus::InvalidParameter);
    QCOMPARE(denoiser.process(x.data(), y.data(), 1000), PdLocStatus::InvalidParameter);
    QCOMPARE(denoiser.setParameters(125e6f, 5e6f, 1.0f, 10.0f), PdLocStatus::Ok);
    QCOMPARE(denoiser.process(x.data(), y.data(), 1000), PdLocStatus::Ok);
}

void TestPdLocDenoiser::refusesBadArguments()
{
    PdLocDenoiser denoiser;
    float x[100] = {};
    QCOMPARE(denoiser.process(nullptr, x, 100), PdLocStatus::InvalidParameter);
    QCOMPARE(denoiser.process(x, nullptr, 100), PdLocStatus::InvalidParameter);
    // Both pointers are valid here, which leaves the length 0 as the only reason to refuse.
    QCOMPARE(denoiser.process(x, x, 0), PdLocStatus::InvalidParameter);
}

QTEST_APPLESS_MAIN(TestPdLocDenoiser)
#include "tst_pdlocdenoiser.moc"
