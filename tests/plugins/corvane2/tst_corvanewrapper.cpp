/*
 * Checks how the wrapper turns the chunks of its device into the chunks the program receives: held
 * for their test voltage, cut, blanked, averaged, dropped or passed on. No device is connected;
 * tests write its values into the stores, choose a run with setUpRun and feed made-up chunks to
 * processIncomingChunk. Results are announced by a signal with channel and token, and published()
 * trades those tokens for the data. A scripted model supplies the frequency and envelope of the
 * test voltage, so the script has to be set before the chunk that triggers the estimate. The last
 * data tests send the same records through the queue and through a second wrapper directly and
 * demand equal results.
 */
#include "device/corvane_v2.h"
#include "device/corvanewrapper_v2.h"
#include "processing/pdanalysis/pdsignalservice.h"
#include "processing/pdanalysis/pdtestvoltage.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"
#include "fakequery.h"
#include "scriptedtestvoltage.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Stands for a frequency that could not be determined, both as input from the script and as the
// reading of parameter 2013.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Runs of samples as {first, last}.
using Runs = QVector<QPair<int, int>>;

// Makes a chunk of equal samples. NaN as trigger means none; otherwise the trigger time goes under
// metadata key 2 as a span of zero length, which is where the wrapper's trigger handling is fed
// from in these tests.
ChannelData floatChunk(int channel, double time, int samples, float value = 1.0f,
                       double trigger = std::nan(""))
{
    ChannelData chunk;
    chunk.channel = channel;
    chunk.time = time;
    // The size is in bytes and the memory starts uninitialized, so the fill below has to cover
    // every sample.
    chunk.data = ByteArrayPtr::create(samples * int(sizeof(float)), Qt::Uninitialized);
    float* data = reinterpret_cast<float*>(chunk.data->data());
    std::fill(data, data + samples, value);
    // NaN compares unequal to everything, itself included, so isnan is the way to detect the
    // default.
    if (!std::isnan(trigger))
        chunk.metadata[2].insert(Timespan(trigger, trigger), QVariant());
    return chunk;
}

// Counterpart of floatChunk for channels with raw bytes, such as 1028. The size of the chunk is
// the number of bytes given.
ChannelData byteChunk(int channel, double time, const QByteArray& bytes,
                      double trigger = std::nan(""))
{
    ChannelData chunk;
    chunk.channel = channel;
    chunk.time = time;
    chunk.data = ByteArrayPtr::create(bytes);
    if (!std::isnan(trigger))
        chunk.metadata[2].insert(Timespan(trigger, trigger), QVariant());
    return chunk;
}

// A plain copy keeps the same data pointer, and processing may change samples in place. A record
// given to two wrappers therefore needs a byte array of its own for each.
ChannelData deepCopy(const ChannelData& chunk)
{
    ChannelData copy = chunk;
    if (chunk.data)
        copy.data = ByteArrayPtr::create(*chunk.data);
    return copy;
}

// Returns -1 when there is no data at all, which keeps that case apart from an empty chunk with 0
// samples, a valid result in averagedShortChunksPassOncePerSecond.
int samplesOf(const ChannelData& chunk)
{
    return chunk.data ? chunk.data->size() / int(sizeof(float)) : -1;
}

} // namespace

// Every test starts with a fresh wrapper from init(), which cleanup() deletes again. The log
// engine is installed once for all tests and merely emptied between them.
class TestCorvaneWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ownParametersBesideTheDevice();
    void tokenTakenOnce();
    void settingsSwitchOptions();

    void crSlopeCutToHalfPeriod();
    void pdChunkWaitsForItsTestVoltage_data();
    void pdChunkWaitsForItsTestVoltage();
    void unusableFrequencyLeavesWindowAlone_data();
    void unusableFrequencyLeavesWindowAlone();
    void chunkWithoutTriggerFlushesPending();
    void frontCutMovesStartTime();
    void blankingAroundTrigger_data();
    void blankingAroundTrigger();

    void missingTestVoltageReleasedByLaterEstimate();
    void missingTestVoltageReleasedAfterTimeLimit();
    void startClearsLeftoversWithOneWarning();

    void sineModesDropPdUntilFrequency();
    void binaryChannelsOnlyWhenAsked();

    void averagingReducesLongChunks();
    void averagedPulsesMatchOneByOneAveraging();
    void pulseWindowsFollowRisingEdges_data();
    void pulseWindowsFollowRisingEdges();
    void averagedShortChunksPassOncePerSecond();
    void triggerSearchHalvesUntilFirstPdChunk();
    void zeroAmplitudeWritesNoTriggerLevel();
    void overflowFlag_data();
    void overflowFlag();
    void queuedAveragingHandsOverWhatTheDirectRoadDoes();
    void queuedCutsHandOverWhatTheDirectRoadDoes();

    void closeRefusedWhileFirmwareIsWritten();

private:
    void setUpRun(int measurementMode, int operationMode, int hvSourceType = -1,
                  const QVariantHash& settings = {});
    // Every chunk published so far, taken from the wrapper in order.
    QList<ChannelData> published();
    // Queues the records as the device announces them and gives the device's stop: the direct
    // road's chunks are all there at the stop, the queue is empty after it, and the chunks
    // published are those of the direct road in the same order, with the same bytes and times.
    void queueAsDirect(const QList<ChannelData>& records, CorvaneWrapper_v2& direct,
                       const QSignalSpy& directChunks, QList<ChannelData>* queued);

    CorvaneWrapper_v2* m_wrapper = nullptr;
    // The models made by the factory keep a pointer to this object. Tests change it in place, even
    // during a run, and the next estimate sees the new values.
    ModelScript m_script;
    QSignalSpy* m_spy = nullptr;
    RecordingEngine* m_log = nullptr;
};

void TestCorvaneWrapper::initTestCase()
{
    CoreContext::registerMetaTypes();
    m_log = installRecordingEngine();
}

