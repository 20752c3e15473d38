/*
 * Runs the processing service and its processors on small synthetic signals and checks the
 * channels, parameters, events and log messages that come out. Many tests build a Measurement,
 * deliver raw samples, let waitForWorker drain the queue and then read results with parameterOf or
 * channelValues, which do their reading in the worker. Others drive one processor or one function
 * directly on fixture channels. Parameters that should affect a delivery are set, and where needed
 * passed on with syncController, before the samples go in. One worker, started in initTestCase,
 * serves the whole run, while measurements and channels belong to the single test.
 */
#include "../../core/coretestsupport.h"
#include "../../data/containertestsupport.h"
#include "../kernels/kernelfixtures.h"
#include "../support/measurementfixture.h"
#include "../support/signalgenerator.h"

#include "data/parameters/parametersemantic.h"
#include "processing/pdanalysis/pdtestvoltage.h"
#include "processing/processors/chargeprocessors.h"
#include "processing/processors/parameterprocessing.h"
#include "processing/processors/pdprocessors.h"
#include "processing/processors/voltageprocessors.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

using namespace ProcessingFixture;

namespace {

ProcessingService* service()
{
    return CoreContext::instance()->processingService();
}

// Zero charge with the given values from sample 10 on.
std::vector<float> chargeDelivery(const std::vector<float>& values, int n = 1000)
{
    // The ten leading zeros put the first value at index 10, which detectLevelAfterCalibration
    // relies on when it reads indexes 10 and 11. The access below is unchecked, so 10 +
    // values.size() must not exceed n.
    std::vector<float> samples(size_t(n), 0.0f);
    for (size_t i = 0; i < values.size(); ++i)
        samples[10 + i] = values[i];
    return samples;
}

// Reads one parameter as a double. With channelSemantic below 0 the search goes by phase;
// otherwise the phase only helps to pick the channel whose id must match. If several parameters
// match, the last one wins, and if none does the result stays NaN, so a comparison with an
// expected number fails instead of passing on a default.
double parameterOf(const Measurement& m, int semantic, int channelSemantic = -1, int phase = 1,
                   bool controller = false)
{
    double value = std::numeric_limits<double>::quiet_NaN();
    // The lambda writes to a local variable by reference and the value is returned straight after,
    // so this depends on inWorker coming back only when the lambda has run.
    inWorker([&] {
        const Data& data = controller ? *m.controllerData() : *m.data();
        // Channel parameters are found by their channel, whatever their phase.
        for (const Parameter* parameter :
             data.findParameters(3, semantic, channelSemantic < 0 ? phase : -1)) {
            const ChannelKey key =
                channelSemantic < 0 ? ChannelKey() : m.key(channelSemantic, phase);
            if (channelSemantic < 0 || parameter->parameterInfo().belongsToChannel(key.id))
                value = parameter->value().toDouble();
        }
    });
    return value;
}

// Copies the samples of the whole channel while in the worker, so the caller can inspect them
// later without touching the channel from the test thread.
std::vector<float> channelValues(const Measurement& m, int semantic, int phase = 1)
{
    std::vector<float> values;
    inWorker([&] { values = samplesOf(*m.floatChannel(semantic, phase), InfiniteTimespan); });
    return values;
}

// Builds an event from two pulses, the first at 1 µs and the second timeDifference later. The
// SystemHigh flag is what marks the pair as located; without it the time difference is still there
// but calibrationLocation must not use it.
PdLocEvent pairEvent(double timeDifference, bool located)
{
    PdLocEvent event;
    event.setTime(1e-6);
    event.setSecondTime(1e-6 + timeDifference);
    event.setTimeDifference(timeDifference);
    event.setClassFlags(located ? MappingEventClass::SystemHigh : 0);
    return event;
}

} // namespace

// The processing service and its processors on a measurement built like the program builds it.
class TestProcessors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void unknownSemanticGivesNoChanges();
    void appendWithoutSourceSamples();
    void replaceSkipsChunksNotCached();
    void replacePlacesChunksTheTargetLacks_data();
    void replacePlacesChunksTheTargetLacks();
    void valueAtTakesTheNearestSample();

    void iecMaximumByMode_data();
    void iecMaximumByMode();
    void maxHoldWindow_data();
    void maxHoldWindow();
    void detectLevelAfterCalibration();
    void calibrationFactorZero();
    void overflow_data();
    void overflow();
    void pdevTimeNearTheEndFallsBackToTheMidpoint();
    void calibrationActualChargeFollowsTheMaximum();

    void disturbanceLevelKeepsNoVoltage();
    void voltageAmplitudeRunningMaximum_data();
    void voltageAmplitudeRunningMaximum();
    void noZeroCrossingKeepsTheParameter();

    void pdCalibrationFactor_data();
    void pdCalibrationFactor();
    void eventPositions_data();
    void eventPositions();
    void locatedEventOfATdrRecord();
    void sensitivityCheckLocationIsTheFarEndFlag_data();
    void sensitivityCheckLocationIsTheFarEndFlag();
    void calibrationWithoutReflection();
    void sensitivityNeedsAPdChannel();

    void chargeCalibrationFactorFromCharges_data();
    void chargeCalibrationFactorFromCharges();
    void capacitanceAndDielectricLoss_data();
    void capacitanceAndDielectricLoss();
    void extinctionVoltageFromAChunkNotCached();
    void calibrationLocation_data();
    void calibrationLocation();
    void resetControllerOfACalibration();
};

