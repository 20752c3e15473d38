// The device object on its own: modes and limits from the source's parameters, the booster
// filter, the nominal voltage in 100 V steps, mode-dependent durations and semantics, measured
// values as parameters and channel samples, and the bounded sample store.
#include "wavora.h"

#include "data/parameterinfo.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

using Adapter = AbstractHvDeviceAdapter;

// Goes into the constructor of every mode that report() builds and comes back as ParamHvSourceType
// in modeSetsDurationAndSemantics.
constexpr int VlfSourceType = 4;

// The source's report: the given modes, all with 1 to 62 kV, up to 20 mA, 1 min to 1 h 30 min.
Adapter::DeviceParameters report(const QList<int>& modes, double lowest = 1000.0,
                                 double highest = 62000.0)
{
    Adapter::DeviceParameters parameters;
    parameters.version = QStringLiteral("SV=[4.2] HV=[3] PV=[5]");
    Adapter::OperationModeParameters limits;
    // One set of limits serves all the modes, so a test that changes the voltage range changes it
    // for whichever mode it picks.
    limits.voltageRange = {lowest, highest};
    limits.currentRange = {0.0, 0.02};
    limits.timeRange = {QTime(0, 1), QTime(1, 30)};
    for (int mode : modes)
        parameters.modes.insert(
            OperationModeInfo(OperationMode(mode), QStringLiteral("WAVORA 62"), VlfSourceType),
            limits);
    // key() must not be called on the end iterator, so an empty mode list takes a default
    // OperationModeInfo instead.
    parameters.currentMode =
        parameters.modes.isEmpty() ? OperationModeInfo() : parameters.modes.constBegin().key();
    return parameters;
}

// The reported modes fall into two groups: 3 and 7 are offered without the booster, 0, 1, 2, 5, 8
// and 9 with it.
const QList<int> allModes = {0, 1, 2, 3, 5, 7, 8, 9};

// Sorts the values so that comparisons depend on which modes are present and not on the order the
// device keeps them in.
QList<int> modeValues(const QList<OperationModeInfo>& modes)
{
    QList<int> values;
    for (const OperationModeInfo& mode : modes)
        values.append(int(mode.operationMode()));
    std::sort(values.begin(), values.end());
    return values;
}

// The device with its mode list in view.
class Device : public Wavora
{
public:
    // The test object pairs initialize() with shutdown() itself, so no test has to. The shutdown
    // runs in this destructor, while the Wavora base is still whole.
    Device() { initialize(); }
    ~Device() override { shutdown(); }
    QList<OperationModeInfo> allModes() const { return operationModes; }
    // Searches the full list, including modes that operationModeList() leaves out. An unknown
    // value gives a default OperationModeInfo, so a caller can ask isValid() to see whether the
    // mode is there.
    OperationModeInfo mode(int value) const
    {
        for (const OperationModeInfo& m : operationModes) {
            if (int(m.operationMode()) == value)
                return m;
        }
        return OperationModeInfo();
    }
    // Returns the semantic number the device reports for a parameter at this moment; it changes
    // with the chosen mode, so read it after setting the mode.
    int semantic(int parameterId) const
    {
        ParameterInfo info;
        parameterInfo(parameterId, info);
        return info.semantic;
    }
};

} // namespace

// Each test builds its own Device, so no state passes between them and their order does not
// matter. A slot ending in _data fills the rows for the slot of the same name.
class TestWavoraDevice : public QObject
{
    Q_OBJECT

private slots:
    void modesFollowTheBooster();
    void invalidModeIsNotAdded();
    void maximumVoltageFromTheOfferedModes();
    void nominalVoltage_data();
    void nominalVoltage();
    void sameNominalVoltageIsNoChange();
    void repeatedReportKeepsTheNominalVoltage();
    void modeSetsDurationAndSemantics_data();
    void modeSetsDurationAndSemantics();
    void settingsFlags_data();
    void settingsFlags();
    void measuredValuesBecomeParametersAndSamples();
    void sampleStoreIsBounded();
};

