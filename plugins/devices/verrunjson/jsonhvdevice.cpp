/*
 * Keeps the latest JSON reports of the van merged in one object and translates them on request
 * into the adapter's types. Updates enter through updateDeviceContext, and the query methods read
 * the merged object afresh each time, so there is no derived state to keep in step. Mode
 * descriptions are merged entry by entry and dropped when a device description arrives. Small
 * lookups turn the van's texts into modes, states and safety circuit values.
 */
#include "jsonhvdevice.h"

#include "jsonhvsourceinterface.h"

#include <qxtlogger.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <limits>

namespace {

using J = JsonHvSourceInterface;
using Adapter = AbstractHvDeviceAdapter;

const QString logTag = QStringLiteral("[JsonHvDevice]");

// Wherever the van may send a list, one object counts as a list of itself and anything else as
// an empty list.
QJsonArray listOf(const QJsonValue& value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isObject())
        return QJsonArray{value};
    return QJsonArray();
}

// A missing range or limit reads as 0, so an absent range comes out as 0 to 0.
QPair<double, double> rangeOf(const QJsonObject& entry, const QString& key)
{
    const QJsonObject range = entry.value(key).toObject();
    return qMakePair(range.value(J::KeyMin).toDouble(0.0), range.value(J::KeyMax).toDouble(0.0));
}

// The limits are seconds, returned as times counted from midnight: 0 to 90 becomes 00:00:00 to
// 00:01:30. A missing or empty range gives two null times, which differ from midnight.
QPair<QTime, QTime> timeRangeOf(const QJsonObject& entry)
{
    const QJsonObject range = entry.value(J::KeyTime).toObject();
    if (range.isEmpty())
        return qMakePair(QTime(), QTime());
    const QTime midnight(0, 0);
    return qMakePair(midnight.addSecs(int(range.value(J::KeyMin).toDouble(0.0))),
                     midnight.addSecs(int(range.value(J::KeyMax).toDouble(0.0))));
}

// NaN marks a value that is missing or not a number, so it cannot be mistaken for a measured 0.
// Test it with std::isnan, as NaN compares unequal even to itself.
double numberOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

struct ModeText
{
    // The text next to it is a reference: copying the strings while the table is initialised would
    // depend on those of another source file already being constructed.
    OperationMode mode;
    const QString& text;
};

// Read in both directions, text to mode and mode to text, so each mode and each text may appear
// only once. A mode missing here, such as the noise mode, has no text and cannot be requested from
// the van.
const ModeText modeTexts[] = {
    {OperationModeDacPos, J::ValueOperationModeDacPos},
    {OperationModeDacNeg, J::ValueOperationModeDacNeg},
    {OperationModeCosRect, J::ValueOperationModeCosRect},
    {OperationModeSinus, J::ValueOperationModeSinus},
    {OperationModeCosRectTest, J::ValueOperationModeCosRectTest},
    {OperationModeSinusTest, J::ValueOperationModeSinusTest},
    {OperationModeDacPosTest, J::ValueOperationModeDacPosTest},
    {OperationModeDacNegTest, J::ValueOperationModeDacNegTest},
};

} // namespace

JsonHvDevice::JsonHvDevice(QObject* parent)
    : QObject(parent)
{
}

// Puts every query back to the state before the first report.
void JsonHvDevice::clear()
{
    m_context = QJsonObject();
}

// Text that does not parse, or whose top level is not an object, is logged and leaves the context
// as it was. A valid array is refused too, and the log then carries no parse error.
void JsonHvDevice::updateDeviceContext(QByteArray data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (!document.isObject()) {
        qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("JSON error"),
                      int(parseError.error), parseError.errorString(), QStringLiteral("JSON"),
                      QString::fromUtf8(data));
        return;
    }
    updateDeviceContext(document.object());
}

// Merges by top-level key: a key that is absent keeps its last value, a key that is present is
// replaced whole. A message with only the device state therefore leaves the device description in
// place. Mode descriptions are the exception, since the van may send them one at a time.
void JsonHvDevice::updateDeviceContext(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == J::InfoModeInfo)
            m_context.insert(it.key(), updateModeInfo(m_context.value(it.key()), it.value()));
        else
            m_context.insert(it.key(), it.value());
    }
    // A new device description invalidates every mode description, also one sent with it.
    if (object.contains(J::InfoDeviceInfo))
        m_context.remove(J::InfoModeInfo);
}