void TestCorvaneWrapper::init()
{
    // Resets frequency, failures and recorded kinds, so nothing set by an earlier test carries
    // over.
    m_script = ModelScript();
    m_wrapper = new CorvaneWrapper_v2;
    // The factory is set before initialize() so that no real model is created first. It notes the
    // kind it was asked for, which settingsSwitchOptions reads back.
    m_wrapper->setTestVoltageFactory([this](int kind) -> InterfacePdTestvoltage* {
        m_script.kinds.append(kind);
        return new ScriptedModel(&m_script);
    });
    QVERIFY(m_wrapper->initialize());
    // No device is there: the tests play its part through the stores.
    m_wrapper->device()->protocolThread()->quit();
    // Waiting for the thread to end makes sure it no longer touches the stores when a test starts
    // writing to them.
    QVERIFY(m_wrapper->device()->protocolThread()->wait(10000));
    m_spy = new QSignalSpy(m_wrapper, &AbstractDevice::channelDataAvailable);
    // Messages logged during setup must not count in tests that expect an exact number of
    // warnings.
    m_log->clear();
}

// The spy goes first, while the wrapper it watches still exists.
void TestCorvaneWrapper::cleanup()
{
    delete m_spy;
    delete m_wrapper;
    m_wrapper = nullptr;
}

// Brings the wrapper into a running state. In these tests measurement mode 0 is the windowed run,
// 1 averages and 2 passes chunks on without either. The store values, settings and environment are
// all in place before start(). A negative hvSourceType leaves value 1178 unset.
void TestCorvaneWrapper::setUpRun(int measurementMode, int operationMode, int hvSourceType,
                                  const QVariantHash& settings)
{
    auto data = m_wrapper->device()->dataStore();
    data->update(2001, operationMode, 0);
    if (hvSourceType >= 0)
        data->update(1178, hvSourceType, 0);
    m_wrapper->setSettings(settings);
    FakeQuery query;
    query.mode = measurementMode;
    m_wrapper->setEnvironment(query);
    m_wrapper->start();
    // Clearing comes last, so that whatever start() announced or logged does not count against the
    // test.
    m_spy->clear();
    m_log->clear();
}

void TestCorvaneWrapper::queueAsDirect(const QList<ChannelData>& records, CorvaneWrapper_v2& direct,
                                       const QSignalSpy& directChunks, QList<ChannelData>* queued)
{
    m_spy->clear();
    QSignalSpy stops(m_wrapper, &AbstractDevice::stopped);
    // Stays at -1 if the stop never comes, which cannot be mistaken for a stop before the first
    // chunk.
    int chunksBeforeStop = -1;
    const QMetaObject::Connection atStop = connect(m_wrapper, &AbstractDevice::stopped, this,
                                                   [&] { chunksBeforeStop = int(m_spy->size()); });
    // The caller's records have already gone through the direct wrapper as copies; these are
    // copied too, so both roads begin with the same samples.
    for (const ChannelData& record : qAsConst(records))
        m_wrapper->queueIncomingChunk(deepCopy(record));
    emit m_wrapper->device()->stopped(0);
    // wait() sees just emissions that come after it is called. If the stop was already passed on
    // during the emit, it times out and the count decides instead.
    const bool stopped = stops.wait(20000) || stops.size() == 1;
    disconnect(atStop);
    QVERIFY(stopped);
    QCOMPARE(m_wrapper->queuedChunkCount(), 0);

    // The number noted inside the stop handler shows that no chunk trailed behind the stop.
    QCOMPARE(chunksBeforeStop, int(directChunks.size()));
    *queued = published();
    QCOMPARE(queued->size(), int(directChunks.size()));
    // The direct chunks are taken here and not earlier, one for each queued chunk. Each pair has
    // to agree in channel, time, metadata and bytes, which also proves the order.
    for (int i = 0; i < queued->size(); ++i) {
        const QList<QVariant>& args = directChunks.at(i);
        const ChannelData expected =
            direct.takeChannelData(args.at(0).toInt(), args.at(1).toInt(), nullptr);
        const ChannelData& chunk = queued->at(i);
        QCOMPARE(chunk.channel, expected.channel);
        QCOMPARE(chunk.time, expected.time);
        QVERIFY(chunk.metadata == expected.metadata);
        QVERIFY(chunk.data && expected.data);
        QCOMPARE(*chunk.data, *expected.data);
    }
}

// Empties the spy, so each call returns just what came since the last one. A token the wrapper
// does not accept shows up as channel -1 and fails the caller's channel check. Taken chunks no
// longer count as untaken in the wrapper.
QList<ChannelData> TestCorvaneWrapper::published()
{
    QList<ChannelData> result;
    for (const QList<QVariant>& args : qAsConst(*m_spy)) {
        bool ok = false;
        result.append(m_wrapper->takeChannelData(args.at(0).toInt(), args.at(1).toInt(), &ok));
        if (!ok)
            result.last().channel = -1;
    }
    m_spy->clear();
    return result;
}

// The wrapper lists the device's parameters first and appends five of its own. Reads and writes
// are told apart by id: own ones stay in the wrapper, the rest goes on to the device.
void TestCorvaneWrapper::ownParametersBesideTheDevice()
{
    const QList<int> ids = m_wrapper->parameters();
    QCOMPARE(ids.mid(0, ids.size() - 5), m_wrapper->device()->parameters());
    QCOMPARE(ids.mid(ids.size() - 5), (QList<int>{2013, 2014, 2015, 2016, 2017}));
    ParameterInfo info;
    QVERIFY(m_wrapper->parameterInfo(2016, info));
    QCOMPARE(info.name, QStringLiteral("Charge to voltage factor"));
    QCOMPARE(info.baseunit, QStringLiteral("V/C"));
    QVERIFY(m_wrapper->parameterInfo(1049, info)); // the device's

    // Own value 2017 reads as invalid while nothing is running.
    QVERIFY(!m_wrapper->parameterValue(2017).isValid());
    // Nothing measured yet.
    QVERIFY(!m_wrapper->parameterValue(2013).isValid());

    auto store = m_wrapper->device()->deviceStore();
    const QList<int> pendingBefore = store->changedParameters();
    QCOMPARE(m_wrapper->setParameterValue(2014, 1234.5), 0);
    QCOMPARE(m_wrapper->parameterValue(2014), QVariant(1234.5));
    // An own parameter must not appear among the changes waiting to be sent to the device, while
    // 1049 below must.
    QCOMPARE(store->changedParameters(), pendingBefore);
    m_wrapper->setParameterValue(1049, 0.25f);
    QVERIFY(store->changedParameters().contains(1049));
    QCOMPARE(store->newValue(1049).toFloat(), 0.25f);
}

