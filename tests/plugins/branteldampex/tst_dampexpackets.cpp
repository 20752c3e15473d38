// The damped-AC controller object with its parameter store and no network: the event packets it
// writes (layout, sequence numbers, the states that allow a request), how it decodes the
// controller's packets into notifications, parameters and state-machine events, the alive
// answers, the registers and the device data derived from them, voltage codes, shot counting,
// the log download into a file and the console.

#include "dampextestsupport.h"

#include "alivechecker.h"
#include "durationtimer.h"

#include "common/hvsource/hveventdata.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DampexTest;

namespace {

// Registers hold eight bytes. Here the third byte is the upper voltage in kV and the fourth the
// lower: 0x1e is 30 kV, 0x05 is 5 kV. invertedVoltageRangeIsReported() swaps just these two.
const QByteArray RegisterDac = QByteArray::fromHex("01001e0500000000");
// 0x01f4 is 500 and 0x0a is 10; registersGiveTheDeviceData() expects them as 0.5 and 10.0 in
// parameters 1114 and 1115.
const QByteArray RegisterSource = QByteArray::fromHex("000001f40a000000");
// 0x03e8 is 1000, expected as 1e-9 in parameter 1113.
const QByteArray RegisterCapacity = QByteArray::fromHex("03e8000000000000");
const QByteArray RegisterSerial = QByteArray("AB123456");
// The bytes 0x37 0x38 are the text "78", which continues the eight characters of RegisterSerial.
// The zero after them ends the serial number.
const QByteArray RegisterSerialNext = QByteArray::fromHex("3738000000000000");

// A controller set up as in its worker thread, in this thread.
struct Controller
{
    Controller()
        : parameters(nullptr, QStringLiteral("[Dampex.data]:"))
    {
        // The order matters: the parameters must exist before the controller gets a pointer to
        // their store, and the recorder is attached last, so the counts of sent packets in the
        // tests start after onInitialize().
        addParameters(parameters);
        controller = std::make_unique<BrantelDampex>(&parameters);
        controller->onInitialize();
        sent = std::make_unique<SentPackets>(*controller);
    }

    // The controller reports the state in an alive packet.
    void state(int state)
    {
        // Each call raises the alive count, so successive packets differ as they would from a
        // running controller. The alive answer this provokes lands in sent->packets but not in
        // sent->events(), which is why tests can set a state and then still expect no events.
        controller->dispatchLonPacket(0x11, 0x01, alivePacket(++alive, state));
    }
    // A register answer while in mode configuration.
    void reg(int address, const QByteArray& value)
    {
        // The data is the register address, high byte first, followed by the eight value bytes:
        // 0x2001 goes out as 20 01. The packet itself carries state 6, mode configuration, so no
        // state() call is needed before reg().
        QByteArray data;
        data.append(char(address >> 8)).append(char(address)).append(value);
        controller->dispatchLonPacket(0x11, 0x12, controllerPacket(1, 6, 7, 0x11, 15, data));
    }

    // Members are destroyed in reverse order: first the recorder, then the controller it was built
    // on, then the parameters the controller points to. Reordering them would leave the controller
    // with a dangling pointer during its destruction.
    ParameterHandler parameters;
    std::unique_ptr<BrantelDampex> controller;
    std::unique_ptr<SentPackets> sent;
    int alive = 0;
};

// Reduces each recorded call to status and text and drops the third argument. The spy keeps
// arguments as QVariant, so reading the status back relies on the meta types registered in
// initTestCase().
QList<QPair<int, QString>> notificationsOf(const QSignalSpy& spy)
{
    QList<QPair<int, QString>> result;
    for (const QList<QVariant>& call : spy)
        result.append({call.at(0).value<StatusType>(), call.at(1).toString()});
    return result;
}

} // namespace

// Each test builds its own Controller, so no state, sequence number or parameter carries over from
// one to the next. Qt Test runs initTestCase() first and calls a test once per row where a
// function of the same name with _data exists.
class TestDampexPackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eventPacketLayoutAndSequence();
    void requestsGoOnlyInTheStatesThatTakeThem();
    void controllerPacketsAndTheirNotifications();
    void aStateChangeRunsNotificationHandlerAndStateFunction();
    void packetsOfTheWrongLengthAreDropped();
    void safetyStates_data();
    void safetyStates();
    void relaxationDelaysTheStopReport();
    void alivePacketsAreAnsweredAndRead();
    void registersGiveTheDeviceData();
    void invertedVoltageRangeIsReported();
    void missingRegistersReadAsZero();
    void voltageCodes_data();
    void voltageCodes();
    void chargeProgressAndDetections();
    void shotCounterAndTargetVoltage();
    void testVoltageRequestsAreKeptInRange();
    void measurementStartedOnceAndStopOnlyWhenStarted();
    void logDownload();
    void logRecordOutOfOrderAbortsTheDownload();
    void consoleTextAndCommands();
    void dischargeConfirmation();
    void invalidLonModuleIsReplaced();
};