void TestProcessors::initTestCase()
{
    // The meta types are registered before the worker runs, so no work can start there with types
    // Qt does not know yet.
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestProcessors::cleanupTestCase()
{
    // Work still queued by the last test has to finish before the worker is stopped, and a worker
    // that does not come to rest fails the run here.
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestProcessors::unknownSemanticGivesNoChanges()
{
    Measurement m;
    // Starting at -1 makes the expected 0 proof that the call ran and returned an empty set. The
    // same start value is used in other tests that expect no changes.
    int changes = -1;
    inWorker([&] {
        changes = service()
                      ->processChannel(m.controllerData(), Timespan(0, 1), *m.channel(10016),
                                       m.data(), DataContainerSemanticMeasurement)
                      .size();
    });
    QCOMPARE(changes, 0);
}

// The raw channel of a new measurement holds no samples, so there is nothing to derive a chunk
// from. The processor has to report that in the log and return an empty change set.
void TestProcessors::appendWithoutSourceSamples()
{
    Measurement m;
    LogCapture log;
    int changes = -1;
    inWorker([&] {
        Processors::ChargeChannelProcessor processor;
        processor.setCalibrationFactor(1.0);
        processor.setSource(m.channel(ChargeRaw));
        processor.setTarget(m.channel(10000));
        changes = processor.append(Timespan(0, 1)).size();
    });
    QCOMPARE(changes, 0);
    QVERIFY(log.contains(QStringLiteral("Could not append Chunk!")));
}

void TestProcessors::replaceSkipsChunksNotCached()
{
    using namespace KernelFixtures;
    const QList<QPair<double, std::vector<float>>> chunks{
        {0.0, {1.0f, 2.0f}}, {1.0, {3.0f, 4.0f}}, {2.0, {5.0f, 6.0f}}};
    // The source ends up with its first and last chunks in memory: the first through the span
    // given here, the last through the read below. The middle chunk at 1.0 stays uncached, which
    // is the case under test.
    auto source = storedChannel(2.0, chunks, Timespan(0.0, 0.5));
    source->read(Timespan(2.0, 2.5));
    auto target =
        floatChannel(2.0, {{0.0, {0.0f, 0.0f}}, {1.0, {0.0f, 0.0f}}, {2.0, {0.0f, 0.0f}}});
    LogRecorder log;
    Processors::VoltageChannelProcessor processor;
    processor.setOperationMode(0);
    processor.setCalibrationFactor(1.0);
    processor.setSource(source.get());
    processor.setTarget(target.get());
    // The skipped chunk does not end the loop: the third chunk is still replaced, and the call
    // reports one change for the channel. Zeros left in the middle show that replace did not load
    // the chunk by itself.
    QCOMPARE(processor.replace(Timespan(0.0, 3.0)).size(), 1);
    QCOMPARE(samplesAt(*target, 0), (std::vector<float>{1.0f, 2.0f}));
    QCOMPARE(samplesAt(*target, 1), (std::vector<float>{0.0f, 0.0f}));
    QCOMPARE(samplesAt(*target, 2), (std::vector<float>{5.0f, 6.0f}));
    QCOMPARE(log.count(QtDebugMsg, {QStringLiteral("not cached")}), 1);
}

void TestProcessors::replacePlacesChunksTheTargetLacks_data()
{
    // Whether the target keeps nothing in files, the begins of its chunks (two zero samples
    // each) before the replace, and after.
    QTest::addColumn<bool>("transient");
    // The rows list begins only, because each chunk holds two samples at 2 Hz and so lasts one
    // second. The chunk at 0.5 therefore covers 0.5 to 1.5 and overlaps the source chunks at 0.0
    // and 1.0.
    QTest::addColumn<QList<double>>("before");
    QTest::addColumn<QList<double>>("after");
    QTest::addColumn<int>("failures");
    const QList<double> all{0.0, 1.0, 2.0};
    // A derived channel kept in memory only, of a measurement loaded from its files, and one
    // kept in files (the sensitivity signal of a live check), derived chunk by chunk as the PD
    // records come: what is not there yet goes in, either way.
    for (const bool transient : {true, false}) {
        const char* kind = transient ? "in memory" : "in files";
        QTest::addRow("%s, empty target", kind) << transient << QList<double>() << all << 0;
        QTest::addRow("%s, middle chunk missing", kind)
            << transient << QList<double>{0.0, 2.0} << all << 0;
        QTest::addRow("%s, every chunk present", kind) << transient << all << all << 0;
        // A target chunk that begins elsewhere is never overwritten: the loop stops there.
        QTest::addRow("%s, chunk across the source chunks", kind)
            << transient << QList<double>{0.5} << QList<double>{0.5} << 1;
    }
}

void TestProcessors::replacePlacesChunksTheTargetLacks()
{
    using namespace KernelFixtures;
    QFETCH(bool, transient);
    QFETCH(QList<double>, before);
    QFETCH(QList<double>, after);
    QFETCH(int, failures);
    auto source =
        floatChannel(2.0, {{0.0, {1.0f, 2.0f}}, {1.0, {3.0f, 4.0f}}, {2.0, {5.0f, 6.0f}}});
    ChannelInfo info = channelInfo(2, 2.0, 10004);
    // The flag is set on the info before the channel is built from it, so the channel is transient
    // or not from the start.
    info.isTransient = transient;
    FloatChannel target(info, DataContainerUuid(), ManagedDeviceUuid());
    target.initialize();
    for (const double begin : before)
        target.appendChunk(chunkOf(target, begin, std::vector<float>{0.0f, 0.0f}));
    LogRecorder log;
    Processors::VoltageChannelProcessor processor;
    processor.setOperationMode(0);
    // A factor of 2 tells a derived chunk from a plain copy: 1 and 2 must arrive as 2 and 4. With
    // a factor of 1 a copy without scaling would pass unnoticed.
    processor.setCalibrationFactor(2.0);
    processor.setSource(source.get());
    processor.setTarget(&target);
    // One change is expected even when the chunk could not be placed, so the size of the set says
    // nothing about success. The warning count and the chunk begins below tell the cases apart.
    QCOMPARE(processor.replace(Timespan(0.0, 3.0)).size(), 1);
    QList<double> begins;
    for (const Timespan& span : target.chunkTimespans())
        begins.append(span.begin());
    QCOMPARE(begins, after);
    QCOMPARE(log.count(QtWarningMsg, {QStringLiteral("Chunk could not be replaced!")}), failures);
    // After a failure the zeros of the existing chunk must be intact, and the scaled values
    // further down do not apply, hence the early return.
    if (failures > 0) {
        if (!after.isEmpty())
            QCOMPARE(samplesAt(target, 0), (std::vector<float>{0.0f, 0.0f}));
        return;
    }
    // Copied from the source and derived (scaled) in place.
    QCOMPARE(samplesAt(target, 0), (std::vector<float>{2.0f, 4.0f}));
    QCOMPARE(samplesAt(target, 1), (std::vector<float>{6.0f, 8.0f}));
    QCOMPARE(samplesAt(target, 2), (std::vector<float>{10.0f, 12.0f}));
}

void TestProcessors::valueAtTakesTheNearestSample()
{
    // At 10 Hz the three samples lie at 4.0, 4.1 and 4.2. The time 4.06 is nearer to 4.1 and gives
    // 2, where rounding down would give 1; 9.0 lies beyond the chunk and yields no value.
    auto channel = KernelFixtures::floatChannel(10.0, {{4.0, {1.0f, 2.0f, 3.0f}}});
    float value = 0.0f;
    QVERIFY(channel->valueAt(4.0, value));
    QCOMPARE(value, 1.0f);
    QVERIFY(channel->valueAt(4.06, value));
    QCOMPARE(value, 2.0f);
    QVERIFY(!channel->valueAt(9.0, value));
}

// A maximum of 5e-12 is stored beforehand and the delivery peaks at 3e-12. Mode 4 keeps the larger
// stored value, while mode 0 takes the delivery even though that lowers the maximum.
void TestProcessors::iecMaximumByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("expected");
    QTest::newRow("disturbance level keeps the stored maximum") << 4 << 5e-12;
    QTest::newRow("DAC takes the delivery") << 0 << 3e-12;
}

void TestProcessors::iecMaximumByMode()
{
    QFETCH(int, mode);
    QFETCH(double, expected);
    Measurement m(DataContainerSemanticMeasurement, mode);
    // The stored maximum must be in place before the delivery, since processing compares against
    // it or replaces it while the samples are handled.
    inWorker([&] { ParameterHelper::setAmplitude(*m.data(), m.key(ChargeRaw), 5e-12); });
    m.deliver(ChargeRaw, 1.0, chargeDelivery({1e-12f, 3e-12f, -2e-12f}));
    QVERIFY(waitForWorker());
    QVERIFY(qAbs(parameterOf(m, ParameterSemanticAmplitude, ChargeRaw) - expected) < 1e-16);
    // One delivery adds one value to this channel, and that value equals the maximum just written
    // to the parameter, in either mode.
    const std::vector<float> vwd = channelValues(m, 10009);
    QCOMPARE(vwd.size(), size_t(1));
    QVERIFY(qAbs(vwd.front() - float(expected)) < 1e-16f);
}

// The expected windows match one period, 1 / f, strictly between 0.005 and 0.2 Hz: 0.01 Hz gives
// 100. At the bounds themselves the result is 10, where a period would be 200 or 5. At 0.1 Hz both
// rules give 10.
void TestProcessors::maxHoldWindow_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("window");
    QTest::newRow("0.1 Hz") << 0.1 << 10.0;
    QTest::newRow("0.2 Hz, bound excluded") << 0.2 << 10.0;
    QTest::newRow("0.01 Hz") << 0.01 << 100.0;
    QTest::newRow("0.005 Hz, bound excluded") << 0.005 << 10.0;
}