// Gives the merged context, not the last message received.
QByteArray JsonHvDevice::toJson() const
{
    return QJsonDocument(m_context).toJson();
}

// Merges two lists in which device name and mode together identify an entry. A new entry takes the
// place of its old one, unmatched old entries stay, and the remaining new ones follow at the end.
// Old [A, B] with new [B2, C], where B2 describes the same pair as B, gives [A, B2, C].
QJsonValue JsonHvDevice::updateModeInfo(const QJsonValue& oldValue, const QJsonValue& newValue) const
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QVariant::fromValue(oldValue),
                  QVariant::fromValue(newValue));
    const QJsonArray oldList = listOf(oldValue);
    QJsonArray newList = listOf(newValue);
    QJsonArray result;
    for (const QJsonValue& oldEntry : oldList) {
        const QJsonObject old = oldEntry.toObject();
        const QString device = old.value(J::KeyHvDevice).toString();
        const QString mode = old.value(J::KeyMode).toString();
        bool replaced = false;
        for (int i = 0; i < newList.size(); ++i) {
            const QJsonObject candidate = newList.at(i).toObject();
            if (candidate.value(J::KeyHvDevice).toString() == device &&
                candidate.value(J::KeyMode).toString() == mode) {
                result.append(newList.at(i));
                // Removing the match keeps the last loop from appending it a second time; leaving
                // the loop at once means the shifted indexes do not matter.
                newList.removeAt(i);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result.append(oldEntry);
    }
    for (const QJsonValue& entry : newList)
        result.append(entry);
    return result;
}

// Returns false and leaves the parameters untouched until a device description has arrived. That
// description alone decides which modes exist; the mode descriptions only fill in their ranges.
bool JsonHvDevice::deviceParameters(Adapter::DeviceParameters& parameters) const
{
    if (!m_context.contains(J::InfoDeviceInfo)) {
        qxtLog->debug(logTag, QStringLiteral("request device parameters"));
        return false;
    }
    const QJsonObject deviceInfo = m_context.value(J::InfoDeviceInfo).toObject();
    const QJsonValue software = deviceInfo.value(J::KeyVersions).toObject().value(J::KeySoftware);
    // A software version "1.4" gives "SV=[1.4]"; one that is missing or not a string gives
    // "SV=[undefined]".
    parameters.version = QStringLiteral("SV=[%1]").arg(
        software.isString() ? software.toString() : QStringLiteral("undefined"));

    ModeTable modes = modeInfosFromDeviceInfo(deviceInfo);
    if (m_context.contains(J::InfoModeInfo)) {
        const ModeTable described = modeInfosFromModeInfo(m_context.value(J::InfoModeInfo));
        for (auto it = described.constBegin(); it != described.constEnd(); ++it) {
            // A described mode that the device does not offer is skipped, and an offered mode
            // without a description keeps its default parameters.
            auto offered = modes.find(it.key());
            if (offered != modes.end())
                offered.value() = it.value();
        }
    }
    parameters.modes = modes;
    parameters.currentMode = currentOperationModeInfo();
    return true;
}

// Makes one entry per pair of device and mode, with default parameters. The device list may be a
// single object, but the modes of a device must be an array. An unknown mode text is entered as
// the undefined mode.
JsonHvDevice::ModeTable JsonHvDevice::modeInfosFromDeviceInfo(const QJsonObject& deviceInfo) const
{
    ModeTable modes;
    for (const QJsonValue& deviceValue : listOf(deviceInfo.value(J::KeyHvDevices))) {
        const QJsonObject device = deviceValue.toObject();
        const QString name = device.value(J::KeyName).toString();
        const int type = hvSourceTypeFromDeviceName(name);
        for (const QJsonValue& mode : device.value(J::KeyModes).toArray())
            modes.insert(OperationModeInfo(operationModeFromString(mode.toString()), name, type),
                         Adapter::OperationModeParameters());
    }
    return modes;
}

JsonHvDevice::ModeTable JsonHvDevice::modeInfosFromModeInfo(const QJsonValue& modeInfo) const
{
    ModeTable modes;
    for (const QJsonValue& entry : listOf(modeInfo)) {
        OperationModeInfo info;
        Adapter::OperationModeParameters parameters;
        modeInfoFromModeInfoEntry(entry.toObject(), info, parameters);
        QVariantList line{logTag, QLatin1String(Q_FUNC_INFO)};
        if (modes.contains(info))
            line.append(QStringLiteral("mode exists"));
        line << info.toString() << parameters.voltageRange.first << parameters.voltageRange.second;
        qxtLog->log(QxtLogger::DebugLevel, line);
        // A later entry for the same mode replaces the earlier one, so the last description in the
        // list wins.
        modes.insert(info, parameters);
    }
    return modes;
}

void JsonHvDevice::modeInfoFromModeInfoEntry(const QJsonObject& entry, OperationModeInfo& info,
                                             Adapter::OperationModeParameters& parameters) const
{
    // An entry that is not an object arrives here empty as well and yields the default mode and
    // parameters.
    if (entry.isEmpty()) {
        info = OperationModeInfo();
        parameters = Adapter::OperationModeParameters();
        return;
    }
    const QString name = entry.value(J::KeyHvDevice).toString();
    info = OperationModeInfo(operationModeFromString(entry.value(J::KeyMode).toString()), name,
                             hvSourceTypeFromDeviceName(name));
    parameters.voltageRange = rangeOf(entry, J::KeyVoltage);
    parameters.currentRange = rangeOf(entry, J::KeyCurrent);
    parameters.frequencyRange = rangeOf(entry, J::KeyFrequency);
    parameters.timeRange = timeRangeOf(entry);
}

// Reads the mode from the device state. The source type is given as -1 here and not derived from
// the device name, unlike in the mode tables.
OperationModeInfo JsonHvDevice::currentOperationModeInfo() const
{
    const QJsonObject state = m_context.value(J::InfoDeviceState).toObject();
    if (state.isEmpty())
        return OperationModeInfo();
    return OperationModeInfo(operationModeFromString(state.value(J::KeyMode).toString()),
                             state.value(J::KeyHvDevice).toString(), -1);
}

// Builds the device and mode pair that names a mode to the van. The first device in the list that
// offers the mode wins; without such a device, or for a mode without a text, the object is empty.
QJsonObject JsonHvDevice::modeObject(OperationMode mode) const
{
    const QString text = operationModeText(mode);
    if (text.isEmpty())
        return QJsonObject();
    const QJsonObject deviceInfo = m_context.value(J::InfoDeviceInfo).toObject();
    for (const QJsonValue& deviceValue : listOf(deviceInfo.value(J::KeyHvDevices))) {
        const QJsonObject device = deviceValue.toObject();
        if (device.value(J::KeyModes).toArray().contains(text))
            return QJsonObject{{J::KeyHvDevice, device.value(J::KeyName)}, {J::KeyMode, text}};
    }
    return QJsonObject();
}

// The empty object for an unavailable mode turns into an empty name.
QString JsonHvDevice::modeName(OperationMode mode) const
{
    return modeObject(mode).value(J::KeyMode).toString();
}

Adapter::HvDeviceStates JsonHvDevice::deviceState(bool* found) const
{
    // Before any state report, undefined is the proper answer and counts as found.
    if (!m_context.contains(J::InfoDeviceState)) {
        *found = true;
        return Adapter::HvDeviceUndefined;
    }
    const QJsonObject state = m_context.value(J::InfoDeviceState).toObject();
    if (!state.contains(J::KeyState))
        return Adapter::HvDeviceUndefined;
    const QJsonValue text = state.value(J::KeyState);
    // A state that is not a string is read as the van's own "undefined" text, which the table
    // knows.
    return hvDeviceStateFromState(text.isString() ? text.toString() : J::ValueStateUndefined,
                                  found);
}

// Refines the active state of a DAC source. A substate counts only while the main state is the
// active one; otherwise the result is undefined and not found. A substate that is present but not
// a string is taken as charging.
Adapter::HvDeviceStates JsonHvDevice::dacState(bool* found) const
{
    *found = false;
    const QJsonObject state = m_context.value(J::InfoDeviceState).toObject();
    bool stateFound = false;
    if (hvDeviceStateFromState(state.value(J::KeyState).toString(), &stateFound) !=
            Adapter::HvDeviceHvSourceActive ||
        !state.contains(J::KeySubstate))
        return Adapter::HvDeviceUndefined;
    const QJsonValue substate = state.value(J::KeySubstate);
    const Adapter::HvDeviceStates result = hvDeviceStateFromSubstate(
        substate.isString() ? substate.toString() : J::ValueStateDacCharging, found);
    return *found ? result : Adapter::HvDeviceUndefined;
}

// Anything but an object gives default data and ok false. In an object each number stands alone:
// one that is missing becomes NaN and the rest are still read.
Adapter::MeasurementData JsonHvDevice::measurementData(const QJsonValue& value, bool* ok) const
{
    Adapter::MeasurementData data;
    *ok = value.isObject();
    if (!*ok)
        return data;
    const QJsonObject object = value.toObject();
    data.frequency = numberOf(object, J::KeyFrequency);
    data.current = numberOf(object, J::KeyCurrent);
    data.voltage = numberOf(object, J::KeyVoltage);
    data.currentMean = numberOf(object, J::KeyCurrentMean);
    data.voltageMean = numberOf(object, J::KeyVoltageMean);
    data.remainingSeconds = numberOf(object, J::KeyTime);
    data.capacitance = numberOf(object, J::KeyCapacitance);
    const QJsonValue charging = object.value(J::KeyCharging);
    // The two flags tell three cases apart: true gives charging, false gives chargingStopped, and
    // a missing or non-boolean value gives neither.
    data.charging = charging.toBool(false);
    // Only an explicit report that charging stopped counts.
    data.chargingStopped = charging.isBool() && !charging.toBool();
    return data;
}

Adapter::SafetyCircuit JsonHvDevice::safetyCircuit(bool* ok) const
{
    QString text;
    return safetyCircuitFromJson(m_context.value(J::InfoSafetyCircuit), &text, ok);
}

// Uses the same reader as safetyCircuit, so text and state describe the same element. The text
// stays empty when no element is open.
QString JsonHvDevice::safetyCircuitText(bool* ok) const
{
    QString text;
    safetyCircuitFromJson(m_context.value(J::InfoSafetyCircuit), &text, ok);
    return text;
}

// Only the first open element decides state and text. A report that cannot be read comes back as
// SafetyCircuitOther with ok false, so even a caller that ignores ok does not see a closed
// circuit.
Adapter::SafetyCircuit JsonHvDevice::safetyCircuitFromJson(const QJsonValue& value, QString* text,
                                                           bool* ok) const
{
    // Nothing received yet: no state to report.
    if (value.isUndefined()) {
        *ok = false;
        return Adapter::SafetyCircuitNone;
    }
    const auto unreadable = [&] {
        *ok = false;
        *text = invalidSafetyCircuitText();
        // The value is wrapped in an array because a JSON document takes only an array or an
        // object, while the value may be a plain string or number.
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO), *text,
                        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(
                            QJsonDocument::Compact)));
        return Adapter::SafetyCircuitOther;
    };
    if (!value.isObject())
        return unreadable();
    const QJsonValue elements = value.toObject().value(J::KeyOpenElements);
    // A missing or null list means that nothing is open and a single object counts as one element;
    // any other type makes the report unreadable.
    if (!elements.isUndefined() && !elements.isNull() && !elements.isArray() &&
        !elements.isObject())
        return unreadable();
    const QJsonArray open = listOf(elements);
    *ok = true;
    if (open.isEmpty())
        return Adapter::SafetyCircuitNone;
    const QJsonValue first = open.first();
    const QJsonValue id = first.toObject().value(J::KeyID);
    if (!first.isObject() || !id.isString() || id.toString().isEmpty())
        return unreadable();
    // The flag can be ignored, since the element has already been checked to be an object.
    bool textOk = false;
    *text = messageText(first, &textOk);
    return safetyCircuitFromElementId(id.toString());
}

