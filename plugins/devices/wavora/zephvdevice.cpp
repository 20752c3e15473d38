/*
 * Keeps the newest answer to each command and the last state word, and interprets them on request
 * as device parameters, adapter states, test settings, measurements and safety circuit findings.
 * setPacket() and setStateCode() feed it, and the queries compute their result afresh from what is
 * stored. Missing or short answers are reported through a bool, not by an exception. Some results
 * need more than one source: the ready state needs two stored answers besides the state word, and
 * the same safety payload can be judged differently in another device state.
 */
#include "zephvdevice.h"

#include "zepbytes.h"

#include <QDebug>
#include <QStringList>

#include <limits>

namespace {

using Adapter = AbstractHvDeviceAdapter;

constexpr int identificationSize = 54;
// The name field covers bytes 16 to 47, the end being exclusive; the single-byte numbers are read
// from 49 to 53.
constexpr int nameStart = 16;
constexpr int nameEnd = 48;

// Indexed by the high byte of a command, so the order is part of the meaning.
const char* const groupNames[] = {
    "ZEP_GRP_UNUSED", "ZEP_GRP_MINIMAL", "ZEP_GRP_COMMON",
    "ZEP_GRP_WAVORA", "ZEP_GRP_TENDELTA", "ZEP_GRP_RVX",
};

// Indexed by the low byte of a group 1 command.
const char* const minimalCommandNames[] = {
    "ZEP_CMD_IDENTIFY",     "ZEP_CMD_PARAMS",          "ZEP_CMD_RESET",
    "ZEP_CMD_SAFETYCIRCUIT_STATE", "ZEP_CMD_START_TEST", "ZEP_CMD_STOP_TEST",
    "ZEP_CMD_STATE",        "ZEP_CMD_REQUEST_CONTROL", "ZEP_CMD_RELEASE_CONTROL",
};

// Group 3, by command number; a null entry has no name.
const char* const wavoraCommandNames[] = {
    "ZEP_WAVORA_TEST_SETUP",
    "ZEP_WAVORA_GET_STATE",
    "ZEP_WAVORA_TEST_RESULT",
    "ZEP_WAVORA_GET_MEASUREMENT",
    "ZEP_WAVORA_GET_LOG",
    "ZEP_WAVORA_GET_CALIBRATION",
    "ZEP_WAVORA_SET_CALIBRATION",
    "ZEP_WAVORA_GET_UPDATESTATE",
    "ZEP_WAVORA_INIT_UPDATE",
    "ZEP_WAVORA_SEND_UPDATE",
    "ZEP_WAVORA_MODIFY_VOLTAGE",
    "ZEP_WAVORA_SET_COMTIMEOUT",
    "ZEP_WAVORA_GET_TESTSETTINGS",
    "ZEP_WAVORA_SET_TESTSETTINGS",
    "ZEP_WAVORA_GET_CALIBRATIONVALUES",
    "ZEP_WAVORA_SET_CALIBRATIONVALUES",
    "ZEP_WAVORA_GET_MEASUREMENTVALUES",
    "ZEP_WAVORA_GET_TESTRESULTINFO",
    "ZEP_WAVORA_GET_DEVSETTINGS",
    "ZEP_WAVORA_SET_DEVSETTINGS",
    "ZEP_WAVORA_GET_TESTBOOSTSTATE",
    "ZEP_WAVORA_DAC_SHOT",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "ZEP_WAVORA_GET_FILES",
    "ZEP_WAVORA_GET_FILE",
};

// Indexed by state number: a name inserted in the middle would shift all that follow.
const char* const stateNames[] = {
    "ZEP_STATE_STARTING",
    "ZEP_STATE_IDLE",
    "ZEP_STATE_MALFUNCTION",
    "ZEP_STATE_UPDATING",
    "ZEP_STATE_TESTSETUP",
    "ZEP_STATE_WAIT_FOR_CLEARANCE",
    "ZEP_STATE_LOAD_DETECTION",
    "ZEP_STATE_WAIT_FOR_CONFIRMATION",
    "ZEP_STATE_TEST_RUNNING",
    "ZEP_STATE_TEST_FINISHED",
    "ZEP_STATE_BACKFEED_DETECTED",
    "ZEP_STATE_DEVICE_BUSY",
    "ZEP_STATE_DAC_READY_FOR_SHOT",
    "ZEP_STATE_DAC_SHOT_PAUSE",
};

// Indexed by the low six bits of a safety element byte. Entry 0 stands for the whole circuit.
const char* const elementNames[] = {
    "SAFETY_ALL", "EMERGENCY_OFF", "KEY_SWITCH", "EXT_CONTACT",   "DOOR_CONTACT",
    "CONTROL_MODULE", "HV_UNIT",  "F_OHM",      "F_U",           "F_UT",
    "GAS_PREASSURE", "TEMP",      "EXT_EMERG_OFF",
};

// The largest number six bits can hold, far outside elementNames, so its name is supplied by
// safetyElementName() itself.
constexpr int hvOnElement = 63;
constexpr int hvUnitElement = 6;

// The size is deduced from the array, so the bound follows when a table grows. Null is returned
// both for an index outside the table and for a gap inside it.
template <size_t N>
const char* nameAt(const char* const (&names)[N], int index)
{
    return index >= 0 && index < int(N) ? names[index] : nullptr;
}

// An element byte holds the state in its top two bits and the number in the other six: 0xC6 is
// element 6 in state 3, closed, and 0x06 is the same element open.
int elementState(quint8 element)
{
    return element >> 6;
}

int elementNumber(quint8 element)
{
    return element & 0x3F;
}

// Only both state bits set say that an element, or the whole circuit, is closed; an element
// the source cannot measure is not known to be closed.
bool isClosed(quint8 element)
{
    return elementState(element) == 3;
}

} // namespace

