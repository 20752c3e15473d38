/*
 * Checks the kernels that work on whole float channels: max hold, charge filter, voltage amplitude
 * and phase. The channels are built in memory, and the filters rewrite their samples in place, so
 * a test keeps its source vector and compares it with what samplesAt reads back. Expected results
 * come from running PdCharge directly on the same samples, or from sines whose amplitude and zero
 * crossings can be calculated. Where messages matter, a LogRecorder has to exist before the kernel
 * is called.
 */
#include "../support/signalgenerator.h"
#include "kernelfixtures.h"

#include "processing/kernels/chargefilterkernel.h"
#include "processing/kernels/maxholdkernel.h"
#include "processing/kernels/phasekernel.h"
#include "processing/kernels/voltageamplitudekernel.h"
#include "processing/pdanalysis/pdcharge.h"
#include "processing/pdanalysis/pdtestvoltage.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace KernelFixtures;

namespace {

// What the charge filter makes of x with the given time constants, and the mean of it.
double chargeMean(std::vector<float> x, double sampleRate, double decay, double smoothing)
{
    PdCharge charge;
    charge.setParameter(PdCharge::SampleRate, sampleRate);
    charge.setParameter(PdCharge::AttackTime, 0.0);
    charge.setParameter(PdCharge::DecayTime, decay);
    charge.setParameter(PdCharge::SmoothingTime, smoothing);
    // Input and output are the same buffer. x was passed by value, so the caller's samples stay
    // unfiltered for later comparison.
    charge.filter(x.data(), x.data(), int(x.size()));
    float mean = 0.0f;
    charge.statistic(x.data(), int(x.size()), &mean, PdCharge::Mean);
    return mean;
}

} // namespace

// QtTest runs the private slots in the order declared. A slot whose name ends in _data is not a
// test itself: it fills the table for the slot of the same name.
class TestChannelKernels : public QObject
{
    Q_OBJECT
private slots:
    void maxHoldKeepsTheWindow();
    void chargeFilterWithoutChunks();
    void chargeFilterTimeConstants_data();
    void chargeFilterTimeConstants();
    void checkFilterKeepsOneAnalyserPerMode();
    void unsupportedModesAreLoggedOnce();
    void voltageAmplitudeWithoutTestVoltage_data();
    void voltageAmplitudeWithoutTestVoltage();
    void voltageAmplitudeOfASine();
    void phaseGivesTheLastZeroCrossing();
};

void TestChannelKernels::maxHoldKeepsTheWindow()
{
    MaxHoldKernel kernel;
    QCOMPARE(kernel.maxHold(5.0, 10.0, 2.0), 5.0);
    QCOMPARE(kernel.maxHold(3.0, 11.0, 2.0), 5.0); // 10 >= 9 is kept
    QCOMPARE(kernel.maxHold(1.0, 13.0, 2.0), 3.0); // 10 < 11 goes, 11 = 11 stays
    // Without the reset, the 1.0 held since 13.0 would still lie in the window from 11.5 on and
    // win over 0.5.
    kernel.reset();
    QCOMPARE(kernel.maxHold(0.5, 13.5, 2.0), 0.5);
}

void TestChannelKernels::chargeFilterWithoutChunks()
{
    const auto channel = floatChannel(1000.0, {{0.0, std::vector<float>(100, 1.0f)}});
    ChargeFilterKernel kernel;
    // The chunk holds 100 samples at 1000 S/s and ends at 0.1 s, so the span meets no chunk. Minus
    // infinity marks that case.
    QCOMPARE(kernel.filter(Timespan(5.0, 6.0), *channel, 1),
             -std::numeric_limits<double>::infinity());
    QCOMPARE(samplesAt(*channel, 0), std::vector<float>(100, 1.0f));
}

void TestChannelKernels::chargeFilterTimeConstants_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("decay");
    QTest::addColumn<double>("smoothing");
    // The kernel is given only the mode. Decay and smoothing are the values it has to choose for
    // that mode, and they go to the direct PdCharge run.
    QTest::newRow("charge processor") << 1 << 0.0001 << 0.0;
    QTest::newRow("IEC reading") << 2 << 0.44 << 2.5;
}

void TestChannelKernels::chargeFilterTimeConstants()
{
    QFETCH(int, mode);
    QFETCH(double, decay);
    QFETCH(double, smoothing);
    const std::vector<float> x = TestSignals::chargeStream(2000, 1000.0, 50.0, 1e-9f, 3);
    // All of x lies in one chunk, so a single PdCharge run over x sees the same input as the
    // kernel.
    const auto channel = floatChannel(1000.0, {{0.0, x}});
    ChargeFilterKernel kernel;
    const double mean = kernel.filter(InfiniteTimespan, *channel, mode);
    QCOMPARE(mean, chargeMean(x, 1000.0, decay, smoothing));
    // Two zero means would also compare equal, so the mean must be shown to be positive.
    QVERIFY(mean > 0.0);
    QVERIFY(samplesAt(*channel, 0) != x); // filtered in place
}

void TestChannelKernels::checkFilterKeepsOneAnalyserPerMode()
{
    PhaseKernel kernel;
    QVERIFY(kernel.checkFilter(3));
    const InterfacePdTestvoltage* continuous = kernel.analyser();
    QVERIFY(dynamic_cast<const PdTvContinuousAC*>(continuous));
    // Starts at a value other than the expected one, so the comparison proves that setting() wrote
    // it.
    double threshold = 0.0;
    continuous->setting(PdTestvoltage::DetectionThreshold, &threshold);
    QCOMPARE(threshold, 132.0);
    QVERIFY(kernel.checkFilter(3));
    // Same address: asking again for the current mode must not build a new analyser.
    QCOMPARE(kernel.analyser(), continuous);

    // The test makes no use of the continuous pointer from here on, so it does not depend on that
    // analyser outliving a change of mode.
    QVERIFY(kernel.checkFilter(5));
    QVERIFY(dynamic_cast<const PdTvCosRec*>(kernel.analyser()));
    QVERIFY(kernel.checkFilter(0));
    QVERIFY(dynamic_cast<const PdTvDAC*>(kernel.analyser()));

    // Disturbance level has no test voltage, whatever analyser exists.
    QVERIFY(!kernel.checkFilter(4));
    // The mode now equals the one asked for last. An early answer for an unchanged mode must still
    // be false.
    QVERIFY(!kernel.checkFilter(4));

    kernel.reset();
    QVERIFY(!kernel.analyser());
}

