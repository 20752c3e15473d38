/*
 * Checks how ZepHvDevice turns raw little-endian answers and a 16-bit state word into device
 * states, limits, measured values, test settings and safety circuit results. The helpers build the
 * byte records and store() files one under its command word, after which the queries decode what
 * was stored. Command 0x0100 carries the identification, 0x0101 the limits, 0x0103 the safety
 * circuit, 0x0301 the state answer and 0x0303 the measurement. The state word arrives separately
 * through setStateCode(), and several results combine it with the stored records. Tests that need
 * a device build a fresh one, so no answer leaks between rows.
 */
#include "zephvdevice.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

using Adapter = AbstractHvDeviceAdapter;

// Gives the value as exactly sizeof(T) bytes, lowest byte first, whatever the byte order of the
// host. Callers name T outright because it fixes the field width: le<qint64>(20000000) fills 8
// bytes, while a T deduced from the int literal would give 4 and shift the fields behind it.
template <typename T>
QByteArray le(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

// The identification answer: the name at offset 16, subtype and versions at 49 to 53.
QByteArray identify(const QByteArray& name, quint8 subtype = 1, quint8 protocol = 5)
{
    // A name of up to 38 bytes (54 - 16) replaces a range of its own length, so the record stays
    // 54 bytes long. The subtype and versions are written afterwards and therefore win over a
    // longer name that reaches offset 49.
    QByteArray record(54, '\0');
    record.replace(16, name.size(), name);
    record[49] = char(subtype);
    // With the default protocol, offsets 50 to 53 come out as the version text SV=[4.2] HV=[3]
    // PV=[5].
    record[50] = 4;
    record[51] = 2;
    record[52] = 3;
    record[53] = char(protocol);
    return record;
}

// The parameters answer: type, maximal current nA, voltages mV, frequencies mHz, mode flags.
QByteArray params(quint16 modeFlags, quint8 type = 3)
{
    // The record is 23 bytes: type at 0, current at 1, voltages at 9 and 13, frequencies at 17 and
    // 19, flags at 21. The flags come last, so cutting one byte off loses only their high byte.
    return QByteArray(1, char(type)) + le<qint64>(20000000) + le<qint32>(1000000) +
           le<qint32>(62000000) + le<quint16>(10) + le<quint16>(100) + le<quint16>(modeFlags);
}

// Marked as a response, with a state word that defaults to remote idle (state 1 with the top bit
// set).
ZepPacket answer(quint16 command, const QByteArray& data, quint16 state = 0x8001)
{
    ZepPacket packet;
    packet.command = command;
    packet.response = 1;
    packet.stateCode = state;
    packet.data = data;
    return packet;
}

// The command serves both as the key and inside the packet, so the two cannot disagree.
void store(ZepHvDevice& device, quint16 command, const QByteArray& data)
{
    device.setPacket(command, answer(command, data));
}

// Lays out 33 bytes: voltage at 0, frequency at 4, capacitance in nF at 8, sixteen zero bytes,
// then two 16-bit fields at 28 and 30 and one byte at 32.
QByteArray stateAnswer(quint32 capacitanceNf)
{
    return le<quint32>(30000000) + le<quint32>(50) + le<quint32>(capacitanceNf) +
           QByteArray(16, '\0') + le<quint16>(7) + le<quint16>(10) + QByteArray(1, '\x09');
}

// Lays out 32 bytes: remaining time in ms at 0, voltage and mean voltage in mV at 4 and 8, current
// and mean current in nA at 12 and 20, then four zero bytes.
QByteArray measurementAnswer()
{
    return le<quint32>(125500) + le<qint32>(-19000000) + le<qint32>(12100000) +
           le<qint64>(-1500000) + le<qint64>(950000) + QByteArray(4, '\0');
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// slot of the same name without that suffix, so the two names must be changed together.
class TestZepDevice : public QObject
{
    Q_OBJECT

private slots:
    void deviceStates_data();
    void deviceStates();
    void stateTexts();
    void boosterReports();
    void commandNames_data();
    void commandNames();
    void deviceParametersFromIdentificationAndLimits();
    void incompleteOrForeignDevice_data();
    void incompleteOrForeignDevice();
    void shortRecordsAreZeroFilled();
    void measuredValues();
    void testSettingsFromTheStateAnswer();
    void safetyCircuit_data();
    void safetyCircuit();
    void safetyElementsText();
    void clearForgetsTheConnection();
};

// In the state word, bit 15 means remote control, bit 14 the booster, and the low bits the state
// number: 0xC008 is remote, booster on, state 8.
void TestZepDevice::deviceStates_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<bool>("limits");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("state");

    QTest::newRow("remote idle, both answers") << 0x8001 << true << true << true
                                               << int(Adapter::HvDeviceReadyForStart);
    // Without the limits answer an idle remote device counts as connected, but not as ready for a
    // start.
    QTest::newRow("remote idle, no limits") << 0x8001 << true << false << true
                                            << int(Adapter::HvDeviceConnected);
    // The same state number without the remote bit: under local control the device is not offered
    // for a start, although both answers are there.
    QTest::newRow("local idle") << 0x0001 << true << true << true
                                << int(Adapter::HvDeviceConnected);
    QTest::newRow("starting") << 0x8000 << true << true << true
                              << int(Adapter::HvDeviceUnconnected);
    QTest::newRow("malfunction") << 0x8002 << true << true << true
                                 << int(Adapter::HvDeviceUnconnected);
    QTest::newRow("updating") << 0x8003 << true << true << true << int(Adapter::HvDeviceConnected);
    QTest::newRow("test set-up") << 0x8004 << true << true << true
                                 << int(Adapter::HvDevicePrepare);
    QTest::newRow("clearance") << 0x8005 << true << true << true
                               << int(Adapter::HvDeviceReadyForHvOn);
    QTest::newRow("load detection") << 0x8006 << true << true << true
                                    << int(Adapter::HvDeviceActivatingHvSource);
    QTest::newRow("confirmation") << 0x8007 << true << true << true
                                  << int(Adapter::HvDeviceParameterConfirmation);
    QTest::newRow("running") << 0xC008 << true << true << true
                             << int(Adapter::HvDeviceHvSourceActive);
    // State 8 again, but local, so even a running test is reported as merely connected.
    QTest::newRow("local running") << 0x0008 << true << true << true
                                   << int(Adapter::HvDeviceConnected);
    QTest::newRow("finished") << 0x8009 << true << true << true
                              << int(Adapter::HvDeviceDischarging);
    QTest::newRow("backfeed") << 0x800A << true << true << true
                              << int(Adapter::HvDeviceUnconnected);
    QTest::newRow("busy") << 0x800B << true << true << true << int(Adapter::HvDeviceIntermediate);
    QTest::newRow("ready for shot") << 0x800C << true << true << true
                                    << int(Adapter::HvDeviceReadyForShot);
    QTest::newRow("shot pause") << 0xC00D << true << true << true
                                << int(Adapter::HvDeviceShotPause);
    // A state number outside the known ones must clear the ok flag, and the returned state is then
    // 0.
    QTest::newRow("unknown 14") << 0x800E << true << true << false << 0;
}

void TestZepDevice::deviceStates()
{
    QFETCH(int, word);
    QFETCH(bool, identified);
    QFETCH(bool, limits);
    ZepHvDevice device;
    if (identified)
        store(device, 0x0100, identify("WAVORA 62"));
    if (limits)
        store(device, 0x0101, params(0x0001));
    // Set after the answers are stored, because the state is worked out from the word and the
    // stored records together.
    device.setStateCode(quint16(word));
    // Starts as false, so a valid row passes only if the call itself sets it.
    bool ok = false;
    const Adapter::HvDeviceStates state = device.hvDeviceState(ok);
    QTEST(ok, "valid");
    QTEST(int(state), "state");
}

// The text is the control side followed by the state name. The booster bit leaves no trace in it,
// as 0xC00D shows, and an unknown number is printed in decimal: 0x0E gives 14.
void TestZepDevice::stateTexts()
{
    QCOMPARE(ZepHvDevice::stateText(0x8008), QStringLiteral("remote ZEP_STATE_TEST_RUNNING"));
    QCOMPARE(ZepHvDevice::stateText(0x000E), QStringLiteral("local unknown state (14)"));
    QCOMPARE(ZepHvDevice::stateText(0xC00D), QStringLiteral("remote ZEP_STATE_DAC_SHOT_PAUSE"));
}

// The signal follows changes of bit 14, not each state word. Of the four words, the first reports
// false because nothing was known before, the second true, the third nothing, since only the state
// number moved from 1 to 8, and the fourth false.
void TestZepDevice::boosterReports()
{
    ZepHvDevice device;
    QSignalSpy boost(&device, &ZepHvDevice::testBoostChanged);
    device.setStateCode(0x8001);
    device.setStateCode(0xC001);
    device.setStateCode(0xC008);
    device.setStateCode(0x8008);
    QCOMPARE(boost.size(), 3);
    QCOMPARE(boost.at(0).at(0).toBool(), false);
    QCOMPARE(boost.at(1).at(0).toBool(), true);
    QCOMPARE(boost.at(2).at(0).toBool(), false);
}

// The high byte of a command selects the group and the low byte the command within it, so 0x0301
// is group 3, command 1.
void TestZepDevice::commandNames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");

    QTest::newRow("0x0301") << 0x0301 << "ZEP_GRP_WAVORA ZEP_WAVORA_GET_STATE";
    // A low byte of zero names the group alone, with no complaint about an unknown command.
    QTest::newRow("0x0200") << 0x0200 << "ZEP_GRP_COMMON";
    QTest::newRow("0x0901") << 0x0901 << "unknown group 9 command 1";
    QTest::newRow("0x0109") << 0x0109 << "ZEP_GRP_MINIMAL unknown command (9)";
    QTest::newRow("0x0105") << 0x0105 << "ZEP_GRP_MINIMAL ZEP_CMD_STOP_TEST";
    QTest::newRow("0x031B") << 0x031B << "ZEP_GRP_WAVORA ZEP_WAVORA_GET_FILE";
    // 0x1B (27) in the row above is still known and 0x1C (28) is not. The 0x16 (22) row shows that
    // numbers inside the range can be unknown too.
    QTest::newRow("0x031C") << 0x031C << "ZEP_GRP_WAVORA unknown command (28)";
    QTest::newRow("0x0316") << 0x0316 << "ZEP_GRP_WAVORA unknown command (22)";
}

