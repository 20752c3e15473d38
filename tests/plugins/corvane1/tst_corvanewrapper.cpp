/*
 * Checks the layer between the device object and the program. Chunks come from the device or, in
 * the gate tests, are put in with intake(); one with a trigger marker is held until the test
 * voltage of that trigger, channel 1011, has come. Released chunks are announced under the
 * wrapper's own tokens and fetched once with takeChannelData(). The gate works after
 * setEnvironment() with the cut enabled; a stop hands held chunks on, a start throws them away.
 */
#include "../../core/coretestsupport.h"
#include "fakequery.h"
#include "logcapture.h"

#include "core/corecontext.h"
#include "device/corvane.h"
#include "wrapper/corvanewrapper.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Makes a small chunk whose trigger marker is an entry of zero length in metadata[2], keyed by the
// trigger time. With marked false that entry is missing and the gate has no trigger to wait for.
// The 16 payload bytes repeat the channel's low seven bits, 104 for channel 1000.
ChannelData delivery(int channel, double trigger, bool marked = true)
{
    ChannelData data;
    data.channel = channel;
    data.time = trigger;
    data.data = ByteArrayPtr(new QByteArray(16, char(channel & 0x7F)));
    if (marked)
        data.metadata[2].insert(Timespan(trigger, trigger), QVariant());
    return data;
}

// Notes announcements and the stop in one list, in the order they arrive, so a test can check that
// chunks were handed on before the end was reported. The stop is entered as -1, which no channel
// here uses.
class Announcements : public QObject
{
public:
    explicit Announcements(AbstractDevice* device)
    {
        connect(device, &AbstractDevice::channelDataAvailable, this,
                [this](int channel, int token) {
                    list.append({channel, token});
                });
        connect(device, &AbstractDevice::stopped, this, [this](int) { list.append({-1, -1}); });
    }
    QList<int> channels() const
    {
        QList<int> result;
        for (const auto& entry : list)
            result.append(entry.first);
        return result;
    }
    QList<QPair<int, int>> list;
};

// A wrapper in a default measurement with the cut on.
struct DefaultMeasurement
{
    // The recorder takes the wrapper's address, so the wrapper is declared first: it is built
    // before the recorder and outlives it. The cut is on because no settings are given.
    DefaultMeasurement()
        : announced(&wrapper)
    {
        wrapper.initialize();
        FakeQuery environment;
        environment.mode = 0;
        wrapper.setEnvironment(environment);
    }
    CorvaneWrapper wrapper;
    Announcements announced;
};

} // namespace

// The device wrapper: its surface over the device, its own parameters and settings, and the
// delivery gate with its tokens and held deliveries.
class TestCorvaneWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void surface();
    void ownParameters();
    void settings_data();
    void settings();
    void beforeTheEnvironmentEverythingPasses();
    void gateWaitsForTheTestVoltage();
    void tokensServeOnceAndDieAtAStart();
    void withoutCutNothingIsHeld();
    void laterTriggerReleasesEarlierOnes();
    void holdLimitReleases();
    void stopReleasesBeforeItIsReported();
    void startDiscardsLeftovers();

private:
    QStringList warnings() const { return m_log->texts(QxtLogger::WarningLevel); }
    RecordingEngine* m_log = nullptr;
};

void TestCorvaneWrapper::surface()
{
    CorvaneWrapper wrapper;
    QVERIFY(wrapper.initialize());
    const QList<int> ids = wrapper.parameters();
    QCOMPARE(ids.mid(0, ids.size() - 3), wrapper.device()->parameters());
    QCOMPARE(ids.mid(ids.size() - 3), (QList<int>{1163, 1164, 1165}));
    QCOMPARE(wrapper.channels().count(1011), 1);
    QCOMPARE(wrapper.channels().size(), 22);
    QCOMPARE(wrapper.deviceId(), wrapper.device()->deviceId());
    ParameterInfo info;
    QVERIFY(wrapper.parameterInfo(1164, info));
    QCOMPARE(info.name, QStringLiteral("Test Voltage"));
    QCOMPARE(info.semantic, 16);
    QCOMPARE(info.baseunit, QStringLiteral("V"));
    QCOMPARE(info.channelId, 1011);
    QCOMPARE(info.decimalPlaces, 1);
    QVERIFY(wrapper.parameterInfo(1163, info));
    QCOMPARE(info.semantic, 15);
    QCOMPARE(info.decimalPlaces, 0);
    QVERIFY(wrapper.parameterInfo(1165, info));
    QCOMPARE(info.semantic, 23);
    QCOMPARE(info.baseunit, QStringLiteral("1/s"));
    QVERIFY(wrapper.parameterInfo(1013, info));
    QCOMPARE(info.name, QStringLiteral("Measurement state"));
    QCOMPARE(wrapper.maximumVoltage(), 62000);
    QCOMPARE(wrapper.phaseName(1), QStringLiteral("L2"));
}

