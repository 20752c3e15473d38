/*
 * Checks the JSON messages of the test-van link, commands as well as information, for known names,
 * required members and member types. Raw bytes are parsed into a document, whose main object first
 * has its member names checked, then their types; each member with an entry in m_checks then goes
 * to its own content check. The content checks rest on checkObject and call one another for nested
 * objects, passing down a log name that grows into a path. Findings go out through error, while
 * the return value gives the overall verdict. The only state used here is m_checks, filled by the
 * constructor, so messages are judged independently of one another.
 */
#include "jsoninterfacevalidator.h"

#include "jsonhvsourceinterface.h"

#include <QJsonArray>
#include <QJsonParseError>

namespace {

using J = JsonHvSourceInterface;

// Built once, on first use; the compiler guards the first use against other threads.
const QStringList& validMainObjectNames()
{
    // A name absent from this list makes the whole main object fail before any content is looked
    // at. A new message therefore needs an entry here, and also in the type table of
    // isValidMainObject and in m_checks if its content is to be checked.
    static const QStringList names{
        J::InfoDeviceInfo,        J::InfoDeviceState,       J::InfoModeInfo,
        J::InfoSafetyCircuit,     J::InfoMeasuring,         J::InfoTestResult,
        J::InfoError,             J::InfoUserData,          J::CommandGetDeviceInfo,
        J::CommandGetDeviceState, J::CommandGetSafetyCircuit, J::CommandGetModeInfo,
        J::CommandGetUserData,    J::CommandSetHistory,     J::CommandSetMode,
        J::CommandSetVoltage,     J::CommandSetUserData,    J::CommandDoHvOff,
        J::CommandDoShot,         J::CommandDoStart,        J::CommandDoStop,
    };
    return names;
}

// The mode names that isValidContentMode accepts, the undefined mode included. The list is built
// on the first call and not at load time, so it does not depend on the order in which source files
// create their static constants, provided no static initialiser calls it.
const QStringList& validOperationModes()
{
    static const QStringList modes{
        J::ValueOperationModeCosRect, J::ValueOperationModeCosRectTest,
        J::ValueOperationModeDacPos,  J::ValueOperationModeDacPosTest,
        J::ValueOperationModeDacNeg,  J::ValueOperationModeDacNegTest,
        J::ValueOperationModeSinus,   J::ValueOperationModeSinusTest,
        J::ValueOperationModeUndefined,
    };
    return modes;
}

// Patterns for checkObject, which puts the log name in place of %1 when a value is not an object.
// Plain character constants need no construction at load time.
const char* const invalidValueGiven = "%1 invalid value given";
const char* const invalidObject = "%1 invalid object";

} // namespace

// Fills the table that leads from a message name to the method checking its content. Each method
// gets the member's value and its key, the key being the start of the log name. Names without an
// entry are covered at most by the type table in isValidMainObject, which is enough for commands
// whose value is null.
JsonInterfaceValidator::JsonInterfaceValidator(QObject* parent)
    : AbstractJsonInterfaceValidator(parent)
{
    m_checks.insert(J::InfoDeviceInfo, &JsonInterfaceValidator::isValidInfoDeviceInfo);
    m_checks.insert(J::InfoModeInfo, &JsonInterfaceValidator::isValidInfoModeInfo);
    m_checks.insert(J::InfoDeviceState, &JsonInterfaceValidator::isValidInfoDeviceState);
    m_checks.insert(J::InfoSafetyCircuit, &JsonInterfaceValidator::isValidInfoSafetyCircuit);
    m_checks.insert(J::InfoMeasuring, &JsonInterfaceValidator::isValidInfoMeasuring);
    m_checks.insert(J::InfoTestResult, &JsonInterfaceValidator::isValidInfoTestResult);
    m_checks.insert(J::InfoError, &JsonInterfaceValidator::isValidInfoError);
    m_checks.insert(J::CommandGetModeInfo, &JsonInterfaceValidator::isValidCommandGetModeInfo);
    m_checks.insert(J::CommandSetHistory, &JsonInterfaceValidator::isValidCommandSetHistory);
    m_checks.insert(J::CommandSetMode, &JsonInterfaceValidator::isValidCommandSetMode);
    m_checks.insert(J::CommandSetVoltage, &JsonInterfaceValidator::isValidCommandSetVoltage);
    m_checks.insert(J::CommandDoStart, &JsonInterfaceValidator::isValidCommandDoStart);
}