void TestZepDevice::commandNames()
{
    QFETCH(int, command);
    QTEST(ZepHvDevice::commandName(quint16(command)), "name");
}

void TestZepDevice::deviceParametersFromIdentificationAndLimits()
{
    ZepHvDevice device;
    // The blanks around the name must be gone from the device mode name checked below.
    store(device, 0x0100, identify("  WAVORA 62 "));
    // 0x1081 sets bits 0, 7 and 12, so both bytes of the mode flags have to be read to find all
    // modes.
    store(device, 0x0101, params(0x1081));
    Adapter::DeviceParameters parameters;
    // Set beforehand to show that deviceParameters() leaves the caller's current mode as it was.
    parameters.currentMode = OperationModeInfo(OperationModeSinus);
    QVERIFY(device.deviceParameters(parameters));
    QCOMPARE(parameters.version, QStringLiteral("SV=[4.2] HV=[3] PV=[5]"));
    QCOMPARE(parameters.currentMode, OperationModeInfo(OperationModeSinus));

    QList<int> modes;
    for (auto it = parameters.modes.constBegin(); it != parameters.modes.constEnd(); ++it) {
        modes << int(it.key().operationMode());
        QCOMPARE(it.key().deviceModeName(), QStringLiteral("WAVORA 62"));
        QCOMPARE(it.key().hvSourceType(), 4);
        // The answer's mV become V: 1000000 gives 1000 and 62000000 gives 62000.
        QCOMPARE(it->voltageRange, qMakePair(1000.0, 62000.0));
        // 20000000 nA are 0.02 A. The answer holds only the maximum, so the range starts at zero.
        QCOMPARE(it->currentRange, qMakePair(0.0, 0.02));
        // 10 and 100 mHz become 0.01 and 0.1 Hz.
        QCOMPARE(it->frequencyRange, qMakePair(0.01, 0.1));
        // One minute to ninety minutes; the limits answer carries no times, so this range does not
        // come from it.
        QCOMPARE(it->timeRange, qMakePair(QTime(0, 1), QTime(1, 30)));
    }
    // Sorting keeps the comparison independent of the order in which the map holds its keys. Bit 0
    // accounts for a pair of these modes, bits 7 and 12 for the other four.
    std::sort(modes.begin(), modes.end());
    QCOMPARE(modes, (QList<int>{1, 2, 3, 5, 7, 9}));
}