void TestProcessors::maxHoldWindow()
{
    QFETCH(double, frequency);
    QFETCH(double, window);
    QCOMPARE(Processors::ChargeRawChannelProcessor::maxHoldWindow(frequency), window);
}

void TestProcessors::detectLevelAfterCalibration()
{
    Measurement m;
    m.setParameter(ParameterSemanticDetectLevel, 2e-12);
    // The factor of 2 is what makes the order visible. Comparing before scaling would zero both
    // samples, because 0.95e-12 and 1e-12 are each below the level of 2e-12.
    m.setParameter(ParameterSemanticCalibrationFactor, 2.0, -1, m.key(ChargeRaw).id);
    // The parameters above were set on the measurement; syncController brings the controller's
    // data up to date, and it has to happen before the samples are delivered.
    m.syncController();
    // Calibrated: 1.9e-12 stays below the level and becomes 0, 2e-12 stays.
    m.deliver(ChargeRaw, 0.0, chargeDelivery({0.95e-12f, 1e-12f}));
    QVERIFY(waitForWorker());
    const std::vector<float> charge = channelValues(m, 10000);
    QCOMPARE(charge.at(10), 0.0f);
    QCOMPARE(charge.at(11), 2e-12f);
}

// A factor of zero is applied as it stands and not replaced by 1: the charge of 3e-12 becomes 0,
// and the log says so because the result looks like a recording without any charge.
void TestProcessors::calibrationFactorZero()
{
    Measurement m;
    m.setParameter(ParameterSemanticCalibrationFactor, 0.0, -1, m.key(ChargeRaw).id);
    m.syncController();
    LogCapture log;
    m.deliver(ChargeRaw, 0.0, chargeDelivery({3e-12f}));
    QVERIFY(waitForWorker());
    QVERIFY(log.contains(QStringLiteral("Charge Data will be scaled to 0!")));
    for (const float x : channelValues(m, 10000))
        QCOMPARE(x, 0.0f);
}