// Own parameters are stored silently: the setter returns 0 and sends neither signal. Id 1101 is
// passed on to the device, while 1033 is turned down with -1.
void TestCorvaneWrapper::ownParameters()
{
    CorvaneWrapper wrapper;
    wrapper.initialize();
    QCOMPARE(wrapper.parameterValue(1163), QVariant(0.0));
    QSignalSpy changes(&wrapper, &AbstractDevice::parameterChanged);
    QSignalSpy statuses(&wrapper, &AbstractDevice::parameterStatusChanged);
    QCOMPARE(wrapper.setParameterValue(1163, 49.5), 0);
    QCOMPARE(wrapper.parameterValue(1163), QVariant(49.5));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(wrapper.setParameterValue(1101, 2), 0);
    QCOMPARE(wrapper.device()->parameterValue(1101), QVariant(2));
    QCOMPARE(wrapper.setParameterValue(1033, 2), -1);
    // A start clears the test-voltage figures and says so.
    changes.clear();
    wrapper.start();
    QCOMPARE(wrapper.parameterValue(1163), QVariant(0.0));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().value<QList<int>>(), (QList<int>{1163, 1164, 1165}));
}

// The flag in the settings is the reverse of postAcquisitionCut(): 1 and true switch the cut off,
// 0 keeps it on. Text is converted, as "800" to 800.0, and a gating time that is no number leaves
// the default of -1.
void TestCorvaneWrapper::settings_data()
{
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<double>("gatingTime");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("cut");
    QTest::newRow("none") << QVariantHash{} << -1.0 << 15000.0 << true;
    QTest::newRow("numbers") << QVariantHash{{"GatingTime", 0.001}, {"TVAmplitudeThreshold", "800"}}
                             << 0.001 << 800.0 << true;
    QTest::newRow("no cut as 1") << QVariantHash{{"NoPostAquisitionCut", 1}} << -1.0 << 15000.0
                                 << false;
    QTest::newRow("no cut as true")
        << QVariantHash{{"NoPostAquisitionCut", true}} << -1.0 << 15000.0 << false;
    QTest::newRow("cut as 0") << QVariantHash{{"NoPostAquisitionCut", 0}} << -1.0 << 15000.0
                              << true;
    QTest::newRow("not a number") << QVariantHash{{"GatingTime", "soon"}} << -1.0 << 15000.0
                                  << true;
}

void TestCorvaneWrapper::settings()
{
    QFETCH(QVariantHash, settings);
    QFETCH(double, gatingTime);
    QFETCH(double, threshold);
    QFETCH(bool, cut);
    CorvaneWrapper wrapper;
    wrapper.initialize();
    wrapper.setSettings(settings);
    QCOMPARE(wrapper.gatingTime(), gatingTime);
    QCOMPARE(wrapper.tvAmplitudeThreshold(), threshold);
    QCOMPARE(wrapper.postAcquisitionCut(), cut);
    // A reset takes the entries out of the settings but leaves the values read from them in force:
    // in the numbers row the gating time stays 0.001.
    wrapper.resetSettings();
    QCOMPARE(wrapper.gatingTime(), gatingTime);
    QCOMPARE(wrapper.tvAmplitudeThreshold(), threshold);
    QCOMPARE(wrapper.postAcquisitionCut(), cut);
    QVERIFY(!wrapper.settings().contains("GatingTime"));
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).contains("[CorvaneWrapper]: Reset settings"));
}