void TestZepDevice::incompleteOrForeignDevice_data()
{
    QTest::addColumn<QByteArray>("identification");
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<QString>("version");

    // An empty byte array here means that the answer is not stored at all, rather than stored with
    // no content.
    QTest::newRow("no identification") << QByteArray() << params(0x0001) << QString();
    QTest::newRow("no limits") << identify("W") << QByteArray() << QString();
    // With both answers present the version is filled in even though the device type is refused.
    // When either answer is absent, the version stays empty.
    QTest::newRow("device type 2") << identify("W") << params(0x0001, 2)
                                   << "SV=[4.2] HV=[3] PV=[5]";
}

void TestZepDevice::incompleteOrForeignDevice()
{
    QFETCH(QByteArray, identification);
    QFETCH(QByteArray, limits);
    ZepHvDevice device;
    if (!identification.isEmpty())
        store(device, 0x0100, identification);
    if (!limits.isEmpty())
        store(device, 0x0101, limits);
    Adapter::DeviceParameters parameters;
    // Refusal has to show in the return value and in an empty mode map, whatever happened to the
    // version.
    QVERIFY(!device.deviceParameters(parameters));
    QTEST(parameters.version, "version");
    QVERIFY(parameters.modes.isEmpty());
}

void TestZepDevice::shortRecordsAreZeroFilled()
{
    // A name without a NUL ends at offset 48; bytes a short answer lacks read as zero.
    QByteArray identification = identify(QByteArray(40, 'N'));
    // The forty N's overrun the name field, which is the 32 bytes from offset 16 up to 48, so
    // exactly 32 of them may appear in the mode name.
    ZepHvDevice device;
    store(device, 0x0100, identification);
    // 22 of 23 bytes, so the flags still read 0x0001 and the call succeeds.
    store(device, 0x0101, params(0x0001).left(22));
    Adapter::DeviceParameters parameters;
    QVERIFY(device.deviceParameters(parameters));
    QCOMPARE(parameters.modes.keys().first().deviceModeName(), QString(32, QLatin1Char('N')));
    // The mode flags' high byte is missing: only the sine pair remains.
    QCOMPARE(parameters.modes.size(), 2);

    // Storing under the same command replaces the earlier answer. Twenty bytes leave four for the
    // name (16 to 19) and none for the versions, which read as zero.
    store(device, 0x0100, identification.left(20));
    QVERIFY(device.deviceParameters(parameters));
    QCOMPARE(parameters.version, QStringLiteral("SV=[0.0] HV=[0] PV=[0]"));
    QCOMPARE(parameters.modes.keys().first().deviceModeName(), QStringLiteral("NNNN"));
}

