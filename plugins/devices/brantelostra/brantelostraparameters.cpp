// The Ostra device's channels, parameters with their set and changed handlers, and settings.

#include "brantelostra.h"

#include "common/hvsource/hvtestroutine.h"
#include "data/parameterinfo.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {

// Holds the values and rules behind the device's parameters and channels. A write goes through
// setParameterValue, which lets a set handler check or adjust the value, keeps the result in
// m_values, emits parameterChanged and then runs the changed handlers, which may write further
// parameters the same way. The set handlers depend on the offered modes and the test voltage
// range, and the one for the set voltage also passes a new target to the protocol handler while a
// test is started. Registration has to come first, since a parameter without an entry in m_values
// takes no value.
const char* const tag = "[BrantelOstra]:";

// Keys into the settings hash. setSettings falls back to the defaults below when a key is absent,
// so renaming one makes values kept under the old name go unread.
const QString keyConnectionString = QStringLiteral("LonConnectionString");
const QString keyInterface = QStringLiteral("LonInterface");
const QString defaultConnectionString = QStringLiteral("192.168.5.1");
constexpr int defaultInterface = 2;

constexpr int semanticRemainingShots = 12;
constexpr int semanticRemainingTime = 13;

// Relative comparison to about twelve digits: 20000 and 20000.00000001 count as equal. Next to 0
// it is exact, because the smaller magnitude makes the right side 0.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Modes whose running test takes no new target voltage.
bool refusesTargetWhileStarted(int mode)
{
    return mode == OperationModeCosRectTest || mode == OperationModeDacPosTest ||
           mode == OperationModeDacNegTest;
}

} // namespace

void BrantelOstra::registerChannels()
{
    // The names are only marked for translation in the table; tr() looks them up in the loop.
    const struct
    {
        int id;
        const char* name;
        int semantic;
        const char* unit;
    } channels[] = {{ChannelVoltage, QT_TR_NOOP("Voltage"), 10012, "V"},
                    {ChannelCurrent, QT_TR_NOOP("Current"), 10013, "A"},
                    {ChannelVoltageMean, QT_TR_NOOP("Voltage (Mean)"), 10014, "V"},
                    {ChannelCurrentMean, QT_TR_NOOP("Current (Mean)"), 10015, "A"}};
    // Sample storage is added only for a channel whose registration succeeded.
    for (const auto& channel : channels) {
        if (registerChannel(channel.id, tr(channel.name), 0, channel.semantic, 2,
                            QString::fromLatin1(channel.unit), 10.0, QString(), false))
            m_samples.addChannel(channel.id);
    }
}

// The read-only flag is not checked by setParameterValue: operationModeChangedHandler writes the
// test duration through it although that parameter is registered as read-only.
void BrantelOstra::registerParameters()
{
    const QString none;
    //                 id, name, semantic, unit, channel, phase, unit semantic, description,
    //                 decimals, read-only, hidden, transient
    registerParameter(ParamOperationMode, tr("Operation Mode"), 3, none, -1, -1, 0, none, 0, true,
                      false, false);
    registerParameter(ParamCurrent, tr("Current", "noun, phy. unit"), 0, QStringLiteral("A"), -1,
                      -1, 0, none, 6, false, false, false);
    registerParameter(ParamVoltage, tr("Actual Voltage"), 6, QStringLiteral("V"), -1, -1, 0, none,
                      6, false, false, false);
    registerParameter(ParamNominalVoltageSet, tr("Set Voltage", "Voltage set by the operator"), 5,
                      QStringLiteral("V"), -1, 0, 0, none, 6, false, false, false);
    registerParameter(ParamMaximalUserTestVoltage, none, 0, QStringLiteral("V"), -1, 0, 0, none, 6,
                      false, false, false);
    registerParameter(ParamRemainingTime, tr("Remaining time"), 0, none, -1, -1, 2,
                      tr("Remaining seconds until test end"), 6, true, false, true);
    registerParameter(ParamRemainingShots, tr("Remaining shots"), 0, none, -1, -1, 2,
                      tr("Remaining shots until test end"), 6, true, false, true);
    registerParameter(ParamTestDuration, tr("Test duration"), 0, none, -1, -1, 0,
                      tr("Duration of the test", "Description of Test duration"), 6, true, true,
                      true);
    registerParameter(ParamCableOperationVoltage, tr("Cable operating voltage"), 0,
                      QStringLiteral("V"), -1, -1, 0, tr("Operating voltage of cable"), 6, true,
                      true, true);
    registerParameter(ParamTestRoutineSteps, QStringLiteral("Steps of test routine"), 0, none, -1,
                      -1, 0, QStringLiteral("Steps of test routine as List of pairs"), 0, true,
                      true, true);
    registerParameter(ParamTestRoutineState, QStringLiteral("State of test routine"), 0, none, -1,
                      -1, 0, QStringLiteral("State of test routine"), 0, true, true, true);
    registerParameter(ParamTestRoutineStep, tr("Routine"), 35, none, -1, -1, 0,
                      QStringLiteral("Stepcounter of test routine"), 0, true, false, true);
    registerParameter(ParamTestRoutineStepCount, QStringLiteral("Routinecount"), 36, none, -1, -1,
                      0, QStringLiteral("Count of test routine steps"), 0, true, false, true);
    registerParameter(ParamHvSourceType, QStringLiteral("HV source type"), 25, none, -1, -1, 0,
                      none, 6, false, false, false);

    // A parameter has at most one set handler, which decides what is stored, but may have several
    // changed handlers, run in the order appended. Without a set handler a value is stored as
    // given.
    m_setHandlers.insert(ParamOperationMode, &BrantelOstra::operationModeSetHandler);
    m_setHandlers.insert(ParamNominalVoltageSet, &BrantelOstra::nominalVoltageSetHandler);
    m_changedHandlers[ParamOperationMode].append(&BrantelOstra::operationModeChangedHandler);
    m_changedHandlers[ParamVoltage].append(&BrantelOstra::actualVoltageChangedHandler);
}