void TestDampexPackets::initTestCase()
{
    // Must run before any test: signal spies and parameters carry these types inside QVariant,
    // which needs them known to Qt's meta type system.
    registerDampexMetaTypes();
    qRegisterMetaType<SafetyCircuitEventData>();
}

void TestDampexPackets::eventPacketLayoutAndSequence()
{
    Controller c;
    // The reported state comes back in byte 1 of the connect event below.
    c.state(3);
    c.controller->sendConnect();
    QCOMPARE(c.sent->events().size(), 1);
    const QByteArray connect = c.sent->events().first();
    QCOMPARE(connect.size(), 20);
    QCOMPARE(int(connect[0]), 2); // a state request
    QCOMPARE(int(connect[1]), 3); // the state last known
    QCOMPARE(int(connect[2]), 0);
    QCOMPARE(uchar(connect[3]), uchar(0x12));
    QCOMPARE(int(connect[4]), 12); // EVPC_CONNECT
    // Bytes 5 to 8 hold the send time in seconds since the epoch, high byte first. The casts to
    // uchar keep bytes from 0x80 up from being sign-extended and spoiling the sum.
    const quint32 seconds = quint32(uchar(connect[5])) << 24 | quint32(uchar(connect[6])) << 16 |
                            quint32(uchar(connect[7])) << 8 | quint32(uchar(connect[8]));
    // Two seconds of tolerance, since the clock can move on between sending and checking.
    QVERIFY(qAbs(qint64(seconds) - QDateTime::currentSecsSinceEpoch()) <= 2);
    QCOMPARE(connect.mid(9, 6), QByteArray(6, '\0'));
    QCOMPARE(int(connect[15]), 17); // flags
    QCOMPARE(int(connect[16]), 2);  // class
    // The alive answer already sent for state(3) takes no number from this sequence.
    QCOMPARE(int(connect[17]), 1);  // the first packet
    QCOMPARE(connect.mid(18), QByteArray(2, '\0'));

    // Console characters go as events in any state; the 256th packet wraps to 0.
    for (int i = 0; i < 255; ++i)
        c.controller->onConsoleCmd(QStringLiteral("k"));
    // The connect event plus 255 console characters make 256. Numbering starts at 1, so index 254
    // carries 255 and index 255 carries 0, the wrap of a single byte.
    const QList<QByteArray> events = c.sent->events();
    QCOMPARE(events.size(), 256);
    QCOMPARE(uchar(events.at(254).at(17)), uchar(255));
    QCOMPARE(uchar(events.at(255).at(17)), uchar(0));
    QCOMPARE(int(events.at(255).at(0)), 1);
    QCOMPARE(int(events.at(255).at(4)), 6); // EVPC_MASTERCONSOLE_MISO
}

void TestDampexPackets::requestsGoOnlyInTheStatesThatTakeThem()
{
    Controller c;
    c.state(10); // HV ready
    c.controller->sendDac();
    QVERIFY(c.sent->events().isEmpty());
    c.state(14); // charged
    c.controller->sendDac();
    // Still one event in total: the request made in state 10 was dropped and not kept for later,
    // or 18 would appear twice.
    QCOMPARE(c.sent->eventCodes(), QList<int>{18});
    QCOMPARE(int(c.sent->events().last().at(15)), 0);
    QCOMPARE(int(c.sent->events().last().at(16)), 3);
    // HV off between preparation and the shot, never in the discharge itself.
    c.controller->switchHvOff();
    // State 17 is the discharge. The list compared next shows a single 16, from the call made
    // while still in state 14.
    c.state(17);
    c.controller->switchHvOff();
    QCOMPARE(c.sent->eventCodes(), (QList<int>{18, 16}));
}