// A token is good for one take; the second reports failure through ok. A failing take must also
// cope with a null ok pointer. The sample -2 comes back as 2, so charge is published as a
// magnitude.
void TestCorvaneWrapper::tokenTakenOnce()
{
    setUpRun(2, 0);
    m_wrapper->processIncomingChunk(floatChunk(1018, 1.0, 10, -2.0f));
    QCOMPARE(m_spy->size(), 1);
    const int token = m_spy->first().at(1).toInt();
    bool ok = false;
    const ChannelData chunk = m_wrapper->takeChannelData(1018, token, &ok);
    QVERIFY(ok);
    QCOMPARE(reinterpret_cast<const float*>(chunk.data->constData())[0], 2.0f);
    m_wrapper->takeChannelData(1018, token, &ok);
    QVERIFY(!ok);
    m_wrapper->takeChannelData(1018, token, nullptr);
}

// The setting names are negative, so 0 switches an option on and 1 switches it off. The first
// three checks pin the defaults that hold without any settings.
void TestCorvaneWrapper::settingsSwitchOptions()
{
    QVERIFY(m_wrapper->postAcquisitionCut());
    QVERIFY(!m_wrapper->adaptiveGain());
    QVERIFY(m_wrapper->onlyFloatChannels());
    m_wrapper->setSettings(
        {{"NoAdaptiveGain", 0}, {"NoPostAquisitionCut", 1}, {"NoBinaryChannels", "no number"}});
    QVERIFY(!m_wrapper->postAcquisitionCut());
    QVERIFY(m_wrapper->adaptiveGain());
    // A text that is no number does not switch the binary channels on.
    QVERIFY(m_wrapper->onlyFloatChannels());
    m_wrapper->setSettings({{"NoBinaryChannels", 0}});
    QVERIFY(!m_wrapper->onlyFloatChannels());

    // Operation mode 6 makes the wrapper wait for the test voltage and request model kind 2; mode
    // 0 does neither and requests kind 0. The kind is recorded by the factory from init().
    setUpRun(0, 6);
    QVERIFY(m_wrapper->waitsForTestVoltage());
    QCOMPARE(m_script.kinds.last(), 2);
    setUpRun(0, 0);
    QVERIFY(!m_wrapper->waitsForTestVoltage());
    QCOMPARE(m_script.kinds.last(), 0);
}

// At 0.1 Hz a period lasts 10 s and half of it 5 s. Of the 6 s in each chunk 4.9 s are kept:
// 980000 of 1200000 samples at 200 kHz for channel 1018 and 490000 of 600000 at 100 kHz for 1021.
// The start time stays at the trigger.
void TestCorvaneWrapper::crSlopeCutToHalfPeriod()
{
    m_script.frequency = 0.1;
    setUpRun(0, 5);
    const double t0 = 100.0;
    m_wrapper->processIncomingChunk(floatChunk(1018, t0, 200000 * 6, 1.0f, t0));
    // The charge chunk is held until the test voltage of the same trigger has given the frequency
    // its cut depends on.
    QCOMPARE(m_spy->size(), 0);
    m_wrapper->processIncomingChunk(floatChunk(1021, t0, 100000 * 6, 1.0f, t0));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 2);
    QCOMPARE(chunks[0].channel, 1018);
    QCOMPARE(samplesOf(chunks[0]), 200000 * 49 / 10);
    QCOMPARE(chunks[1].channel, 1021);
    QCOMPARE(samplesOf(chunks[1]), 100000 * 49 / 10);
    QCOMPARE(chunks[1].time, t0);
    QCOMPARE(m_wrapper->parameterValue(2013), QVariant(0.1));
    QCOMPARE(m_wrapper->pendingChunkCount(), 0);
}

void TestCorvaneWrapper::pdChunkWaitsForItsTestVoltage_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("hvSourceType");
    QTest::addColumn<double>("end"); // after the trigger
    // The shortest limit wins. Ten periods of 999 Hz take about 10.01 ms, well inside the 50 ms
    // window; at 100 Hz they would take 100 ms, so the next row ends at 50 ms.
    QTest::newRow("ten periods") << 999.0 << 0 << 10.0 / 999.0;
    QTest::newRow("pd window") << 100.0 << 0 << 0.05;
    // The linear envelope crosses the threshold (15000 of 30000) halfway through the 16 ms
    // test-voltage chunk.
    QTest::newRow("decay") << 100.0 << 1 << 0.008;
}

// The chunk lasts 52 ms, longer than the longest window, so its end cannot pass for a cut. The
// first 0.5 ms after the trigger are always cut off. For the "decay" row that leaves 7.5 ms, or
// 937500 samples at 125 MHz.
void TestCorvaneWrapper::pdChunkWaitsForItsTestVoltage()
{
    QFETCH(double, frequency);
    QFETCH(int, hvSourceType);
    QFETCH(double, end);
    m_script.frequency = frequency;
    setUpRun(0, 0, hvSourceType);
    const double t0 = 20.0;
    const double fs = 125e6;
    m_wrapper->processIncomingChunk(floatChunk(1001, t0, int(0.052 * fs), 1.0f, t0));
    QCOMPARE(m_spy->size(), 0);
    QCOMPARE(m_wrapper->pendingChunkCount(), 1);
    m_wrapper->processIncomingChunk(floatChunk(1021, t0, 1600, 1.0f, t0));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 2);
    QCOMPARE(chunks[0].channel, 1001);
    QVERIFY(qAbs(chunks[0].time - (t0 + 0.0005)) < 1e-9);
    const double expected = (end - 0.0005) * fs;
    // Two samples of tolerance allow for rounding the start and end times to sample positions.
    QVERIFY2(
        qAbs(samplesOf(chunks[0]) - expected) <= 2,
        qPrintable(
            QStringLiteral("%1 samples, %2 expected").arg(samplesOf(chunks[0])).arg(expected)));
}