JsonInterfaceValidator::~JsonInterfaceValidator() = default;

QString JsonInterfaceValidator::interfaceVersion() const
{
    return QStringLiteral("0.1.0");
}

// Compares the whole text, so "0.1.0" is supported while "0.1" and "0.1.1" are not.
bool JsonInterfaceValidator::isSupportedVersion(const QString& version) const
{
    return version == interfaceVersion();
}

bool JsonInterfaceValidator::isValid(const QByteArray& data)
{
    // Tested ahead of the parser so that missing data gets its own message and not a parser error.
    if (data.isEmpty()) {
        emit error(QStringLiteral("No binary data"));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // The parser returns a null document on failure. Testing the error first reports the parser's
    // reason; the other overload would only say that the document is empty.
    if (parseError.error != QJsonParseError::NoError) {
        emit error(parseError.errorString());
        return false;
    }
    return isValid(document);
}

bool JsonInterfaceValidator::isValid(const QJsonDocument& document)
{
    if (document.isNull()) {
        emit error(QStringLiteral("Empty document"));
        return false;
    }
    if (document.isArray()) {
        emit error(QStringLiteral("1st stage arrays not supported"));
        return true;
    }
    // Neither null nor an array, so the document holds an object at this point.
    return isValidMainObject(document.object());
}

// Unknown names end the check at once; after that, everything is examined even when something has
// already failed, so one call reports on all messages in the object. An empty object has nothing
// that could fail and passes.
bool JsonInterfaceValidator::isValidMainObject(const QJsonObject& object)
{
    if (!areValidKeys(object, validMainObjectNames())) {
        emit error(QStringLiteral("Invalid keys found"));
        return false;
    }

    TypeTable types;
    // These messages carry their content in an object, and each of them has an entry in m_checks
    // as well.
    for (const QString& name : {J::InfoDeviceInfo, J::InfoDeviceState, J::InfoModeInfo,
                                J::InfoSafetyCircuit, J::InfoMeasuring, J::InfoTestResult,
                                J::InfoError, J::CommandGetModeInfo, J::CommandSetHistory,
                                J::CommandSetMode, J::CommandSetVoltage, J::CommandDoStart})
        types.insert(name, QJsonValue::Object);
    // Commands without arguments must still have a value, namely null; an empty object or a string
    // is refused.
    for (const QString& name : {J::CommandGetDeviceInfo, J::CommandGetDeviceState,
                                J::CommandGetSafetyCircuit, J::CommandGetUserData,
                                J::CommandDoHvOff, J::CommandDoShot, J::CommandDoStop})
        types.insert(name, QJsonValue::Null);
    // There is no parent name at this level, so the names in these reports start with the colon
    // that createLogName inserts.
    bool valid = isChildrenTypes(object, types, QString());

    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto check = m_checks.constFind(it.key());
        // The check stands to the left of && so that it runs even if valid is already false. A
        // message of the wrong type, such as a number where an object belongs, is thus reported
        // twice: by the type table and by its own check.
        if (check != m_checks.constEnd())
            valid = (this->*check.value())(it.value(), it.key()) && valid;
    }
    return valid;
}

// Goes through all members before returning, so each unknown key gets its own report.
bool JsonInterfaceValidator::areValidKeys(const QJsonObject& object, const QStringList& validKeys)
{
    bool valid = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!validKeys.contains(it.key())) {
            emit error(QStringLiteral("Invalid key %1").arg(it.key()));
            valid = false;
        }
    }
    return valid;
}