void TestCorvaneWrapper::beforeTheEnvironmentEverythingPasses()
{
    // A chunk made by the device itself, announced under the device's token and taken by the
    // wrapper at once.
    CorvaneWrapper wrapper;
    wrapper.initialize();
    Corvane* device = wrapper.device();
    device->store()->update(1006, 8u, 0);
    device->store()->update(1008, 12u, 0);
    device->initMuxInputs();
    for (int id : {1084, 1085, 1087, 1086})
        device->store()->update(id, 0u, 0);
    device->store()->update(1015, quint64(4096), 0);
    device->activateHwChannels();
    QList<int> deviceTokens;
    connect(device, &AbstractDevice::channelDataAvailable, &wrapper,
            [&deviceTokens](int, int token) { deviceTokens.append(token); });
    Announcements announced(&wrapper);
    TypeListWrapperPtr slice(new TypeListWrapper);
    slice->floats = QVector<float>(512, 0.25f);
    // One period of 4096 starts at 100000 and is ended at 104096; the 512 floats of the slice fill
    // it, which makes 512 * 4 = 2048 bytes to fetch.
    device->onChannelDataAvailable(0, 100000, slice);
    device->onChannelDataTermination(0, 104096);
    QCOMPARE(deviceTokens.size(), 1);
    QCOMPARE(announced.list.size(), 1);
    QCOMPARE(announced.list.first().first, 1000);
    // The program must see the wrapper's token, not the device's, because the device's is already
    // spent when the program could use it.
    QVERIFY(announced.list.first().second != deviceTokens.first());
    QCOMPARE(wrapper.heldDeliveryCount(), 0);
    bool ok = false;
    const ChannelData chunk = wrapper.takeChannelData(1000, announced.list.first().second, &ok);
    QVERIFY(ok);
    QCOMPARE(chunk.data->size(), 512 * 4);
    // The device's token was used up by the wrapper.
    device->takeChannelData(1000, deviceTokens.first(), &ok);
    QVERIFY(!ok);
}

// Chunks of a trigger wait until channel 1011 of the same trigger time comes in. That chunk is
// then announced first and the held ones follow by falling channel id, 1011, 1010, 1000, which
// here is also the reverse of their arrival.
void TestCorvaneWrapper::gateWaitsForTheTestVoltage()
{
    DefaultMeasurement m;
    m.wrapper.intake(delivery(1000, 1.5));
    m.wrapper.intake(delivery(1010, 1.5));
    QVERIFY(m.announced.list.isEmpty());
    QCOMPARE(m.wrapper.heldDeliveryCount(), 2);
    m.wrapper.intake(delivery(1011, 1.5));
    QCOMPARE(m.announced.channels(), (QList<int>{1011, 1010, 1000}));
    QVERIFY(m.wrapper.testVoltageResults().contains(1.5));
    // A later delivery of that trigger goes at once.
    m.wrapper.intake(delivery(1009, 1.5));
    QCOMPARE(m.announced.channels().last(), 1009);
    // A delivery without a trigger marker goes at once and takes the held ones with it, in
    // time order.
    m.wrapper.intake(delivery(1000, 3.0));
    m.wrapper.intake(delivery(1000, 2.0));
    m.announced.list.clear();
    m.wrapper.intake(delivery(1012, 0.0, false));
    QCOMPARE(m.announced.channels(), (QList<int>{1012, 1000, 1000}));
    QCOMPARE(m.wrapper.heldDeliveryCount(), 0);
    // Being released by a chunk without a marker is no fault and logs no warning, unlike a release
    // by a later trigger, the hold limit or a stop.
    QVERIFY(warnings().isEmpty());
}

// Deliveries without a marker are used so that tokens are handed out at once. A token is spent by
// its first take, and start() voids tokens that were not taken yet.
void TestCorvaneWrapper::tokensServeOnceAndDieAtAStart()
{
    DefaultMeasurement m;
    m.wrapper.intake(delivery(1012, 0.0, false));
    m.wrapper.intake(delivery(1013, 0.0, false));
    const int first = m.announced.list.at(0).second;
    const int second = m.announced.list.at(1).second;
    QVERIFY(first >= 0 && second >= 0 && first != second);
    LogCapture capture;
    bool ok = false;
    QVERIFY(m.wrapper.takeChannelData(1012, first, &ok).data);
    QVERIFY(ok);
    QVERIFY(!m.wrapper.takeChannelData(1012, first, &ok).data);
    QVERIFY(!ok);
    QVERIFY(capture.contains("[CorvaneWrapper]: Token not found for channel: 1012 at line "));
    m.wrapper.start();
    m.wrapper.takeChannelData(1013, second, &ok);
    QVERIFY(!ok);
}