// The translation replaces the message only when its language equals the full name of the default
// locale apart from case, so "de" does not match "de_DE". A code given as a string is appended:
// "Door open" with code "17" becomes "Door open (code 17)", the word itself being translated. A
// numeric code is left out.
QString JsonHvDevice::messageText(const QJsonValue& value, bool* ok) const
{
    *ok = value.isObject();
    if (!*ok)
        return QString();
    const QJsonObject object = value.toObject();
    QString text = object.value(J::KeyMessage).toString();
    const QJsonObject translation = object.value(J::KeyTranslation).toObject();
    const QString language =
        translation.value(J::KeyLanguage).toString(QStringLiteral("undefined"));
    if (language != QLatin1String("undefined") &&
        language.compare(QLocale().name(), Qt::CaseInsensitive) == 0)
        text = translation.value(J::KeyMessage).toString();
    const QString code = object.value(J::KeyCode).toString();
    if (!code.isEmpty())
        text += QStringLiteral(" (%1 %2)").arg(tr("code"), code);
    return text;
}

// The comparison is exact, including case; an unknown text gives the undefined mode.
OperationMode JsonHvDevice::operationModeFromString(const QString& text)
{
    for (const ModeText& entry : modeTexts) {
        if (entry.text == text)
            return entry.mode;
    }
    return OperationModeUndefined;
}