// Looks at presence only. A member whose value is null counts as present and is refused only if
// isChildrenTypes expects another type for that key.
bool JsonInterfaceValidator::isChildren(const QJsonObject& object, QStringList& requiredKeys,
                                        const QString& name)
{
    bool valid = true;
    for (const QString& key : requiredKeys) {
        if (!object.contains(key)) {
            emit error(QStringLiteral("%1 missing child %2").arg(name, key));
            valid = false;
        }
    }
    return valid;
}

// Checks the members that are there against the table. An absent member passes, because isChildren
// is responsible for required ones, and a member that the table does not name is ignored. This is
// how optional members work: listed in the types but not among the required keys.
bool JsonInterfaceValidator::isChildrenTypes(const QJsonObject& object, TypeTable& types,
                                             const QString& name)
{
    bool valid = true;
    for (auto it = types.constBegin(); it != types.constEnd(); ++it) {
        const auto member = object.constFind(it.key());
        // JSON has one number type, so 5 and 5.0 are both Double and a whole number passes
        // wherever Double is demanded.
        if (member == object.constEnd() || member.value().type() == it.value())
            continue;
        // The types appear as the numbers of QJsonValue::Type: a string where a number is needed
        // gives "is 3 required 2".
        emit error(QStringLiteral("%1 invalid type (is %2 required %3)")
                       .arg(createLogName(name, it.key()))
                       .arg(int(member.value().type()))
                       .arg(int(it.value())));
        valid = false;
    }
    return valid;
}

// Joins the names into a path: parent "a" and key "b" give "a:b", and passing that on as the
// parent with key "c" gives "a:b:c".
QString JsonInterfaceValidator::createLogName(const QString& parent, const QString& key) const
{
    return QStringLiteral("%1:%2").arg(parent, key);
}

QJsonValue JsonInterfaceValidator::valueOfType(const QJsonObject& object, const QString& key,
                                               QJsonValue::Type type)
{
    const QJsonValue value = object.value(key);
    if (value.type() != type)
        emit error(QStringLiteral("Invalid or no element named %1 of type %2").arg(key).arg(int(type)));
    return value;
}

// The common core of the content checks: the value must be an object, hold the required members
// and have the listed types. The list and the table are taken by value because isChildren and
// isChildrenTypes want non-const references, to which the callers' braced lists could not bind.
bool JsonInterfaceValidator::checkObject(const QJsonValue& value, const QString& name,
                                         const char* notAnObject, QStringList required,
                                         TypeTable types)
{
    if (!value.isObject()) {
        emit error(QString::fromLatin1(notAnObject).arg(name));
        return false;
    }
    const QJsonObject object = value.toObject();
    // Stored before the type check runs, so that missing members and wrong types are both reported
    // in one pass. With a plain && between the two calls, the first failure would hide the second.
    const bool present = isChildren(object, required, name);
    return isChildrenTypes(object, types, name) && present;
}

bool JsonInterfaceValidator::isValidCommandDoStart(const QJsonValue& value, const QString& name)
{
    // Device, mode and voltage are required. Time, current and frequency appear only in the type
    // table and may be left out.
    bool valid = checkObject(value, name, invalidValueGiven, {J::KeyHvDevice, J::KeyMode, J::KeyVoltage},
                             {{J::KeyHvDevice, QJsonValue::String},
                              {J::KeyTime, QJsonValue::Double},
                              {J::KeyMode, QJsonValue::String},
                              {J::KeyVoltage, QJsonValue::Object},
                              {J::KeyCurrent, QJsonValue::Object},
                              {J::KeyFrequency, QJsonValue::Object}});
    // checkObject has already reported this. Going on would read an empty object and add
    // misleading reports about a missing mode and voltage.
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // Mode and voltage are required, so both are checked whatever has failed before; a missing one
    // arrives as an undefined value and is refused.
    valid = isValidContentMode(object.value(J::KeyMode), createLogName(name, J::KeyMode)) && valid;
    valid = isValidContentSetVoltageCurrent(object.value(J::KeyVoltage),
                                            createLogName(name, J::KeyVoltage)) &&
            valid;
    // The optional parts are looked at only while everything before them is valid. A faulty
    // current therefore also keeps the frequency from being checked.
    if (valid && object.contains(J::KeyCurrent))
        valid = isValidContentSetVoltageCurrent(object.value(J::KeyCurrent),
                                                createLogName(name, J::KeyCurrent));
    if (valid && object.contains(J::KeyFrequency))
        valid = isValidContentSetFrequency(object.value(J::KeyFrequency),
                                           createLogName(name, J::KeyFrequency));
    return valid;
}