void TestChannelKernels::unsupportedModesAreLoggedOnce()
{
    // Counts only what is logged from here on, so it must stand before the first checkFilter call.
    LogRecorder log;
    VoltageAmplitudeKernel voltage;
    PhaseKernel phase;
    QVERIFY(!phase.checkFilter(10));
    QVERIFY(!phase.checkFilter(10));
    QVERIFY(!voltage.checkFilter(-1)); // the mode a new kernel starts from: nothing to say
    QVERIFY(!voltage.checkFilter(12));
    QCOMPARE(
        log.warnings({"[PhaseKernel]:", "OperationMode ", "Sensitivity check", " not supported."}),
        1);
    QCOMPARE(log.warnings({"[VoltageAmplitudeKernel]:", "Unknown 12", " not supported."}), 1);
    // Five refusals would be too many to log: the four calls give one message for 10, none for its
    // repeat, none for -1 and one for 12.
    QCOMPARE(log.messages.size(), 2);
}

void TestChannelKernels::voltageAmplitudeWithoutTestVoltage_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("pinpointing") << 11;
    QTest::newRow("disturbance level") << 4;
}

void TestChannelKernels::voltageAmplitudeWithoutTestVoltage()
{
    QFETCH(int, mode);
    const std::vector<float> x = TestSignals::sine(1000, 10000.0, 50.0, 200.0);
    const auto channel = floatChannel(10000.0, {{0.0, x}});
    // Created after the channel, so that only messages from the kernel count.
    LogRecorder log;
    VoltageAmplitudeKernel kernel;
    kernel.filter(*channel, InfiniteTimespan, mode);
    QCOMPARE(samplesAt(*channel, 0), x);
    QVERIFY2(log.messages.isEmpty(), qPrintable(log.text()));
    QVERIFY(!kernel.analyser());
}

void TestChannelKernels::voltageAmplitudeOfASine()
{
    // A VLF sine of amplitude 200 over three chunks: once a period has passed every sample
    // holds the amplitude.
    const std::vector<float> x = TestSignals::sine(3000, 10000.0, 50.0, 200.0, -0.3);
    // 1000 samples at 10 kS/s last 0.1 s, so the chunks adjoin and the sine runs on without a gap.
    const auto channel =
        floatChannel(10000.0, {{0.0, std::vector<float>(x.begin(), x.begin() + 1000)},
                               {0.1, std::vector<float>(x.begin() + 1000, x.begin() + 2000)},
                               {0.2, std::vector<float>(x.begin() + 2000, x.end())}});
    VoltageAmplitudeKernel kernel;
    kernel.filter(*channel, InfiniteTimespan, 3);
    // A period is 200 samples, so ten periods have passed before this chunk begins. The sample
    // nearest a peak is at most half a step away from it and misses 200 by about 0.025, well
    // within the tolerance of 1.
    const std::vector<float> last = samplesAt(*channel, 2);
    for (float v : last)
        QVERIFY(std::fabs(v - 200.0f) < 1.0f);
}

void TestChannelKernels::phaseGivesTheLastZeroCrossing()
{
    // 50 Hz of amplitude 200 sampled at 10 kS/s in five chunks of one period each, from 100 s.
    // Rising zero crossings lie at 0.3 / (2 pi 50) s after every period's start; the first is
    // not counted (the wave has not yet been below -132 before it).
    constexpr double rate = 10000.0;
    // A phase in radians: the sine crosses zero 0.3 / (2 pi 50) s = 0.95 ms after a period starts,
    // between samples 9 and 10, so the crossing does not fall on a sample.
    constexpr double shift = -0.3;
    const std::vector<float> x = TestSignals::sine(1000, rate, 50.0, 200.0, shift);
    QList<QPair<double, std::vector<float>>> chunks;
    for (int c = 0; c < 5; ++c)
        chunks.append(
            {100.0 + 0.02 * c, std::vector<float>(x.begin() + 200 * c, x.begin() + 200 * (c + 1))});
    const auto channel = floatChannel(rate, chunks);
    PhaseKernel kernel;
    const double crossing = kernel.phase(InfiniteTimespan, *channel, 3);
    // The fifth chunk starts at 100.08 s, so the last crossing is at about 100.08095 s. The result
    // may differ by less than one sample step, 0.1 ms.
    const double expected = 100.0 + 0.08 + 0.3 / (2.0 * TestSignals::Pi * 50.0);
    QVERIFY2(std::fabs(crossing - expected) < 1.0 / rate,
             qPrintable(QString::number(crossing - expected)));
    // The chunks now hold the phase of the test voltage.
    QVERIFY(samplesAt(*channel, 4) != std::vector<float>(x.begin() + 800, x.end()));

    // Mode 4 has no test voltage, so there is no crossing to report although the span holds
    // chunks.
    QCOMPARE(kernel.phase(InfiniteTimespan, *channel, 4), -std::numeric_limits<double>::infinity());
}

QTEST_GUILESS_MAIN(TestChannelKernels)
#include "tst_channelkernels.moc"