void TestDampexPackets::controllerPacketsAndTheirNotifications()
{
    Controller c;
    QSignalSpy notices(c.controller.get(),
                       qOverload<StatusType, const QString&, int>(&BrantelDampex::notification));
    QSignalSpy states(c.controller.get(), &BrantelDampex::debugDeviceState);
    // Type 3: looked at, nothing more.
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(3, 6, 5, 0x11, 10));
    // Event 10 raises an error notice below when sent as type 1, so it is the packet type that
    // silences it here, not the event code.
    QVERIFY(notices.isEmpty());
    QVERIFY(states.isEmpty());
    // Events 9 and 10 give a warning and an error. Events 33 and 70 are sent to show that they
    // produce no notice, so the expected list has just two entries. The number in the text joins
    // module and event: 0x11 and 9 become 0x1109.
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 9));
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 10));
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(1, 13, 12, 0x11, 33));
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 70));
    const QList<QPair<int, QString>> expected = {
        {StatusWarning, QStringLiteral("(0x1109) Internal warning, data:")},
        {StatusError, QStringLiteral("(0x110a) Internal error, data:")},
    };
    QCOMPARE(notificationsOf(notices), expected);
    // Another node's packet is no controller's.
    c.controller->dispatchLonPacket(0x12, 0x12, controllerPacket(1, 6, 5, 0x11, 9));
    QCOMPARE(notices.size(), 2);
}

void TestDampexPackets::aStateChangeRunsNotificationHandlerAndStateFunction()
{
    Controller c;
    // Both connections append to one list, which makes the order between two different signals
    // visible; two separate spies could not show it. Eight characters are enough to keep
    // "(0x1112)" or "Log data" and cut off the varying file name.
    QStringList order;
    connect(c.controller.get(),
            qOverload<StatusType, const QString&, int>(&BrantelDampex::notification),
            [&order](StatusType, const QString& text, int) { order << text.left(8); });
    connect(c.controller.get(), qOverload<int, double>(&BrantelDampex::readLogStatus),
            [&order](int status, double) { order << QStringLiteral("status %1").arg(status); });
    // The controller back in mode configuration from register access with the end of a log:
    // the event's notice, the log written, then the state's own work.
    QTemporaryDir dir;
    // The download is accepted only in mode configuration, so the state comes first. The clear()
    // after it discards what starting the download reported.
    c.state(6);
    c.controller->onReadLogs(dir.path());
    order.clear();
    // Type 4 is a state change, here to 6 from 7. State 7 was never reported through an alive
    // packet; the packet's own fields are enough. Event 18 is 0x12, hence "(0x1112)".
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(4, 6, 7, 0x11, 18));
    QCOMPARE(order, (QStringList{"(0x1112)", "Log data", "status 3", "status 1", "status 3"}));
    QCOMPARE(c.controller->controllerState(), 6);
}

void TestDampexPackets::packetsOfTheWrongLengthAreDropped()
{
    Controller c;
    QSignalSpy notices(c.controller.get(),
                       qOverload<StatusType, const QString&, int>(&BrantelDampex::notification));
    QSignalSpy states(c.controller.get(), &BrantelDampex::debugDeviceState);
    // One byte too short, then one byte too long. Had either been taken, the state checked at the
    // end would be 6 and not the initial 0.
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(4, 6, 5, 0x11, 9).left(19));
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(4, 6, 5, 0x11, 9) + '\0');
    // Alive packets have 13 bytes and the packets on 0x22 have 29, so both of these are one byte
    // short.
    c.controller->dispatchLonPacket(0x11, 0x01, alivePacket(1, 6).left(12));
    c.controller->dispatchLonPacket(0x11, 0x22, QByteArray(28, '\2'));
    QVERIFY(notices.isEmpty());
    QVERIFY(states.isEmpty());
    QVERIFY(c.sent->packets.isEmpty()); // not even an alive answer
    QCOMPARE(c.controller->controllerState(), 0);
}

void TestDampexPackets::safetyStates_data()
{
    // The code is what the controller sends, the flags are what the stored event data must report,
    // and the stop reason is 5 whenever a flag is set and 0 otherwise.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("stopReason");
    QTest::newRow("interlock") << 4 << 4 << 5;
    QTest::newRow("external emergency device") << 3 << 2 << 5;
    QTest::newRow("emergency button") << 5 << 2 << 5;
    QTest::newRow("sheath") << 2 << 1 << 5;
    QTest::newRow("ready for HV on") << 7 << 0 << 0;
    QTest::newRow("HV on") << 8 << 0 << 0;
    // A code the controller does not name never counts as closed.
    QTest::newRow("unknown 9") << 9 << 1 << 5;
    QTest::newRow("unknown 200") << 200 << 1 << 5;
}

void TestDampexPackets::safetyStates()
{
    QFETCH(int, code);
    QFETCH(int, flags);
    QFETCH(int, stopReason);
    Controller c;
    // The code is the second data byte. The first is the relaxation time in seconds, zero here, so
    // only the safety code is at work.
    const QByteArray data = QByteArray(1, '\0') + char(code);
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 21, data));
    const QVariant state = c.parameters.value(1123);
    // value<>() would quietly return a default-constructed object if the types did not match, so
    // convertibility is checked first.
    QVERIFY(state.canConvert<SafetyCircuitEventData>());
    QCOMPARE(state.value<SafetyCircuitEventData>().state(), flags);
    QCOMPARE(c.controller->stopReason(), stopReason);
}