ZepHvDevice::ZepHvDevice(QObject* parent)
    : QObject(parent)
{}

void ZepHvDevice::setPacket(quint16 command, const ZepPacket& packet)
{
    // Replaces an earlier answer to the same command, so queries see only the latest one.
    m_answers.insert(command, packet);
}

void ZepHvDevice::setStateCode(quint16 word)
{
    const bool booster = (word & boosterBit) != 0;
    // A stored zero counts as no state known yet, so the first word after clear() announces the
    // booster bit whichever way it stands. Later words announce it only when it flips.
    if (m_stateCode != 0 && ((m_stateCode & boosterBit) != 0) == booster) {
        m_stateCode = word;
        return;
    }
    // Goes out before the new word is stored: a directly connected slot that asks for the state
    // still gets the previous one.
    emit testBoostChanged(booster);
    m_stateCode = word;
}

void ZepHvDevice::clear()
{
    // With the answers gone, an idle source counts as connected only, until it has identified
    // itself and sent its parameters again.
    m_answers.clear();
    m_stateCode = 0;
}

QString ZepHvDevice::stateText(quint16 word)
{
    const QString where =
        (word & remoteBit) ? QStringLiteral("remote ") : QStringLiteral("local ");
    const int number = stateNumber(word);
    if (const char* name = nameAt(stateNames, number))
        return where + QLatin1String(name);
    return where + QStringLiteral("unknown state (") + QString::number(number) +
           QStringLiteral(")");
}

// The high byte is the group, the low byte the number: 0x0304 gives "ZEP_GRP_WAVORA
// ZEP_WAVORA_GET_LOG". A known group without a command table gives the group name alone, so 0x0201
// becomes "ZEP_GRP_COMMON".
QString ZepHvDevice::commandName(quint16 command)
{
    const int group = command >> 8;
    const int number = command & 0xFF;
    QStringList parts;
    if (group < 6)
        parts << QLatin1String(groupNames[group]);
    else
        parts << QStringLiteral(" unknown group %1 command %2").arg(group).arg(number);
    const char* name = nullptr;
    if (group == 1)
        name = nameAt(minimalCommandNames, number);
    else if (group == 3)
        name = nameAt(wavoraCommandNames, number);
    if (group == 1 || group == 3) {
        parts << (name ? QString::fromLatin1(name)
                       : QStringLiteral(" unknown command (%1)").arg(number));
    }
    // The texts for unknown values start with a blank; trimming each part leaves exactly one blank
    // between them after the join.
    for (QString& part : parts)
        part = part.trimmed();
    return parts.join(QLatin1Char(' ')).trimmed();
}

