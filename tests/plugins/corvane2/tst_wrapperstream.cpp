// The wrapper on a real device object against the device peer: a measurement streams test-voltage
// and charge records with equal trigger stamps, the real test-voltage model finds the peer's
// frequency and the charge records come out cut to the test-voltage window.

#include "common/zep/measurementcommands.h"
#include "device/corvane_v2.h"
#include "device/corvanewrapper_v2.h"

#include "core/corecontext.h"
#include "devicepeer.h"
#include "fakequery.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

namespace {

// In milliseconds, the upper limit for each single wait, not for a whole test.
constexpr int Timeout = 20000;
constexpr double Frequency = 200.0;
constexpr int Samples = 4096;
constexpr int Packets = 3;

// Both blocks use the same trigger, packet and sample counts. The voltage signal is 4096 * 3 =
// 12288 words long, so the sine runs on across packet borders; the charge signal is one constant,
// as its tests look at length and not at values.
QJsonObject scenario()
{
    const QJsonObject voltage{{"triggers", 2},
                              {"packets", Packets},
                              {"samples", Samples},
                              {"signal", dampedSineWords(Frequency, Samples * Packets)}};
    const QJsonObject charge{{"triggers", 2},
                             {"packets", Packets},
                             {"samples", Samples},
                             {"signal", QJsonArray{1 << 20}}};
    return QJsonObject{
        {"identify", supportedIdentity()},
        {"measurement", QJsonObject{{"blocks", QJsonObject{{"1", voltage}, {"2", charge}}}}}};
}

} // namespace

class TestWrapperStream : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the test slots. Types carried by queued signals have to be
    // registered before the first such delivery.
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        qRegisterMetaType<MeasurementCommands>("MeasurementCommands");
    }
    void triggersCutByTheirTestVoltage();
    void firmwareUpdateThenReconnect();
};

// The order matters: address and channel setting go in before opening, and the start waits until
// the device is open and has no changed parameters left. The QTRY macros keep the event loop
// running meanwhile, so signals can arrive.
void TestWrapperStream::triggersCutByTheirTestVoltage()
{
    DevicePeer peer(scenario());
    QVERIFY(peer.start());
    CorvaneWrapper_v2 wrapper;
    QVERIFY(wrapper.initialize());
    wrapper.setParameterValue(1171, peer.address());
    wrapper.device()->dataStore()->update(2001, 0, 0); // DAC+
    wrapper.open();
    QTRY_COMPARE_WITH_TIMEOUT(wrapper.openState(), 2, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(wrapper.device()->deviceStore()->changedParameters().isEmpty(),
                             Timeout);
    FakeQuery query;
    query.mode = 0;
    wrapper.setEnvironment(query);
    wrapper.setPartnerReady(true);

    QHash<int, QList<ChannelData>> taken;
    // The signal carries just a channel and a token; the data must be fetched with them. A fetch
    // that reports failure is not counted, so the sizes awaited below are those of real chunks.
    connect(&wrapper, &AbstractDevice::channelDataAvailable, this, [&](int channel, int token) {
        bool ok = false;
        ChannelData chunk = wrapper.takeChannelData(channel, token, &ok);
        if (ok)
            taken[channel].append(chunk);
    });
    wrapper.start();
    // Two chunks per channel match the two triggers of the scenario.
    QTRY_VERIFY_WITH_TIMEOUT(taken.value(1021).size() == 2 && taken.value(1018).size() == 2,
                             Timeout);
    // A stop resets the wrapper's results.
    const double frequency = wrapper.ownValue(2013).toDouble();
    wrapper.stop(false);

    // One percent tolerance: 198 to 202 Hz passes.
    QVERIFY2(std::abs(frequency - Frequency) < 0.01 * Frequency,
             qPrintable(QString::number(frequency)));
    QCOMPARE(wrapper.pendingChunkCount(), 0);
    for (int channel : {1021, 1018}) {
        // The channels differ in sample rate, so the same time window has different lengths: at
        // 200 Hz ten periods last 50 ms, which is 5000 samples on 1021 and 10000 on 1018.
        const double fs = channel == 1021 ? 1e5 : 2e5;
        for (const ChannelData& chunk : taken.value(channel)) {
            // Ten periods from the trigger on.
            const int samples = chunk.data->size() / int(sizeof(float));
            // The expected length uses the frequency the wrapper found, not the nominal one, so an
            // error in the fit within its tolerance does not fail this check. Two samples are left
            // for rounding.
            QVERIFY2(
                std::abs(samples - 10.0 / frequency * fs) <= 2,
                qPrintable(QStringLiteral("channel %1: %2 samples").arg(channel).arg(samples)));
            QVERIFY(!chunk.metadata.value(2).isEmpty());
        }
    }
}

// The version parameter is read once per connection here: 23 before the update, 24 after closing
// and opening again. That shows the new version arrives through the reconnect.
void TestWrapperStream::firmwareUpdateThenReconnect()
{
    QJsonObject setup = scenario();
    setup.insert("firmware",
                 QJsonObject{{"progress", QJsonArray{50000, 100000}}, {"new_version", 24}});
    DevicePeer peer(setup);
    QVERIFY(peer.start());
    CorvaneWrapper_v2 wrapper;
    QVERIFY(wrapper.initialize());
    Corvane_v2* device = wrapper.device();
    wrapper.setParameterValue(1171, peer.address());
    wrapper.open();
    QTRY_COMPARE_WITH_TIMEOUT(wrapper.openState(), 2, Timeout);
    QCOMPARE(wrapper.parameterValue(1008).toInt(), 23);

    QList<int> states;
    QStringList texts;
    connect(device, &Corvane_v2::firmwareUpdateState, this,
            [&](qint32 state, double, const QString& text) {
                states.append(state);
                texts.append(text);
            });
    // Emitting the device's own signal from outside starts the update. The image is 100000 bytes,
    // equal to the last progress value of the scenario.
    emit device->firmwareUpdate(QByteArray(100000, 'x'), 1);
    QTRY_VERIFY_WITH_TIMEOUT(states.contains(5), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(states.contains(6), Timeout);
    // The whole sequence is compared, repeats included, so an additional or missing notification
    // fails even if the end state is right.
    QCOMPARE(states, (QList<int>{0, 1, 1, 2, 5, 5, 6}));
    QCOMPARE(texts.last(), QStringLiteral("Writing successful"));
    QVERIFY(!device->isWritingFirmware());

    wrapper.close();
    // Reopening waits for state 0, so that the following wait for 2 cannot be met by the old
    // connection.
    QTRY_COMPARE_WITH_TIMEOUT(wrapper.openState(), 0, Timeout);
    wrapper.open();
    QTRY_COMPARE_WITH_TIMEOUT(wrapper.openState(), 2, Timeout);
    QCOMPARE(wrapper.parameterValue(1008).toInt(), 24);
}

QTEST_MAIN(TestWrapperStream)
#include "tst_wrapperstream.moc"
