// A PD measurement from end to end: the built plugin, loaded by the device manager, talks to the
// device peer; the task controller starts a measurement, the data stream in and are processed,
// the measurement is saved and then read back from its folder.

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "../devicepeer.h"
#include "livemeasurementfixture.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"
#include "data/data.h"
#include "data/jobs/measurementfetchallresult.h"
#include "data/jobs/measurementstoragejobs.h"
#include "db/databasemanager.h"
#include "db/taskentity.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Timeout = 20000;
const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
constexpr int PdChannel = 1001;
constexpr int ChargeChannel = 1018;
constexpr int TestVoltageChannel = 1021;

constexpr double Frequency = 200.0; // of the peer's test voltage
constexpr int Blocks = 2;           // of each kind, 100 ms apart
constexpr int TriggersPerBlock = 2;
constexpr int Triggers = Blocks * TriggersPerBlock;
constexpr int TvSamples = 12288;     // 123 ms at 100 kHz
constexpr int ChargeSamples = 12288; // 61 ms at 200 kHz
constexpr int PdPacketSamples = 16000;
constexpr int PdPackets = 5; // 0.64 ms at 125 MHz, longer than the 0.5 ms the wrapper cuts off
constexpr double PacketStep = 1e-6; // the peer stamps the first packet 1 us after its trigger

// The peer stamps trigger t of its b-th block of a kind at 1000 b + t + 1 seconds.
double triggerTime(int k)
{
    return 1000.0 * (k / TriggersPerBlock) + k % TriggersPerBlock + 1.0;
}

// Per trigger a test-voltage record, a charge record and a PD record, all with the same
// trigger time stamps. Muxer channel 0 carries the filtered PD signal.
QJsonObject scenario()
{
    const QJsonObject voltage{{"triggers", TriggersPerBlock},
                              {"repeat", Blocks},
                              {"packets", 3},
                              {"samples", TvSamples / 3},
                              {"signal", dampedSineWords(Frequency, TvSamples)}};
    const QJsonObject charge{{"triggers", TriggersPerBlock},
                             {"repeat", Blocks},
                             {"packets", 3},
                             {"samples", ChargeSamples / 3},
                             {"signal", QJsonArray{1 << 20, -(1 << 21)}}};
    const QJsonObject pd{{"triggers", TriggersPerBlock},
                         {"repeat", Blocks},
                         {"packets", PdPackets},
                         {"samples", PdPacketSamples},
                         {"signal", QJsonArray{0, 120, -80, 0, 0, 0, 0, 0}}};
    return QJsonObject{
        {"identify", supportedIdentity()},
        {"blocks", QJsonObject{{"0f4a", "00000400"}}},
        {"measurement",
         QJsonObject{{"blocks", QJsonObject{{"0", pd}, {"1", voltage}, {"2", charge}}},
                     {"interval_ms", 100}}}};
}

struct StoredChunk
{
    double begin = 0.0;
    int count = 0;
};

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measurementIsStreamedSavedAndReadBack();
};