bool JsonInterfaceValidator::isValidCommandGetModeInfo(const QJsonValue& value, const QString& name)
{
    // The mode is not among the required keys because isValidContentMode refuses an absent one. A
    // mode that is present but not a string is reported by both checks.
    const bool valid = checkObject(value, name, invalidValueGiven, {J::KeyHvDevice},
                                   {{J::KeyHvDevice, QJsonValue::String},
                                    {J::KeyMode, QJsonValue::String}});
    if (!value.isObject())
        return false;
    // An absent mode fails here too: a mode selection without a mode selects nothing.
    return isValidContentMode(value.toObject().value(J::KeyMode), createLogName(name, J::KeyMode)) &&
           valid;
}

bool JsonInterfaceValidator::isValidCommandSetMode(const QJsonValue& value, const QString& name)
{
    // Selecting a mode takes the same device and mode pair as asking about one, so a change to the
    // rules for one command applies to the other.
    return isValidCommandGetModeInfo(value, name);
}

bool JsonInterfaceValidator::isValidCommandSetVoltage(const QJsonValue& value, const QString& name)
{
    // Any number passes; limits are not looked at here.
    return checkObject(value, name, invalidValueGiven, {J::KeyValue},
                       {{J::KeyValue, QJsonValue::Double}});
}

bool JsonInterfaceValidator::isValidCommandSetHistory(const QJsonValue& value, const QString& name)
{
    // Only cable and date are required. The date has to be a string, but its format is not
    // examined.
    bool valid = checkObject(value, name, invalidValueGiven, {J::KeyCable, J::KeyDate},
                             {{J::KeyCable, QJsonValue::Object},
                              {J::KeyTester, QJsonValue::Object},
                              {J::KeyDate, QJsonValue::String},
                              {J::KeyTask, QJsonValue::String},
                              {J::KeyLocation, QJsonValue::String},
                              {J::KeyDevices, QJsonValue::String},
                              {J::KeyComment, QJsonValue::String}});
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // Nested objects are opened only after this level has passed, so a wrong type here holds back
    // the reports on cable and tester.
    if (valid && object.contains(J::KeyCable))
        valid = isValidContentCable(object.value(J::KeyCable), createLogName(name, J::KeyCable));
    if (valid && object.contains(J::KeyTester))
        valid = isValidContentTester(object.value(J::KeyTester), createLogName(name, J::KeyTester));
    return valid;
}

bool JsonInterfaceValidator::isValidContentCable(const QJsonValue& value, const QString& name)
{
    // A cable needs nothing but its identifier; stations, type, installation date and voltage are
    // optional.
    bool valid = checkObject(value, name, invalidValueGiven, {J::KeyIdentifier},
                             {{J::KeyIdentifier, QJsonValue::String},
                              {J::KeyNearEndStation, QJsonValue::Object},
                              {J::KeyFarEndStation, QJsonValue::Object},
                              {J::KeyCableType, QJsonValue::String},
                              {J::KeyInstallationDate, QJsonValue::String},
                              {J::KeyVoltageU0, QJsonValue::Double}});
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // Both ends follow the same rules. If the near end fails, the far end is not checked, and the
    // log name tells which station was meant.
    for (const QString& station : {J::KeyNearEndStation, J::KeyFarEndStation}) {
        if (valid && object.contains(station))
            valid = isValidContentStation(object.value(station), createLogName(name, station));
    }
    return valid;
}