void TestWavoraDevice::modesFollowTheBooster()
{
    Device device;
    QSignalSpy listChanged(&device, &Wavora::operationModeListChanged);
    QSignalSpy notices(&device, &AbstractDevice::notification);
    // The report arrives before any word about the booster, so the device must start out filtering
    // as if none were connected.
    device.onProtocolDeviceParameters(report(allModes));
    QCOMPARE(modeValues(device.operationModeList()), (QList<int>{3, 7}));

    // The report may already have announced a list, so the spy is emptied to count only what the
    // booster change causes.
    listChanged.clear();
    device.onTestboostChanged(true);
    QCOMPARE(modeValues(device.operationModeList()), (QList<int>{0, 1, 2, 5, 8, 9}));
    QCOMPARE(listChanged.size(), 1);
    QCOMPARE(notices.size(), 1);
    // Argument 1 of the notification carries the text shown to the operator.
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Surgepack connected"));

    // The same booster state again is no change: both counts stay at 1, with neither a new list
    // nor a second notice.
    device.onTestboostChanged(true);
    QCOMPARE(listChanged.size(), 1);
    QCOMPARE(notices.size(), 1);

    device.onTestboostChanged(false);
    QCOMPARE(modeValues(device.operationModeList()), (QList<int>{3, 7}));
    // The spy still holds the notice about connecting, so the newest entry is the one to read.
    QCOMPARE(notices.last().at(1).toString(), QStringLiteral("Surgepack disconnected"));
    // Disturbance level is kept in the list, never offered.
    QVERIFY(device.mode(OperationModeNoise).isValid());
}

void TestWavoraDevice::invalidModeIsNotAdded()
{
    Device device;
    Adapter::DeviceParameters parameters = report({3, 7});
    // A default-constructed mode stands for an entry the device cannot use; it travels in the same
    // report as two usable ones.
    parameters.modes.insert(OperationModeInfo(), Adapter::OperationModeParameters());
    device.onProtocolDeviceParameters(parameters);
    // The whole list is checked here, not the offered one. The report has only 3, 7 and the
    // invalid entry, so the 4 is added by the device itself.
    QCOMPARE(modeValues(device.allModes()), (QList<int>{3, 4, 7}));
}

void TestWavoraDevice::maximumVoltageFromTheOfferedModes()
{
    Device device;
    // With no report there are no limits, and the maximum is 0 rather than some default.
    QCOMPARE(device.maximumVoltage(), 0);
    device.onProtocolDeviceParameters(report({3, 7}, 1000.0, 62000.7));
    // The whole-number maximum is cut off, not rounded: 62000.7 gives 62000, where rounding would
    // give 62001 and exceed the limit.
    QCOMPARE(device.maximumVoltage(), 62000);
    // The range of a mode keeps its fraction; only maximumVoltage() drops it.
    QCOMPARE(device.voltageRange(device.mode(7)), qMakePair(1000.0, 62000.7));
    // This mode is not in the report, and a mode without limits answers with an empty range of 0
    // to 0.
    QCOMPARE(device.voltageRange(OperationModeInfo(OperationModeDacPos)), qMakePair(0.0, 0.0));
    QCOMPARE(device.currentRange(), qMakePair(0.0, 0.02));
    QCOMPARE(device.timeRange(), qMakePair(QTime(0, 1), QTime(1, 30)));
}

// Each row gives the mode's lowest voltage, the requested voltage and the one expected to be
// stored; the highest stays at 62000 V.
void TestWavoraDevice::nominalVoltage_data()
{
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("stored");

    // 12349 V is 123.49 steps of 100 V and goes to 123, while 12350 V in the next row is 123.5
    // steps and goes to 124.
    QTest::newRow("12349 down") << 1000.0 << 12349.0 << 12300.0;
    QTest::newRow("12350 up") << 1000.0 << 12350.0 << 12400.0;
    QTest::newRow("above the mode") << 1000.0 << 70000.0 << 62000.0;
    // 400 V is already a whole number of steps, so this row shows the clamping alone: the value is
    // lifted to the mode's lowest of 1000 V.
    QTest::newRow("below the mode") << 1000.0 << 400.0 << 1000.0;
    // Halves go upward: -1.5 steps become -1 step before the clamping.
    QTest::newRow("-150 to -100") << -5000.0 << -150.0 << -100.0;
}

void TestWavoraDevice::nominalVoltage()
{
    QFETCH(double, lowest);
    QFETCH(double, requested);
    QFETCH(double, stored);

    Device device;
    device.onProtocolDeviceParameters(report({3, 7}, lowest));
    // The mode comes first because the voltage is held within the limits of the chosen mode.
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                      QVariant::fromValue(device.mode(7))),
             0);
    // A request that is rounded or clamped is still accepted with 0, so the stored value has to be
    // read back to learn what became of it.
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, requested), 0);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), stored);
}

