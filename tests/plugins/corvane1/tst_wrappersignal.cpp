/*
 * Drives CorvaneWrapper with synthetic deliveries and checks what it hands back after analysis,
 * cutting, blanking, rectification or pulse averaging. Measurement sets up a wrapper whose
 * test-voltage model is scripted, and its through() passes one delivery in and collects the result
 * by token. In the cutting tests the test voltage goes in first, because its analysis sets the
 * window for the later deliveries with the same trigger stamp. Calibration averages in the
 * background, so those tests wait for the queue to empty or for the stop signal to arrive.
 */
#include "../../core/coretestsupport.h"
#include "fakequery.h"
#include "logcapture.h"
#include "scriptedtestvoltage.h"

#include "core/corecontext.h"
#include "device/corvane.h"
#include "wrapper/corvanewrapper.h"

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

using Script = ModelScript;

// Packs the samples as raw float bytes, copied into a buffer of their own, so the vector may go
// out of scope. A trigger of NaN means that no stamp is entered in the metadata, and isnan is
// needed because NaN compares unequal even to itself.
ChannelData floats(int channel, double time, const QVector<float>& values, double trigger)
{
    ChannelData data;
    data.channel = channel;
    data.time = time;
    data.data = ByteArrayPtr(new QByteArray(reinterpret_cast<const char*>(values.constData()),
                                            values.size() * int(sizeof(float))));
    if (!std::isnan(trigger))
        data.metadata[2].insert(Timespan(trigger, trigger), QVariant());
    return data;
}

// A null or empty buffer gives an empty vector, and the check before memcpy keeps a null pointer
// from being followed. The byte count has to be a multiple of four, since all of it is copied into
// size() / 4 floats.
QVector<float> valuesOf(const ChannelData& data)
{
    QVector<float> values(data.data ? data.data->size() / 4 : 0);
    if (!values.isEmpty())
        std::memcpy(values.data(), data.data->constData(), size_t(data.data->size()));
    return values;
}

// A wrapper in a measurement of the given mode, operation mode and HV source type, whose
// test-voltage model is scripted.
class Measurement
{
public:
    // The order matters: the factory is in place before initialize(), and settings and environment
    // are set before start(), so the measurement begins with scripted models and the wanted modes.
    // An invalid QVariant leaves its key out of the environment, which is how a test asks for a
    // missing operation mode.
    Measurement(int measurementMode, QVariant operationMode, QVariant hvSourceType,
                QVariantHash settings = {})
    {
        wrapper.setTestVoltageFactory([this](int kind) -> InterfacePdTestvoltage* {
            script.kinds.append(kind);
            return new ScriptedModel(&script);
        });
        wrapper.initialize();
        wrapper.setSettings(settings);
        FakeQuery environment;
        environment.mode = measurementMode;
        if (operationMode.isValid())
            environment.values.insert(3, operationMode);
        if (hvSourceType.isValid())
            environment.values.insert(25, hvSourceType);
        wrapper.setEnvironment(environment);
        wrapper.start();
        QObject::connect(&wrapper, &AbstractDevice::channelDataAvailable,
                         [this](int channel, int token) { tokens.insert(channel, token); });
    }
    // Intake, then hand-over, as the program takes it.
    ChannelData through(const ChannelData& delivery)
    {
        // A token left from an earlier delivery on this channel would otherwise look like the
        // answer to this one.
        tokens.remove(delivery.channel);
        wrapper.intake(delivery);
        // A calibration's PD pulses are averaged off the GUI thread, announced when done.
        if (!QTest::qWaitFor([this] { return wrapper.calibrationQueueLength() == 0; }, 30000))
            return ChannelData();
        // No announcement means that there is nothing to fetch. The empty result looks the same as
        // a timeout above, so tests that expect samples fail on their size check.
        if (!tokens.contains(delivery.channel))
            return ChannelData();
        bool ok = false;
        return wrapper.takeChannelData(delivery.channel, tokens.take(delivery.channel), &ok);
    }
    // The test voltage of the trigger first, 0.5 s at 100 kHz from the stamp.
    void testVoltage(double trigger, const QVector<float>& values = QVector<float>(50000, 1.0f))
    {
        through(floats(1011, trigger, values, trigger));
    }