ZepHvDevice::Identification ZepHvDevice::readIdentification(const QByteArray& payload)
{
    // Copying into a zero-filled record of fixed length keeps the at() calls below within range: a
    // short answer reads as zeros and a longer one is cut.
    QByteArray record(identificationSize, '\0');
    std::copy_n(payload.constData(), std::min(payload.size(), identificationSize),
                record.data());
    Identification id;
    QByteArray name = record.mid(nameStart, nameEnd - nameStart);
    // A name shorter than its 32 bytes ends at the first NUL; one that fills the field needs none.
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    id.deviceName = QString::fromLatin1(name).trimmed();
    // The cast keeps bytes above 127 positive where char is signed: 200 would otherwise become
    // -56.
    id.subtype = quint8(record.at(49));
    id.softwareMajor = quint8(record.at(50));
    id.softwareMinor = quint8(record.at(51));
    id.hardwareVersion = quint8(record.at(52));
    id.protocolVersion = quint8(record.at(53));
    return id;
}

// The fields take 8 + 4 + 4 + 2 + 2 + 2 = 22 bytes, the length deviceParameters() cuts out. The
// values stay in the source's units of nA, mV and mHz.
ZepHvDevice::Limits ZepHvDevice::readLimits(const QByteArray& bytes)
{
    Limits limits;
    limits.maximalCurrent = ZepBytes::read<qint64>(bytes, 0);
    limits.minimalVoltage = ZepBytes::read<qint32>(bytes, 8);
    limits.maximalVoltage = ZepBytes::read<qint32>(bytes, 12);
    limits.minimalFrequency = ZepBytes::read<quint16>(bytes, 16);
    limits.maximalFrequency = ZepBytes::read<quint16>(bytes, 18);
    limits.modeFlags = ZepBytes::read<quint16>(bytes, 20);
    return limits;
}

QString ZepHvDevice::testSettingsText(const QByteArray& limitBytes)
{
    const Limits limits = readLimits(limitBytes);
    return QStringLiteral("TestVoltage %1-%2mV Current max %3nA TestFrequency %4-%5mHz modes %6")
        .arg(limits.minimalVoltage)
        .arg(limits.maximalVoltage)
        .arg(limits.maximalCurrent)
        .arg(limits.minimalFrequency)
        .arg(limits.maximalFrequency)
        .arg(limits.modeFlags);
}

// Needs the answers to both the identify and the parameter command. On failure the modes in out
// stay as they were, but the version is already filled in when only the device type is wrong.
bool ZepHvDevice::deviceParameters(AbstractHvDeviceAdapter::DeviceParameters& out) const
{
    const QByteArray identify = m_answers.value(ZEP_CMD_IDENTIFY).data;
    const QByteArray params = m_answers.value(ZEP_CMD_PARAMS).data;
    if (identify.isEmpty() || params.isEmpty()) {
        qDebug().noquote() << "[ZepHvDevice]" << Q_FUNC_INFO << "required data not available"
                           << identify.isEmpty() << params.isEmpty();
        return false;
    }
    const Identification id = readIdentification(identify);
    // at() must not be called on an empty array, so this relies on the check above. Byte 0 is the
    // device type and the limits follow it.
    const quint8 deviceType = quint8(params.at(0));
    const QByteArray limitBytes = params.mid(1, 22);
    const Limits limits = readLimits(limitBytes);
    qDebug().noquote() << "[ZepHvDevice]" << Q_FUNC_INFO << testSettingsText(limitBytes);

    out.version = QStringLiteral("SV=[%1.%2] HV=[%3] PV=[%4]")
                      .arg(id.softwareMajor)
                      .arg(id.softwareMinor)
                      .arg(id.hardwareVersion)
                      .arg(id.protocolVersion);
    if (deviceType != requiredDeviceType) {
        qDebug().noquote() << "[ZepHvDevice]" << Q_FUNC_INFO << "invalid device type"
                           << deviceType << "(type 3 required)";
        return false;
    }

    Adapter::OperationModeParameters ranges;
    // Converts to V, A and Hz: 15000000 mV become 15000 V, and 100 mHz become 0.1 Hz.
    ranges.voltageRange = {limits.minimalVoltage * 0.001, limits.maximalVoltage * 0.001};
    ranges.currentRange = {0.0, double(limits.maximalCurrent) * 1e-9};
    ranges.frequencyRange = {limits.minimalFrequency * 0.001, limits.maximalFrequency * 0.001};
    // The time range is fixed here at 1 to 90 minutes and does not come from the source.
    ranges.timeRange = {QTime(0, 1, 0), QTime(1, 30, 0)};

    // Each flag stands for two modes, a plain one and its test variant, so a source with two flags
    // set offers four modes, all with the same ranges.
    static const QList<QPair<quint16, QPair<OperationMode, OperationMode>>> modePairs = {
        {ModeFlagVlfSine, {OperationModeSinus, OperationModeSinusTest}},
        {ModeFlagVlfCosRect, {OperationModeCosRect, OperationModeCosRectTest}},
        {ModeFlagDacPositive, {OperationModeDacPos, OperationModeDacPosTest}},
        {ModeFlagDacNegative, {OperationModeDacNeg, OperationModeDacNegTest}},
    };
    constexpr int vlfSourceType = 4;
    // Modes left over from an earlier call must not mix with those of this source.
    out.modes.clear();
    for (const auto& pair : modePairs) {
        if (!(limits.modeFlags & pair.first))
            continue;
        out.modes.insert(OperationModeInfo(pair.second.first, id.deviceName, vlfSourceType),
                         ranges);
        out.modes.insert(OperationModeInfo(pair.second.second, id.deviceName, vlfSourceType),
                         ranges);
    }
    return true;
}