void TestDampexPackets::relaxationDelaysTheStopReport()
{
    Controller c;
    QSignalSpy notices(c.controller.get(),
                       qOverload<StatusType, const QString&, int>(&BrantelDampex::notification));
    QSignalSpy flow(c.controller.get(), qOverload<InfoProcessFlow, const QVariantHash&>(
                                            &BrantelDampex::signalProcessFlow));
    // Without a start the later stop would not be reported at all, as
    // measurementStartedOnceAndStopOnlyWhenStarted() shows.
    c.controller->signal(InfoStarted);
    QElapsedTimer clock;
    // Started before the packet, so the measured time covers the whole relaxation. Of the data
    // 0x0106, the 01 is the one second and the 06 the safety code.
    clock.start();
    c.controller->dispatchLonPacket(
        0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 21, QByteArray::fromHex("0106")));
    QCOMPARE(notificationsOf(notices).last(),
             (QPair<int, QString>{StatusInformation,
                                  QStringLiteral("HV source relaxation for 1 seconds.")}));
    QCOMPARE(c.controller->stopReason(), 5);
    // The machine's stop report then waits for the relaxation's end, not the usual 100 ms.
    c.controller->signal(InfoStopped);
    // The first entry is the start report and the second the delayed stop, so the wait is for two.
    QTRY_VERIFY_WITH_TIMEOUT(flow.size() >= 2, 5000);
    // 950 instead of 1000 leaves room for Qt's coarse timers, which may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(flow.last().at(0).value<InfoProcessFlow>(), InfoStopped);
    QCOMPARE(flow.last().at(1).toHash().value(QStringLiteral("reason")).toInt(), 5);
}

void TestDampexPackets::alivePacketsAreAnsweredAndRead()
{
    Controller c;
    // Byte 0 is the alive count 5, bytes 2 and 3 give version 2.7, 0x0b is build 11 and byte 7 is
    // state 6. The answer repeats the count in byte 0 and the state in byte 6.
    c.controller->dispatchLonPacket(0x11, 0x01,
                                    QByteArray::fromHex("05000207000300060000"
                                                        "0b0000"));
    QCOMPARE(c.sent->packets.size(), 1);
    QCOMPARE(c.sent->packets.first().first, 0x1202);
    QCOMPARE(c.sent->packets.first().second, QByteArray::fromHex("0512000e0000060000000000"));
    QCOMPARE(c.parameters.value(1124).toString(), QStringLiteral("2.7 build 11"));
    QCOMPARE(c.parameters.value(1126).toUInt(), 3u);
    QCOMPARE(c.controller->controllerState(), 6);

    // A packet with the fatal-error flag is still answered.
    auto* checker = c.controller->findChild<AliveChecker*>();
    QVERIFY(checker);
    QSignalSpy fatal(checker, &AliveChecker::fatalErrorState);
    c.controller->dispatchLonPacket(0x11, 0x01, alivePacket(9, 1, 3, true));
    QCOMPARE(fatal.size(), 1);
    QCOMPARE(c.sent->packets.size(), 2);
    // Count 9 and state 1 are echoed as in the first answer, so the fatal flag changes nothing in
    // these two bytes.
    QCOMPARE(uchar(c.sent->packets.last().second.at(0)), uchar(9));
    QCOMPARE(uchar(c.sent->packets.last().second.at(6)), uchar(1));
    // Not watched yet: answering does not start the watchdog.
    QVERIFY(!checker->isActive());
    checker->activate();
    QVERIFY(checker->isActive());
    checker->deactivate(0);
    // After deactivation a further alive packet is answered too, and it must not switch the
    // watchdog back on.
    c.controller->dispatchLonPacket(0x11, 0x01, alivePacket(10, 6));
    QVERIFY(!checker->isActive());
}