// With the cut off, chunks are passed on in the order they come, yet the test voltage is still
// recorded under its trigger time.
void TestCorvaneWrapper::withoutCutNothingIsHeld()
{
    DefaultMeasurement m;
    m.wrapper.setSettings({{"NoPostAquisitionCut", true}});
    m.wrapper.intake(delivery(1000, 1.0));
    m.wrapper.intake(delivery(1011, 1.0));
    QCOMPARE(m.announced.channels(), (QList<int>{1000, 1011}));
    QVERIFY(m.wrapper.testVoltageResults().contains(1.0));
    QCOMPARE(m.wrapper.heldDeliveryCount(), 0);
}

// A test voltage for 2.0 shows that the one for 1.0 is overdue, so the older trigger is handed on
// first, then the newer. The two chunks of 1.0 share one warning.
void TestCorvaneWrapper::laterTriggerReleasesEarlierOnes()
{
    DefaultMeasurement m;
    // The test voltage of trigger 1.0 never comes.
    m.wrapper.intake(delivery(1000, 1.0));
    m.wrapper.intake(delivery(1010, 1.0));
    m.wrapper.intake(delivery(1000, 2.0));
    QVERIFY(m.announced.list.isEmpty());
    m.wrapper.intake(delivery(1011, 2.0));
    QCOMPARE(m.announced.channels(), (QList<int>{1010, 1000, 1011, 1000}));
    const QStringList lines = warnings();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains("no test voltage for the trigger at 1 s"),
             qPrintable(lines.first()));
    QCOMPARE(m.wrapper.heldDeliveryCount(), 0);
}

// Nothing else is fed in after the two chunks, so the release has to come out of the event loop by
// itself.
void TestCorvaneWrapper::holdLimitReleases()
{
    DefaultMeasurement m;
    m.wrapper.setHoldLimit(100);
    m.wrapper.intake(delivery(1000, 1.0));
    m.wrapper.intake(delivery(1010, 1.0));
    QTRY_COMPARE_WITH_TIMEOUT(m.announced.list.size(), 2, 5000);
    QCOMPARE(m.wrapper.heldDeliveryCount(), 0);
    QCOMPARE(warnings().filter("held beyond the time limit").size(), 1);
}

// The test emits the device's signal in its place. The wrapper has to empty its gate before it
// passes the stop on, so -1 comes last and the program still hears of both chunks.
void TestCorvaneWrapper::stopReleasesBeforeItIsReported()
{
    DefaultMeasurement m;
    m.wrapper.intake(delivery(1000, 4.0));
    m.wrapper.intake(delivery(1009, 4.0));
    emit m.wrapper.device()->stopped(0);
    QCOMPARE(m.announced.channels(), (QList<int>{1009, 1000, -1}));
    QCOMPARE(warnings().filter("measurement stopped, handing on 2 deliveries").size(), 1);
}

// The count of 3 is two chunks announced but not taken plus the one of trigger 5.0 still held.
// They are dropped without an announcement or a notification, so a new measurement cannot deliver
// chunks of the old one.
void TestCorvaneWrapper::startDiscardsLeftovers()
{
    DefaultMeasurement m;
    QSignalSpy notifications(&m.wrapper, &AbstractDevice::notification);
    m.wrapper.intake(delivery(1000, 1.0));
    m.wrapper.intake(delivery(1012, 0.0, false));
    // Announced and untaken: the one without marker and the held one it released.
    QCOMPARE(m.announced.list.size(), 2);
    m.wrapper.intake(delivery(1000, 5.0));
    m.announced.list.clear();
    m.wrapper.start();
    QCOMPARE(warnings().filter("start: discarding 3 deliveries").size(), 1);
    QVERIFY(m.announced.list.isEmpty());
    QCOMPARE(m.wrapper.heldDeliveryCount(), 0);
    QCOMPARE(m.wrapper.pendingDeliveryCount(), 0);
    QCOMPARE(notifications.count(), 0);
}

QTEST_MAIN(TestCorvaneWrapper)
#include "tst_corvanewrapper.moc"
