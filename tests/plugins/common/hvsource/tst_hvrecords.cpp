// The value types of an HV test, the adapter's records and texts, and the handler's pure
// helpers: what they hold, how they read in logs, and that each crosses threads intact.

#include "testhvprotocolhandler.h"

#include "core/corecontext.h"

#include <QDebug>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// Gives the text that a value leaves in a log. QDebug puts a space after what it writes, and the
// trimming removes it, so the expected texts need not carry it.
template <typename T> QString debugText(const T& value)
{
    QString text;
    QDebug(&text) << value;
    return text.trimmed();
}

// A minimal adapter: enough to emit its signals.
class SilentAdapter : public AbstractHvDeviceAdapter
{
public:
    // The commands do nothing, since the tests only need an object that can be created and can
    // emit.
    void open(QString) override {}
    void close() override {}
    void requestState() override {}
    void requestSafetyCircuit() override {}
    void requestMeasurement() override {}
    void setupTest(OperationModeInfo, double, double, double, TestDuration, double) override {}
    void prepareMode(const OperationModeInfo&) override {}
    void setFrequency(double) override {}
    void triggerShot() override {}
    void stopTest() override {}
    void modifyVoltage(const ModifyVoltageData&) override {}
    void requestDeviceState() override {}
    void prepareOperationMode(OperationModeInfo) override {}
    void requestTestResult() override {}
    // The result counts only if ok is set to true, which this adapter does not do. The flag is
    // written without a check, so a caller has to pass a valid pointer.
    DeviceParameters deviceParameters(bool* ok) override
    {
        *ok = false;
        return {};
    }
    SafetyCircuit safetyCircuitState(bool* ok) override
    {
        *ok = false;
        return SafetyCircuitUndefined;
    }
    QString safetyCircuitUserText(bool* ok) override
    {
        *ok = false;
        return {};
    }
    void inspectRequest(int, const QVariantHash&) override {}
    // Emits the short form of the message signal, with the error mark and the text only. It gives
    // the test a way to set off the forwarding to the full form.
    void say(bool isError, const QString& text) { emit message(isError, text); }
};

// Sends every record through a queued connection made by signature, as the handler and the
// device object exchange them, to a receiver in another thread, which sends it back the same
// way.
class Echo : public QObject
{
    Q_OBJECT
signals:
    // There are no slots: the objects pass a record on by connecting a signal to the same signal
    // of the next object. The types are written with their full scope, because the signatures in
    // the list below must match these declarations.
    void openCmd(OpenCmdData data);
    void prepareCmd(PrepareCmdData data);
    void targetCmd(SetTargetVoltageCmdData data);
    void measurementEvent(MeasurementEventData data);
    void messageEvent(MessageEventData data);
    void statusEvent(StatusChangeEventData data);
    void safetyEvent(SafetyCircuitEventData data);
    void duration(TestDuration data);
    void modeInfo(OperationModeInfo data);
    void mode(OperationMode data);
    void request(InspectRequest data);
    void inspect(InspectEvent data);
    void adapterState(AbstractHvDeviceAdapter::HvDeviceStates data);
    void adapterSafety(AbstractHvDeviceAdapter::SafetyCircuit data);
    void adapterData(AbstractHvDeviceAdapter::MeasurementData data);
    void adapterParameters(AbstractHvDeviceAdapter::DeviceParameters data);
};

// The position in this list is also the position of the matching spy, which the lookup at the end
// of the thread test relies on. A new record needs a signal, a line here and an emit. Without the
// emit its spy stays empty and the wait for all of them fails.
const char* const echoSignals[] = {
    "openCmd(OpenCmdData)",
    "prepareCmd(PrepareCmdData)",
    "targetCmd(SetTargetVoltageCmdData)",
    "measurementEvent(MeasurementEventData)",
    "messageEvent(MessageEventData)",
    "statusEvent(StatusChangeEventData)",
    "safetyEvent(SafetyCircuitEventData)",
    "duration(TestDuration)",
    "modeInfo(OperationModeInfo)",
    "mode(OperationMode)",
    "request(InspectRequest)",
    "inspect(InspectEvent)",
    "adapterState(AbstractHvDeviceAdapter::HvDeviceStates)",
    "adapterSafety(AbstractHvDeviceAdapter::SafetyCircuit)",
    "adapterData(AbstractHvDeviceAdapter::MeasurementData)",
    "adapterParameters(AbstractHvDeviceAdapter::DeviceParameters)",
};

} // namespace

class TestHvRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Has to stay the first test, as Qt Test runs the slots in the order of their declaration. It
    // expects that a record's type is still unknown, which no longer holds once another test has
    // created a handler or an adapter.
    void metaTypesRegisterInOrder();
    void testDurationTexts();
    void measurementValuesAreMarkedOnce();
    void statusFlagsText_data();
    void statusFlagsText();
    void statusChangeMasks();
    void safetyCircuitCodes();
    void messageDefaults();
    void adapterTexts_data();
    void adapterTexts();
    void hvActiveStates();
    void shortMessageReachesTheFullSignal();
    void deviceParametersDebugText();
    void connectionStateTexts();
    void toleranceAndAdjustableModes_data();
    void toleranceAndAdjustableModes();
    void recordsCrossThreadsIntact();
};

void TestHvRecords::initTestCase()
{
    // Only the core's types are registered here. Those of the handler must stay unknown until the
    // first test looks at them.
    CoreContext::registerMetaTypes();
}

// The handler and the adapter register their records on construction, in a fixed order; names
// must be known by the time a queued connection or a variant carries them.
void TestHvRecords::metaTypesRegisterInOrder()
{
    // Proves the starting point: without this check the test could not tell whether the
    // constructors below did the registration or something before them.
    QCOMPARE(QMetaType::type("PrepareCmdData"), int(QMetaType::UnknownType));
    {
        // The objects may go at once, because a registration belongs to the process and not to the
        // object that made it.
        TestHvProtocolHandler handler;
        SilentAdapter adapter;
    }
    const char* handlerTypes[] = {
        "OpenCmdData",      "PrepareCmdData", "SetTargetVoltageCmdData", "MeasurementEventData",
        "MessageEventData", "TestDuration",   "SafetyCircuitEventData",  "StatusChangeEventData",
        "InspectEvent",     "InspectRequest"};
    const char* adapterTypes[] = {
        "AbstractHvDeviceAdapter::HvDeviceStates", "AbstractHvDeviceAdapter::SafetyCircuit",
        "AbstractHvDeviceAdapter::MeasurementData", "AbstractHvDeviceAdapter::DeviceParameters"};
    // Ids of user types are handed out in rising order from QMetaType::User, so a higher id means
    // a later registration. Starting one below lets the very first id pass. An unknown name gives
    // 0, which is lower than the start and fails as well.
    int previous = QMetaType::User - 1;
    for (const char* name : handlerTypes) {
        const int id = QMetaType::type(name);
        QVERIFY2(id > previous, name);
        previous = id;
    }
    // The count starts again for the adapter, so only the order within each of the two lists is
    // checked, not the order between them.
    previous = QMetaType::User - 1;
    for (const char* name : adapterTypes) {
        const int id = QMetaType::type(name);
        QVERIFY2(id > previous, name);
        previous = id;
    }
    // OperationModeInfo is the core's.
    QVERIFY(QMetaType::type("OperationModeInfo") != int(QMetaType::UnknownType));
    // The core's type was registered in initTestCase(), before any handler existed, so its id must
    // be the lower one.
    QVERIFY(QMetaType::type("OperationModeInfo") < QMetaType::type("OpenCmdData"));
    QVERIFY(QMetaType::type("OpenedEventData") == int(QMetaType::UnknownType));
}

void TestHvRecords::testDurationTexts()
{
    // A duration is either a number of shots or a time. Made from a number it has a null time,
    // made from a time its shot count is 0, and made from nothing it is invalid with type 0. The
    // log text shows only the part that is set.
    const TestDuration shots(3);
    QVERIFY(shots.isValid());
    QVERIFY(shots.time().isNull());
    QCOMPARE(debugText(shots), QStringLiteral("TestDuration [shotcount = 3]"));

    // The arguments of QTime are hours and minutes, so this is half an hour and not 30 seconds.
    const TestDuration time(QTime(0, 30));
    QVERIFY(time.isValid());
    QCOMPARE(time.shotCount(), 0);
    QCOMPARE(debugText(time), QStringLiteral("TestDuration [time = 00:30:00]"));

    const TestDuration none;
    QVERIFY(!none.isValid());
    QCOMPARE(int(none.type()), 0);
    QCOMPARE(debugText(none), QStringLiteral("TestDuration []"));
}

