/*
 * Checks the three test voltage models, damped (kind 0), cosine-rectangular (kind 1) and
 * continuous (kind 2), against synthetic signals whose frequency, amplitude and attenuation are
 * known. A signal test creates a model with its sample rate, adds settings, runs analyse or a
 * trace over the signal and reads the results back by index. The expected numbers are worked out
 * from the parameters of the signal. The continuous model carries state from one trace call to the
 * next, so each test makes its own models. Failing input is covered too: the results and traces
 * then have to be NaN.
 */
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/pdtestvoltage.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Testvoltage = std::unique_ptr<InterfacePdTestvoltage>;

Testvoltage create(int kind, double sampleRate)
{
    Testvoltage tv(createTestvoltage(kind));
    if (tv)
        tv->setSetting(PdTestvoltage::SampleRate, sampleRate);
    return tv;
}

// An unexpected status only prints a warning, because QCOMPARE leaves its function with a bare
// return and cannot stand in one that returns a double. The test fails through the value instead:
// a result that could not be found is NaN, and no comparison with a tolerance holds for NaN.
double resultOf(const Testvoltage& tv, int index, PdLocStatus expected = PdLocStatus::Ok)
{
    double value = -12345.0;
    const PdLocStatus status = tv->result(index, &value);
    if (status != expected)
        qWarning("result %d: status %d, value %g", index, int(status), value);
    return value;
}

bool allNaN(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isnan(v); });
}

} // namespace

class TestPdTestvoltage : public QObject
{
    Q_OBJECT

private slots:
    void factory();
    void settings_data();
    void settings();
    void modeAndResultIndices();
    void cableFormulas();
    void continuousPhaseTrace();
    void continuousStreamsAcrossChunks();
    void continuousAmplitudeTrace();
    void continuousAnalyse();
    void dampedFrequencyAndAttenuation();
    void dampedTooShort();
    void dampedTraces();
    void cosRecFrequency();
    void cosRecTooShort();
    void failedTracesAreNaN();
};

void TestPdTestvoltage::factory()
{
    QVERIFY(!Testvoltage(createTestvoltage(3)));
    QVERIFY(!Testvoltage(createTestvoltage(-1)));
    // The temporary pointer owns the model until the whole expression has been evaluated, so the
    // cast looks at a living object.
    QVERIFY(dynamic_cast<PdTvDAC*>(Testvoltage(createTestvoltage(0)).get()));
    QVERIFY(dynamic_cast<PdTvCosRec*>(Testvoltage(createTestvoltage(1)).get()));
    QVERIFY(dynamic_cast<PdTvContinuousAC*>(Testvoltage(createTestvoltage(2)).get()));
}

void TestPdTestvoltage::settings_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<PdLocStatus>("status");
    QTest::newRow("inductance 0") << 3 << 0.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("internal capacitance 0") << 4 << 0.0 << PdLocStatus::Ok;
    QTest::newRow("sample rate -1") << 1 << -1.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("resistance -1") << 7 << -1.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("scale NaN") << 2 << std::nan("") << PdLocStatus::InvalidParameter;
    QTest::newRow("negative offset") << 8 << -3.0 << PdLocStatus::Ok;
    QTest::newRow("threshold") << 9 << 132.0 << PdLocStatus::Ok;
    QTest::newRow("index 0") << 0 << 1.0 << PdLocStatus::InvalidParameter;
    QTest::newRow("index 10") << 10 << 1.0 << PdLocStatus::InvalidParameter;
}

void TestPdTestvoltage::settings()
{
    QFETCH(int, index);
    QFETCH(double, value);
    QFETCH(PdLocStatus, status);
    Testvoltage tv(createTestvoltage(0));
    double before = 0.0;
    const PdLocStatus known = tv->setting(index, &before);
    QCOMPARE(tv->setSetting(index, value), status);
    // Starting at -1 shows whether the read wrote anything. A refused value must leave the old one
    // in place, and an index that could not be read before must still give 0.
    double after = -1.0;
    QCOMPARE(tv->setting(index, &after), known);
    if (status == PdLocStatus::Ok)
        QCOMPARE(after, value);
    else
        QCOMPARE(after, known == PdLocStatus::Ok ? before : 0.0);
}