// The empty result is the sign for "no such text" that modeObject checks.
QString JsonHvDevice::operationModeText(OperationMode mode)
{
    for (const ModeText& entry : modeTexts) {
        if (entry.mode == mode)
            return entry.text;
    }
    return QString();
}

// The found flag separates a reported "undefined" from a text the table does not know; both return
// HvDeviceUndefined.
Adapter::HvDeviceStates JsonHvDevice::hvDeviceStateFromState(const QString& text, bool* found)
{
    // Built on the first call, when the vocabulary's strings already exist, and reused afterwards.
    static const QHash<QString, Adapter::HvDeviceStates> states{
        {J::ValueStateUndefined, Adapter::HvDeviceUndefined},
        {J::ValueStateUnconnected, Adapter::HvDeviceUnconnected},
        {J::ValueStateConnected, Adapter::HvDeviceConnected},
        {J::ValueStateReadyForStart, Adapter::HvDeviceReadyForStart},
        {J::ValueStateConfigure, Adapter::HvDevicePrepare},
        {J::ValueStateReadyForHvOn, Adapter::HvDeviceReadyForHvOn},
        {J::ValueStatePreparingMode, Adapter::HvDeviceActivatingHvSource},
        {J::ValueStateModeActive, Adapter::HvDeviceHvSourceActive},
        {J::ValueStateDischarging, Adapter::HvDeviceDischarging},
    };
    const auto it = states.constFind(text);
    *found = it != states.constEnd();
    return *found ? it.value() : Adapter::HvDeviceUndefined;
}