void TestProcessors::overflow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("overflow");
    QTest::newRow("zeros") << QByteArray(100, 0) << false;
    // A single non-zero byte among 100 is enough to set the overflow parameter, so the flag stands
    // for the delivery as a whole and not for a share of its samples.
    QByteArray one(100, 0);
    one[40] = 1;
    QTest::newRow("one set") << one << true;
}

void TestProcessors::overflow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, overflow);
    Measurement m;
    m.container->appendChannelData(m.key(ChargeOverflow), bytesDelivery(0.0, bytes));
    QVERIFY(waitForWorker());
    QCOMPARE(parameterOf(m, ParameterSemanticOverflow, ChargeOverflow) != 0.0, overflow);

    // A span without overflow samples reads as no overflow.
    int changes = 0;
    inWorker([&] {
        changes = service()
                      ->processChannel(m.controllerData(), Timespan(50, 51),
                                       *m.channel(ChargeOverflow), m.data(), 7)
                      .size();
    });
    // The call has to report a change even though the span is empty, so that the reset value is
    // announced.
    QVERIFY(changes > 0);
    QCOMPARE(parameterOf(m, ParameterSemanticOverflow, ChargeOverflow), 0.0);
}

void TestProcessors::pdevTimeNearTheEndFallsBackToTheMidpoint()
{
    Measurement m;
    std::vector<float> samples(1000, 0.0f);
    // The peak sits on the very last sample, too close to the end to be used. The 1000 samples
    // from 2.0 on last 0.1 s, so the fallback is the middle of the delivery, 2.05.
    samples.back() = 1e-9f;
    m.deliver(ChargeRaw, 2.0, samples);
    QVERIFY(waitForWorker());
    QVERIFY(qAbs(parameterOf(m, ParameterSemanticPdExtinctionVoltageTime) - 2.05) < 1e-9);
}

void TestProcessors::calibrationActualChargeFollowsTheMaximum()
{
    Measurement m(DataContainerSemanticCalibrationLength);
    m.deliver(ChargeRaw, 0.0, chargeDelivery({3e-12f}));
    // The second delivery is lower on purpose. The actual charge must stay at the 3e-12 of the
    // first one, as it follows the running maximum and not the latest delivery.
    m.deliver(ChargeRaw, 0.1, chargeDelivery({2e-12f}));
    QVERIFY(waitForWorker());
    QVERIFY(qAbs(parameterOf(m, ParameterSemanticActualCharge) - 3e-12) < 1e-16);
}

void TestProcessors::disturbanceLevelKeepsNoVoltage()
{
    // In mode 4 a voltage delivery is accepted but leaves nothing in the three derived channels,
    // although the sine would otherwise give samples and an amplitude.
    Measurement m(DataContainerSemanticMeasurement, 4);
    m.deliver(VoltageRaw, 0.0, TestSignals::sine(2500, VoltageRate, 50.0, 1000.0, 0.0));
    QVERIFY(waitForWorker());
    QVERIFY(channelValues(m, 10004).empty());
    QVERIFY(channelValues(m, 10010).empty());
    QVERIFY(channelValues(m, 10005).empty());
}

// A stored amplitude of 10000 survives both a lower and an equal delivery. The equal row covers
// the boundary, where the stored value must come through exactly and not as a slightly different
// computed one.
void TestProcessors::voltageAmplitudeRunningMaximum_data()
{
    QTest::addColumn<double>("delivered");
    QTest::addColumn<double>("stored");
    QTest::newRow("lower delivery") << 8000.0 << 10000.0;
    QTest::newRow("equal delivery") << 10000.0 << 10000.0;
}

void TestProcessors::voltageAmplitudeRunningMaximum()
{
    QFETCH(double, delivered);
    QFETCH(double, stored);
    Measurement m;
    inWorker([&] { ParameterHelper::setAmplitude(*m.data(), m.key(10005), stored); });
    m.deliver(VoltageRaw, 0.0, TestSignals::sine(5000, VoltageRate, 50.0, delivered, 0.0));
    QVERIFY(waitForWorker());
    QCOMPARE(parameterOf(m, ParameterSemanticAmplitude, 10005), stored);
    // This channel gets the amplitude of the delivery itself and not the running maximum: 8000
    // here while the parameter stays at 10000. The 2 % margin allows for an amplitude computed
    // from sampled values.
    const std::vector<float> vwd = channelValues(m, 10010);
    QCOMPARE(vwd.size(), size_t(1));
    QVERIFY2(qAbs(vwd.front() - delivered) < 0.02 * delivered,
             qPrintable(QString::number(vwd.front())));
}