void TestPdTestvoltage::modeAndResultIndices()
{
    Testvoltage tv(createTestvoltage(1));
    int mode = 0;
    QCOMPARE(tv->mode(&mode), PdLocStatus::Ok);
    QCOMPARE(mode, 3);
    QCOMPARE(tv->setMode(2), PdLocStatus::InvalidParameter);
    QCOMPARE(tv->setMode(1), PdLocStatus::Ok);
    tv->mode(&mode);
    QCOMPARE(mode, 1);
    double value = 5.0;
    // Two kinds of failure are told apart: index 8 does not exist and gives 0, while index 1
    // exists but has no value before an analysis and gives NaN.
    QCOMPARE(tv->result(8, &value), PdLocStatus::InvalidParameter);
    QCOMPARE(value, 0.0);
    QCOMPARE(tv->result(1, &value), PdLocStatus::Failed);
    QVERIFY(std::isnan(value));
}

void TestPdTestvoltage::cableFormulas()
{
    // With 1 H at 1 / (2 pi) Hz the resonance accounts for exactly 1 F. A second argument of 2 F,
    // as in the next call, is more than that, and the expected answer is 0 instead of -1 F.
    QCOMPARE(cableCapacitance(1.0, 0.0, 1.0 / (2.0 * M_PI), 0.0), 1.0);
    QCOMPARE(cableCapacitance(1.0, 2.0, 1.0 / (2.0 * M_PI), 0.0), 0.0);
    QVERIFY(std::isnan(cableCapacitance(1.0, 0.0, std::nan(""), 0.0)));
    // 10 H with 1 uF resonates at 1 / (2 pi sqrt(L C)).
    const double f = 1.0 / (2.0 * M_PI * std::sqrt(10.0 * 1e-6));
    QVERIFY(std::fabs(cableCapacitance(10.0, 0.0, f, 0.0) - 1e-6) < 1e-12);

    QCOMPARE(dissipationFactor(1.0, 0.0, 10.0, 50.0, 2.0, 1e-6), 0.0); // R > 2 delta L
    // Without resistance the factor is 2 delta / omega, here 4 / 314.16 or about 0.0127. In the
    // call before, a resistance of 10 exceeds 2 * 2 * 1 = 4, so the expected factor stops at 0
    // instead of going negative.
    QVERIFY(std::fabs(dissipationFactor(1.0, 0.0, 0.0, 50.0, 2.0, 1e-6) - 4.0 / (2 * M_PI * 50.0)) <
            1e-12);
    QCOMPARE(dissipationFactor(1.0, 0.0, 0.0, 50.0, -2.0, 1e-6), 0.0);
    QVERIFY(std::isnan(dissipationFactor(1.0, 0.0, 0.0, 50.0, 2.0, std::nan(""))));
}

void TestPdTestvoltage::continuousPhaseTrace()
{
    // 50 Hz at 100 kS/s: 2000 samples per period. The sine starts at 0.3 rad, so its rising
    // zero crossings lie at samples 2000 k - 0.3 / (2 pi) * 2000.
    const double fs = 100000.0;
    const int n = 10000;
    // 0.3 rad is 95.493 samples, so the first crossing lies at 1904.507. It falls between two
    // samples, as do all later ones, so no sample sits where the phase could be read as either 0
    // or 2 pi.
    const double firstCrossing = 2000.0 - 0.3 / (2.0 * M_PI) * 2000.0;
    const std::vector<float> x = TestSignals::sine(n, fs, 50.0, 1.0, 0.3);
    Testvoltage tv = create(2, fs);
    tv->setSetting(PdTestvoltage::DetectionThreshold, 0.5);
    std::vector<float> phase(x.size());
    QCOMPARE(tv->phaseTrace(x.data(), phase.data(), n), PdLocStatus::Ok);

    // The second crossing is at 3904.507, so sample 3905 is the first with a phase. Until then no
    // full period has been seen between two crossings, and the trace holds NaN.
    const int second = int(std::ceil(firstCrossing + 2000.0));
    for (int i = 0; i < second; ++i)
        QVERIFY2(std::isnan(phase[size_t(i)]), qPrintable(QString::number(i)));
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::Frequency) - 50.0) < 0.05);
    // The tolerance of 1e-7 s is a hundredth of a sample, so the crossing has to be interpolated
    // between samples. The first crossing is the one reported, though the record holds five.
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::CrossingTime) - firstCrossing / fs) < 1e-7);
    // From the second crossing on: phase 0 at each crossing, 2 pi per period.
    for (int i = second; i < n; ++i) {
        const double sinceCrossing = std::fmod(i - firstCrossing, 2000.0);
        const double expected = 2.0 * M_PI * sinceCrossing / 2000.0;
        QVERIFY2(
            std::fabs(phase[size_t(i)] - expected) < 1e-3,
            qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(phase[size_t(i)]).arg(expected)));
    }
}