// Creates the entry that setParameterValue looks for; until the first write it holds an invalid
// QVariant.
void BrantelOstra::parameterRegistered(int parameterId)
{
    m_values.insert(parameterId, QVariant());
}

// An unknown id and a parameter not yet written both give an invalid QVariant.
QVariant BrantelOstra::parameterValue(int parameterId) const
{
    return m_values.value(parameterId);
}

// Returns 0 when the value is accepted, even if nothing changed, and -1 for an unknown parameter
// or a refused value. Status 1 is emitted before the attempt and the result after it.
int BrantelOstra::setParameterValue(int parameterId, const QVariant& value)
{
    const auto stored = m_values.find(parameterId);
    if (!hasParameter(parameterId) || stored == m_values.end())
        return -1;
    emit parameterStatusChanged(parameterId, 1);
    int status = 0;
    const auto setHandler = m_setHandlers.constFind(parameterId);
    if (setHandler != m_setHandlers.cend()) {
        bool ok = false;
        // The handler gets the stored entry by reference and writes it itself, so a handler that
        // refuses must leave it untouched.
        const bool changed = (this->*(*setHandler))(value, *stored, &ok);
        status = ok ? 0 : -1;
        emit parameterStatusChanged(parameterId, status);
        // A refused or unchanged value ends here, without parameterChanged and without changed
        // handlers.
        if (!changed)
            return status;
    } else {
        *stored = value;
        emit parameterStatusChanged(parameterId, 0);
    }
    emit parameterChanged({parameterId});
    // A handler may write other parameters; it gets the value as it stands after this write.
    const QVariant current = m_values.value(parameterId);
    for (ChangedHandler handler : m_changedHandlers.value(parameterId))
        (this->*handler)(current, parameterId);
    return status;
}

// Gives a default-constructed info for a mode that is not offered, so callers test isValid()
// before using it.
OperationModeInfo BrantelOstra::offeredMode(int mode) const
{
    return m_operationModes.value(mode);
}

void BrantelOstra::setParameterSemantic(int parameterId, int semantic)
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return;
    info.semantic = semantic;
    updateParameterInfo(parameterId, info);
}

// Returns whether the stored value changed, while ok tells whether the request was accepted; both
// set handlers follow this.
bool BrantelOstra::operationModeSetHandler(const QVariant& newValue, QVariant& value, bool* ok)
{
    *ok = false;
    bool convertible = false;
    int mode = operationModeOf(newValue, &convertible);
    if (!convertible)
        return false;
    // An undefined mode asks for a default: DacNeg if offered, otherwise whichever key the hash
    // yields first, which is no fixed order. With no modes offered it stays undefined.
    if (mode == OperationModeUndefined) {
        if (m_operationModes.contains(OperationModeDacNeg))
            mode = OperationModeDacNeg;
        else if (!m_operationModes.isEmpty())
            mode = m_operationModes.cbegin().key();
    }
    bool storedKnown = false;
    const int old = operationModeOf(value, &storedKnown); // a stored value of no mode counts as 0
    // Asking for the mode already held succeeds before the check against the offered modes and
    // does not disengage the source.
    if (mode == (storedKnown ? old : int(OperationModeDacPos))) {
        *ok = true;
        return false;
    }
    const OperationModeInfo info = offeredMode(mode);
    if (!info.isValid())
        return false;
    // Each remaining-value parameter carries its own semantic only in a mode that counts that
    // quantity, and 0 otherwise.
    setParameterSemantic(
        ParamRemainingShots,
        info.testModeFlags(OperationModeInfo::ModeFlagShotCount) ? semanticRemainingShots : 0);
    setParameterSemantic(ParamRemainingTime, info.testModeFlags(OperationModeInfo::ModeFlagTestTime)
                                                 ? semanticRemainingTime
                                                 : 0);
    // The source is disengaged before the new mode is stored, so that the mode does not switch
    // under high voltage or a started test.
    if (m_sourceState.statusFlags.testFlag(StatusHv) || isStarted())
        disengage();
    *ok = true;
    value = QVariant::fromValue(OperationMode(mode));
    return true;
}