void TestProcessors::noZeroCrossingKeepsTheParameter()
{
    Measurement m;
    // A constant 500 never changes sign, so no crossing time can be found. The earlier value of
    // 123 must survive instead of being overwritten by 0 or a made-up time.
    inWorker([&] { ParameterHelper::setZeroCrossingTime(*m.data(), m.device, 1, 123.0); });
    m.deliver(VoltageRaw, 0.0, std::vector<float>(2500, 500.0f));
    QVERIFY(waitForWorker());
    QCOMPARE(parameterOf(m, ParameterSemanticZeroCrossingTime), 123.0);
}

// The factor is the nominal charge divided by the maximum: 1e-9 / 2e-3 = 5e-7. A maximum of 0
// would mean a division by zero, so the factor stays at 1.
void TestProcessors::pdCalibrationFactor_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("factor");
    QTest::newRow("maximum 2e-3") << 2e-3 << 5e-7;
    QTest::newRow("maximum 0") << 0.0 << 1.0;
}

void TestProcessors::pdCalibrationFactor()
{
    QFETCH(double, maximum);
    QFETCH(double, factor);
    Measurement m(DataContainerSemanticCalibrationLength);
    inWorker([&] {
        ParameterHelper::setValue(*m.data(), ParameterSemanticNominalCharge, m.device, -1, 1, 1e-9);
    });
    // The nominal charge was written to the measurement's data; the controller data handed to the
    // processor below is refreshed from here.
    m.syncController();
    LogCapture log;
    ChannelChangeSet changes;
    inWorker([&] {
        // The processor is wired by hand, with plain pointers into the measurement, because the
        // test sets the stored maximum itself. It lives inside the lambda, so it cannot outlast
        // the channels it points to.
        Processors::PdRawChannelProcessor processor;
        processor.setContainerSemantic(DataContainerSemanticCalibrationLength);
        processor.setControllerData(m.controllerData().data());
        processor.setData(m.data().data());
        processor.setPdRawChannel(m.floatChannel(PdRaw));
        processor.setPdChannel(m.floatChannel(10002));
        processor.setPdEventChannel(m.data()->pdEventChannel(m.key(PdRaw), 1));
        processor.pdProcessor().setCalibrationFactor(1.0);
        // The stored maximum is the running maximum: the delivery itself stays below it.
        processor.setStoredMaximum(maximum);
        m.floatChannel(PdRaw)->appendChunk(m.floatChannel(PdRaw)->createChunk(
            Timespan(0.0, 1000 / PdRate),
            makeSharedByteArray(QByteArray(1000 * int(sizeof(float)), 0)), Metadata()));
        // The span matches the chunk appended just above, 1000 samples at PdRate. The chunk has to
        // be in the raw channel first, since run works on what the channel already holds.
        changes = processor.run(Timespan(0.0, 1000 / PdRate));
    });
    QVERIFY(qAbs(parameterOf(m, ParameterSemanticCalibrationFactor, PdRaw) - factor) <
            1e-9 * factor);
    // The event channel is cleared first (kind 1), then reported again (kind 0).
    int cleared = -1;
    int reported = -1;
    for (int i = 0; i < changes.size(); ++i) {
        // Changes of other channels and parameters are mixed into the set, so just the first clear
        // and the first report of the event channel are kept, by index.
        if (changes.at(i).channelKey != m.key(10001))
            continue;
        if (changes.at(i).kind == 1 && cleared < 0)
            cleared = i;
        if (changes.at(i).kind == 0 && reported < 0)
            reported = i;
    }
    QVERIFY(cleared >= 0);
    // Order matters to whoever applies the changes one after another: a clear that came after the
    // report would discard the new events.
    QVERIFY(reported > cleared);
}

// The time difference of 8.75 µs at 1.6e8 gives a path of 1400 there and back, so 700 one way.
// Seen from the near end the event lies at 1000 - 700 = 300; seen from the far end it lies at 700.
// Position and distance add up to the length of 1000 either way.
void TestProcessors::eventPositions_data()
{
    QTest::addColumn<bool>("fromFarEnd");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("distance");
    QTest::newRow("near end") << false << 300.0 << 700.0;
    QTest::newRow("far end") << true << 700.0 << 300.0;
}

void TestProcessors::eventPositions()
{
    QFETCH(bool, fromFarEnd);
    QFETCH(double, position);
    QFETCH(double, distance);
    auto events = KernelFixtures::eventChannel();
    PdLocEvent event = pairEvent(8.75e-6, true);
    event.setFromFarEnd(fromFarEnd);
    // The Timespan returned here holds event indices, and passing it on restricts both the update
    // and the lookup to the event just added.
    const Timespan indices = events->addEvents({event});
    Processors::PdEventChannelProcessor processor;
    processor.setPdEventChannel(events.get());
    processor.updateEvents(indices, 1000.0, 1.6e8);
    const PdEventAtList updated = events->eventsIn(indices);
    QCOMPARE(updated.size(), 1);
    QVERIFY(qAbs(updated.first().first->position() - position) < 1e-6);
    QVERIFY(qAbs(updated.first().first->distanceFromFarEnd() - distance) < 1e-6);
}