    // Declared before the wrapper and so destroyed after it, because the factory and the models it
    // makes hold a pointer to this script.
    Script script;
    CorvaneWrapper wrapper;
    QHash<int, int> tokens;
};

// At this rate a sample lasts 8 ns: 6250000 samples are 50 ms and 31250000 are 0.25 s.
constexpr double PdRate = 125e6;

} // namespace

// The wrapper's signal path with a scripted test-voltage model: the analysis, the cut to the
// test-voltage window, gate blanking and rectification, and the calibration's pulse averaging.
class TestWrapperSignal : public QObject
{
    Q_OBJECT

private slots:
    // Runs once. The recording engine collects the wrapper's log lines for the whole run, and
    // init() empties it before each test and each data row.
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void analysisSetsTheParameters();
    void modelByOperationMode_data();
    void modelByOperationMode();
    void slopeModeCutsTheHalfPeriod_data();
    void slopeModeCutsTheHalfPeriod();
    void dampedModeEndsAtTheDecay_data();
    void dampedModeEndsAtTheDecay();
    void lowTestVoltageEmptiesTheDelivery();
    void continuousModeStartsAtTheZeroCrossing();
    void frequenciesThatCutNothing_data();
    void frequenciesThatCutNothing();
    void chargeIsBlankedAndRectified_data();
    void chargeIsBlankedAndRectified();
    void withoutOperationMode();
    void absurdStamps_data();
    void absurdStamps();
    void calibrationAveragesThePulses();
    void calibrationWithoutRoom();
    void calibrationAtLowSampleRates_data();
    void calibrationAtLowSampleRates();
    void calibrationKeepsTheOrderOfDeliveries();
    void calibrationMeanReachesTheNextModel();

private:
    RecordingEngine* m_log = nullptr;
};

void TestWrapperSignal::analysisSetsTheParameters()
{
    Measurement m(0, 0, 2);
    QList<QList<int>> changes;
    connect(&m.wrapper, &AbstractDevice::parameterChanged,
            [&changes](const QList<int>& ids) { changes.append(ids); });
    m.script.delay = 0.001;
    m.testVoltage(2.0);
    // The three parameters are announced together in one signal, and the same frequency is stored
    // in the results under the trigger stamp, here 2.0.
    QCOMPARE(m.wrapper.parameterValue(1163), QVariant(50.0));
    QCOMPARE(m.wrapper.parameterValue(1164), QVariant(20000.0));
    QCOMPARE(m.wrapper.parameterValue(1165), QVariant(2.0));
    QVERIFY(changes.contains(QList<int>{1163, 1164, 1165}));
    QVERIFY(m.wrapper.testVoltageResults().contains(2.0));
    QCOMPARE(m.wrapper.testVoltageResults().value(2.0).frequency, 50.0);
    // A failed result reads plus infinity.
    LogCapture capture;
    // Makes the model fail for result 1, the frequency. The second delivery has its own stamp, so
    // its result stands beside the first instead of replacing it.
    m.script.failing = {1};
    m.testVoltage(3.0);
    QCOMPARE(m.wrapper.testVoltageResults().value(3.0).frequency,
             std::numeric_limits<double>::infinity());
    QVERIFY(capture.contains("[CorvaneWrapper]: Error while measuring frequency at line  795"));
}

void TestWrapperSignal::modelByOperationMode_data()
{
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QList<int>>("kinds");
    // Modes 0, 5 and 6 each ask the factory for one model, of kind 0, 1 and 2. Mode 4 and a
    // missing mode ask for none, and the wrapper must then have no model at all.
    QTest::newRow("DAC positive") << QVariant(0) << QList<int>{0};
    QTest::newRow("VLF CR test") << QVariant(5) << QList<int>{1};
    QTest::newRow("Sinus AC") << QVariant(6) << QList<int>{2};
    QTest::newRow("disturbance level") << QVariant(4) << QList<int>{};
    QTest::newRow("no mode") << QVariant() << QList<int>{};
}

void TestWrapperSignal::modelByOperationMode()
{
    QFETCH(QVariant, mode);
    QFETCH(QList<int>, kinds);
    Measurement m(0, mode, 1);
    QCOMPARE(m.script.kinds, kinds);
    QCOMPARE(m.wrapper.testVoltageModel() != nullptr, !kinds.isEmpty());
}