void TestCorvaneWrapper::unusableFrequencyLeavesWindowAlone_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<bool>("failing");
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("not measured") << 50.0 << true;
    QTest::newRow("infinite") << Infinity << false;
    // Just past the limit: 999 Hz still shortens the window in pdChunkWaitsForItsTestVoltage, 1000
    // Hz is no longer used.
    QTest::newRow("1000 Hz") << 1000.0 << false;
}

// Without a usable frequency the chunks still have to be released, and at full length: 40000 and
// 20000 samples, 0.2 s each. A failed estimate also leaves infinity in parameter 2013.
void TestCorvaneWrapper::unusableFrequencyLeavesWindowAlone()
{
    QFETCH(double, frequency);
    QFETCH(bool, failing);
    m_script.frequency = frequency;
    if (failing)
        m_script.failing = {1};
    setUpRun(0, 0, 7);
    const double t0 = 5.0;
    m_wrapper->processIncomingChunk(floatChunk(1018, t0, 40000, 1.0f, t0));
    m_wrapper->processIncomingChunk(floatChunk(1021, t0, 20000, 1.0f, t0));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 2);
    QCOMPARE(samplesOf(chunks[0]), 40000);
    QCOMPARE(samplesOf(chunks[1]), 20000);
    if (failing)
        QCOMPARE(m_wrapper->parameterValue(2013), QVariant(Infinity));
}

// A chunk without trigger cannot be matched with a test voltage, so it goes straight out and ends
// the waiting of everything held. The held chunks follow by trigger time, 1.0 before 3.0, although
// they arrived the other way round.
void TestCorvaneWrapper::chunkWithoutTriggerFlushesPending()
{
    setUpRun(0, 0);
    m_wrapper->processIncomingChunk(floatChunk(1001, 3.0, 1000, 1.0f, 3.0));
    m_wrapper->processIncomingChunk(floatChunk(1018, 1.0, 100, 1.0f, 1.0));
    QCOMPARE(m_wrapper->pendingChunkCount(), 2);
    m_wrapper->processIncomingChunk(floatChunk(1021, 7.0, 100));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 3);
    QCOMPARE(chunks[0].channel, 1021);
    QCOMPARE(chunks[1].channel, 1018); // ascending trigger times
    QCOMPARE(chunks[2].channel, 1001);
    QCOMPARE(m_wrapper->pendingChunkCount(), 0);
}

// The chunk begins 1 ms before its trigger. At 100 kHz these are 100 samples or 400 bytes, which
// are removed, and the start time moves forward by the same 1 ms. The end stays, because 10 ms of
// data are far shorter than the half period of 5 s.
void TestCorvaneWrapper::frontCutMovesStartTime()
{
    m_script.frequency = 0.1;
    setUpRun(0, 5);
    const double t0 = 42.0;
    m_wrapper->processIncomingChunk(floatChunk(1021, t0 - 0.001, 1000, 1.0f, t0));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks[0].data->size(), 4000 - 400);
    QCOMPARE(chunks[0].time, (t0 - 0.001) + 0.001);
}

// Without a gating time the high-voltage source decides how much is blanked; a given time takes
// its place, and 0 switches blanking off even for source 1. At 200 kHz the 300 samples are 1.5 ms
// and the 100 are 0.5 ms. A gating time of 1 ms zeroes 400 samples, which is 2 ms and so twice the
// time given.
void TestCorvaneWrapper::blankingAroundTrigger_data()
{
    QTest::addColumn<int>("hvSourceType");
    QTest::addColumn<QVariant>("gatingTime");
    QTest::addColumn<int>("zeros");
    QTest::newRow("gating time 0") << 1 << QVariant(0.0) << 0;
    QTest::newRow("source 1") << 1 << QVariant() << 300;
    QTest::newRow("source 2") << 2 << QVariant() << 100;
    QTest::newRow("gating time 1 ms") << 2 << QVariant(0.001) << 400;
    QTest::newRow("no source") << 9 << QVariant() << 0;
}

void TestCorvaneWrapper::blankingAroundTrigger()
{
    QFETCH(int, hvSourceType);
    QFETCH(QVariant, gatingTime);
    QFETCH(int, zeros);
    // The cut is switched off so that all 2000 samples remain and the count of zeros depends on
    // blanking alone.
    QVariantHash settings{{"NoPostAquisitionCut", 1}};
    if (gatingTime.isValid())
        settings.insert("GatingTime", gatingTime);
    setUpRun(0, 0, hvSourceType, settings);
    const double t0 = 10.0;
    // Ten milliseconds of data with the trigger in the middle, at sample 1000, leave room for the
    // widest blanking on both sides. Samples outside it turn from -1 to 1, so zeros and ones
    // together must make up the whole chunk.
    m_wrapper->processIncomingChunk(floatChunk(1018, t0 - 0.005, 2000, -1.0f, t0));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 1);
    const float* samples = reinterpret_cast<const float*>(chunks[0].data->constData());
    QCOMPARE(int(std::count(samples, samples + 2000, 0.0f)), zeros);
    QCOMPARE(int(std::count(samples, samples + 2000, 1.0f)), 2000 - zeros);
}

// The test voltage for trigger 1.0 never comes. When the estimate for trigger 2.0 arrives, the
// older chunks go out first in their order of arrival, so time does not run backwards for the
// program. The two stranded chunks cause one warning between them.
void TestCorvaneWrapper::missingTestVoltageReleasedByLaterEstimate()
{
    setUpRun(0, 0);
    m_wrapper->processIncomingChunk(floatChunk(1018, 1.0, 100, 1.0f, 1.0));
    m_wrapper->processIncomingChunk(floatChunk(1001, 1.0, 100, 1.0f, 1.0));
    m_wrapper->processIncomingChunk(floatChunk(1018, 2.0, 100, 1.0f, 2.0));
    QCOMPARE(m_spy->size(), 0);
    m_wrapper->processIncomingChunk(floatChunk(1021, 2.0, 100, 1.0f, 2.0));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 4);
    QCOMPARE(chunks[0].channel, 1018);
    QCOMPARE(chunks[0].time, 1.0);
    QCOMPARE(chunks[1].channel, 1001);
    QCOMPARE(chunks[2].channel, 1018);
    QCOMPARE(chunks[2].time, 2.0);
    QCOMPARE(chunks[3].channel, 1021);
    const QStringList warnings = m_log->texts(QxtLogger::WarningLevel);
    QCOMPARE(warnings.filter("published without test voltage estimate").size(), 1);
}