void TestProcessors::locatedEventOfATdrRecord()
{
    Measurement m;
    // The voltage goes in before the PD record and covers its start, because the event takes its
    // test voltage from the amplitude channel when it is found.
    m.deliver(VoltageRaw, 0.0, TestSignals::sine(2500, VoltageRate, 50.0, 9000.0, 0.0));
    TestSignals::TdrCable cable;
    const std::vector<float> record =
        TestSignals::tdrRecord(125000, cable, {{300.0, 0.05}}, TestSignals::TdrPulse(), 1e-4);
    m.deliver(PdRaw, 0.1, record);
    QVERIFY(waitForWorker());
    PdEventAtList events;
    float voltage = std::numeric_limits<float>::quiet_NaN();
    inWorker([&] {
        PdEventChannel* channel = m.data()->pdEventChannel(m.key(PdRaw), 1);
        // Lookup of the event and of the amplitude at its time happen in one worker call, so both
        // come from the same state of the channels.
        events = channel->eventsIn(channel->timespan());
        if (!events.isEmpty())
            m.floatChannel(10005)->valueAt(events.first().first->time(), voltage);
    });
    QCOMPARE(events.size(), 1);
    const PdLocEvent* event = events.first().first;
    QVERIFY2(qAbs(event->position() - 300.0) <= 2.0,
             qPrintable(QString::number(event->position())));
    // The value started as NaN, so a finite number shows that valueAt found an amplitude. The
    // exact comparison below works because the event carries the same float widened to double.
    QVERIFY(std::isfinite(voltage));
    QCOMPARE(event->testVoltage(), double(voltage));
}

void TestProcessors::sensitivityCheckLocationIsTheFarEndFlag_data()
{
    QTest::addColumn<int>("operationMode");
    QTest::addColumn<bool>("location");
    QTest::addColumn<bool>("farEnd");
    QTest::newRow("mode 10, far end") << 10 << true << true;
    QTest::newRow("mode 10, near end") << 10 << false << false;
    // Only operation mode 10 takes the configured location.
    QTest::newRow("mode 6, far end configured") << 6 << true << false;
}

void TestProcessors::sensitivityCheckLocationIsTheFarEndFlag()
{
    QFETCH(int, operationMode);
    QFETCH(bool, location);
    QFETCH(bool, farEnd);
    Measurement m(DataContainerSemanticSensitivityCheck, operationMode);
    // The location has to be added before syncController, so that the controller already has it
    // when the record is processed.
    ParameterHelper::addSensitivityCheckLocation(m.container.get(), location);
    m.syncController();
    TestSignals::TdrCable cable;
    m.deliver(
        PdRaw, 0.1,
        TestSignals::tdrRecord(125000, cable, {{300.0, 0.05}}, TestSignals::TdrPulse(), 1e-4));
    QVERIFY(waitForWorker());
    QList<bool> flags;
    inWorker([&] {
        PdEventChannel* channel = m.data()->pdEventChannel(m.key(PdRaw), 1);
        for (const PdEventAt& event : channel->eventsIn(channel->timespan()))
            flags.append(event.first->fromFarEnd());
    });
    // Without at least one event the loop below would check nothing and the test would pass for
    // the wrong reason.
    QVERIFY(!flags.isEmpty());
    for (bool flag : qAsConst(flags))
        QCOMPARE(flag, farEnd);
}

void TestProcessors::calibrationWithoutReflection()
{
    Measurement m(DataContainerSemanticCalibrationLength);
    // Noise alone contains no pulse pair, so no length can be derived. The measurement keeps its
    // length of 1000, and the log carries a message tagged for the user interface instead of a
    // wrong calibration.
    const std::vector<float> noise = TestSignals::whiteNoise(125000, 1e-4, 3);
    LogCapture log;
    m.deliver(PdRaw, 0.1, noise);
    QVERIFY(waitForWorker());
    QCOMPARE(parameterOf(m, ParameterSemanticCableLength), 1000.0);
    QVERIFY(log.contains(QStringLiteral("[UI]")));
    QVERIFY(log.contains(QStringLiteral("No reflection was found")));
}

void TestProcessors::sensitivityNeedsAPdChannel()
{
    Measurement m;
    int withPd = 0;
    int withoutPd = -1;
    inWorker([&] {
        AbstractChannel* sensitivity = m.channel(10011);
        // The first call proves that the sensitivity channel does give changes in this set-up. The
        // empty result after the removal can then be put down to the lacking PD channels alone.
        withPd = service()
                     ->processChannel(m.controllerData(), Timespan(0, 1), *sensitivity, m.data(), 7)
                     .size();
        // Phases 0 to 2 are cleared in turn, so no PD channel of another phase can stand in. The
        // sensitivity channel itself is not removed and its pointer stays usable.
        for (int phase = 0; phase < 3; ++phase)
            m.data()->removeChannel(m.key(10002, phase));
        withoutPd =
            service()
                ->processChannel(m.controllerData(), Timespan(0, 1), *sensitivity, m.data(), 7)
                .size();
    });
    QVERIFY(withPd > 0);
    QCOMPARE(withoutPd, 0);
}

// The factor is nominal over actual charge: 1e-9 / 4e-9 = 0.25. Outside a calibration, or with an
// actual charge of 0 that cannot be a divisor, the factor keeps the 1 it was given.
void TestProcessors::chargeCalibrationFactorFromCharges_data()
{
    QTest::addColumn<double>("actual");
    QTest::addColumn<bool>("calibration");
    QTest::addColumn<double>("factor");
    QTest::newRow("calibration") << 4e-9 << true << 0.25;
    QTest::newRow("no calibration") << 4e-9 << false << 1.0;
    QTest::newRow("actual charge 0") << 0.0 << true << 1.0;
}