void TestPdTestvoltage::continuousStreamsAcrossChunks()
{
    const double fs = 100000.0;
    const int n = 12000;
    const std::vector<float> x = TestSignals::sine(n, fs, 50.0, 1.0, 1.0);
    Testvoltage whole = create(2, fs);
    Testvoltage pieces = create(2, fs);
    for (auto* tv : {whole.get(), pieces.get()}) {
        tv->setSetting(PdTestvoltage::DetectionThreshold, 0.5);
        tv->setSetting(PdTestvoltage::PhaseOffset, 0.25);
    }
    std::vector<float> a(x.size());
    std::vector<float> b(x.size());
    QCOMPARE(whole->phaseTrace(x.data(), a.data(), n), PdLocStatus::Ok);
    QCOMPARE(pieces->phaseTrace(x.data(), b.data(), 4321), PdLocStatus::Ok);
    // The cut at 4321 falls inside a period, after the second crossing at about 3681.7. This call
    // has to go on from the state the first one left; a fresh start would give NaN until two more
    // crossings had passed.
    QCOMPARE(pieces->phaseTrace(x.data() + 4321, b.data() + 4321, n - 4321), PdLocStatus::Ok);
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(a[i]))
            QVERIFY(std::isnan(b[i]));
        else
            QVERIFY(std::fabs(a[i] - b[i]) < 1e-4f);
    }
    // The phase offset is where each period starts.
    QVERIFY(std::fabs(a.back() - 0.25f) < 2.0f * float(M_PI) + 0.26f);
    // The amplitude trace carries over too.
    std::vector<float> c(x.size());
    std::vector<float> d(x.size());
    QCOMPARE(whole->amplitudeTrace(x.data(), c.data(), n), PdLocStatus::Ok);
    QCOMPARE(pieces->amplitudeTrace(x.data(), d.data(), 5000), PdLocStatus::Ok);
    QCOMPARE(pieces->amplitudeTrace(x.data() + 5000, d.data() + 5000, n - 5000), PdLocStatus::Ok);
    // Compared exactly, without a tolerance: cutting the record must not change a single
    // amplitude.
    QCOMPARE(c, d);
}

void TestPdTestvoltage::continuousAmplitudeTrace()
{
    const double fs = 100000.0;
    const int n = 10000;
    const std::vector<float> x = TestSignals::sine(n, fs, 50.0, 1.0, 0.3);

    Testvoltage quiet = create(2, fs);
    quiet->setSetting(PdTestvoltage::DetectionThreshold, 2.0); // never passed
    std::vector<float> out(x.size(), -1.0f);
    // A signal that stays under the threshold is no error: the status is Ok and the trace is 0
    // throughout. The -1 put into the buffer shows that each value was written.
    QCOMPARE(quiet->amplitudeTrace(x.data(), out.data(), n), PdLocStatus::Ok);
    QVERIFY(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

    Testvoltage tv = create(2, fs);
    tv->setSetting(PdTestvoltage::DetectionThreshold, 0.5);
    QCOMPARE(tv->amplitudeTrace(x.data(), out.data(), n), PdLocStatus::Ok);
    const int second = int(std::ceil(2000.0 - 0.3 / (2.0 * M_PI) * 2000.0 + 2000.0));
    QCOMPARE(out[size_t(second - 1)], 0.0f);
    for (int i = second; i < n; ++i)
        QVERIFY(std::fabs(out[size_t(i)] - 1.0f) < 1e-3f);
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::Amplitude) - 1.0) < 1e-3);
}

void TestPdTestvoltage::continuousAnalyse()
{
    // VLF sine of 0.1 Hz would need minutes; 50 Hz AC of 20 kV with a recorder offset of 3 kV.
    const double fs = 100000.0;
    const int n = 30000;
    const std::vector<float> x = TestSignals::sine(n, fs, 50.0, 20000.0, 0.5, 3000.0);
    Testvoltage tv = create(2, fs);
    tv->setSetting(PdTestvoltage::DetectionThreshold, 132.0);
    tv->setSetting(PdTestvoltage::Offset, 3000.0);
    std::vector<float> out(x.size());
    QCOMPARE(tv->analyse(x.data(), out.data(), n), PdLocStatus::Ok);
    // The delay is 25 samples, or 0.25 ms. At sample 20000 the delayed sine is about 8182 V and an
    // undelayed one about 9589 V, much further apart than the 200 V allowed below.
    QCOMPARE(resultOf(tv, PdTestvoltage::FilterDelay), 25.0 / fs);
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::Frequency) - 50.0) < 0.05);
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::Amplitude) - 20000.0) < 200.0);
    // The output is the offset-free signal, delayed by the filter.
    QVERIFY(std::fabs(out[20000] - 20000.0f * float(std::sin(2 * M_PI * 50.0 * (20000 - 25) / fs +
                                                             0.5))) < 200.0f);
}