void TestDampexPackets::registersGiveTheDeviceData()
{
    Controller c;
    // Registers are only collected as they arrive; updateDeviceParameters() turns them into
    // parameters, so it has to follow the last answer.
    c.reg(0x2000, QByteArray(8, '\0'));
    c.reg(0x2001, RegisterDac);
    c.reg(0x0090, RegisterSource);
    c.reg(0x2010, RegisterCapacity);
    c.reg(0x0050, RegisterSerial);
    c.reg(0x0051, RegisterSerialNext);
    // Outside mode configuration an answer is not taken.
    c.controller->dispatchLonPacket(
        0x11, 0x12,
        controllerPacket(1, 7, 6, 0x11, 15, QByteArray::fromHex("0050") + QByteArray("ZZZZZZZZ")));
    // If the answer sent in state 7 had been taken, the serial number would start with ZZZZZZZZ.
    c.controller->updateDeviceParameters();
    QCOMPARE(c.parameters.value(1109).toString(), QStringLiteral("AB12345678"));
    QCOMPARE(c.parameters.value(1113).toDouble(), 1e-9);
    QCOMPARE(c.parameters.value(1114).toDouble(), 0.5);
    QCOMPARE(c.parameters.value(1115).toDouble(), 10.0);
    // Register 0x2001 decides the list: without it only the noise mode remains, as
    // missingRegistersReadAsZero() shows.
    QCOMPARE(c.parameters.value(1100).value<OpModeList>(),
             (OpModeList{OperationModeNoise, OperationModeDacNeg, OperationModeDacNegTest}));
    // DAC negative: 5 kV to 30 kV.
    QCOMPARE(c.parameters.value(1103).toDouble(), 5000.0);
    QCOMPARE(c.parameters.value(1102).toDouble(), 30000.0);
    // The noise mode has no voltage.
    c.parameters.update(1000, QVariant::fromValue(OperationModeNoise), 0);
    QCOMPARE(c.parameters.value(1102).toDouble(), 0.0);
    QCOMPARE(c.parameters.value(1103).toDouble(), 0.0);
    QCOMPARE(c.controller->determineVoltages(), (QPair<float, float>{0.0f, 0.0f}));

    Controller other;
    // 0x58 0x39 is "X9", followed by a zero inside the first register. The text ends there, so the
    // "78" of the second register must not be appended.
    other.reg(0x0050, QByteArray::fromHex("5839000000000000"));
    other.reg(0x0051, RegisterSerialNext);
    QCOMPARE(other.controller->serialNumber(), QStringLiteral("X9"));
}

void TestDampexPackets::invertedVoltageRangeIsReported()
{
    Controller c;
    QSignalSpy notices(c.controller.get(),
                       qOverload<StatusType, const QString&, int>(&BrantelDampex::notification));
    // The upper limit is 5 kV and the lower 30 kV. Both parameters end at 5000, the smaller value,
    // so the range shrinks to a single voltage; the notice still prints the two limits as they
    // were read.
    c.reg(0x2001, QByteArray::fromHex("0100051e00000000"));
    c.controller->updateDeviceParameters();
    QCOMPARE(c.parameters.value(1103).toDouble(), 5000.0);
    QCOMPARE(c.parameters.value(1102).toDouble(), 5000.0);
    QCOMPARE(notificationsOf(notices).last(),
             (QPair<int, QString>{StatusWarning,
                                  QStringLiteral("Invalid voltage range [30000V, 5000V], setting "
                                                 "max voltage to 5000")}));
}

void TestDampexPackets::missingRegistersReadAsZero()
{
    Controller c;
    c.controller->updateDeviceParameters();
    // Without 0x2001 only the noise mode is offered.
    QCOMPARE(c.parameters.value(1100).value<OpModeList>(), OpModeList{OperationModeNoise});
    QCOMPARE(c.parameters.value(1109).toString(), QString());
    QCOMPARE(c.parameters.value(1113).toDouble(), 0.0);
    // Asking for the voltages without any register must give a plain zero range.
    QCOMPARE(c.controller->determineVoltages(), (QPair<float, float>{0.0f, 0.0f}));
}

void TestDampexPackets::voltageCodes_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("standsFor");
    // A code counts 1/64 kV, so 10 kV is 10 * 64 = 640.
    QTest::newRow("10 kV") << 10000.0 << 640 << 10000.0;
    // 10.01 * 64 is 640.64, sent as 641. Read back, 641 / 64 is about 10.016 kV, which becomes
    // 10000 V once brought to whole 100 V.
    QTest::newRow("10.01 kV") << 10010.0 << 641 << 10000.0;
    QTest::newRow("30 kV") << 30000.0 << 1920 << 30000.0;
    QTest::newRow("nothing") << 0.0 << 0 << 0.0;
}

void TestDampexPackets::voltageCodes()
{
    QFETCH(double, volts);
    QFETCH(int, code);
    QFETCH(double, standsFor);
    Controller c;
    c.parameters.update(1101, float(volts), 0);
    // The HV configuration is requested in state 12 for every row.
    c.state(12);
    c.controller->sendHvConfig();
    QCOMPARE(c.sent->eventCodes(), QList<int>{17});
    const QByteArray packet = c.sent->events().first();
    // The code is sent high byte first: 640 is 0x0280, so byte 5 is 0x02 and byte 6 is 0x80.
    QCOMPARE(uchar(packet.at(5)) << 8 | uchar(packet.at(6)), code);
    // Parameter 1116 takes the voltage the code stands for, not the one requested.
    // isTargetVoltage() later measures against this value.
    QCOMPARE(c.parameters.value(1116).toDouble(), standsFor);
}