void TestZepDevice::measuredValues()
{
    ZepHvDevice device;
    // Starts as true, so the call has to clear it when no measurement has been stored.
    bool ok = true;
    device.measurementData(ok);
    QVERIFY(!ok);

    // One byte short of the 32 needed. Unlike the identification and limits, a short measurement
    // is rejected as a whole and the values stay at their defaults.
    store(device, 0x0303, measurementAnswer().left(31));
    const Adapter::MeasurementData none = device.measurementData(ok);
    QVERIFY(!ok);
    QCOMPARE(none.voltage, 0.0);

    store(device, 0x0303, measurementAnswer());
    Adapter::MeasurementData data = device.measurementData(ok);
    QVERIFY(ok);
    // mV become V with the sign kept, and below nA become A and ms become seconds: -1500000 nA is
    // -0.0015 A, 125500 ms is 125.5 s.
    QCOMPARE(data.voltage, -19000.0);
    QCOMPARE(data.voltageMean, 12100.0);
    QVERIFY(qFuzzyCompare(data.current, -0.0015));
    QVERIFY(qFuzzyCompare(data.currentMean, 0.00095));
    QCOMPARE(data.remainingSeconds, 125.5);
    // The measurement answer has no frequency or capacitance, so both are NaN rather than a zero
    // that could pass for a reading.
    QVERIFY(std::isnan(data.frequency));
    QVERIFY(std::isnan(data.capacitance));
    QVERIFY(!data.charging && !data.chargingStopped);

    // The capacitance comes from the state answer, which must be complete: at 32 of 33 bytes it is
    // ignored and the value remains NaN.
    store(device, 0x0301, stateAnswer(480).left(32));
    QVERIFY(std::isnan(device.measurementData(ok).capacitance));
    store(device, 0x0301, stateAnswer(480));
    data = device.measurementData(ok);
    QVERIFY(qFuzzyCompare(data.capacitance, 480e-9));
}