// Charging maps to the same state as an active source, so only the other two substates change what
// is reported.
Adapter::HvDeviceStates JsonHvDevice::hvDeviceStateFromSubstate(const QString& text, bool* found)
{
    static const QHash<QString, Adapter::HvDeviceStates> substates{
        {J::ValueStateDacCharging, Adapter::HvDeviceHvSourceActive},
        {J::ValueStateDacReadyForShot, Adapter::HvDeviceReadyForShot},
        {J::ValueStateDacShotPause, Adapter::HvDeviceShotPause},
    };
    const auto it = substates.constFind(text);
    *found = it != substates.constEnd();
    return *found ? it.value() : Adapter::HvDeviceUndefined;
}

// Device names are compared without regard to case, unlike mode and state texts. An unknown name
// gives -1.
int JsonHvDevice::hvSourceTypeFromDeviceName(const QString& name)
{
    if (name.compare(J::HvDeviceWavora, Qt::CaseInsensitive) == 0)
        return 5;
    if (name.compare(J::HvDeviceOstra, Qt::CaseInsensitive) == 0)
        return 2;
    return -1;
}

Adapter::SafetyCircuit JsonHvDevice::safetyCircuitFromElementId(const QString& id)
{
    if (id.isEmpty())
        return Adapter::SafetyCircuitNone;
    if (id == J::ValueSafetyCircuitEmergencySwitch)
        return Adapter::SafetyCircuitEmergencySwitch;
    if (id == J::ValueSafetyCircuitInterlock)
        return Adapter::SafetyCircuitInterlock;
    // An unknown id still counts as an open element, so a new kind of contact is not taken for a
    // closed circuit.
    return Adapter::SafetyCircuitOther;
}

// A function and not a constant, so that the text is looked up in the language in force at each
// call.
QString JsonHvDevice::invalidSafetyCircuitText()
{
    return tr("Invalid safety circuit report.");
}