void TestDampexPackets::chargeProgressAndDetections()
{
    Controller c;
    QSignalSpy samples(c.controller.get(), &BrantelDampex::channelData);
    // 640 in 1/64 kV at data 6-7, 0x04d2 µA low byte first at data 4-5.
    c.controller->dispatchLonPacket(
        0x11, 0x12, controllerPacket(1, 13, 12, 0x11, 33, QByteArray::fromHex("00000000d2040280")));
    QCOMPARE(c.parameters.value(1111).toDouble(), 10000.0);
    // QCOMPARE compares floating-point values with a small relative tolerance, so the unit
    // conversion need not be exact to the last bit.
    QCOMPARE(c.parameters.value(1112).toFloat(), 1234e-6f);
    // One progress packet yields two samples, on channel 1000 for the voltage and then on 1001,
    // and the time stamps must not run backwards between them.
    QCOMPARE(samples.size(), 2);
    QCOMPARE(samples.at(0).at(0).toInt(), 1000);
    QCOMPARE(samples.at(0).at(2).toFloat(), 10000.0f);
    QCOMPARE(samples.at(1).at(0).toInt(), 1001);
    QVERIFY(samples.at(1).at(1).toULongLong() >= samples.at(0).at(1).toULongLong());
    // 4 in 1/64 kV stands for 62.5 V: to whole 100 V, halves up.
    c.controller->dispatchLonPacket(
        0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 42, QByteArray::fromHex("0004")));
    QCOMPARE(c.parameters.value(1111).toDouble(), 100.0);
    c.controller->dispatchLonPacket(
        0x11, 0x12, controllerPacket(1, 6, 5, 0x11, 36, QByteArray::fromHex("01f4")));
    // 0x01f4 is 500, stored as 500e-9.
    QCOMPARE(c.parameters.value(1119).toFloat(), 500e-9f);
}

void TestDampexPackets::shotCounterAndTargetVoltage()
{
    Controller c;
    // Parameter 1106 is the number of shots asked for and 1107 the number still to go; the reset
    // copies the first into the second.
    c.parameters.update(1106, 3, 0);
    c.controller->resetShotCounter();
    QCOMPARE(c.parameters.value(1107).toInt(), 3);
    c.parameters.update(1107, 1, 0);
    // Despite its name, the call counts down: 1 becomes 0, and the second call shows that it stays
    // at 0 and does not go negative.
    c.controller->increaseShotCounter();
    QCOMPARE(c.parameters.value(1107).toInt(), 0);
    QVERIFY(!c.controller->isValidShotCount());
    c.controller->increaseShotCounter();
    QCOMPARE(c.parameters.value(1107).toInt(), 0);
    c.parameters.update(1107, 5, 0);
    QVERIFY(c.controller->isValidShotCount());
    // Clearing leaves 1, not 0, whatever was there before, here 5.
    c.controller->clearShotCounter();
    QCOMPARE(c.parameters.value(1107).toInt(), 1);
    // Text that is no number must not pass as a valid count.
    c.parameters.update(1107, QStringLiteral("many"), 0);
    QVERIFY(!c.controller->isValidShotCount());

    // The target counts as reached from 97 % upwards, with the limit included: 9700 of 10000 V is
    // enough, 9699 V is not.
    c.parameters.update(1116, 10000.0f, 0);
    c.parameters.update(1111, 9700.0f, 0);
    QVERIFY(c.controller->isTargetVoltage());
    c.parameters.update(1111, 9699.0f, 0);
    QVERIFY(!c.controller->isTargetVoltage());

    // 12.9 s runs the test timer for 12 s.
    auto* timer = c.controller->findChild<DurationTimer*>();
    QVERIFY(timer);
    QSignalSpy remaining(timer, &DurationTimer::remainingInterval);
    c.controller->startTimer(12.9f);
    QVERIFY(remaining.wait(2000));
    // The first report must lie above 11 s and at most at 12 s, which shows that the fraction of
    // 12.9 was cut off and not rounded up to 13.
    QVERIFY(remaining.first().first().toInt() <= 12000);
    QVERIFY(remaining.first().first().toInt() > 11000);
    QTRY_VERIFY(c.parameters.value(1108).toTime().isValid());
    c.controller->stopTimer();
}