// Decides in stages: states that are judged before the general remote check, then unknown numbers,
// then local operation, and last the test states under remote control. ok turns false only for an
// unknown number.
AbstractHvDeviceAdapter::HvDeviceStates ZepHvDevice::hvDeviceState(bool& ok) const
{
    const int number = stateNumber(m_stateCode);
    const bool remote = (m_stateCode & remoteBit) != 0;
    ok = true;
    switch (number) {
    case ZEP_STATE_STARTING:
    case ZEP_STATE_MALFUNCTION:
        return Adapter::HvDeviceUnconnected;
    case ZEP_STATE_IDLE:
        // Ready also requires the two answers deviceParameters() works from, since a test cannot
        // be set up without the limits.
        if (remote && m_answers.contains(ZEP_CMD_IDENTIFY) && m_answers.contains(ZEP_CMD_PARAMS))
            return Adapter::HvDeviceReadyForStart;
        return Adapter::HvDeviceConnected;
    case ZEP_STATE_UPDATING:
        return Adapter::HvDeviceConnected;
    default:
        break;
    }
    // Checked before the remote bit, so an unknown number is reported as such in local operation
    // too. It also leaves the shot pause as the only state for the default of the next switch.
    if (number > ZEP_STATE_DAC_SHOT_PAUSE) {
        ok = false;
        return Adapter::HvDeviceStates(0);
    }
    // A test state without remote control is reported as a mere connection, so a test run at the
    // source itself does not look like one of ours.
    if (!remote)
        return Adapter::HvDeviceConnected;
    switch (number) {
    case ZEP_STATE_TESTSETUP:
        return Adapter::HvDevicePrepare;
    case ZEP_STATE_WAIT_FOR_CLEARANCE:
        return Adapter::HvDeviceReadyForHvOn;
    case ZEP_STATE_LOAD_DETECTION:
        return Adapter::HvDeviceActivatingHvSource;
    case ZEP_STATE_WAIT_FOR_CONFIRMATION:
        return Adapter::HvDeviceParameterConfirmation;
    case ZEP_STATE_TEST_RUNNING:
        return Adapter::HvDeviceHvSourceActive;
    case ZEP_STATE_TEST_FINISHED:
        return Adapter::HvDeviceDischarging;
    case ZEP_STATE_BACKFEED_DETECTED:
        return Adapter::HvDeviceUnconnected;
    case ZEP_STATE_DEVICE_BUSY:
        return Adapter::HvDeviceIntermediate;
    case ZEP_STATE_DAC_READY_FOR_SHOT:
        return Adapter::HvDeviceReadyForShot;
    default:
        return Adapter::HvDeviceShotPause;
    }
}

// The result is always exactly stateRecordSize bytes long: zeros when the answer is too short, and
// without any surplus bytes when it is longer.
QByteArray ZepHvDevice::stateRecord(bool& ok) const
{
    const QByteArray data = m_answers.value(ZEP_WAVORA_GET_STATE).data;
    ok = data.size() >= stateRecordSize;
    return ok ? data.left(stateRecordSize) : QByteArray(stateRecordSize, '\0');
}

