// A first-generation PD measurement from end to end: the built plugin, loaded by the device
// manager, talks to the device peer beside a manually operated HV source that reports the
// damped-AC source type; the task controller starts a DAC measurement, the triggers stream in,
// the wrapper cuts them to the test-voltage window, the measurement is saved and then read back
// from its folder.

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
#include "devices/task.h"
#include "devices/taskcontroller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Timeout = 30000;
const QUuid corvaneUuid(QStringLiteral("14254A6A-2B4D-4B6C-9452-319B15ADE959"));
const QUuid hvmockUuid(QStringLiteral("721b3ae0-7f4e-11e2-9e96-0800200c9a66"));
const ManagedDeviceUuid pdUuid(QUuid("{22222222-2222-4222-8222-222222222222}"));
const ManagedDeviceUuid hvUuid(QUuid("{33333333-3333-4333-8333-333333333333}"));
constexpr int HvSourceTypeParameter = 1006; // of the manually operated source
constexpr int FrequencyParameter = 1163;    // published by the wrapper

// The peer's test voltage: a damped sine in 24-bit samples at 100 kHz, which the device turns
// into volts with its test-voltage gain and calibration factor. With the peer's settings it
// stays far above the wrapper's 15 kV threshold for the whole window of ten periods (it loses
// a tenth of its amplitude in that time), so the window is 10 / f.
constexpr double Frequency = 50.0;
constexpr double FullScale = 8388608.0;
constexpr double Amplitude = 0.95; // of full scale
constexpr double Decay = 0.5;      // 1/s
constexpr int Triggers = 3;
constexpr double TriggerBase = 1.0; // s, then one a second (the peer's stamps)
constexpr double PdPretrigger = 0.0005;
constexpr int PdPackets = 250; // 1.024 ms at 125 MHz; the device pads the 50 ms record
constexpr double PdRate = 125e6;

QJsonObject scenario()
{
    const QJsonObject voltage{{"kind", "damped_sine"},
                              {"amplitude", Amplitude * FullScale},
                              {"frequency", Frequency},
                              {"decay", Decay},
                              {"rate", 100000}};
    // Charge pulses of a quarter of full scale every 0.5 ms; PD pulses every 100 us.
    const QJsonObject charge{{"kind", "pulse"},  {"at", 50},  {"every", 100},
                             {"value", 1 << 21}, {"base", 0}, {"voltage", voltage}};
    const QJsonObject pd{
        {"kind", "pulse"}, {"at", 3000}, {"every", 12500}, {"value", 4000}, {"base", 0}};
    // Recording mode 2 runs until stopped: a trigger a second for as long as the run lasts, so
    // the peer never runs out before the test has what it waits for.
    const QJsonObject measurement{{"trigger_interval_ms", 1000},
                                  {"packets", QJsonObject{{"pd", PdPackets}}},
                                  {"pd", pd},
                                  {"qtv", charge}};
    // Multiplexer input 4 (the filtered PD signal, the raw PD channel of the program) on
    // hardware channel 0.
    return QJsonObject{{"blocks", QJsonObject{{"0f4a", "00000400"}}}, {"measurement", measurement}};
}

double triggerTime(int k)
{
    return TriggerBase + k;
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
    void measurementIsStreamedCutSavedAndReadBack();
};