// Here no later estimate comes either, so a timer has to release the chunks. The short limit is
// set before the run starts.
void TestCorvaneWrapper::missingTestVoltageReleasedAfterTimeLimit()
{
    m_wrapper->setPendingLimit(100);
    setUpRun(0, 0);
    m_wrapper->processIncomingChunk(floatChunk(1018, 1.0, 100, 1.0f, 1.0));
    m_wrapper->processIncomingChunk(floatChunk(1001, 1.0, 100, 1.0f, 1.0));
    QCOMPARE(m_spy->size(), 0);
    // The wait runs the event loop, without which the timer could not fire.
    QVERIFY(QTest::qWaitFor([&] { return m_spy->size() == 2; }, 5000));
    QCOMPARE(m_wrapper->pendingChunkCount(), 0);
    QCOMPARE(m_log->texts(QxtLogger::WarningLevel)
                 .filter("published without test voltage estimate")
                 .size(),
             1);
}

// Three chunks are left over: two of channel 1018 were announced but not taken, and one of 1001 is
// still held. The next start has to drop them together and announce none of them.
void TestCorvaneWrapper::startClearsLeftoversWithOneWarning()
{
    setUpRun(0, 0);
    m_wrapper->processIncomingChunk(floatChunk(1018, 1.0, 100, 1.0f, 1.0));
    m_wrapper->processIncomingChunk(floatChunk(1018, 2.0, 100));
    QCOMPARE(m_wrapper->pendingChunkCount(), 0); // flushed by the chunk without trigger
    m_wrapper->processIncomingChunk(floatChunk(1001, 3.0, 100, 1.0f, 3.0));
    QCOMPARE(m_wrapper->pendingChunkCount(), 1);
    QCOMPARE(m_wrapper->untakenChunkCount(), 2);
    QSignalSpy notifications(m_wrapper, &AbstractDevice::notification);
    m_spy->clear();
    m_log->clear();
    m_wrapper->start();
    QCOMPARE(m_wrapper->pendingChunkCount(), 0);
    QCOMPARE(m_wrapper->untakenChunkCount(), 0);
    QCOMPARE(m_spy->size(), 0);
    const QStringList warnings = m_log->texts(QxtLogger::WarningLevel).filter("[CorvaneWrapper]:");
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains("dropped at start: 3"));
    // Gives a queued notification the chance to arrive. The leftovers are a matter for the log and
    // must not be shown to the operator.
    QTest::qWait(10);
    QCOMPARE(notifications.size(), 0);
}

// In these modes PD data without a known frequency is dropped and not held, so nothing is pending
// and just charge and test voltage come out. The first finite frequency ends the waiting, and from
// then on a PD chunk passes at once. Each setUpRun puts the wrapper back to waiting.
void TestCorvaneWrapper::sineModesDropPdUntilFrequency()
{
    for (int mode : {3, 6, 7}) {
        m_script.frequency = Infinity;
        setUpRun(0, mode);
        QVERIFY(m_wrapper->waitsForTestVoltage());
        m_wrapper->processIncomingChunk(floatChunk(1001, 1.0, 100, 1.0f, 1.0));
        m_wrapper->processIncomingChunk(floatChunk(1018, 1.0, 100, 1.0f, 1.0));
        m_wrapper->processIncomingChunk(floatChunk(1021, 1.0, 100, 1.0f, 1.0));
        QCOMPARE(m_wrapper->pendingChunkCount(), 0);
        QList<ChannelData> chunks = published();
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(chunks[0].channel, 1018);
        QCOMPARE(chunks[1].channel, 1021);

        m_script.frequency = 50.0;
        m_wrapper->processIncomingChunk(floatChunk(1021, 2.0, 100, 1.0f, 2.0));
        QVERIFY(!m_wrapper->waitsForTestVoltage());
        m_wrapper->processIncomingChunk(floatChunk(1001, 2.0, 100, 1.0f, 2.0));
        chunks = published();
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(chunks[1].channel, 1001);
    }
}

// By default the raw bytes of channel 1028 are not announced. With the option set to 0 they pass
// through at their full length.
void TestCorvaneWrapper::binaryChannelsOnlyWhenAsked()
{
    setUpRun(2, 0);
    m_wrapper->processIncomingChunk(byteChunk(1028, 1.0, QByteArray(10, '\0')));
    QCOMPARE(m_spy->size(), 0);
    setUpRun(2, 0, -1, {{"NoBinaryChannels", 0}});
    m_wrapper->processIncomingChunk(byteChunk(1028, 1.0, QByteArray(10, '\0')));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks[0].data->size(), 10);
}

void TestCorvaneWrapper::averagingReducesLongChunks()
{
    setUpRun(1, 0);
    const int n = 625000; // 5 ms at 125 MHz
    ChannelData chunk = floatChunk(1001, 1.0, n, 0.0f);
    float* samples = reinterpret_cast<float*>(chunk.data->data());
    // The pulses are 150000 samples apart, more than the 112500 the pulse search rests after an
    // edge, so each gets a window of its own.
    for (int at : {150000, 300000, 450000})
        samples[at] = 0.8f;
    m_wrapper->processIncomingChunk(std::move(chunk));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 1);
    // All windows are averaged into one of 100000 samples, 0.8 ms at 125 MHz, and that window
    // replaces the record.
    QCOMPARE(samplesOf(chunks[0]), 100000);
    // The measured amplitude set the trigger level: half of it at a gain of 0 dB.
    QCOMPARE(m_wrapper->device()->deviceStore()->newValue(1049).toFloat(), 0.4f);
}