// Without a state answer the call clears ok and returns zeroed settings.
void TestZepDevice::testSettingsFromTheStateAnswer()
{
    ZepHvDevice device;
    bool ok = true;
    const ZepTestSettings none = device.testSettings(ok);
    QVERIFY(!ok);
    QCOMPARE(none.voltage, 0u);

    // Four surplus bytes follow the 33 known ones; a longer answer is accepted and the tail must
    // not reach any field.
    store(device, 0x0301, stateAnswer(480) + QByteArray(4, '\x7f'));
    const ZepTestSettings settings = device.testSettings(ok);
    QVERIFY(ok);
    QCOMPARE(settings.voltage, 30000000u);
    QCOMPARE(settings.frequency, 50u);
    QCOMPARE(settings.third, quint16(7));
    QCOMPARE(settings.modeCode, quint16(10));
    QCOMPARE(settings.last, quint8(9));
    // The surplus is cut off, so 37 stored bytes give a record of 33.
    QCOMPARE(device.stateRecord(ok).size(), 33);
    // The settings pack into 13 bytes, without the capacitance and the sixteen bytes after it.
    // 30000000 is 0x01C9C380 and so begins 80 c3 c9 01.
    QCOMPARE(settings.toByteArray().toHex(), QByteArray("80c3c901320000000700" "0a00" "09"));
}

// In a payload byte the top two bits give the condition (00 open, 11 closed, 01 and 10 not
// measurable) and the low six the element number. Element 0, sent first, is the circuit as a
// whole.
void TestZepDevice::safetyCircuit_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("stateWord");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("userText");

    const QString emergency =
        QStringLiteral("Safety circuit interrupted via emergency button or HV off button.");
    const QString interlock = QStringLiteral("Safety circuit interrupted via interlock.");
    const QString open = QStringLiteral("Safety circuit is open.");

    // The whole circuit decides the state, so an open element 1 does not interrupt a closed
    // circuit. The user text still names that element.
    QTest::newRow("C0 01: closed") << QByteArray::fromHex("c001") << 0x8001
                                   << int(Adapter::SafetyCircuitNone) << emergency;
    QTest::newRow("00 01: emergency open") << QByteArray::fromHex("0001") << 0x8001
                                           << int(Adapter::SafetyCircuitEmergencySwitch)
                                           << emergency;
    // 0xC1 is element 1 closed and is passed over; 0x02 is element 2 open and names the interlock.
    QTest::newRow("00 C1 02: key switch") << QByteArray::fromHex("00c102") << 0x8001
                                          << int(Adapter::SafetyCircuitInterlock) << interlock;
    // The same payload in three device states: an open element 6 counts as an interruption only
    // while running, and once the test is finished even its text is dropped.
    QTest::newRow("00 06 in idle") << QByteArray::fromHex("0006") << 0x8001
                                   << int(Adapter::SafetyCircuitNone) << open;
    QTest::newRow("00 06 running") << QByteArray::fromHex("0006") << 0x8008
                                   << int(Adapter::SafetyCircuitOther) << open;
    QTest::newRow("00 06 finished") << QByteArray::fromHex("0006") << 0x8009
                                    << int(Adapter::SafetyCircuitNone) << QString();
    QTest::newRow("00 alone") << QByteArray::fromHex("00") << 0x8001
                              << int(Adapter::SafetyCircuitOther) << QString();
    QTest::newRow("00 07: F-Ohm") << QByteArray::fromHex("0007") << 0x8001
                                  << int(Adapter::SafetyCircuitOther)
                                  << "Safety circuit interrupted via F-Ohm, check HV cable "
                                     "connection.";
    QTest::newRow("00 0D: element 13") << QByteArray::fromHex("000d") << 0x8001
                                       << int(Adapter::SafetyCircuitOther)
                                       << "Safety circuit interrupted via HV connection "
                                          "failure.";
    // 0x3F is element 63 (HV_ON), open. It explains nothing to the user, so the text stays empty
    // while the circuit still counts as interrupted.
    QTest::newRow("00 3F C1: HV on element") << QByteArray::fromHex("003fc1") << 0x8001
                                             << int(Adapter::SafetyCircuitOther) << QString();
    // A circuit or an element the source cannot measure is never taken for closed.
    QTest::newRow("40: circuit not measurable") << QByteArray::fromHex("40") << 0x8001
                                                << int(Adapter::SafetyCircuitOther) << QString();
    // Both elements are closed, yet the circuit byte alone is enough to report an interruption.
    QTest::newRow("80 C1 C2: circuit not measurable")
        << QByteArray::fromHex("80c1c2") << 0x8001 << int(Adapter::SafetyCircuitOther)
        << QString();
    QTest::newRow("00 41: emergency not measurable") << QByteArray::fromHex("0041") << 0x8001
                                                     << int(Adapter::SafetyCircuitEmergencySwitch)
                                                     << emergency;
    QTest::newRow("40 C1 82: key switch not measurable")
        << QByteArray::fromHex("40c182") << 0x8001 << int(Adapter::SafetyCircuitInterlock)
        << interlock;
    QTest::newRow("40 46 in idle") << QByteArray::fromHex("4046") << 0x8001
                                   << int(Adapter::SafetyCircuitNone) << open;
}