bool JsonInterfaceValidator::isValidContentStation(const QJsonValue& value, const QString& name)
{
    // Only the name is required; a station without switch gear, type or termination passes.
    return checkObject(value, name, invalidObject, {J::KeyName},
                       {{J::KeyName, QJsonValue::String},
                        {J::KeySwitchGear, QJsonValue::String},
                        {J::KeyType, QJsonValue::String},
                        {J::KeyTermination, QJsonValue::String}});
}

bool JsonInterfaceValidator::isValidContentTester(const QJsonValue& value, const QString& name)
{
    return checkObject(value, name, invalidObject, {J::KeyName}, {{J::KeyName, QJsonValue::String}});
}

// Serves the voltage and the current of a start command. Both numbers must be there, but they are
// not compared with each other.
bool JsonInterfaceValidator::isValidContentSetVoltageCurrent(const QJsonValue& value,
                                                             const QString& name)
{
    return checkObject(value, name, invalidObject, {J::KeyMax, J::KeyValue},
                       {{J::KeyMax, QJsonValue::Double}, {J::KeyValue, QJsonValue::Double}});
}

bool JsonInterfaceValidator::isValidContentSetFrequency(const QJsonValue& value, const QString& name)
{
    // The mode of a frequency is an optional free string, not one of the operation modes, so it
    // does not go through isValidContentMode.
    return checkObject(value, name, invalidObject, {J::KeyValue},
                       {{J::KeyMode, QJsonValue::String}, {J::KeyValue, QJsonValue::Double}});
}

bool JsonInterfaceValidator::isValidInfoDeviceInfo(const QJsonValue& value, const QString& name)
{
    bool valid = checkObject(value, name, invalidValueGiven,
                             {J::KeyName, J::KeyVersions, J::KeySerialNumber},
                             {{J::KeyName, QJsonValue::String},
                              {J::KeyVersions, QJsonValue::Object},
                              {J::KeySerialNumber, QJsonValue::String}});
    if (!value.isObject())
        return false;
    // The devices are not in the type table because two forms are allowed: an array, or one bare
    // object for a single device. If the member is absent, neither branch runs and the result so
    // far stands.
    const QJsonValue devices = value.toObject().value(J::KeyHvDevices);
    const QString devicesName = createLogName(name, J::KeyHvDevices);
    if (devices.isArray()) {
        // Each entry is checked even after a failure. All entries share one log name without an
        // index, so a report does not tell which entry it concerns.
        for (const QJsonValue& device : devices.toArray())
            valid = isValidContentHvDevices(device, devicesName) && valid;
    } else if (devices.isObject()) {
        valid = isValidContentHvDevices(devices, devicesName) && valid;
    }
    return valid;
}

bool JsonInterfaceValidator::isValidContentHvDevices(const QJsonValue& value, const QString& name)
{
    // The modes must be present, but their type is left out of the table since a single string and
    // an array are both allowed.
    bool valid = checkObject(value, name, invalidValueGiven, {J::KeyName, J::KeyModes},
                             {{J::KeyName, QJsonValue::String}});
    if (!value.isObject())
        return false;
    const QJsonValue modes = value.toObject().value(J::KeyModes);
    const QString modesName = createLogName(name, J::KeyModes);
    if (modes.isString()) {
        valid = isValidContentMode(modes, modesName) && valid;
    } else if (modes.isArray()) {
        // An empty array passes, because there is no entry that could fail.
        for (const QJsonValue& mode : modes.toArray())
            valid = isValidContentMode(mode, modesName) && valid;
    }
    return valid;
}

bool JsonInterfaceValidator::isValidInfoDeviceState(const QJsonValue& value, const QString& name)
{
    // Checks presence and type only; the texts of mode, state and substate are not compared with
    // the known values. The substate is optional.
    return checkObject(value, name, invalidValueGiven, {J::KeyHvDevice, J::KeyMode, J::KeyState},
                       {{J::KeyHvDevice, QJsonValue::String},
                        {J::KeyMode, QJsonValue::String},
                        {J::KeyState, QJsonValue::String},
                        {J::KeySubstate, QJsonValue::String}});
}