void TestWrapperSignal::slopeModeCutsTheHalfPeriod_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stamp");
    QTest::addColumn<double>("newStart");
    // The cut starts at the later of stamp and delivery start. With both at 1.0 or before, 0.0098
    // s remain, which is 1225000 samples; starting at 1.001 leaves 0.0088 s, or 1100000 samples.
    QTest::newRow("stamp after the start") << 0.999 << 1.0 << 1.0;
    QTest::newRow("stamp before the start") << 1.001 << 1.0 << 1.001;
}

void TestWrapperSignal::slopeModeCutsTheHalfPeriod()
{
    QFETCH(double, start);
    QFETCH(double, stamp);
    QFETCH(double, newStart);
    Measurement m(0, 5, 2);
    m.testVoltage(stamp);
    const ChannelData cut = m.through(floats(1000, start, QVector<float>(6250000, 0.5f), stamp));
    // The tolerance is a little more than one sample of 8 ns, as the start can fall on a
    // neighbouring sample through rounding.
    QVERIFY(qAbs(cut.time - newStart) < 1e-8);
    // 0.49 periods of 50 Hz after the stamp.
    const double expectedSamples = (stamp + 0.0098 - newStart) * PdRate;
    QVERIFY2(qAbs(valuesOf(cut).size() - expectedSamples) <= 1.0,
             qPrintable(QString::number(valuesOf(cut).size())));
}

void TestWrapperSignal::dampedModeEndsAtTheDecay_data()
{
    QTest::addColumn<int>("hvSourceType");
    QTest::addColumn<double>("length");
    // Type 1 ends the window where the envelope falls below the threshold, so 0.05 s or 6250000
    // samples stay. The other type ignores the decay and keeps 0.2 s. Both are shorter than the
    // delivery of 0.25 s, so the cut itself sets the length.
    QTest::newRow("HV source type 1") << 1 << 0.05;
    QTest::newRow("other type") << 2 << 0.2;
}

void TestWrapperSignal::dampedModeEndsAtTheDecay()
{
    QFETCH(int, hvSourceType);
    QFETCH(double, length);
    Measurement m(0, 0, hvSourceType);
    // 0.25 s of test voltage at 100 kHz whose envelope falls from 30000 to 0: it crosses a
    // threshold of 24000 after 5000 samples, 0.05 s after the stamp.
    m.script.amplitude = 30000.0;
    // Set after the measurement was started but before the test voltage comes in, so the threshold
    // has to take effect without another start().
    m.wrapper.setSettings({{"TVAmplitudeThreshold", 24000.0}});
    m.testVoltage(1.0, QVector<float>(25000, 1.0f));
    const ChannelData cut = m.through(floats(1000, 1.0, QVector<float>(31250000, 0.5f), 1.0));
    QVERIFY2(qAbs(double(valuesOf(cut).size()) / PdRate - length) < 1e-5,
             qPrintable(QString::number(valuesOf(cut).size())));
}

void TestWrapperSignal::lowTestVoltageEmptiesTheDelivery()
{
    Measurement m(0, 0, 1);
    m.script.amplitude = 1000.0;
    m.testVoltage(1.0);
    const ChannelData cut = m.through(floats(1000, 1.0, QVector<float>(1000, 0.5f), 1.0));
    // Either no buffer or an empty one will do. What counts is that no sample is left and that the
    // warning tells the reader why.
    QVERIFY(!cut.data || cut.data->isEmpty());
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .contains("[CorvaneWrapper]: Channeldata is empty after cutting"));
}

void TestWrapperSignal::continuousModeStartsAtTheZeroCrossing()
{
    Measurement m(0, 3, 2);
    // Negative for 1000 samples at 100 kHz, then positive: the rising crossing lies 0.01 s
    // after the stamp.
    QVector<float> voltage(50000, -1.0f);
    std::fill(voltage.begin() + 1000, voltage.end(), 1.0f);
    m.testVoltage(1.0, voltage);
    // The crossing is interpolated between sample 999 at -1 and sample 1000 at +1, so it lies at
    // 999.5 x 10 µs = 9.995 ms after the stamp.
    QVERIFY(qAbs(m.wrapper.testVoltageResults().value(1.0).zeroCrossingTime - 1.009995) < 1e-6);
    const ChannelData cut = m.through(floats(1000, 1.0, QVector<float>(31250000, 0.5f), 1.0));
    // The tolerance of 10 µs, one test-voltage sample, covers the 5 µs between the interpolated
    // crossing and 1.01. From there 0.24 s of the delivery remain, enough for the full window of
    // 0.2 s.
    QVERIFY(qAbs(cut.time - 1.01) < 1e-5);
    QVERIFY(qAbs(double(valuesOf(cut).size()) / PdRate - 0.2) < 1e-5);
}