void TestZepDevice::safetyCircuit()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, stateWord);
    ZepHvDevice device;
    // safetyElementUserText() takes no state word, so the device needs it here for the rows whose
    // text depends on the state.
    device.setStateCode(quint16(stateWord));
    bool ok = false;
    QTEST(int(device.safetyCircuit(payload, quint16(stateWord), ok)), "state");
    QVERIFY(ok);
    QTEST(device.safetyElementUserText(payload, ok), "userText");
    QVERIFY(ok);

    // The stored packet carries 0x8001 from answer(). The row with element 6 open while running
    // still expects an interruption, so the word from setStateCode() must be the one used.
    store(device, 0x0103, payload);
    QTEST(int(device.safetyCircuit(ok)), "state");
    QTEST(device.safetyCircuitText(ok), "userText");

    // An empty payload lacks even the circuit byte and has to clear ok.
    device.safetyCircuit(QByteArray(), quint16(stateWord), ok);
    QVERIFY(!ok);
}

// Bytes are translated one by one in the order sent, each as name, arrow and condition.
void TestZepDevice::safetyElementsText()
{
    QCOMPARE(ZepHvDevice::safetyElementsText(QByteArray::fromHex("00c1")),
             QStringLiteral("SAFETY_ALL -> open; EMERGENCY_OFF -> closed;"));
    // 0x4C is condition 01 with element 12, 0x8E is 10 with element 14, and 0x7F is 01 with
    // element 63, so both unmeasurable codes are covered.
    QCOMPARE(ZepHvDevice::safetyElementsText(QByteArray::fromHex("4c8e7f")),
             QStringLiteral("EXT_EMERG_OFF -> not measurable; unknown element 14 -> not "
                            "measurable; HV_ON -> not measurable;"));
}

void TestZepDevice::clearForgetsTheConnection()
{
    ZepHvDevice device;
    store(device, 0x0100, identify("W"));
    store(device, 0x0101, params(0x0001));
    device.setStateCode(0xC001);
    // Attached after the first booster report, so only signals from clear() onwards are counted.
    QSignalSpy boost(&device, &ZepHvDevice::testBoostChanged);
    device.clear();
    QCOMPARE(device.stateCode(), quint16(0));
    Adapter::DeviceParameters parameters;
    QVERIFY(!device.deviceParameters(parameters));
    // The same word as before clear(). Had the booster state been kept, nothing would have changed
    // and no signal would follow. The state is now only connected, since the stored answers are
    // gone too.
    device.setStateCode(0xC001);
    bool ok = false;
    QCOMPARE(device.hvDeviceState(ok), Adapter::HvDeviceConnected);
    // The first state word after it reports the booster again.
    QCOMPARE(boost.size(), 1);
    QCOMPARE(boost.first().first().toBool(), true);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestZepDevice)
#include "tst_zepdevice.moc"