void TestCorvaneWrapper::averagedPulsesMatchOneByOneAveraging()
{
    // Three pulse windows over noise, the first one overlapping the head of the record that the
    // average is written to; two records, so the second one weighs against the first.
    setUpRun(1, 0);
    const int n = 625000;
    const int window = 100000;
    const int pre = 50000;
    // One filter serves both records, since its state is what makes the second average weigh
    // against the first. A new one for each record would give other results.
    std::unique_ptr<InterfacePdLocFilter> reference(PdSignalService::createAveragingFilter());
    // The fixed seed gives the same noise in each run.
    QRandomGenerator random(7);
    for (int record = 0; record < 2; ++record) {
        ChannelData chunk = floatChunk(1001, 1.0 + record, n, 0.0f);
        float* samples = reinterpret_cast<float*>(chunk.data->data());
        // Noise within 0.01, doubled for the second record so that the two records differ.
        for (int i = 0; i < n; ++i)
            samples[i] = float(random.bounded(0.02) - 0.01) * float(record + 1);
        // The window of the pulse at 60000 runs from 10000 to 109999 and so reaches into the first
        // 100000 samples, where the average is written.
        const QVector<int> pulses{60000, 200000, 400000};
        for (int at : pulses)
            samples[at] = 0.8f;
        std::vector<float> expected(samples, samples + n);
        // Input and output lie in the same buffer, as in the wrapper's record, so the windows have
        // to be averaged in rising order to give the same numbers.
        for (int at : pulses)
            QCOMPARE(PdSignalService::average(*reference, expected.data() + at - pre,
                                              expected.data(), window),
                     0);
        m_wrapper->processIncomingChunk(std::move(chunk));
        const QList<ChannelData> chunks = published();
        QCOMPARE(chunks.size(), 1);
        QCOMPARE(samplesOf(chunks[0]), window);
        const float* averaged = reinterpret_cast<const float*>(chunks[0].data->constData());
        // The floats must be exactly equal, without tolerance; a different order of the arithmetic
        // could already fail here.
        QVERIFY(std::equal(averaged, averaged + window, expected.begin()));
    }
}

void TestCorvaneWrapper::pulseWindowsFollowRisingEdges_data()
{
    // At 125 MHz a window is 100000 samples from 50000 before the edge, and the search rests
    // 112500 samples after an edge; the runs are the samples above the threshold.
    QTest::addColumn<Runs>("runs");
    // Both ends of a run belong to it, so {300000, 300000} is one sample. The second column lists
    // the edges that must get a window.
    QTest::addColumn<QVector<int>>("windowsAt");
    QTest::newRow("above from the first sample: no edge there")
        << Runs{{0, 9}, {300000, 300000}} << QVector<int>{300000};
    // The rest after 200000 reaches up to 312500, so the edge there is still ignored. Sample
    // 312501 lies below the threshold, which makes 312502 a new edge and the first to count.
    QTest::newRow("an edge while resting is passed over")
        << Runs{{200000, 200000}, {312500, 312500}, {312502, 312502}}
        << QVector<int>{200000, 312502};
    // A window for 30000 would begin before the record. The edge still starts a rest up to 142500,
    // so 100000 is ignored and 150000 is the first to get a window.
    QTest::newRow("an edge too early for a window still rests the search")
        << Runs{{30000, 30000}, {100000, 100000}, {150000, 150000}} << QVector<int>{150000};
    QTest::newRow("a long pulse counts once")
        << Runs{{524280, 524300}, {1048576, 1048576}} << QVector<int>{524280, 1048576};
    // The edges lie on or just before 524288, 786432 and 1048576, all multiples of 262144. A
    // search that splits the record there must neither miss an edge nor count the last run, which
    // spans such a border, twice.
    QTest::newRow("edges at the ends of the pieces searched apart")
        << Runs{{524287, 524287}, {786432, 786432}, {1048575, 1048580}}
        << QVector<int>{524287, 786432, 1048575};
    // The record has 1200000 samples; the window of an edge at 1160000 would end at 1210000.
    QTest::newRow("no window past the end")
        << Runs{{700000, 700000}, {1160000, 1160000}} << QVector<int>{700000};
}

// Puts the runs on weak noise, averages windows at the expected edges with a reference filter and
// compares with the wrapper's result. An edge missed, added or shifted changes the average and
// fails the comparison.
void TestCorvaneWrapper::pulseWindowsFollowRisingEdges()
{
    QFETCH(Runs, runs);
    QFETCH(QVector<int>, windowsAt);
    setUpRun(1, 0);
    const int n = 1200000;
    const int window = 100000;
    const int pre = 50000;
    ChannelData chunk = floatChunk(1001, 1.0, n, 0.0f);
    float* samples = reinterpret_cast<float*>(chunk.data->data());
    QRandomGenerator random(11);
    // The noise stays within 0.01, far below the threshold of 0.4 that follows from the pulses of
    // 0.8, so just the runs can cross it.
    for (int i = 0; i < n; ++i)
        samples[i] = float(random.bounded(0.02) - 0.01);
    // The first record's largest magnitude sets the threshold at half of it.
    for (const auto& run : runs)
        std::fill(samples + run.first, samples + run.second + 1, 0.8f);
    // The copy has to be made before the chunk is moved into the wrapper, which may change the
    // samples and after which the pointer must not be used.
    std::vector<float> expected(samples, samples + n);
    std::unique_ptr<InterfacePdLocFilter> reference(PdSignalService::createAveragingFilter());
    for (int at : windowsAt)
        QCOMPARE(PdSignalService::average(*reference, expected.data() + at - pre, expected.data(),
                                          window),
                 0);
    m_wrapper->processIncomingChunk(std::move(chunk));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(samplesOf(chunks[0]), window);
    const float* averaged = reinterpret_cast<const float*>(chunks[0].data->constData());
    QVERIFY(std::equal(averaged, averaged + window, expected.begin()));
}

// Short records are thinned out by their own time stamps, not by the clock. The one at 10.4 comes
// 0.4 s after the last that passed and is announced with 0 samples; the one at 11.0 is a full
// second later and passes whole.
void TestCorvaneWrapper::averagedShortChunksPassOncePerSecond()
{
    setUpRun(1, 0);
    const int n = 125000; // 1 ms
    m_wrapper->processIncomingChunk(floatChunk(1001, 10.0, n, 0.5f));
    m_wrapper->processIncomingChunk(floatChunk(1001, 10.4, n, 0.5f));
    m_wrapper->processIncomingChunk(floatChunk(1001, 11.0, n, 0.5f));
    const QList<ChannelData> chunks = published();
    QCOMPARE(chunks.size(), 3);
    QCOMPARE(samplesOf(chunks[0]), n);
    QCOMPARE(samplesOf(chunks[1]), 0);
    QCOMPARE(samplesOf(chunks[2]), n);
}