void TestDampexPackets::testVoltageRequestsAreKeptInRange()
{
    Controller c;
    c.parameters.update(1103, 5000.0f, 0);
    c.parameters.update(1102, 30000.0f, 0);
    // Above the maximum the request is cut to 30000. An empty value falls to the minimum of 5000,
    // and 12000 lies inside the range and is kept.
    c.parameters.setValue(1101, 45000.0f);
    QCOMPARE(c.parameters.value(1101).toDouble(), 30000.0);
    c.parameters.setValue(1101, QVariant());
    QCOMPARE(c.parameters.value(1101).toDouble(), 5000.0);
    c.parameters.setValue(1101, 12000.0f);
    QCOMPARE(c.parameters.value(1101).toDouble(), 12000.0);
    // A new minimum lowers the test voltage to it when that was higher.
    c.parameters.update(1103, 8000.0f, 0);
    QCOMPARE(c.parameters.value(1101).toDouble(), 8000.0);
}

void TestDampexPackets::measurementStartedOnceAndStopOnlyWhenStarted()
{
    Controller c;
    QSignalSpy flow(c.controller.get(), qOverload<InfoProcessFlow, const QVariantHash&>(
                                            &BrantelDampex::signalProcessFlow));
    c.controller->signal(InfoStopped);
    // Three times the usual delay, so a stop report sent by mistake would have arrived by then.
    QTest::qWait(300); // nothing must come: the stop report would follow after 100 ms
    QVERIFY(flow.isEmpty());
    c.parameters.update(1106, 3, 0);
    c.parameters.update(1101, 10000.0f, 0);
    c.controller->signal(InfoStarted);
    // The second start must neither send another event 21 nor report the start again.
    c.controller->signal(InfoStarted);
    QCOMPARE(c.sent->eventCodes(), QList<int>{21});
    const QByteArray started = c.sent->events().first();
    QCOMPARE(int(started.at(0)), 1);
    // The event data holds the three shots as 03 and then the test voltage as 0x0280, which is 640
    // or 10 kV.
    QCOMPARE(started.mid(5, 5), QByteArray::fromHex("0000030280"));
    QCOMPARE(flow.size(), 1);
    c.controller->signal(InfoStopped);
    QTRY_COMPARE(flow.size(), 2);
    // No safety event came in between, so the reason is 0 and not 5.
    QCOMPARE(flow.last().at(1).toHash().value(QStringLiteral("reason")).toInt(), 0);
}

void TestDampexPackets::logDownload()
{
    Controller c;
    QTemporaryDir dir;
    QSignalSpy status(c.controller.get(), qOverload<int, double>(&BrantelDampex::readLogStatus));
    QSignalSpy notices(c.controller.get(),
                       qOverload<StatusType, const QString&, int>(&BrantelDampex::notification));
    // Outside mode configuration: refused, nothing sent.
    c.state(5);
    c.controller->onReadLogs(dir.path());
    QCOMPARE(status.last().at(0).toInt(), 0);
    QVERIFY(c.sent->events().isEmpty());

    c.state(6);
    c.controller->onReadLogs(dir.path());
    QCOMPARE(c.sent->eventCodes(), QList<int>{9}); // EVPC_REGRDALL
    QCOMPARE(status.last().at(0).toInt(), 2);
    // Status 2 means the download is running; its second value is the progress, which starts at
    // zero and must grow with each record.
    QCOMPARE(status.last().at(1).toDouble(), 0.0);
    c.state(7);
    QByteArray expected;
    double last = 0.0;
    for (int i = 0; i < 100; ++i) {
        // A record has 29 bytes: the kind 1 for log data, the position in two bytes with the high
        // byte first, 24 bytes of log, and two bytes left at zero.
        QByteArray record(29, '\0');
        record[0] = 1;
        // The position advances by 3 per record, since 24 log bytes fill three registers of eight
        // bytes. The last record, i = 99, has position 297 or 0x0129 and so needs the high byte.
        record[1] = char((i * 3) >> 8);
        record[2] = char(i * 3);
        for (int k = 0; k < 24; ++k)
            record[3 + k] = char(i + k);
        // The fill pattern shifts by one from record to record, so a record stored at the wrong
        // place would show in the comparison.
        expected += record.mid(3, 24);
        c.controller->dispatchLonPacket(0x11, 0x22, record);
        QCOMPARE(status.last().at(0).toInt(), 2);
        QVERIFY(status.last().at(1).toDouble() > last);
        last = status.last().at(1).toDouble();
    }
    // The end of the log after 100 records: the file holds them and zero bytes after.
    c.controller->dispatchLonPacket(0x11, 0x12, controllerPacket(4, 6, 7, 0x11, 18));
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("log_*.bin")});
    // Just one file: the attempt refused in state 5 must not have left one behind.
    QCOMPARE(files.size(), 1);
    QFile file(dir.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.size(), 65536);
    // 100 records of 24 bytes are 2400 bytes of content; the file always has the full 65536 and
    // the remainder is zero.
    QCOMPARE(content.left(2400), expected);
    QCOMPARE(content.mid(2400), QByteArray(65536 - 2400, '\0'));
    QVERIFY(
        notificationsOf(notices).last().second.startsWith(QStringLiteral("Log data written to ")));
    QVERIFY(notificationsOf(notices).last().second.endsWith(files.first()));
}