void TestProcessors::chargeCalibrationFactorFromCharges()
{
    QFETCH(double, actual);
    QFETCH(bool, calibration);
    QFETCH(double, factor);
    Measurement m;
    inWorker([&] {
        const Data& data = *m.data();
        // Actual charge and factor are written first, because the nominal charge is the parameter
        // whose change triggers the calculation. Its change set supplies the key that
        // processParameter needs.
        ParameterHelper::setActualCharge(data, m.device, 1, actual);
        ParameterHelper::setCalibrationFactor(data, m.key(ChargeRaw), 1.0);
        const ChannelChangeSet set =
            ParameterHelper::setValue(data, ParameterSemanticNominalCharge, m.device, -1, 1, 1e-9);
        service()->processParameter(set.parameterKeys().first(), data, calibration);
    });
    QCOMPARE(parameterOf(m, ParameterSemanticCalibrationFactor, ChargeRaw), factor);
    // Other phases keep theirs.
    QCOMPARE(parameterOf(m, ParameterSemanticCalibrationFactor, ChargeRaw, 2),
             parameterOf(m, ParameterSemanticCalibrationFactor, ChargeRaw, 0));
}

void TestProcessors::capacitanceAndDielectricLoss_data()
{
    QTest::addColumn<bool>("resistance");
    QTest::newRow("with resistance") << true;
    QTest::newRow("without resistance") << false;
}

void TestProcessors::capacitanceAndDielectricLoss()
{
    QFETCH(bool, resistance);
    Measurement m;
    // The source is a device of its own, apart from the PD device, so the calculation has to
    // gather its inputs from two devices of the same phase.
    const ManagedDeviceUuid source(QUuid::createUuid());
    const auto addSourceParameter = [&](int semantic, double value) {
        ParameterInfo info;
        info.semantic = semantic;
        info.name = QStringLiteral("Source %1").arg(semantic);
        info.phaseId = 1;
        m.container->addParameter(info, source, nullptr, value);
    };
    const double L = 10.0, C0 = 1e-9, R = 5.0, f = 50.0, delta = 2.0;
    addSourceParameter(ParameterSemanticDeviceQuantity21, L);
    addSourceParameter(ParameterSemanticDeviceQuantity22, C0);
    if (resistance)
        addSourceParameter(ParameterSemanticDeviceQuantity20, R);
    // The PD device supplies the attenuation with its raw voltage channel.
    ParameterInfo attenuation;
    attenuation.semantic = ParameterSemanticChannelQuantity23;
    attenuation.name = QStringLiteral("Attenuation");
    attenuation.phaseId = 1;
    attenuation.channelId = m.key(VoltageRaw).id;
    m.container->addParameter(attenuation, m.device, nullptr, delta);
    // With the source's inputs present the set-up adds the two results.
    m.container->controller()->setupData(m.container.get());
    QVERIFY(waitForWorker());
    inWorker([&] {
        const Data& data = *m.data();
        const ChannelChangeSet set = ParameterHelper::setValue(
            data, ParameterSemanticFrequency, m.device, m.key(VoltageRaw).id, 1, f);
        service()->processParameter(set.parameterKeys().first(), data, false);
    });
    // Worked by hand from C = 1 / (((2 pi f)^2 + delta^2) L) - C0 and
    // D = (2 delta L - R) / (2 pi f L).
    const double w = 2.0 * M_PI * f;
    const double capacitance = 1.0 / ((w * w + delta * delta) * L) - C0;
    // Checks the formula in the test against a number: 1 / (98700 * 10) is about 1.01317e-6, less
    // 1e-9 gives 1.01217e-6. A slip in the expression would otherwise be compared with itself.
    QVERIFY(qAbs(capacitance - 1.01217e-6) < 1e-10);
    const double written = parameterOf(m, ParameterSemanticCapacitance, VoltageRaw);
    QVERIFY2(qAbs(written - capacitance) < 1e-12, qPrintable(QString::number(written)));
    const double loss = parameterOf(m, ParameterSemanticDielectricLoss, VoltageRaw);
    // The loss is stored as a percentage, hence the factor of 100: 35 / 3141.6 * 100 is about
    // 1.114. Without a resistance the negated comparison accepts both a value of 0 and the NaN of
    // a parameter that was not found.
    if (resistance)
        QVERIFY(qAbs(loss - (2.0 * delta * L - R) / (w * L) * 100.0) < 1e-9);
    else
        QVERIFY(!(loss > 0.0));
}