void TestWavoraDevice::sameNominalVoltageIsNoChange()
{
    Device device;
    // Without limits every voltage is clamped to 0.
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 5000.0), 0);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 0.0);

    device.onProtocolDeviceParameters(report({3, 7}));
    device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                             QVariant::fromValue(device.mode(3)));
    // Sets the starting value before the spies exist, so they see only the request that follows.
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 20000.0), 0);
    QSignalSpy changed(&device, &AbstractDevice::parameterChanged);
    QSignalSpy status(&device, &AbstractDevice::parameterStatusChanged);
    // 20020 V is 200.2 steps, which rounds to 200 and so to the 20000 V already stored.
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 20020.0), 0);
    QVERIFY(changed.isEmpty());
    // Although nothing changed, the caller still gets a status of 0 for its request; whoever waits
    // for an answer is not left without one.
    QCOMPARE(status.last(), (QList<QVariant>{HvSourcesBase::ParamNominalVoltageSet, 0}));
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 20000.0);
}

void TestWavoraDevice::repeatedReportKeepsTheNominalVoltage()
{
    // The source reports its parameters again whenever it becomes ready for a start: the
    // voltage the operator chose stays, held within the limits now reported.
    Device device;
    device.onProtocolDeviceParameters(report({3, 7}));
    // Limits alone do not move the voltage. It stays 0 until a mode is chosen, which then lifts it
    // to that mode's lowest of 1000 V.
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 0.0);
    device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                             QVariant::fromValue(device.mode(7)));
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 1000.0);
    device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 12000.0);
    device.onProtocolDeviceParameters(report({3, 7}));
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 12000.0);
    // The new highest of 10000 V lies below the chosen 12000 V, so the voltage is cut down to it.
    device.onProtocolDeviceParameters(report({3, 7}, 1000.0, 10000.0));
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 10000.0);
    // Now the lowest of 15000 V lies above the stored 10000 V, so the voltage is raised to it.
    device.onProtocolDeviceParameters(report({3, 7}, 15000.0, 30000.0));
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 15000.0);
}

// The two semantic columns show which remaining value applies: a mode run by time marks
// ParamRemainingTime, one run by shots marks ParamRemainingShots, and 0 marks a parameter that
// does not apply.
void TestWavoraDevice::modeSetsDurationAndSemantics_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<TestDuration>("duration");
    QTest::addColumn<int>("remainingShots");
    QTest::addColumn<int>("remainingTime");

    // A mode run by time starts with a duration of one hour, the shot mode in the next row with a
    // single shot.
    QTest::newRow("time mode") << int(OperationModeSinusTest) << TestDuration(QTime(1, 0)) << 0
                               << 13;
    QTest::newRow("shot mode") << int(OperationModeDacPos) << TestDuration(1) << 12 << 0;
    QTest::newRow("neither") << int(OperationModeSinus) << TestDuration() << 0 << 0;
}

void TestWavoraDevice::modeSetsDurationAndSemantics()
{
    QFETCH(int, mode);
    QFETCH(TestDuration, duration);
    QFETCH(int, remainingShots);
    QFETCH(int, remainingTime);

    Device device;
    device.onProtocolDeviceParameters(report(allModes));
    // Only 3 and 7 are offered without the booster, yet there are three rows, so at least one mode
    // comes from the full list. Setting it is accepted all the same.
    const OperationModeInfo chosen = device.mode(mode);
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                      QVariant::fromValue(chosen)),
             0);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamTestDuration).value<TestDuration>(),
             duration);
    QCOMPARE(device.semantic(HvSourcesBase::ParamRemainingShots), remainingShots);
    QCOMPARE(device.semantic(HvSourcesBase::ParamRemainingTime), remainingTime);
    // The mode number and the source type are not set separately; both follow from the one
    // OperationModeInfo.
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamOperationMode).toInt(), mode);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamHvSourceType).toInt(), VlfSourceType);
    // The nominal voltage starts at the new mode's lowest.
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(), 1000.0);
}

void TestWavoraDevice::settingsFlags_data()
{
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("production");
    QTest::addColumn<bool>("develop");

    // A key that is absent counts as false.
    QTest::newRow("none") << QVariantHash{} << false << false << false;
    QTest::newRow("service") << QVariantHash{{"ServiceMode", true}} << true << false << false;
    QTest::newRow("production") << QVariantHash{{"ProductionMode", true}} << false << true << false;
    // DevelopMode switches on the other two as well, even where the settings say false for them.
    QTest::newRow("develop wins") << QVariantHash{{"DevelopMode", true},
                                                  {"ServiceMode", false},
                                                  {"ProductionMode", false}}
                                  << true << true << true;
}

void TestWavoraDevice::settingsFlags()
{
    QFETCH(QVariantHash, settings);
    QFETCH(bool, service);
    QFETCH(bool, production);
    QFETCH(bool, develop);

    Device device;
    device.setSettings(settings);
    QCOMPARE(device.serviceMode(), service);
    QCOMPARE(device.productionMode(), production);
    QCOMPARE(device.developMode(), develop);
}