void TestWrapperSignal::frequenciesThatCutNothing_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<bool>("failing");
    // Zero, too high and failed frequencies give no usable period. The delivery must then come
    // back whole, with its sample count and its start untouched.
    QTest::newRow("0 Hz") << 0.0 << false;
    QTest::newRow("1000 Hz") << 1000.0 << false;
    QTest::newRow("failed") << 50.0 << true;
}

void TestWrapperSignal::frequenciesThatCutNothing()
{
    QFETCH(double, frequency);
    QFETCH(bool, failing);
    Measurement m(0, 0, 2);
    m.script.frequency = frequency;
    if (failing)
        m.script.failing = {1};
    m.testVoltage(1.0);
    const ChannelData cut = m.through(floats(1000, 1.0, QVector<float>(1000, 0.5f), 1.0));
    QCOMPARE(valuesOf(cut).size(), 1000);
    QCOMPARE(cut.time, 1.0);
}

void TestWrapperSignal::chargeIsBlankedAndRectified_data()
{
    QTest::addColumn<int>("operationMode");
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<int>("zeros");
    // 200 kHz: 0.75 ms either side of the stamp are 150 samples each.
    QTest::newRow("DAC, type 1") << 0 << QVariantHash{} << 300;
    QTest::newRow("Wavora: no gate") << 3 << QVariantHash{} << 0;
    QTest::newRow("gating time 0") << 0 << QVariantHash{{"GatingTime", 0.0}} << 0;
    // 0.1 ms either side of the stamp are 20 samples each, so 40 in all. A set time of 0 switches
    // the gate off, while a negative one falls back to the 0.75 ms used when nothing is set.
    QTest::newRow("gating time 0.1 ms") << 0 << QVariantHash{{"GatingTime", 0.0001}} << 40;
    QTest::newRow("negative: default") << 0 << QVariantHash{{"GatingTime", -1.0}} << 300;
}

void TestWrapperSignal::chargeIsBlankedAndRectified()
{
    QFETCH(int, operationMode);
    QFETCH(QVariantHash, settings);
    QFETCH(int, zeros);
    // Switches off the cut to the window, so all 2000 samples come back and the zeros counted
    // below stem from the gate alone.
    settings.insert("NoPostAquisitionCut", true);
    Measurement m(0, operationMode, 1, settings);
    const ChannelData charge = m.through(floats(1010, 0.999, QVector<float>(2000, -0.25f), 1.0));
    const QVector<float> values = valuesOf(charge);
    QCOMPARE(values.size(), 2000);
    QCOMPARE(values.count(0.0f), zeros);
    // Rectification turns -0.25 into 0.25 everywhere outside the gate, also in the rows without a
    // gate.
    QCOMPARE(values.count(0.25f), 2000 - zeros);
    // Sample 200 is the stamp itself: the delivery starts 1 ms before it, and 1 ms at 200 kHz is
    // 200 samples.
    if (zeros > 0)
        QCOMPARE(values.at(200), 0.0f);
}

void TestWrapperSignal::withoutOperationMode()
{
    Measurement m(0, QVariant(), 1);
    QVERIFY(!m.wrapper.testVoltageModel());
    m.testVoltage(1.0);
    // Without a mode the PD samples pass unchanged, sign included. The charge below is still
    // rectified, but nothing in it is blanked, although the HV source type is 1.
    const ChannelData pd = m.through(floats(1000, 1.0, QVector<float>(1000, -0.5f), 1.0));
    QCOMPARE(valuesOf(pd), QVector<float>(1000, -0.5f));
    const ChannelData charge = m.through(floats(1010, 1.0, QVector<float>(100, -0.5f), 1.0));
    QCOMPARE(valuesOf(charge), QVector<float>(100, 0.5f));
}