void TestDampexPackets::logRecordOutOfOrderAbortsTheDownload()
{
    Controller c;
    QTemporaryDir dir;
    QSignalSpy status(c.controller.get(), qOverload<int, double>(&BrantelDampex::readLogStatus));
    QSignalSpy notices(c.controller.get(),
                       qOverload<StatusType, const QString&, int>(&BrantelDampex::notification));
    c.state(6);
    c.controller->onReadLogs(dir.path());
    c.state(7);
    // Sets only the low position byte, which is enough for the small positions used here.
    auto record = [](int position) {
        QByteArray bytes(29, '\0');
        bytes[0] = 1;
        bytes[2] = char(position);
        return bytes;
    };
    c.controller->dispatchLonPacket(0x11, 0x22, record(0));
    c.controller->dispatchLonPacket(0x11, 0x22, record(3));
    // After 0 and 3 the next position must be 6. The 5 breaks the sequence, which ends the
    // download with status 4 and sends the abort.
    c.controller->dispatchLonPacket(0x11, 0x22, record(5));
    QCOMPARE(status.last().at(0).toInt(), 4);
    QCOMPARE(c.sent->eventCodes(), (QList<int>{9, 23})); // EVPC_REGACC_ABORT
    QCOMPARE(notificationsOf(notices).last(),
             (QPair<int, QString>{StatusInformation,
                                  QStringLiteral("Failure reading log, please retry.")}));
    // Cancelled by the operator: status 4 and the abort, sent only in register access.
    c.controller->onCancelReadLog();
    QCOMPARE(status.last().at(0).toInt(), 4);
    QCOMPARE(c.sent->eventCodes(), (QList<int>{9, 23, 23}));
    c.state(6);
    // Back in mode configuration there is no register access left to abort, so the event list must
    // not grow.
    c.controller->onCancelReadLog();
    QCOMPARE(c.sent->eventCodes(), (QList<int>{9, 23, 23}));
}

void TestDampexPackets::consoleTextAndCommands()
{
    Controller c;
    QSignalSpy console(c.controller.get(), &BrantelDampex::consoleData);
    QByteArray text(29, '\0');
    text[0] = 2;
    // Byte 0 marks console text. Byte 1 is 40, more than a packet can carry, and the output stops
    // at 25 characters: the "z" in byte 27 and the character after it are not passed on.
    text[1] = 40;
    for (int i = 2; i < 29; ++i)
        text[i] = char('a' + i - 2);
    c.controller->dispatchLonPacket(0x11, 0x22, text);
    QCOMPARE(console.size(), 1);
    QCOMPARE(console.first().first().toByteArray(), QByteArray("abcdefghijklmnopqrstuvwxy"));

    // Only the last character of a command is sent, and an empty one sends nothing, so both calls
    // together give one event with "c".
    c.controller->onConsoleCmd(QStringLiteral("abc"));
    c.controller->onConsoleCmd(QString());
    QCOMPARE(c.sent->events().size(), 1);
    QCOMPARE(c.sent->events().first().at(5), 'c');
    QCOMPARE(c.sent->events().first().mid(6, 9), QByteArray(9, '\0'));
}

void TestDampexPackets::dischargeConfirmation()
{
    Controller c;
    // Without a confirmation nothing goes to the controller.
    c.state(17);
    c.controller->onDischargedByUser(false);
    QVERIFY(c.sent->events().isEmpty());
    c.controller->onDischargedByUser(true);
    QCOMPARE(c.sent->eventCodes(), QList<int>{19}); // EVPC_DISCHARGED
    // In state 1 the same confirmation is sent as a reset instead of a discharge report, so the
    // state picks the event.
    c.state(1);
    c.controller->onDischargedByUser(true);
    QCOMPARE(c.sent->eventCodes(), (QList<int>{19, 20})); // EVPC_RESET
}

void TestDampexPackets::invalidLonModuleIsReplaced()
{
    Controller c;
    // An invalid value would read as 0 through toInt(), so finding 2 afterwards shows that
    // connecting stored a usable module.
    c.parameters.update(1121, QVariant(), 0);
    c.controller->vlfConnect();
    QCOMPARE(c.parameters.value(1121).toInt(), 2);
}

// Creates a QCoreApplication, so timers and event loops work without a display. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDampexPackets)
#include "tst_dampexpackets.moc"