void TestEndToEnd::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestEndToEnd::measurementIsStreamedCutSavedAndReadBack()
{
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    DevicePeer peer(scenario(), 120);
    QVERIFY(peer.start());

    LiveMeasurementFixture live(corvaneUuid, pdUuid);
    live.extraDevices.append({hvmockUuid, hvUuid, QStringLiteral("HV"), {}});
    QVERIFY(live.open(peer.address(), cableId, Timeout));
    DeviceManager& devices = live.devices;
    MeasurementManager& manager = live.manager;
    TaskController& controller = live.controller;
    ManagedDevice* pd = live.pd;
    ManagedDevice* hv = devices.managedDevice(hvUuid);
    QVERIFY(hv);
    // The operator enters the source's type on its expert panel: a damped-AC source, which the
    // PD device learns from the measurement's environment.
    QWidget expert;
    auto* layout = new QVBoxLayout(&expert);
    hv->createWidget(8, layout);
    auto* type = expert.findChild<QLineEdit*>(QStringLiteral("hvSourceTypeLineEdit"));
    QVERIFY(type);
    type->clear();
    QTest::keyClicks(type, QStringLiteral("1"));
    QTest::keyClick(type, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(hv->parameterValue(HvSourceTypeParameter).toInt(), 1, Timeout);

    // What the wrapper hands on per raw channel, and the frequency its test-voltage model finds.
    QHash<int, int> handedOn;
    connect(pd, &ManagedDevice::channelDataAvailable, this,
            [&](int channel, int, const ManagedDeviceUuid&) { ++handedOn[channel]; });
    double frequency = qQNaN();
    double amplitude = qQNaN();
    const QMetaObject::Connection found =
        connect(pd, &ManagedDevice::parameterChanged, this,
                [&](const QList<int>& ids, const ManagedDeviceUuid&) {
                    if (!ids.contains(FrequencyParameter))
                        return;
                    frequency = pd->parameterValue(FrequencyParameter).toDouble();
                    amplitude = pd->parameterValue(FrequencyParameter + 1).toDouble();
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
    for (int channel : {1001, 1011, 1010}) {
        QTRY_VERIFY2_WITH_TIMEOUT(
            handedOn.value(channel) >= Triggers,
            qPrintable(
                QStringLiteral("channel %1: %2 chunks").arg(channel).arg(handedOn.value(channel))),
            Timeout);
    }
    // The worker is never idle while the device streams, least of all on a busy machine: what
    // is awaited is the test-voltage model's finding from the whole triggers handed on.
    QTRY_VERIFY_WITH_TIMEOUT(qIsFinite(frequency) && qIsFinite(amplitude), Timeout);
    ticker.stop();
    qInfo("longest GUI-thread stall while streaming: %lld ms", longestStall);
    // The three whole triggers were cut with this frequency. The trigger the stop cuts short
    // brings an estimate of its own from its few periods, which says nothing about their window.
    disconnect(found);
    qInfo("test voltage found: %.4f Hz, %.0f V", frequency, amplitude);
    QVERIFY2(std::abs(frequency - Frequency) < 0.01 * Frequency,
             qPrintable(QString::number(frequency)));
    // Above the threshold, or the wrapper would have emptied every delivery of the trigger.
    QVERIFY2(amplitude > 15000.0, qPrintable(QString::number(amplitude)));

    const QString savedPath = controller.currentMeasurement()->path();
    controller.saveCurrentMeasurement(0);
    // The worker is idle only once the device has stopped delivering records.
    QTRY_VERIFY_WITH_TIMEOUT(!pd->testState(ManagedDevice::Measuring), Timeout);
    QVERIFY(waitForWorker());

    // Read back on the worker, where the loaded channels live.
    QHash<int, QList<StoredChunk>> bySemantic;
    QHash<int, double> sampleRates;
    bool incomplete = true;
    int entries = 0;
    auto* job =
        new Jobs::MeasurementFetchAll(GlobalConfiguration::instance()->dataPath(), live.taskEntity);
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

    // The raw channels hold the streamed triggers as the wrapper cut them: from the trigger to
    // ten periods of the frequency found. A trigger the stop cut short may follow them.
    using namespace ChannelSemantic;
    auto expectChunks = [&](int semantic, auto expectedCount, double countTolerance) {
        const QList<StoredChunk> chunks = bySemantic.value(semantic);
        QVERIFY2(
            chunks.size() >= Triggers,
            qPrintable(QStringLiteral("semantic %1: %2 chunks").arg(semantic).arg(chunks.size())));
        const double fs = sampleRates.value(semantic);
        for (int k = 0; k < Triggers; ++k) {
            QVERIFY2(std::abs(chunks[k].count - expectedCount(fs)) <= countTolerance,
                     qPrintable(QStringLiteral("semantic %1, trigger %2: %3 samples")
                                    .arg(semantic)
                                    .arg(k)
                                    .arg(chunks[k].count)));
            QVERIFY2(std::abs(chunks[k].begin - triggerTime(k)) <= 1.0 / fs + 1e-9,
                     qPrintable(QStringLiteral("semantic %1, trigger %2: begins at %3")
                                    .arg(semantic)
                                    .arg(k)
                                    .arg(chunks[k].begin, 0, 'f', 9)));
        }
    };
    const double window = 10.0 / frequency;
    // PD: the 50 ms record began 0.5 ms before its trigger; what lies before is cut off, and
    // the whole rest lies within the window.
    QCOMPARE(sampleRates.value(PdRaw), PdRate);
    expectChunks(
        PdRaw, [](double fs) { return (0.05 - PdPretrigger) * fs; }, 0);
    expectChunks(
        VoltageRaw, [&](double fs) { return window * fs; }, 2);
    expectChunks(
        ChargeRaw, [&](double fs) { return window * fs; }, 2);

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