void TestProcessors::extinctionVoltageFromAChunkNotCached()
{
    const ManagedDeviceUuid device(QUuid::createUuid());
    ChannelInfo info = KernelFixtures::channelInfo(2, 10.0, 10005);
    info.phaseId = 1;
    auto* backend = new MemoryBackend(0);
    const std::vector<float> amplitudes{1000.0f, 2000.0f, 3000.0f, 4000.0f};
    // The samples exist only in the backend, as the empty cache check below confirms. At 10 Hz
    // they lie at 10.0, 10.1, 10.2 and 10.3, so 10.21 is nearest to the third one, 3000.
    backend->store.insert(Timespan(10.0, 10.4), KernelFixtures::bytesOf(amplitudes));
    AbstractChannelPtr channel(new FloatChannel(info, DataContainerUuid(), device, backend));
    QVERIFY(channel->initialize());
    QVERIFY(channel->cachedChunkTimespans().isEmpty());
    Data data;
    data.addChannel(channel);
    const auto addParameter = [&](int semantic, double value) {
        ParameterInfo parameterInfo;
        parameterInfo.semantic = semantic;
        parameterInfo.name = QStringLiteral("P%1").arg(semantic);
        parameterInfo.phaseId = 1;
        parameterInfo.id = semantic;
        ParameterPtr parameter(new Parameter(parameterInfo, DataContainerUuid(), device, value));
        data.addParameter(parameter);
        return parameter->key();
    };
    // The key of the time parameter is the trigger. The voltage parameter added next starts at 0
    // and must exist beforehand, since it receives the result.
    const ParameterKey time = addParameter(ParameterSemanticPdExtinctionVoltageTime, 10.21);
    addParameter(ParameterSemanticPdExtinctionVoltage, 0.0);

    const ChannelChangeSet changes = service()->processParameter(time, data, false);
    QCOMPARE(changes.parameterKeys().size(), 1);
    QList<Parameter*> all;
    const Parameter* voltage =
        data.findParameterBySemantic(device, ParameterSemanticPdExtinctionVoltage, -1, 1, &all);
    QVERIFY(voltage);
    QCOMPARE(voltage->value().toDouble(), 3000.0);
    // Exactly one read from the backend shows that the chunk was loaded on demand, and loaded
    // once.
    QCOMPARE(backend->readChunkCalls, 1);
    // The cache can be emptied again, so the calculation has not left the chunk pinned in memory.
    channel->freeCache(false);
    QVERIFY(channel->cachedChunkTimespans().isEmpty());
    // Calibration measurements do not compute it.
    QCOMPARE(service()->processParameter(time, data, true).size(), 0);
}

// Semantic 2 finds the length, 8.0e7 * 5e-6 / 2 = 200, and semantic 3 the velocity, 2 * 200 / 5e-6
// = 8.0e7. The halving is for the way there and back. In the last two rows nothing can be
// calibrated, so the starting length of 500 remains.
void TestProcessors::calibrationLocation_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<double>("timeDifference");
    QTest::addColumn<bool>("located");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("velocity");
    QTest::addColumn<bool>("calibrated");
    QTest::newRow("length") << 2 << 5e-6 << true << 200.0 << 8.0e7 << true;
    QTest::newRow("velocity") << 3 << 5e-6 << true << 200.0 << 8.0e7 << true;
    QTest::newRow("no time difference") << 2 << 0.0 << true << 500.0 << 8.0e7 << false;
    QTest::newRow("no pulse pair") << 2 << 5e-6 << false << 500.0 << 8.0e7 << false;
}

void TestProcessors::calibrationLocation()
{
    QFETCH(int, semantic);
    QFETCH(double, timeDifference);
    QFETCH(bool, located);
    QFETCH(double, length);
    QFETCH(double, velocity);
    QFETCH(bool, calibrated);
    auto events = KernelFixtures::eventChannel();
    events->addEvents({pairEvent(timeDifference, located)});
    CalibrationLocation input;
    input.phase = 1;
    input.containerSemantic = semantic;
    // Each calibration starts from the other quantity; the calibrated one must come out.
    input.cableLength = semantic == 3 ? 200.0 : 500.0;
    input.cableVelocity = semantic == 2 ? 8.0e7 : 1.0e8;
    KernelFixtures::LogRecorder log;
    const CalibrationLocation result = ParameterProcessing::calibrationLocation(*events, input);
    QCOMPARE(result.calibrated, calibrated);
    if (calibrated) {
        QVERIFY(qAbs(result.cableLength - length) < 1e-9);
        QVERIFY(qAbs(result.cableVelocity - velocity) < 1e-3);
    } else {
        // A failed calibration hands back its input unchanged, so a caller can go on with the old
        // length and velocity after looking at the calibrated flag.
        QCOMPARE(result.cableLength, input.cableLength);
        QCOMPARE(result.cableVelocity, input.cableVelocity);
        // The two failures are told apart in the log. A located pair with no time difference is a
        // critical message, while a missing pair is a warning for the user interface; neither may
        // appear in place of the other.
        QCOMPARE(log.count(QtCriticalMsg), located ? 1 : 0);
        QCOMPARE(log.warnings({QStringLiteral("[UI]")}), located ? 0 : 1);
    }
}

void TestProcessors::resetControllerOfACalibration()
{
    Measurement m(DataContainerSemanticCalibrationLength);
    m.setParameter(ParameterSemanticCalibrationFactor, 0.5, -1, m.key(ChargeRaw).id);
    m.syncController();
    // For a calibration, syncController does not carry the old factor over: the controller gets 1,
    // which leaves raw charge unscaled, while the measurement's own parameter keeps 0.5.
    QCOMPARE(parameterOf(m, ParameterSemanticCalibrationFactor, ChargeRaw, 1, true), 1.0);
    QCOMPARE(parameterOf(m, ParameterSemanticCalibrationFactor, ChargeRaw), 0.5);
}

// The moc file is included at the end because TestProcessors, a Q_OBJECT class, is declared in
// this source file and not in a header. Its meta-object code needs the full class above it, and
// without it the program would not link.
CORVANE_TEST_MAIN_WITH(QCoreApplication, TestProcessors)
#include "tst_processors.moc"