void TestWavoraDevice::measuredValuesBecomeParametersAndSamples()
{
    Device device;
    QSignalSpy available(&device, &AbstractDevice::channelDataAvailable);
    MeasurementEventData event;
    event.setVoltage(19500.5);
    event.setCurrent(0.0125);
    // Exactly 0 is the case under test: this mean must give no sample, while the other mean does.
    event.setVoltageMean(0.0);
    event.setCurrentMean(0.008);
    event.setRemaining(TestDuration(QTime(0, 9, 30)));
    device.onProtocolMeasurement(event);

    QCOMPARE(device.parameterValue(HvSourcesBase::ParamVoltage).toDouble(), 19500.5);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamCurrent).toDouble(), 0.0125);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamRemainingTime).toTime(), QTime(0, 9, 30));
    // A mean of exactly 0 gives no sample.
    QList<int> channels;
    for (const QList<QVariant>& args : available)
        channels.append(args.at(0).toInt());
    // Four values went in and three samples come out. The order matters below, where the sample of
    // channel 1000 is fetched by its position 1.
    QCOMPARE(channels, (QList<int>{1001, 1000, 1003}));

    // The signal carries only the channel and a token. The sample itself stays in the store until
    // takeChannelData() fetches it with both.
    const int token = available.at(1).at(1).toInt();
    QVERIFY(token > 0);
    bool ok = false;
    const ChannelData data = device.takeChannelData(1000, token, &ok);
    QVERIFY(ok);
    QCOMPARE(data.channel, 1000);
    // The time counts in seconds from a recent start; a time since 1970 would be far above 60.
    QVERIFY(data.time >= 0.0 && data.time < 60.0);
    QVERIFY(data.data);
    // A sample is the four raw bytes of one float, copied out with memcpy because a byte array
    // gives no promise about float alignment.
    QCOMPARE(data.data->size(), 4);
    float value = 0.0f;
    memcpy(&value, data.data->constData(), sizeof(value));
    QCOMPARE(value, 19500.5f);
    // Taking a sample removes it, so the same token fails the second time and returns no data.
    const ChannelData again = device.takeChannelData(1000, token, &ok);
    QVERIFY(!ok);
    QVERIFY(!again.data);

    // The same field can hold a time or a count of shots; a count goes to ParamRemainingShots
    // instead of ParamRemainingTime.
    MeasurementEventData shots;
    shots.setRemaining(TestDuration(2));
    device.onProtocolMeasurement(shots);
    QCOMPARE(device.parameterValue(HvSourcesBase::ParamRemainingShots).toInt(), 2);
    // An unknown channel is not stored and gives token 0, which is why the valid token above had
    // to be greater than 0.
    QCOMPARE(device.pushChannelData(4711, 0, 1.0f), 0);
}

void TestWavoraDevice::sampleStoreIsBounded()
{
    Device device;
    // Must come before the pushes. QtTest also fails the test if this warning does not appear, so
    // the line checks that the overflow is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not taken")));
    QList<int> tokens;
    // Ten more than fit, so the samples pushed as 0 to 9 are dropped to make room.
    for (int i = 0; i < Wavora::maxSamplesPerChannel + 10; ++i)
        tokens.append(device.pushChannelData(1000, quint64(i), float(i)));
    QCOMPARE(device.pendingSamples(1000), Wavora::maxSamplesPerChannel);
    // Tokens stay unique across the overflow. A reused one would let a late reader of a dropped
    // sample receive a newer one.
    QCOMPARE(QSet<int>(tokens.begin(), tokens.end()).size(), tokens.size());
    QVERIFY(!tokens.contains(0));
    bool ok = true;
    // The oldest went first; the newest is still there.
    device.takeChannelData(1000, tokens.first(), &ok);
    QVERIFY(!ok);
    const ChannelData newest = device.takeChannelData(1000, tokens.last(), &ok);
    QVERIFY(ok);
    // The last push had the index maxSamplesPerChannel + 9 as its time in milliseconds, and the
    // sample gives it back in seconds.
    QCOMPARE(newest.time, double(Wavora::maxSamplesPerChannel + 9) / 1000.0);
    // Taken in push order, the store empties completely.
    for (int i = 10; i < tokens.size() - 1; ++i)
        device.takeChannelData(1000, tokens.at(i), &ok);
    // Tokens 0 to 9 went in the overflow and the last was taken above, so the loop covers exactly
    // the samples that were left.
    QCOMPARE(device.pendingSamples(1000), 0);
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestWavoraDevice)
#include "tst_wavoradevice.moc"