void TestCorvaneWrapper::triggerSearchHalvesUntilFirstPdChunk()
{
    auto store = m_wrapper->device()->deviceStore();
    // Starting an averaging run begins the search with level 1.0, waiting in the store to be sent.
    setUpRun(1, 0);
    QVERIFY(m_wrapper->isTriggerSearchRunning());
    QCOMPARE(store->newValue(1049).toFloat(), 1.0f);
    // The device confirms each level it is given.
    auto confirm = [&store] { store->update(1049, store->newValue(1049), 0); };
    confirm();
    // The search asks for half the level next, whenever its timer comes.
    QTRY_VERIFY_WITH_TIMEOUT(
        store->changedParameters().contains(1049) && store->newValue(1049).toFloat() <= 0.5f, 5000);
    confirm();
    QVERIFY(store->value(1049).toFloat() <= 0.5f);
    // The search may have halved more than once by now, so the level is noted instead of assumed.
    const float searched = store->value(1049).toFloat();

    m_wrapper->processIncomingChunk(floatChunk(1001, 1.0, 1000, 0.1f));
    QVERIFY(!m_wrapper->isTriggerSearchRunning());
    // Half the measured amplitude of 0.1 replaces whatever the search had reached.
    QCOMPARE(store->newValue(1049).toFloat(), 0.05f);
    confirm();
    // Leaves time for a search timer that was not stopped to show itself by changing the level.
    QTest::qWait(450);
    QCOMPARE(store->value(1049).toFloat(), 0.05f);
    // Halving 1.0 gives powers of two and never 0.05, so the level above can come from the
    // amplitude alone.
    QVERIFY(searched != 0.05f);
}

// Half of an amplitude of 0 would be a trigger level of 0. The wrapper has to keep the confirmed
// level of 1.0, send nothing and leave a debug message.
void TestCorvaneWrapper::zeroAmplitudeWritesNoTriggerLevel()
{
    auto store = m_wrapper->device()->deviceStore();
    setUpRun(1, 0);
    // Confirms the level that the start wrote, so 1049 is not already listed as changed before the
    // chunk arrives.
    store->update(1049, 1.0f, 0);
    m_wrapper->processIncomingChunk(floatChunk(1001, 1.0, 1000, 0.0f));
    QVERIFY(!store->changedParameters().contains(1049));
    QCOMPARE(store->value(1049).toFloat(), 1.0f);
    QVERIFY(
        m_log->texts(QxtLogger::DebugLevel).join('\n').contains("Pd Amplitude estimation failed"));
}

void TestCorvaneWrapper::overflowFlag_data()
{
    QTest::addColumn<int>("measurementMode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("overflow");
    QTest::newRow("averaging, none") << 1 << QByteArray::fromHex("00ff80") << false;
    QTest::newRow("averaging, one") << 1 << QByteArray::fromHex("00ff01") << true;
    QTest::newRow("plain, one") << 2 << QByteArray::fromHex("7f") << true;
    // In a windowed run a chunk without trigger does not raise the flag, although the same byte 01
    // does so when averaging.
    QTest::newRow("windowed without trigger") << 0 << QByteArray::fromHex("01") << false;
}

// The flag is worked out although the default settings keep channel 1028 from being published. The
// change is announced exactly once in each row, also when the result is false.
void TestCorvaneWrapper::overflowFlag()
{
    QFETCH(int, measurementMode);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, overflow);
    setUpRun(measurementMode, 0);
    // The parameter reads only while the device runs; the wrapper's own value is asked here.
    QSignalSpy changes(m_wrapper, &AbstractDevice::parameterChanged);
    m_wrapper->processIncomingChunk(byteChunk(1028, 1.0, bytes));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(0).value<QList<int>>(), QList<int>{2017});
    QCOMPARE(m_wrapper->ownValue(2017), QVariant(overflow));
}

void TestCorvaneWrapper::queuedAveragingHandsOverWhatTheDirectRoadDoes()
{
    // Averaged records, charge, test voltage, overflow and a short PD record, as the device
    // announces them: through the averaging thread they reach the program as the direct road
    // gives them, in the same order and with the same parameter changes, and the device's stop
    // comes after them.
    QList<ChannelData> records;
    QRandomGenerator random(5);
    for (int record = 0; record < 3; ++record) {
        const double t = 1.0 + record;
        ChannelData pd = floatChunk(1001, t, 625000, 0.0f);
        float* samples = reinterpret_cast<float*>(pd.data->data());
        for (int i = 0; i < 625000; ++i)
            samples[i] = float(random.bounded(0.02) - 0.01);
        for (int at : {60000, 200000, 400000})
            samples[at] = 0.8f;
        // The PD record leads each group, and it is the one that takes long to average. The quick
        // chunks after it would overtake it if the queue did not keep the order. Only the second
        // group carries an overflow.
        records << pd << floatChunk(1018, t, 1000, -0.5f) << floatChunk(1021, t, 1000, 2.0f)
                << byteChunk(1028, t, QByteArray::fromHex(record == 1 ? "0001" : "0000"));
    }
    records << floatChunk(1001, 5.0, 1000, 0.5f) << byteChunk(1028, 5.0, QByteArray(4, '\0'));

    const QVariantHash adaptive{{"NoAdaptiveGain", 0}, {"NoBinaryChannels", 0}};
    CorvaneWrapper_v2 direct;
    QVERIFY(direct.initialize());
    direct.device()->protocolThread()->quit();
    QVERIFY(direct.device()->protocolThread()->wait(10000));
    // Both wrappers get the same values in the same order, as any difference here would appear as
    // a difference between the two roads.
    for (CorvaneWrapper_v2* wrapper : {&direct, m_wrapper}) {
        wrapper->device()->dataStore()->update(2001, 0, 0);
        wrapper->setSettings(adaptive);
        wrapper->device()->setParameterValue(2003, 1e-9);
        FakeQuery query;
        query.mode = 1;
        wrapper->setEnvironment(query);
        wrapper->start();
    }
    // The spies are set up after start(), so changes the start itself announces are left out on
    // both sides.
    QSignalSpy directChanges(&direct, &AbstractDevice::parameterChanged);
    QSignalSpy directChunks(&direct, &AbstractDevice::channelDataAvailable);
    for (const ChannelData& record : qAsConst(records))
        direct.processIncomingChunk(deepCopy(record));

    QSignalSpy changes(m_wrapper, &AbstractDevice::parameterChanged);
    QList<ChannelData> queued;
    queueAsDirect(records, direct, directChunks, &queued);
    // A failed check inside the helper returns just from the helper. Without this test the
    // function would go on with incomplete results.
    if (QTest::currentTestFailed())
        return;
    auto idsOf = [](const QSignalSpy& spy) {
        QList<QList<int>> ids;
        for (const QList<QVariant>& args : spy)
            ids.append(args.at(0).value<QList<int>>());
        return ids;
    };
    // Compares the ids of every announcement in order, so a change reported twice or at another
    // point is noticed as well.
    QCOMPARE(idsOf(changes), idsOf(directChanges));
    // Makes sure the factor was really worked out from the records, since two empty lists would
    // also be equal.
    QVERIFY(idsOf(changes).contains(QList<int>{2016}));
    QCOMPARE(m_wrapper->ownValue(2016), direct.ownValue(2016));
    // Three averaged windows, the first short record passed through, each with charge and test
    // voltage.
    QCOMPARE(std::count_if(queued.cbegin(), queued.cend(),
                           [](const ChannelData& chunk) { return chunk.channel == 1001; }),
             4);
}