void TestWrapperSignal::absurdStamps_data()
{
    QTest::addColumn<double>("stamp");
    QTest::addColumn<int>("kept");
    QTest::newRow("window long past") << -1e12 << 0;
    QTest::newRow("far after") << 1e12 << 0;
    // 1.2e10 s are 1.2e19 ns, more than the 9.2e18 or so that a signed 64 bit integer holds. The
    // window must count as far away and not wrap round to a time near the delivery.
    QTest::newRow("beyond 2^63 ns") << 1.2e10 << 0;
    // The window runs from 0.5 to about 490.5 s and the delivery from 1.0 s for 8 µs, so nothing
    // is cut off.
    QTest::newRow("window around the delivery") << 0.5 << 1000;
}

void TestWrapperSignal::absurdStamps()
{
    QFETCH(double, stamp);
    QFETCH(int, kept);
    Measurement m(0, 5, 2, {{"NoPostAquisitionCut", false}});
    m.script.frequency = 0.001 + 1e-12; // a long window: 490 s
    m.testVoltage(stamp);
    const ChannelData cut = m.through(floats(1000, 1.0, QVector<float>(1000, 0.5f), stamp));
    QCOMPARE(valuesOf(cut).size(), kept);
    // No value is checked here. The call just has to come back when the gate position is worked
    // out from an extreme stamp.
    const ChannelData charge = m.through(floats(1010, 1.0, QVector<float>(1000, -0.5f), stamp));
    Q_UNUSED(charge);
}

void TestWrapperSignal::calibrationAveragesThePulses()
{
    Measurement m(1, 0, 2);
    // 50 ms at 125 MHz with a pulse every 5 ms; the first sample is above the level too.
    QVector<float> pd(6250000, 0.0f);
    pd[0] = 1.0f;
    // Ten pulses fit, from sample 100000 to 5725000. Each has at least 100000 samples on both
    // sides, so no averaging window runs off the record.
    for (int pulse = 100000; pulse + 100000 < pd.size(); pulse += 625000) {
        pd[pulse] = 1.0f;
        pd[pulse + 1] = 0.5f;
    }
    const ChannelData averaged = m.through(floats(1001, 0.0, pd, std::nan("")));
    const QVector<float> values = valuesOf(averaged);
    // The averaged window has 0.8 ms at 125 MHz, or 100000 samples. It begins 62500 samples before
    // the pulse, which is the -0.0005 s checked next.
    QCOMPARE(values.size(), 100000);
    QCOMPARE(averaged.time, -0.0005);
    // Half of the highest sample, 1.0, found in the first delivery.
    QCOMPARE(m.wrapper.pdTriggerLevel(), 0.5f);
    // The pulse sits 62500 samples into the window.
    const auto peak = std::max_element(values.begin(), values.end());
    QCOMPARE(int(peak - values.begin()), 62500);
    // A second delivery keeps the level of the first.
    QVector<float> weak(6250000, 0.0f);
    weak[200000] = 0.2f;
    // A level taken afresh from this delivery would be 0.1, half of 0.2. The result isn't looked
    // at, as the point is the level that stays.
    m.through(floats(1001, 0.0, weak, std::nan("")));
    QCOMPARE(m.wrapper.pdTriggerLevel(), 0.5f);
}

void TestWrapperSignal::calibrationWithoutRoom()
{
    Measurement m(1, 0, 2);
    // The record is longer than the window of 100000 samples, so the missing lead before the pulse
    // is the sole reason for the empty result.
    QVector<float> pd(150000, 0.0f);
    pd[1000] = 1.0f; // not 62500 samples before it
    const ChannelData averaged = m.through(floats(1001, 0.0, pd, std::nan("")));
    QVERIFY(!averaged.data || averaged.data->isEmpty());
}

void TestWrapperSignal::calibrationAtLowSampleRates_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kept");
    QTest::addColumn<double>("start");
    QTest::addColumn<float>("first");
    QTest::addColumn<float>("first");
    // The window starts half a millisecond before its pulse and is 0.8 ms long, the rest after
    // a pulse 0.9 ms: below 2000 Hz the start has no sample left, below 1250 Hz the window.
    QTest::newRow("2000 Hz") << 2000.0 << QString() << 1 << -0.0005 << 0.0f;
    QTest::newRow("1999 Hz") << 1999.0 << "Triggerparameter failed, maybe samplerate to low" << 1
                             << 0.0 << 1.0f;
    QTest::newRow("1249 Hz") << 1249.0 << "Pd trigger failed" << 0 << 0.0 << 0.0f;
}