bool JsonInterfaceValidator::isValidInfoModeInfo(const QJsonValue& value, const QString& name)
{
    bool valid = checkObject(value, name, invalidValueGiven, {J::KeyHvDevice, J::KeyMode},
                             {{J::KeyHvDevice, QJsonValue::String},
                              {J::KeyMode, QJsonValue::String},
                              {J::KeyName, QJsonValue::String}});
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // A report with the undefined device or the undefined mode describes no real mode, so device
    // and mode alone are enough for it. Naming a real device with the undefined mode is already
    // sufficient to skip the range checks.
    const bool defined =
        object.value(J::KeyHvDevice).toString() != J::ValueHvDeviceNameUndefined &&
        object.value(J::KeyMode).toString() != J::ValueOperationModeUndefined;
    if (defined) {
        // A real mode must give its voltage range and say whether it is time-controlled; current,
        // time and frequency ranges are optional.
        QStringList required{J::KeyVoltage, J::KeyTimeControlled};
        valid = isChildren(object, required, name) && valid;
        TypeTable types{{J::KeyTimeControlled, QJsonValue::Bool},
                        {J::KeyVoltage, QJsonValue::Object},
                        {J::KeyCurrent, QJsonValue::Object},
                        {J::KeyTime, QJsonValue::Object},
                        {J::KeyFrequency, QJsonValue::Object}};
        valid = isChildrenTypes(object, types, name) && valid;
        // Runs even if the voltage is missing. In that case two reports appear, one for the
        // missing child and one for the invalid object.
        valid = isValidContentValueRange(object.value(J::KeyVoltage),
                                         createLogName(name, J::KeyVoltage)) &&
                valid;
        for (const QString& range : {J::KeyCurrent, J::KeyTime, J::KeyFrequency}) {
            if (object.contains(range))
                valid = isValidContentValueRange(object.value(range), createLogName(name, range)) &&
                        valid;
        }
        // If the frequency is absent, toObject gives an empty object, so the test for its modes is
        // simply false.
        const QJsonObject frequency = object.value(J::KeyFrequency).toObject();
        if (valid && frequency.contains(J::KeyModes)) {
            const QJsonValue modes = frequency.value(J::KeyModes);
            if (modes.isArray()) {
                // A frequency may offer one mode as a string or several as an array. Only the type
                // is checked, and nothing is reported at this point; the closing report of this
                // method covers it.
                for (const QJsonValue& mode : modes.toArray())
                    valid = valid && mode.isString();
            } else {
                valid = modes.isString();
            }
        }
    }
    // Comes on top of the detailed reports, and is the only one when just the frequency modes are
    // wrong.
    if (!valid)
        emit error(QStringLiteral("%1 invalid children").arg(name));
    return valid;
}

// Demands all three numbers for a range but does not look at how they relate to one another.
bool JsonInterfaceValidator::isValidContentValueRange(const QJsonValue& value, const QString& name)
{
    return checkObject(value, name, invalidObject, {J::KeyMin, J::KeyMax, J::KeyStepsize},
                       {{J::KeyMin, QJsonValue::Double},
                        {J::KeyMax, QJsonValue::Double},
                        {J::KeyStepsize, QJsonValue::Double}});
}

bool JsonInterfaceValidator::isValidInfoSafetyCircuit(const QJsonValue& value, const QString& name)
{
    // With nothing required and no types listed, this only tests that the value is an object.
    bool valid = checkObject(value, name, invalidValueGiven, {}, {});
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // The member is optional, so a report without it passes.
    if (!object.contains(J::KeyOpenElements))
        return valid;
    const QJsonValue elements = object.value(J::KeyOpenElements);
    const QString elementsName = createLogName(name, J::KeyOpenElements);
    // One element may come as a bare object, several as an array. Null and an empty array also
    // pass, while a string, number or boolean does not.
    if (elements.isArray()) {
        for (const QJsonValue& element : elements.toArray())
            valid = isValidContentSafteyCircuitElement(element, elementsName) && valid;
    } else if (elements.isObject()) {
        valid = isValidContentSafteyCircuitElement(elements, elementsName) && valid;
    } else if (!elements.isNull()) {
        valid = false;
    }
    return valid;
}