void TestPdTestvoltage::dampedFrequencyAndAttenuation()
{
    const double fs = 20000.0;
    const int n = 20000;
    const std::vector<float> x = TestSignals::dampedSine(n, fs, 100.0, 3.0, 20000.0, 150.0);
    Testvoltage tv = create(0, fs);
    tv->setSetting(PdTestvoltage::Inductance, 10.0);
    std::vector<float> out(x.size());
    QCOMPARE(tv->analyse(x.data(), out.data(), n), PdLocStatus::Ok);
    const double frequency = resultOf(tv, PdTestvoltage::Frequency);
    const double attenuation = resultOf(tv, PdTestvoltage::Attenuation);
    QVERIFY2(std::fabs(frequency - 100.0) < 1.0, qPrintable(QString::number(frequency)));
    QVERIFY2(std::fabs(attenuation - 3.0) < 0.03, qPrintable(QString::number(attenuation)));
    const double amplitude = resultOf(tv, PdTestvoltage::Amplitude);
    QVERIFY2(amplitude > 18000.0 && amplitude < 20500.0, qPrintable(QString::number(amplitude)));
    const double capacitance = resultOf(tv, PdTestvoltage::Capacitance);
    // The capacitance has to follow from the measured frequency and attenuation, not from the
    // nominal ones, so errors in them cancel here and the tolerance can be tiny. The value itself
    // is about 0.25 uF.
    QVERIFY(std::fabs(capacitance - cableCapacitance(10.0, 0.0, frequency, attenuation)) < 1e-15);
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::DissipationFactor) -
                      2.0 * attenuation / (2.0 * M_PI * frequency)) < 1e-9);
    // The offset of the record is gone from the output.
    double mean = 0.0;
    // The last 200 samples are one period of 100 Hz at 20 kS/s, so the oscillation averages out
    // and a remaining offset of 150 V would show.
    for (int i = n - 200; i < n; ++i)
        mean += out[size_t(i)] / 200.0;
    QVERIFY(std::fabs(mean) < 20.0);
}

void TestPdTestvoltage::dampedTooShort()
{
    const std::vector<float> x = TestSignals::dampedSine(99, 20000.0, 100.0, 3.0, 1.0);
    Testvoltage tv = create(0, 20000.0);
    std::vector<float> out(x.size());
    // 99 samples are just under half of a 200-sample period. The status of analyse is not looked
    // at; the failure has to show in the results, with NaN as the value.
    tv->analyse(x.data(), out.data(), 99);
    double value = 0.0;
    QCOMPARE(tv->result(PdTestvoltage::Frequency, &value), PdLocStatus::Failed);
    QVERIFY(std::isnan(value));
    QCOMPARE(tv->result(PdTestvoltage::Attenuation, &value), PdLocStatus::Failed);
    QVERIFY(std::isnan(value));
}

void TestPdTestvoltage::dampedTraces()
{
    const double fs = 20000.0;
    const int n = 8000;
    const std::vector<float> x = TestSignals::dampedSine(n, fs, 100.0, 3.0, 1.0);
    Testvoltage tv = create(0, fs);
    std::vector<float> envelope(x.size());
    QCOMPARE(tv->amplitudeTrace(x.data(), envelope.data(), n), PdLocStatus::Ok);
    // One period is left out at either end. The step of 37 shares no factor with the 200 samples
    // of a period, so the envelope is checked at many different phases of the oscillation.
    for (int i = 200; i < n - 200; i += 37) {
        const double expected = std::exp(-3.0 * i / fs);
        QVERIFY2(std::fabs(envelope[size_t(i)] - expected) < 0.01 * expected,
                 qPrintable(
                     QStringLiteral("%1: %2 vs %3").arg(i).arg(envelope[size_t(i)]).arg(expected)));
    }
    // The first rising zero crossing of the cosine is at three quarters of a period.
    std::vector<float> phase(x.size());
    QCOMPARE(tv->phaseTrace(x.data(), phase.data(), n), PdLocStatus::Ok);
    QVERIFY(std::fabs(phase[150]) < 0.05f);
    QVERIFY(std::fabs(phase[350] - 2.0f * float(M_PI)) < 0.05f);
}