ZepTestSettings ZepHvDevice::testSettings(bool& ok) const
{
    const QByteArray record = stateRecord(ok);
    ZepTestSettings settings;
    // A short record leaves the default settings instead of passing zeros off as values from the
    // source.
    if (!ok)
        return settings;
    // Offsets 8 to 27 are skipped here; measurementData() takes the capacitance from offset 8 of
    // the same record.
    settings.voltage = ZepBytes::read<quint32>(record, 0);
    settings.frequency = ZepBytes::read<quint32>(record, 4);
    settings.third = ZepBytes::read<quint16>(record, 28);
    settings.modeCode = ZepBytes::read<quint16>(record, 30);
    settings.last = ZepBytes::read<quint8>(record, 32);
    return settings;
}

AbstractHvDeviceAdapter::MeasurementData ZepHvDevice::measurementData(bool& ok) const
{
    Adapter::MeasurementData data;
    const QByteArray payload = m_answers.value(ZEP_WAVORA_GET_MEASUREMENT).data;
    // Only the measurement answer decides about ok; a missing state record costs just the
    // capacitance.
    ok = payload.size() >= measurementRecordSize;
    if (!ok)
        return data;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Read as signed, so negative voltages and currents keep their sign. The factors turn mV into
    // V and nA into A.
    data.voltage = ZepBytes::read<qint32>(payload, 4) * 0.001;
    data.voltageMean = ZepBytes::read<qint32>(payload, 8) * 0.001;
    data.current = double(ZepBytes::read<qint64>(payload, 12)) * 1e-9;
    data.currentMean = double(ZepBytes::read<qint64>(payload, 20)) * 1e-9;
    // This query supplies no frequency, and NaN keeps that apart from a measured zero.
    data.frequency = nan;
    // The source counts in milliseconds: 90500 becomes 90.5 seconds.
    data.remainingSeconds = ZepBytes::read<quint32>(payload, 0) * 0.001;
    bool stateOk = false;
    const QByteArray record = stateRecord(stateOk);
    // Comes from a different answer than the other values and can therefore be older than they
    // are.
    data.capacitance = stateOk ? ZepBytes::read<quint32>(record, 8) * 1e-9 : nan;
    data.charging = false;
    data.chargingStopped = false;
    return data;
}

QString ZepHvDevice::safetyElementName(int number)
{
    if (number == hvOnElement)
        return QStringLiteral("HV_ON");
    if (const char* name = nameAt(elementNames, number))
        return QLatin1String(name);
    return QStringLiteral("unknown element %1").arg(number);
}

QString ZepHvDevice::safetyStateText(quint8 element)
{
    switch (elementState(element)) {
    case 0:
        return QStringLiteral("open");
    case 3:
        return QStringLiteral("closed");
    // States 1 and 2 share this text, and isClosed() counts neither as closed.
    default:
        return QStringLiteral("not measurable");
    }
}

// Judges one element in the light of the device state. SafetyCircuitNone alone does not mean
// closed: ignored tells the caller that the element is not closed but that this is accepted in the
// present state.
AbstractHvDeviceAdapter::SafetyCircuit
ZepHvDevice::classifySafetyElement(quint8 element, quint16 stateWord, bool& ignored)
{
    ignored = false;
    if (isClosed(element))
        return Adapter::SafetyCircuitNone;
    const int number = elementNumber(element);
    // In the states listed, an HV unit that is not closed is no interruption. In the others, such
    // as a running test or the wait for clearance, it falls through to SafetyCircuitOther.
    if (number == hvUnitElement) {
        switch (stateNumber(stateWord)) {
        case ZEP_STATE_STARTING:
        case ZEP_STATE_IDLE:
        case ZEP_STATE_MALFUNCTION:
        case ZEP_STATE_UPDATING:
        case ZEP_STATE_TESTSETUP:
        case ZEP_STATE_TEST_FINISHED:
        case ZEP_STATE_BACKFEED_DETECTED:
        case ZEP_STATE_DEVICE_BUSY:
            ignored = true;
            return Adapter::SafetyCircuitNone;
        default:
            break;
        }
    }
    switch (number) {
    case 1:
        return Adapter::SafetyCircuitEmergencySwitch;
    case 2:
        return Adapter::SafetyCircuitInterlock;
    // Not an interruption in itself, but not marked as ignored either, so it does not explain an
    // open circuit to safetyCircuit().
    case hvOnElement:
        return Adapter::SafetyCircuitNone;
    default:
        return Adapter::SafetyCircuitOther;
    }
}