void TestWrapperSignal::calibrationAtLowSampleRates()
{
    QFETCH(double, rate);
    QFETCH(QString, line);
    QFETCH(int, kept);
    QFETCH(double, start);
    QFETCH(float, first);
    // One second of record with a pulse every 100 ms.
    QVector<float> pd(int(rate), 0.0f);
    for (int pulse = 50; pulse < pd.size(); pulse += int(rate / 10))
        pd[pulse] = 1.0f;
    ChannelData delivery = floats(1001, 0.0, pd, std::nan(""));
    float level = 0.0f;
    // Must come before the call. Qt Test also fails the test if an announced message never
    // arrives, so this checks that the line is logged.
    if (!line.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(line)));
    CorvaneWrapper::averageCalibrationPulses(delivery, rate, &level);
    // The level is worked out from the record in every row, even when the rate is too low to keep
    // a sample.
    QCOMPARE(level, 0.5f);
    QCOMPARE(valuesOf(delivery).size(), kept);
    if (kept > 0)
        QCOMPARE(valuesOf(delivery).first(), first);
    QCOMPARE(delivery.time, start);
}

void TestWrapperSignal::calibrationKeepsTheOrderOfDeliveries()
{
    Measurement m(1, 0, 2);
    QList<int> announced;
    QObject::connect(&m.wrapper, &AbstractDevice::channelDataAvailable,
                     [&announced](int channel, int) { announced.append(channel); });
    QList<int> stops;
    QObject::connect(&m.wrapper, &AbstractDevice::stopped, [&stops, &announced](int status) {
        stops.append(status);
        // Marks the stop in the same list as the channel numbers, so that one comparison shows the
        // order of both signals.
        announced.append(-1);
    });
    QVector<float> pd(6250000, 0.0f);
    pd[100000] = 1.0f;
    // Handed in directly and not by through(), which would wait for the averaging to finish and
    // leave nothing for the next delivery to overtake.
    m.wrapper.intake(floats(1001, 0.0, pd, std::nan("")));
    m.wrapper.intake(floats(1010, 0.0, QVector<float>(100, -0.5f), std::nan("")));
    // The device stops while the record is being averaged: the program learns of the stop
    // after both deliveries, the averaged one first.
    emit m.wrapper.device()->stopped(3);
    QTRY_COMPARE_WITH_TIMEOUT(stops, QList<int>{3}, 30000);
    QCOMPARE(announced, (QList<int>{1001, 1010, -1}));
    bool ok = false;
    // The averaged record can still be fetched after the stop. Its token was collected by the
    // connection made in Measurement.
    const ChannelData averaged = m.wrapper.takeChannelData(1001, m.tokens.value(1001), &ok);
    QVERIFY(ok);
    QCOMPARE(valuesOf(averaged).size(), 100000);
    QCOMPARE(averaged.time, -0.0005);
}

void TestWrapperSignal::calibrationMeanReachesTheNextModel()
{
    Measurement m(1, 6, 2);
    // A constant voltage of 0.125 has the mean 0.125, which is exact in float and double, so the
    // value can be compared after it has passed through both.
    m.through(floats(1011, 0.0, QVector<float>(1000, 0.125f), std::nan("")));
    QCOMPARE(m.wrapper.testVoltageOffset(), 0.125f);
    // Emptied so that the values read below can come from the second start() alone and not from
    // the model set up in the constructor.
    m.script.settings.clear();
    m.wrapper.start();
    QCOMPARE(m.script.settings.value(8), 0.125);
    // No calibration factor read yet: the threshold is 0.01.
    QCOMPARE(m.script.settings.value(9), 0.01);
}

// Unlike the unpacker test, this one runs with a GUI or widgets application object. Its event
// loop, turned by the waits above, delivers the results of the background averaging.
QTEST_MAIN(TestWrapperSignal)
#include "tst_wrappersignal.moc"