void TestPdTestvoltage::cosRecFrequency()
{
    // Reversals of 50 Hz half-cosines between plateaus of 10 kV, sampled at 100 kS/s.
    const double fs = 100000.0;
    const int n = 6000;
    const std::vector<float> x = TestSignals::cosineRectangular(n, fs, 50.0, 10000.0, 0.02, 0.005);
    Testvoltage tv = create(1, fs);
    std::vector<float> out(x.size());
    QCOMPARE(tv->analyse(x.data(), out.data(), n), PdLocStatus::Ok);
    const double frequency = resultOf(tv, PdTestvoltage::Frequency);
    QVERIFY2(std::fabs(frequency - 50.0) < 1.0, qPrintable(QString::number(frequency)));
    QVERIFY(std::fabs(resultOf(tv, PdTestvoltage::Amplitude) - 10000.0) < 100.0);
    QCOMPARE(resultOf(tv, PdTestvoltage::Attenuation), 0.0);
    QCOMPARE(resultOf(tv, PdTestvoltage::FilterDelay), 0.0);

    std::vector<float> trace(x.size());
    QCOMPARE(tv->amplitudeTrace(x.data(), trace.data(), n), PdLocStatus::Ok);
    QCOMPARE(trace.front(), float(resultOf(tv, PdTestvoltage::Amplitude)));
    QCOMPARE(trace.back(), trace.front());
    // The wave starts positive: phase pi at the middle of its first reversal (sample 1000).
    QCOMPARE(tv->phaseTrace(x.data(), trace.data(), n), PdLocStatus::Ok);
    QVERIFY2(std::fabs(trace[1000] - float(M_PI)) < 0.05f,
             qPrintable(QString::number(trace[1000])));
    // 1000 samples are 10 ms, so the phase advances by 2 pi * f / 100, half a turn at 50 Hz. The
    // measured frequency is used because an error of 1 Hz, just outside what is allowed above,
    // would already shift the phase by 0.063 rad.
    QVERIFY(std::fabs((trace[2000] - trace[1000]) - 2.0f * float(M_PI * frequency / 100.0)) <
            1e-3f);
}

void TestPdTestvoltage::cosRecTooShort()
{
    const std::vector<float> x =
        TestSignals::cosineRectangular(200, 100000.0, 50.0, 1.0, 0.02, 0.0);
    Testvoltage tv = create(1, 100000.0);
    std::vector<float> out(x.size());
    // The 2 ms record is shorter than a single 10 ms reversal. Unlike the test of the short damped
    // record, this one also fixes the status of analyse.
    QCOMPARE(tv->analyse(x.data(), out.data(), 200), PdLocStatus::InvalidParameter);
    double value = 0.0;
    QCOMPARE(tv->result(PdTestvoltage::Amplitude, &value), PdLocStatus::Failed);
    QVERIFY(std::isnan(value));
}

void TestPdTestvoltage::failedTracesAreNaN()
{
    const std::vector<float> flat(1000, 5.0f);
    std::vector<float> out(flat.size(), 0.0f);
    Testvoltage dac = create(0, 20000.0);
    // A constant signal has no zero crossing to take the phase from. The buffer starts at 0, so
    // the NaN must come from the call, and it is refilled before each further call for the same
    // reason.
    QCOMPARE(dac->phaseTrace(flat.data(), out.data(), 1000), PdLocStatus::Failed);
    QVERIFY(allNaN(out));
    Testvoltage cosRec = create(1, 20000.0);
    std::fill(out.begin(), out.end(), 0.0f);
    QCOMPARE(cosRec->phaseTrace(flat.data(), out.data(), 1), PdLocStatus::InvalidParameter);
    QVERIFY(std::isnan(out[0]));
    std::fill(out.begin(), out.end(), 0.0f);
    QCOMPARE(cosRec->amplitudeTrace(nullptr, out.data(), 1000), PdLocStatus::InvalidParameter);
    QVERIFY(allNaN(out));
}

QTEST_APPLESS_MAIN(TestPdTestvoltage)
#include "tst_pdtestvoltage.moc"