void TestCorvaneWrapper::queuedCutsHandOverWhatTheDirectRoadDoes()
{
    // PD records large enough that their kept window is copied off the GUI thread, each held
    // for its test voltage with a charge chunk, a later trigger's record arriving while the
    // estimate before it is still made, and a chunk without trigger that goes straight on:
    // queued as the device announces them, they reach the program as the direct road gives
    // them, in the same order and with the same bytes and times, and the device's stop comes
    // after them.
    constexpr int PdSamples = 625000;
    constexpr double Trigger = 2.0;
    QList<ChannelData> records;
    for (int record = 0; record < 3; ++record) {
        const double t = Trigger + record;
        ChannelData pd = floatChunk(1001, t, PdSamples, 0.0f, t);
        float* samples = reinterpret_cast<float*>(pd.data->data());
        // The samples are numbered through all three records, so a single value tells its record
        // and position. The largest is below 1875000, which a float holds exactly.
        for (int i = 0; i < PdSamples; ++i)
            samples[i] = float(record * PdSamples + i);
        records << pd << floatChunk(1018, t, 100000, -0.5f, t)
                << floatChunk(1021, t, 50000, 1.0f, t);
    }
    records << floatChunk(1018, 9.0, 1000, 0.25f);

    // The direct wrapper has a script of its own, so the estimates of one road cannot affect the
    // other. It is declared before the wrapper and outlives the models that point to it.
    ModelScript directScript;
    CorvaneWrapper_v2 direct;
    direct.setTestVoltageFactory([&directScript](int) -> InterfacePdTestvoltage* {
        return new ScriptedModel(&directScript);
    });
    QVERIFY(direct.initialize());
    direct.device()->protocolThread()->quit();
    QVERIFY(direct.device()->protocolThread()->wait(10000));
    for (CorvaneWrapper_v2* wrapper : {&direct, m_wrapper}) {
        wrapper->device()->dataStore()->update(2001, 0, 0);
        FakeQuery query;
        query.mode = 0;
        wrapper->setEnvironment(query);
        wrapper->start();
    }
    QSignalSpy directChunks(&direct, &AbstractDevice::channelDataAvailable);
    for (const ChannelData& record : qAsConst(records))
        direct.processIncomingChunk(deepCopy(record));

    QList<ChannelData> queued;
    queueAsDirect(records, direct, directChunks, &queued);
    if (QTest::currentTestFailed())
        return;
    // Once the stop has been passed on, the queue must not hold on to the memory of any record.
    QCOMPARE(m_wrapper->heldBytes(), qint64(0));
    // Three records of three chunks and the one without trigger.
    QCOMPARE(queued.size(), 10);
    // Each record keeps its samples from 0.5 ms after the trigger on.
    const double fs = 125e6;
    // 0.5 ms at 125 MHz are 62500 samples, which leaves 562500 of 625000 in each record.
    const int first = int(0.0005 * fs);
    int records1001 = 0;
    for (const ChannelData& chunk : queued) {
        if (chunk.channel != 1001)
            continue;
        const float* samples = reinterpret_cast<const float*>(chunk.data->constData());
        // Counting just the PD chunks gives the record number, so this checks the cut position and
        // the order of the records at once.
        QCOMPARE(samples[0], float(records1001 * PdSamples + first));
        QCOMPARE(samplesOf(chunk), PdSamples - first);
        QVERIFY(qAbs(chunk.time - (Trigger + records1001 + first / fs)) < 1e-12);
        ++records1001;
    }
    QCOMPARE(records1001, 3);
}

// Closing during a firmware update would cut the transfer off, so the wrapper refuses and notifies
// the operator instead. States 2 and 5 count as writing. The failure reported as state 8 ends the
// update, and from then on close() works again.
void TestCorvaneWrapper::closeRefusedWhileFirmwareIsWritten()
{
    Corvane_v2* device = m_wrapper->device();
    QSignalSpy notifications(m_wrapper, &AbstractDevice::notification);
    // As the protocol handler reports the update's states.
    device->onFirmwareUpdateState(2, 1.0, QStringLiteral("Transfer successful"));
    QVERIFY(device->isWritingFirmware());
    m_wrapper->close();
    QVERIFY(m_wrapper->openState() != 3);
    QCOMPARE(notifications.size(), 1);
    QCOMPARE(notifications.first().at(0).value<StatusType>(), StatusType(2));

    device->onFirmwareUpdateState(5, 0.5, QStringLiteral("Writing ..."));
    QVERIFY(device->isWritingFirmware());
    device->onFirmwareUpdateState(8, 0.0, QStringLiteral("Update failed."));
    QVERIFY(!device->isWritingFirmware());
    m_wrapper->close();
    QCOMPARE(m_wrapper->openState(), 3);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCorvaneWrapper)
#include "tst_corvanewrapper.moc"