void TestHvRecords::measurementValuesAreMarkedOnce()
{
    MeasurementEventData data;
    QCOMPARE(int(data.values()), 0);
    // Asking for the empty flag is true only as long as nothing is marked. After the values are
    // set below, the same question gives false.
    QVERIFY(data.testValue(MeasurementEventData::ValueFlag(0)));
    QVERIFY(!data.testValue(MeasurementEventData::ValueVoltage));
    data.setVoltage(1.0);
    // Setting a value again replaces it but leaves the mask as it was: the mark is a bit and not a
    // counter.
    data.setVoltage(2.0);
    QCOMPARE(int(data.values()), int(MeasurementEventData::ValueVoltage));
    QCOMPARE(data.voltage(), 2.0);
    data.setRemaining(TestDuration(QTime(0, 0, 59)));
    data.setFrequency(0.1);
    // The marks of voltage, remaining time and frequency, 0x52 together. Each setter adds its own
    // bit and leaves the others alone.
    QCOMPARE(int(data.values()), 0x02 | 0x10 | 0x40);
    QVERIFY(!data.testValue(MeasurementEventData::ValueFlag(0)));

    // Cleared marks keep the values; only a mark counts as a value.
    QVERIFY(data.hasValues());
    data.clearValueFlags();
    QVERIFY(!data.hasValues());
    QCOMPARE(int(data.values()), 0);
    QCOMPARE(data.voltage(), 2.0);
    QCOMPARE(data.remaining(), TestDuration(QTime(0, 0, 59)));
    QVERIFY(!MeasurementEventData().hasValues());
    // A remaining duration alone makes a measurement worth reporting, even when it is a number of
    // shots and not a time.
    MeasurementEventData remainingOnly;
    remainingOnly.setRemaining(TestDuration(3));
    QVERIFY(remainingOnly.hasValues());
}

void TestHvRecords::statusFlagsText_data()
{
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<QString>("text");
    // The names come from the highest bit down, whatever the order in which the flags were given:
    // 32, 2 and 1 read as "Discharging, Hv, Ready".
    QTest::newRow("discharging, hv, ready")
        << QList<int>{StatusReady, StatusDischarging, StatusHv} << "Discharging, Hv, Ready";
    QTest::newRow("started and ready")
        << QList<int>{StatusReady, StatusStarted} << "Started, Ready";
    QTest::newRow("all") << QList<int>{1, 2, 4, 8, 16, 32}
                         << "Discharging, ParamsLocked, Started, HvRequested, Hv, Ready";
    // 0x40 lies above the highest named flag. It leaves neither a number nor a stray comma in the
    // text.
    QTest::newRow("unknown key skipped") << QList<int>{0x40, StatusHv} << "Hv";
    QTest::newRow("none") << QList<int>{} << "";
}

void TestHvRecords::statusFlagsText()
{
    QFETCH(QList<int>, flags);
    QFETCH(QString, text);
    // A flag counts as set when its key is in the map. That is why even a stored false yields the
    // name.
    QMap<int, bool> set;
    for (int flag : flags)
        set.insert(flag, false); // the value stored with a flag is not read
    // The leading colons are needed: without them the name would mean this test method, which
    // hides the free function.
    QCOMPARE(::statusFlagsText(set), text);
}

void TestHvRecords::statusChangeMasks()
{
    const StatusChangeEventData none;
    // The empty mask matches only an empty word, as the contrast with the Hv and Started word
    // below shows.
    QVERIFY(none.testFlag(0));
    QVERIFY(!none.testFlag(StatusReady));
    const StatusChangeEventData hv(StatusFlags(StatusHv | StatusStarted));
    QVERIFY(!hv.testFlag(0));
    QVERIFY(hv.testFlag(StatusHv));
    QVERIFY(hv.testFlag(StatusHv | StatusStarted));
    // Each bit of the mask has to be set. The word is 2 + 8 = 10, so a mask of 2 + 1 = 3 fails on
    // the missing Ready, although Hv is there.
    QVERIFY(!hv.testFlag(StatusHv | StatusReady));
}