// Byte 0 speaks for the whole circuit and the bytes after it for single elements. The first
// element that counts as an interruption decides: 0x00 0xC1 0x02 means an open circuit, a closed
// emergency switch and an open key switch, and gives SafetyCircuitInterlock.
AbstractHvDeviceAdapter::SafetyCircuit
ZepHvDevice::safetyCircuit(const QByteArray& payload, quint16 stateWord, bool& ok) const
{
    ok = !payload.isEmpty();
    if (!ok)
        return Adapter::SafetyCircuitNone;
    if (isClosed(quint8(payload.at(0))))
        return Adapter::SafetyCircuitNone;
    bool anyIgnored = false;
    for (int i = 1; i < payload.size(); ++i) {
        bool ignored = false;
        const Adapter::SafetyCircuit state =
            classifySafetyElement(quint8(payload.at(i)), stateWord, ignored);
        anyIgnored = anyIgnored || ignored;
        if (state != Adapter::SafetyCircuitNone)
            return state;
    }
    // Accepted elements alone explain the open circuit: 0x00 0x06 gives SafetyCircuitNone while
    // idle but SafetyCircuitOther during a running test.
    if (anyIgnored)
        return Adapter::SafetyCircuitNone;
    // The circuit is not closed and no element accounts for it, so the elements are logged and the
    // circuit still counts as interrupted.
    qWarning().noquote() << "[ZepHvDevice]" << Q_FUNC_INFO << safetyElementsText(payload);
    return Adapter::SafetyCircuitOther;
}

AbstractHvDeviceAdapter::SafetyCircuit ZepHvDevice::safetyCircuit(bool& ok) const
{
    return safetyCircuit(m_answers.value(ZEP_CMD_SAFETYCIRCUIT_STATE).data, m_stateCode, ok);
}

// An empty text means that this element is nothing to tell the user about, and
// safetyElementUserText() goes on to the next one.
QString ZepHvDevice::safetyElementUserTextOf(int number) const
{
    switch (number) {
    case 1:
        return tr("Safety circuit interrupted via emergency button or HV off button.");
    case 2:
        return tr("Safety circuit interrupted via interlock.");
    case 3:
        return tr("Safety circuit interrupted via external contact switch.");
    case 4:
        return tr("Safety circuit interrupted via door contact switch.");
    case 5:
        return tr("Safety circuit interrupted via control module.");
    case hvUnitElement:
        // Once a test is finished the HV unit gets no text; in other states it ends in the general
        // text at the bottom.
        if (stateNumber(m_stateCode) == ZEP_STATE_TEST_FINISHED)
            return QString();
        break;
    case 7:
    case 8:
    case 9:
        return tr("Safety circuit interrupted via F-Ohm, check HV cable connection.");
    case 10:
        return tr("Safety circuit interrupted via gas preassure failure.");
    case 11:
        return tr("Safety circuit interrupted because of temperature is out of operating "
                  "range.");
    case 12:
        return tr("Safety circuit interrupted via external safety box.");
    case 13:
        return tr("Safety circuit interrupted via HV connection failure.");
    case hvOnElement:
        return QString();
    default:
        break;
    }
    //: Unable to activate HV.
    return tr("Safety circuit is open.");
}

// Gives the text of the first element that is not closed and has one to show. An empty text with
// ok true means that no element had anything to report; ok is false only for an empty payload.
// Byte 0 is not consulted.
QString ZepHvDevice::safetyElementUserText(const QByteArray& payload, bool& ok) const
{
    ok = !payload.isEmpty();
    QString text;
    for (int i = 1; i < payload.size() && text.isEmpty(); ++i) {
        const quint8 element = quint8(payload.at(i));
        if (isClosed(element))
            continue;
        text = safetyElementUserTextOf(elementNumber(element));
    }
    return text;
}

QString ZepHvDevice::safetyCircuitText(bool& ok) const
{
    return safetyElementUserText(m_answers.value(ZEP_CMD_SAFETYCIRCUIT_STATE).data, ok);
}

// Lists every byte, the one for the whole circuit included: 0x00 0xC1 gives "SAFETY_ALL -> open;
// EMERGENCY_OFF -> closed;".
QString ZepHvDevice::safetyElementsText(const QByteArray& payload)
{
    QString text;
    for (char byte : payload) {
        const quint8 element = quint8(byte);
        text += QStringLiteral(" %1 -> %2;")
                    .arg(safetyElementName(elementNumber(element)), safetyStateText(element));
    }
    return text.trimmed();
}