bool JsonInterfaceValidator::isValidContentSafteyCircuitElement(const QJsonValue& value,
                                                                const QString& name)
{
    // Only the ID is required. It has to be a string but is not compared with the known element
    // names, so an unknown element still passes here.
    return checkObject(value, name, invalidObject, {J::KeyID},
                       {{J::KeyID, QJsonValue::String},
                        {J::KeyCode, QJsonValue::String},
                        {J::KeyMessage, QJsonValue::String},
                        {J::KeyTranslation, QJsonValue::Object}});
}

bool JsonInterfaceValidator::isValidInfoMeasuring(const QJsonValue& value, const QString& name)
{
    // Nothing is required, so a measurement may bring any selection of values, even none. The two
    // flags must be booleans and the quantities plain numbers, unlike in mode information, where
    // voltage, current, time and frequency are range objects.
    TypeTable types{{J::KeyTesting, QJsonValue::Bool}, {J::KeyCharging, QJsonValue::Bool}};
    for (const QString& key : {J::KeyVoltage, J::KeyCurrent, J::KeyVoltageMean, J::KeyCurrentMean,
                               J::KeyFrequency, J::KeyTime, J::KeyCapacitance, J::KeyResistance})
        types.insert(key, QJsonValue::Double);
    return checkObject(value, name, invalidValueGiven, {}, types);
}

bool JsonInterfaceValidator::isValidInfoTestResult(const QJsonValue& value, const QString& name)
{
    // The verdict itself is required and must be a real boolean, so 1 or "true" is refused; the
    // message is optional.
    return checkObject(value, name, invalidValueGiven, {J::KeySuccess},
                       {{J::KeySuccess, QJsonValue::Bool}, {J::KeyMessage, QJsonValue::String}});
}

bool JsonInterfaceValidator::isValidInfoError(const QJsonValue& value, const QString& name)
{
    // The command is optional, so an error that belongs to no command is accepted. The translation
    // may be any object, as its members are not checked.
    return checkObject(value, name, invalidValueGiven, {J::KeyIdentifier, J::KeyMessage},
                       {{J::KeyCommand, QJsonValue::String},
                        {J::KeyIdentifier, QJsonValue::String},
                        {J::KeyMessage, QJsonValue::String},
                        {J::KeyTranslation, QJsonValue::Object}});
}

bool JsonInterfaceValidator::isValidContentVersions(const QJsonValue& value, const QString& name)
{
    return checkObject(value, name, invalidObject, {J::KeySoftware, J::KeyProtocol},
                       {{J::KeySoftware, QJsonValue::String}, {J::KeyProtocol, QJsonValue::String}});
}

// Used for single mode members and for entries of mode arrays. An absent member arrives as an
// undefined value, which is not a string, and so fails with the first report.
bool JsonInterfaceValidator::isValidContentMode(const QJsonValue& value, const QString& name)
{
    if (!value.isString()) {
        emit error(QStringLiteral("%1: Invalid mode item").arg(name));
        return false;
    }
    // The comparison is exact, so a different case or an added blank makes a mode invalid.
    if (!validOperationModes().contains(value.toString())) {
        emit error(QStringLiteral("%1: Invalid mode %2").arg(name, value.toString()));
        return false;
    }
    return true;
}

bool JsonInterfaceValidator::isValidContentName(const QJsonValue& value, const QString& name)
{
    if (!value.isString()) {
        emit error(QStringLiteral("%1 invalid or missing data").arg(name));
        return false;
    }
    return true;
}