void TestHvRecords::safetyCircuitCodes()
{
    // Code 0 is the closed circuit and also the default. Any open contact adds a bit, so 6 = 4 + 2
    // holds two causes at once.
    QVERIFY(SafetyCircuitEventData().isClosed());
    QVERIFY(SafetyCircuitEventData(0).isClosed());
    // Interlock and emergency switch open together.
    const SafetyCircuitEventData both(6);
    QVERIFY(!both.isClosed());
    QCOMPARE(debugText(both), QStringLiteral("6"));
}

void TestHvRecords::messageDefaults()
{
    const MessageEventData empty;
    QCOMPARE(empty.statusType(), 0);
    QVERIFY(empty.message().isEmpty());
    QCOMPARE(empty.language(), QStringLiteral("undefined"));
    QVERIFY(empty.translatedMessage().isEmpty());
    // The name ends in an underscore because "short" is a keyword. The two-argument form leaves
    // the language at "undefined" and not empty, the same as an empty record.
    const MessageEventData short_(2, QStringLiteral("Door open"));
    QCOMPARE(short_.language(), QStringLiteral("undefined"));
    QVERIFY(short_.translatedMessage().isEmpty());
}

void TestHvRecords::adapterTexts_data()
{
    // The texts are made while the table is filled, so the test body only has to compare them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("state 3") << AbstractHvDeviceAdapter::hvDeviceStateText(3)
                             << "HvDeviceReadyForStart";
    QTest::newRow("state 12") << AbstractHvDeviceAdapter::hvDeviceStateText(12)
                              << "HvDeviceIntermediate";
    QTest::newRow("state 13") << AbstractHvDeviceAdapter::hvDeviceStateText(13)
                              << "HvDeviceStates::13";
    QTest::newRow("safety -1") << AbstractHvDeviceAdapter::safetyCircuitText(-1)
                               << "SafetyCircuitUndefined";
    // 4 is a code of the safety event and not a state of this enumeration, so it gets no name. The
    // negative -1 in the row above does have one.
    QTest::newRow("safety 4") << AbstractHvDeviceAdapter::safetyCircuitText(4)
                              << "SafetyCircuit::4";
    // Even an enumeration that does not exist gives a usable text, so a log line can be written
    // for any number.
    QTest::newRow("unknown enumeration")
        << AbstractHvDeviceAdapter::enumValueText("NoSuchEnum", 2) << "NoSuchEnum::2";
    // The debug output of a state must use the bare name, the same form that the text function
    // gives.
    QTest::newRow("state debug") << debugText(AbstractHvDeviceAdapter::HvDeviceConnected)
                                 << "HvDeviceConnected";
}

void TestHvRecords::adapterTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestHvRecords::hvActiveStates()
{
    QList<int> active;
    // The loop runs one past 12, the highest state with a name, so it also shows that an unnamed
    // number does not count as HV being active. The intermediate state 12 does not count either.
    for (int state = 0; state <= 13; ++state) {
        if (AbstractHvDeviceAdapter::isHvActiveState(
                AbstractHvDeviceAdapter::HvDeviceStates(state)))
            active << state;
    }
    QCOMPARE(active, (QList<int>{8, 9, 10, 11}));
}