void TestEndToEnd::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestEndToEnd::measurementIsStreamedSavedAndReadBack()
{
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    DevicePeer peer(scenario(), 30);
    QVERIFY(peer.start());

    LiveMeasurementFixture live(corvaneUuid, pdUuid);
    QVERIFY(live.open(peer.address(), cableId, Timeout));
    DeviceManager& devices = live.devices;
    MeasurementManager& manager = live.manager;
    TaskController& controller = live.controller;
    ManagedDevice* pd = live.pd;
    const Db::TaskEntity& entity = live.taskEntity;

    // What the wrapper hands on, and the frequency its test-voltage model finds.
    QHash<int, int> handedOn;
    connect(pd, &ManagedDevice::channelDataAvailable, this,
            [&](int channel, int, const ManagedDeviceUuid&) { ++handedOn[channel]; });
    double frequency = qQNaN();
    connect(pd, &ManagedDevice::parameterChanged, this,
            [&](const QList<int>& ids, const ManagedDeviceUuid&) {
                if (!ids.contains(2013))
                    return;
                const double value = pd->parameterValue(2013).toDouble();
                if (std::isfinite(value) && value > 0)
                    frequency = value;
            });
    // The longest time the GUI thread did not come round to a 1 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this,
            [&]() { longestStall = std::max(longestStall, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();

    controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(manager.state().isRunning(), Timeout);
    for (int channel : {PdChannel, TestVoltageChannel, ChargeChannel}) {
        QTRY_VERIFY2_WITH_TIMEOUT(
            handedOn.value(channel) >= Triggers,
            qPrintable(
                QStringLiteral("channel %1: %2 chunks").arg(channel).arg(handedOn.value(channel))),
            Timeout);
    }
    QVERIFY(waitForWorker());
    ticker.stop();
    qInfo("longest GUI-thread stall while streaming: %lld ms", longestStall);
    QVERIFY2(std::abs(frequency - Frequency) < 0.01 * Frequency,
             qPrintable(QString::number(frequency)));

    const QString savedPath = controller.currentMeasurement()->path();
    controller.saveCurrentMeasurement(0);
    QVERIFY(waitForWorker());
    QTRY_VERIFY_WITH_TIMEOUT(!pd->testState(ManagedDevice::Measuring), Timeout);

    // Read back on the worker, where the loaded channels live.
    QHash<int, QList<StoredChunk>> bySemantic;
    QHash<int, double> sampleRates;
    bool incomplete = true;
    int entries = 0;
    auto* job = new Jobs::MeasurementFetchAll(GlobalConfiguration::instance()->dataPath(), entity);
    connect(
        job, &Jobs::MeasurementFetchAll::finished, job,
        [&](const Jobs::MeasurementFetchAllResult& result) {
            for (const Jobs::MeasurementFetchAllEntry& entry : result.entries) {
                if (entry.entity.path() != savedPath)
                    continue;
                ++entries;
                incomplete = entry.incomplete;
                for (AbstractChannel* channel : entry.data->channelsOfDevice(pdUuid)) {
                    if (!channel->readAll())
                        continue;
                    const int semantic = channel->semantic();
                    sampleRates.insert(semantic, channel->sampleRate());
                    QList<StoredChunk>& chunks = bySemantic[semantic];
                    for (const Chunk* chunk : channel->chunksIn(Timespan(-1e12, 1e12))) {
                        if (chunk)
                            chunks.append({chunk->timespan().begin(), chunk->count()});
                    }
                }
            }
        },
        Qt::DirectConnection);
    CoreContext::instance()->addJob(job);
    QVERIFY(waitForWorker());
    QCOMPARE(entries, 1);
    QVERIFY(!incomplete);
    // The raw channels hold each trigger as the wrapper cut it.
    using namespace ChannelSemantic;
    auto expectChunks = [&](int semantic, auto expectedCount, auto expectedBegin,
                            double countTolerance) {
        const QList<StoredChunk> chunks = bySemantic.value(semantic);
        QCOMPARE(chunks.size(), Triggers);
        for (int k = 0; k < Triggers; ++k) {
            const double t0 = triggerTime(k);
            const double fs = sampleRates.value(semantic);
            QVERIFY2(std::abs(chunks[k].count - expectedCount(fs)) <= countTolerance,
                     qPrintable(QStringLiteral("semantic %1, trigger %2: %3 samples")
                                    .arg(semantic)
                                    .arg(k)
                                    .arg(chunks[k].count)));
            QVERIFY2(std::abs(chunks[k].begin - expectedBegin(t0)) <= 1.0 / fs + 1e-9,
                     qPrintable(QStringLiteral("semantic %1, trigger %2: begins at %3")
                                    .arg(semantic)
                                    .arg(k)
                                    .arg(chunks[k].begin, 0, 'f', 9)));
        }
    };
    // PD: everything before 0.5 ms after the trigger is cut off.
    expectChunks(
        PdRaw,
        [](double fs) {
            return PdPackets * PdPacketSamples - std::round((0.0005 - PacketStep) * fs);
        },
        [](double t0) { return t0 + 0.0005; }, 0);
    // Test voltage: ten periods of the frequency found, from the trigger on.
    expectChunks(
        VoltageRaw, [&](double fs) { return 10.0 / frequency * fs; },
        [](double t0) { return t0 + PacketStep; }, 2);
    // Charge: from its first sample up to ten periods after the trigger.
    expectChunks(
        ChargeRaw, [&](double fs) { return (10.0 / frequency - PacketStep) * fs; },
        [](double t0) { return t0 + PacketStep; }, 2);

    // The computed channels were created with the measurement; the stored ones hold data.
    for (int semantic : {Charge, PdEvents, Pd, Voltage, VoltageAmplitude, Phase, PrPd})
        QVERIFY2(bySemantic.contains(semantic), qPrintable(QString::number(semantic)));
    for (int semantic : {PdEvents, VoltageAmplitude, Phase})
        QVERIFY2(!bySemantic.value(semantic).isEmpty(), qPrintable(QString::number(semantic)));
    controller.setMode(TaskController::Main);
    devices.shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestEndToEnd)
#include "tst_endtoend.moc"