// Clamps the request into the test voltage range instead of refusing it: with 500..40000, 45000
// becomes 40000 and 100 becomes 500. With the initial 0..0 range a finite value becomes 0, which
// matches an unset value and is accepted without a change.
bool BrantelOstra::nominalVoltageSetHandler(const QVariant& newValue, QVariant& value, bool* ok)
{
    *ok = false;
    if (!newValue.canConvert<double>())
        return false;
    double volts = newValue.toDouble();
    const double minimum = m_testVoltageRange.first;
    const double maximum = m_testVoltageRange.second;
    // A set voltage must be a number inside a range that exists: the clamp of an inverted
    // range would give the minimum, above what the source can take.
    if (!std::isfinite(volts)) {
        qWarning() << tag << "Set voltage" << volts << "is not a number!";
        return false;
    }
    if (minimum > maximum) {
        qWarning() << tag << "Set voltage refused: the test voltage range" << minimum << ".."
                   << maximum << "is inverted!";
        return false;
    }
    if (volts > maximum)
        volts = maximum;
    if (volts <= minimum)
        volts = minimum;
    const double old = value.canConvert<double>() ? value.toDouble() : 0.0;
    if (fuzzyEqual(volts, old)) {
        *ok = true;
        return false;
    }
    // Without a started test the voltage is only stored; with one it must also reach the protocol
    // handler.
    if (isStarted()) {
        bool known = false;
        const int mode = operationModeOf(parameterValue(ParamOperationMode), &known);
        if (known && refusesTargetWhileStarted(mode)) {
            qWarning() << tag << "Target voltage can't be set in current mode!";
            return false;
        }
        // The slot is found by name, so the string and argument type must match the handler's. If
        // the call can't be made, the stored voltage stays. Success says only that the call was
        // passed on; a refusal arrives later through onProtocolTargetVoltageRefused.
        if (!invoke("setTargetVoltage", "Can't invoke method setTargetVoltage()!",
                    Q_ARG(SetTargetVoltageCmdData, SetTargetVoltageCmdData(volts))))
            return false;
        // Must come before the assignment below, while value still holds the previous voltage.
        m_nominalVoltageBeforeTarget = value;
    }
    *ok = true;
    value = volts;
    return true;
}

// Resets the test duration to the new mode's kind: one hour for a timed mode, one shot for a mode
// that counts shots, an empty duration for neither. If a mode has both flags, the shot count wins
// because it is assigned last.
void BrantelOstra::operationModeChangedHandler(const QVariant& value, int parameterId)
{
    Q_UNUSED(parameterId)
    bool known = false;
    const OperationModeInfo info = offeredMode(operationModeOf(value, &known));
    if (!known)
        return;
    if (!info.isValid())
        return;
    TestDuration duration;
    if (info.testModeFlags(OperationModeInfo::ModeFlagTestTime))
        duration = TestDuration(QTime(1, 0, 0));
    if (info.testModeFlags(OperationModeInfo::ModeFlagShotCount))
        duration = TestDuration(1);
    setParameterValue(ParamTestDuration, QVariant::fromValue(duration));
}

// Runs on each write of the actual voltage, even an equal one, since that parameter has no set
// handler to filter repeats. This is what drives the test routine forward.
void BrantelOstra::actualVoltageChangedHandler(const QVariant& value, int parameterId)
{
    if (parameterId != ParamVoltage || !m_testRoutine)
        return;
    // The end is handled one second later; with this as context, the call is dropped if the device
    // is destroyed first.
    if (m_testRoutine->scheduleNextStep(value.toDouble()))
        QTimer::singleShot(1000, this, &BrantelOstra::onTestroutineEnd);
}

QVariantHash BrantelOstra::settings() const
{
    return m_settings;
}

// Keeps unknown keys but writes back the two values in effect, so settings() returns what is used.
// A missing interface becomes 2, while 7 or text that is no number becomes 0 with a warning.
void BrantelOstra::setSettings(const QVariantHash& settings)
{
    m_sourceState.connectionString =
        settings.value(keyConnectionString, defaultConnectionString).toString();
    int type = settings.value(keyInterface, defaultInterface).toInt();
    if (type < 1 || type > 4) {
        qWarning().noquote() << tag << keyInterface << type << "unknown. Fallback to undefined!";
        type = 0;
    }
    m_sourceState.lonInterface = type;
    m_settings = settings;
    // These inserts have to follow the copy above, which would otherwise overwrite the corrected
    // values.
    m_settings.insert(keyConnectionString, m_sourceState.connectionString);
    m_settings.insert(keyInterface, type);
}

// Leaves the connection settings alone and returns only the set voltage to the lower end of the
// range. It takes the normal write path, so a started test may receive that as its new target.
void BrantelOstra::resetSettings()
{
    setParameterValue(ParamNominalVoltageSet, m_testVoltageRange.first);
}