void TestHvRecords::shortMessageReachesTheFullSignal()
{
    SilentAdapter adapter;
    // The signal has a short and a full form, so the overload has to be named. The spy listens to
    // the full one only, and what it catches must have been forwarded from the short form.
    QSignalSpy spy(&adapter, QOverload<bool, QString, QString, QString>::of(
                                 &AbstractHvDeviceAdapter::message));
    adapter.say(true, QStringLiteral("Overcurrent"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toBool(), true);
    QCOMPARE(spy.first().at(1).toString(), QStringLiteral("Overcurrent"));
    QCOMPARE(spy.first().at(2).toString(), QStringLiteral("undefined"));
    QCOMPARE(spy.first().at(3).toString(), QString());
}

void TestHvRecords::deviceParametersDebugText()
{
    // With no modes the list part is empty, which leaves the two spaces after "modes 0:" in the
    // expected text. In the mode's text, 3 is the operation mode and 1 the source type, as given
    // to the constructor.
    AbstractHvDeviceAdapter::DeviceParameters parameters;
    parameters.version = QStringLiteral("HV 2.1");
    parameters.currentMode = OperationModeInfo(OperationModeSinus, QStringLiteral("VLF"), 1);
    QCOMPARE(debugText(parameters),
             QStringLiteral("version HV 2.1 modes 0:  current mode VLF - Wavora (mode 3 hv "
                            "source type 1)"));

    AbstractHvDeviceAdapter::OperationModeParameters limits;
    limits.voltageRange = {1000.0, 40000.0};
    // The upper limit has more digits than the text shows, to pin down the rounding: 0.0523456789
    // is written as 0.0523457.
    limits.currentRange = {0.0, 0.0523456789};
    limits.frequencyRange = {0.01, 0.1};
    limits.timeRange = {QTime(0, 1), QTime(2, 0)};
    parameters.modes.insert(parameters.currentMode, limits);
    // Only the voltage is filled in. The current then reads 0-0A, and the two null times leave
    // nothing but the dash between them.
    AbstractHvDeviceAdapter::OperationModeParameters shots;
    shots.voltageRange = {0.0, 28000.0};
    parameters.modes.insert(OperationModeInfo(OperationModeDacPos), shots);
    // The beginning and the end of the text are fixed, while the two modes are only searched for.
    // The test thus does not depend on the order in which the map lists them.
    const QString text = debugText(parameters);
    QVERIFY2(text.startsWith(QStringLiteral("version HV 2.1 modes 2: ")), qPrintable(text));
    // Six significant digits; no frequency; a null time is empty.
    QVERIFY2(text.contains(
                 QStringLiteral("VLF - Wavora (mode 3 hv source type 1) (1000-40000V 0-0.0523457A "
                                "00:01:00-02:00:00); ")),
             qPrintable(text));
    QVERIFY2(text.contains(
                 QStringLiteral("DAC positive (mode 0 hv source type -1) (0-28000V 0-0A -); ")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("current mode VLF - Wavora (mode 3 hv source type 1)")),
             qPrintable(text));
}

void TestHvRecords::connectionStateTexts()
{
    using H = AbstractHvDeviceProtocolHandler;
    QCOMPARE(H::connectionStateText(H::ConnectionStateDisconnected),
             QStringLiteral("ConnectionStateDisconnected"));
    QCOMPARE(H::connectionStateText(H::ConnectionStateConnecting),
             QStringLiteral("ConnectionStateConnecting"));
    QCOMPARE(H::connectionStateText(H::ConnectionStateConnected),
             QStringLiteral("ConnectionStateConnected"));
    QCOMPARE(H::connectionStateText(H::ConnectionStateDisconnecting),
             QStringLiteral("ConnectionStateDisconnecting"));
    // A number outside the enumeration gives a fixed text without the number, unlike the adapter's
    // texts, which append it.
    QCOMPARE(H::connectionStateText(H::ConnectionState(7)),
             QStringLiteral("ConnectionState undefined"));
}

void TestHvRecords::toleranceAndAdjustableModes_data()
{
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("inside");
    // The limit itself still counts as inside. 5 % of 10000 is 500, so 9500 passes and 9499, which
    // is 501 away, does not.
    QTest::newRow("5 % below") << 10000.0 << 9500.0 << true;
    QTest::newRow("one volt further") << 10000.0 << 9499.0 << false;
    QTest::newRow("5 % above") << 10000.0 << 10500.0 << true;
    // The width comes from the size of the target and not from its sign. Otherwise it would be
    // -500 here, and no value could lie within it.
    QTest::newRow("negative target") << -10000.0 << -9500.0 << true;
    QTest::newRow("zero target, zero value") << 0.0 << 0.0 << true;
    // 5 % of zero is zero, so only the exact value is inside and a single volt is already too
    // much.
    QTest::newRow("zero target, one volt") << 0.0 << 1.0 << false;
}

void TestHvRecords::toleranceAndAdjustableModes()
{
    QFETCH(double, reference);
    QFETCH(double, value);
    QFETCH(bool, inside);
    QCOMPARE(AbstractHvDeviceProtocolHandler::isInTolerance(reference, 0.05, value), inside);

    QList<int> adjustable;
    // The range starts at -1 and goes on past the last expected mode, so the exact list also fixes
    // which numbers must not be adjustable.
    for (int mode = -1; mode <= 11; ++mode) {
        if (AbstractHvDeviceProtocolHandler::isTargetVoltageAdjustable(OperationModeInfo(mode)))
            adjustable << mode;
    }
    QCOMPARE(adjustable, (QList<int>{0, 1, 2, 3, 6}));
}

void TestHvRecords::recordsCrossThreadsIntact()
{
    // Each record goes from this thread to an object in another one and back, queued both
    // ways by signature, as the handler's commands and events do.
    Echo back;
    Echo there;
    Echo sink;
    QThread thread;
    // Moved before the thread starts and before anything is sent. From then on whatever is queued
    // for this object is delivered in the other thread.
    there.moveToThread(&thread);
    // Held as pointers because a QSignalSpy is a QObject and cannot be copied into a list.
    QList<QSignalSpy*> spies;
    for (const char* signature : echoSignals) {
        // The leading "2" is what the SIGNAL() macro puts in front of a signature. It is added by
        // hand, since the signatures come from a list and not from literals in the code.
        const QByteArray signal = QByteArray("2") + signature;
        // The queued type is stated openly so that a record is copied into an event on both ways.
        // Such a connection looks up its argument types by name, so a type that is not registered
        // already fails here and not only on arrival.
        QVERIFY(QObject::connect(&back, signal.constData(), &there, signal.constData(),
                                 Qt::QueuedConnection));
        QVERIFY(QObject::connect(&there, signal.constData(), &sink, signal.constData(),
                                 Qt::QueuedConnection));
        spies << new QSignalSpy(&sink, signal.constData());
    }
    // The thread's own event loop takes the queued signals and passes them on. Without it nothing
    // would come back.
    thread.start();

    // The records carry values that differ from their defaults, so a field lost on the way shows
    // up as a difference.
    const OperationModeInfo mode(OperationModeSinusTest, QStringLiteral("VLF"), 3);
    const PrepareCmdData prepare(mode, 12000.0, 20000.0, TestDuration(QTime(1, 30)));
    MeasurementEventData measured;
    measured.setVoltage(-11999.5);
    measured.setRemaining(TestDuration(QTime(0, 0, 59)));
    measured.setCapacitance(1.2e-6);
    const MessageEventData message(2, QStringLiteral("Door open"), QStringLiteral("de"),
                                   QStringLiteral("Tür offen"));
    AbstractHvDeviceAdapter::MeasurementData data;
    data.voltage = 1.0;
    // Not-a-number marks a missing value and has to survive the copy. It is not equal to itself,
    // which is why the check below uses std::isnan.
    data.frequency = std::numeric_limits<double>::quiet_NaN();
    data.chargingStopped = true;
    AbstractHvDeviceAdapter::DeviceParameters parameters;
    parameters.version = QStringLiteral("HV 2.1");
    parameters.currentMode = mode;
    AbstractHvDeviceAdapter::OperationModeParameters limits;
    limits.voltageRange = {1000.0, 30000.0};
    limits.timeRange = {QTime(0, 1), QTime(2, 0)};
    parameters.modes.insert(mode, limits);

    // From here each signal is emitted exactly once, so the first entry of a spy is the record
    // that was sent.
    emit back.openCmd(OpenCmdData(QStringLiteral("127.0.0.1:4711")));
    emit back.prepareCmd(prepare);
    emit back.targetCmd(SetTargetVoltageCmdData(9000.0));
    emit back.measurementEvent(measured);
    emit back.messageEvent(message);
    emit back.statusEvent(StatusChangeEventData(StatusFlags(StatusHv | StatusReady)));
    emit back.safetyEvent(SafetyCircuitEventData(4));
    emit back.duration(TestDuration(7));
    emit back.modeInfo(mode);
    emit back.mode(OperationModeNoise);
    emit back.request(InspectRequestSetTargetVoltage);
    emit back.inspect(InspectEventStatusFlags);
    emit back.adapterState(AbstractHvDeviceAdapter::HvDeviceShotPause);
    emit back.adapterSafety(AbstractHvDeviceAdapter::SafetyCircuitInterlock);
    emit back.adapterData(data);
    emit back.adapterParameters(parameters);

    // The way back ends in this thread, so its events have to be processed while waiting. The wait
    // ends as soon as each spy holds something, and the 10 seconds are only the upper limit.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QSignalSpy* spy : spies) {
                if (spy->isEmpty())
                    return false;
            }
            return true;
        },
        10000));
    // The thread must have ended before its objects leave the scope: destroying a running QThread
    // aborts the program, and an object must not be destroyed while its thread may still use it.
    thread.quit();
    QVERIFY(thread.wait(10000));

    // Finds the spy through the position of its signature and returns the single argument it
    // caught. A signature that is not in the list gives an invalid variant, which turns into a
    // default value in value<T>(), so the comparison fails.
    auto arg = [&](const char* signature) {
        for (int i = 0; i < spies.size(); ++i) {
            if (qstrcmp(echoSignals[i], signature) == 0)
                return spies[i]->first().first();
        }
        return QVariant();
    };
    QCOMPARE(arg("openCmd(OpenCmdData)").value<OpenCmdData>().connectionString(),
             QStringLiteral("127.0.0.1:4711"));
    const PrepareCmdData prepared = arg("prepareCmd(PrepareCmdData)").value<PrepareCmdData>();
    QVERIFY(prepared == prepare);
    QCOMPARE(prepared.operationModeInfo().toString(), mode.toString());
    QCOMPARE(arg("targetCmd(SetTargetVoltageCmdData)").value<SetTargetVoltageCmdData>().voltage(),
             9000.0);
    QVERIFY(arg("measurementEvent(MeasurementEventData)").value<MeasurementEventData>() ==
            measured);
    QVERIFY(arg("messageEvent(MessageEventData)").value<MessageEventData>() == message);
    QCOMPARE(int(arg("statusEvent(StatusChangeEventData)").value<StatusChangeEventData>().flags()),
             StatusHv | StatusReady);
    QCOMPARE(arg("safetyEvent(SafetyCircuitEventData)").value<SafetyCircuitEventData>().state(), 4);
    QVERIFY(arg("duration(TestDuration)").value<TestDuration>() == TestDuration(7));
    const OperationModeInfo info = arg("modeInfo(OperationModeInfo)").value<OperationModeInfo>();
    QCOMPARE(info.toString(), mode.toString());
    QCOMPARE(int(info.modeFlags()), int(mode.modeFlags()));
    // The enumerations are compared with plain numbers. This checks the transfer and at the same
    // time fixes the number behind each name.
    QCOMPARE(int(arg("mode(OperationMode)").value<OperationMode>()), 4);
    QCOMPARE(int(arg("request(InspectRequest)").value<InspectRequest>()), 2);
    QCOMPARE(int(arg("inspect(InspectEvent)").value<InspectEvent>()), 11);
    QCOMPARE(int(arg("adapterState(AbstractHvDeviceAdapter::HvDeviceStates)")
                     .value<AbstractHvDeviceAdapter::HvDeviceStates>()),
             10);
    QCOMPARE(int(arg("adapterSafety(AbstractHvDeviceAdapter::SafetyCircuit)")
                     .value<AbstractHvDeviceAdapter::SafetyCircuit>()),
             1);
    const auto copy = arg("adapterData(AbstractHvDeviceAdapter::MeasurementData)")
                          .value<AbstractHvDeviceAdapter::MeasurementData>();
    QCOMPARE(copy.voltage, 1.0);
    QVERIFY(std::isnan(copy.frequency));
    QVERIFY(copy.chargingStopped);
    // Only one of the two charging flags was set, so this check would reveal a copy that mixes
    // them up.
    QVERIFY(!copy.charging);
    const auto parametersCopy = arg("adapterParameters(AbstractHvDeviceAdapter::DeviceParameters)")
                                    .value<AbstractHvDeviceAdapter::DeviceParameters>();
    // The debug text covers the version, the modes and most of their ranges in one comparison. The
    // line below finds the mode in the copied map by its key, which shows that the key still
    // matches after the transfer.
    QCOMPARE(debugText(parametersCopy), debugText(parameters));
    QCOMPARE(parametersCopy.modes.value(mode).timeRange.second, QTime(2, 0));
    qDeleteAll(spies);
}

// The application object provides the event loop that the thread test waits in. The moc file below
// serves both classes with Q_OBJECT in this file, the test and the echo object.
QTEST_GUILESS_MAIN(TestHvRecords)

#include "tst_hvrecords.moc"
