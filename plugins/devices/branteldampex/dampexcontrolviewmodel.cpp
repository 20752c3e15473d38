/*
 * Presents one device to a control view: getters read its parameters on demand, setters write them
 * and report whether the device took the value, and device signals are turned into the view's own.
 * Connection, status and safety events each change their own bits of m_stateFlags. Parameter news
 * comes in two ways: parameterChanged announces measured values and limits, parameterStatusChanged
 * the outcome of setting mode, duration or test voltage. Without a device, reads give defaults and
 * writes fail.
 */
#include "dampexcontrolviewmodel.h"

#include "dampexcodes.h"
#include "dampexparameters.h"
#include "dampexwrapper.h"

#include <algorithm>

DampexControlViewModel::DampexControlViewModel(QObject* parent)
    : AbstractControlViewModel(parent)
{}

void DampexControlViewModel::setDevice(DampexWrapper* device)
{
    if (device == m_device)
        return;
    if (m_device) {
        emit stateFlagsChanged();
        emit voltageChanged(voltage());
        emit currentChanged(current());
        disconnect(m_device, nullptr, this, nullptr);
    }
    m_device = device;
    if (!device)
        return;
    connect(device, &AbstractDevice::opened, this, &DampexControlViewModel::onOpened,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::closed, this, &DampexControlViewModel::onClosed,
            Qt::UniqueConnection);
    // An already open device sent its opened signal before this connect, so its state is taken
    // over by hand. Status, parameters and safety circuit are fetched below for the same reason.
    if (device->isOpen()) {
        m_stateFlags |= StateConnected;
        emit stateFlagsChanged();
    }
    connect(device, &DampexWrapper::statusChangeEvent, this,
            &DampexControlViewModel::onStatusChangeEvent, Qt::UniqueConnection);
    onStatusChangeEvent(device->statusFlags());
    connect(device, &AbstractDevice::parameterChanged, this,
            &DampexControlViewModel::onParameterChanged, Qt::UniqueConnection);
    connect(device, &AbstractDevice::parameterStatusChanged, this,
            &DampexControlViewModel::onParameterStatusChanged, Qt::UniqueConnection);
    // Plays each parameter as successfully set, so the view receives mode, duration and test
    // voltage of the new device at once.
    for (int id : device->parameters())
        onParameterStatusChanged(id, 0);
    connect(device, &DampexWrapper::safetyCircuitEvent, this,
            &DampexControlViewModel::onSafetyCircuitEvent, Qt::UniqueConnection);
    applySafetyCircuit(device->safetyCircuitState());
}

QVariant DampexControlViewModel::value(int parameterId) const
{
    return m_device ? m_device->parameterValue(parameterId) : QVariant();
}

// True only when a device is present and returns 0; the setters pass this on as their own result.
bool DampexControlViewModel::write(int parameterId, const QVariant& value)
{
    return m_device && m_device->setParameterValue(parameterId, value) == 0;
}

bool DampexControlViewModel::testStateFlag(int flag)
{
    return testWord(m_stateFlags, flag);
}

OperationModeInfo DampexControlViewModel::operationMode() const
{
    bool ok = false;
    const int mode = toOperationMode(value(ParamOperationMode), &ok);
    // A missing or unreadable value becomes OperationModeUndefined, for which testDuration returns
    // a default-constructed duration.
    return OperationModeInfo(OperationMode(ok ? mode : OperationModeUndefined));
}

// What a duration means depends on the mode: DacPos and DacNeg count shots, while the other modes
// listed run for a time. Seconds lose their fraction, so 90.7 becomes 00:01:30.
TestDuration DampexControlViewModel::testDuration()
{
    bool ok = false;
    switch (operationMode().operationMode()) {
    case OperationModeDacPos:
    case OperationModeDacNeg: {
        const int shots = value(ParamCountOfPeriods).toInt(&ok);
        return ok ? TestDuration(shots) : TestDuration();
    }
    case OperationModeCosRect:
    case OperationModeCosRectTest:
    case OperationModeDacPosTest:
    case OperationModeDacNegTest: {
        const float seconds = value(ParamTestDuration).toFloat(&ok);
        return ok ? TestDuration(QTime(0, 0).addSecs(int(seconds))) : TestDuration();
    }
    default:
        return TestDuration();
    }
}

double DampexControlViewModel::maximalTestVoltage()
{
    // Fixed at 0, and setMaximalTestVoltage refuses every value; the adjustable limit is
    // maximalUserTestVoltage.
    return 0.0;
}

double DampexControlViewModel::nominalTestVoltage()
{
    bool ok = false;
    const float volts = value(ParamTestVoltage).toFloat(&ok);
    return ok ? double(volts) : 0.0;
}

double DampexControlViewModel::maximalUserTestVoltage()
{
    return double(value(ParamMaximalUserVoltage).toFloat());
}

double DampexControlViewModel::voltage()
{
    return value(ParamMeasuredVoltage).toDouble();
}

double DampexControlViewModel::current()
{
    return value(ParamMeasuredCurrent).toDouble();
}

double DampexControlViewModel::cableOperationVoltage()
{
    return value(ParamNominalVoltage).toDouble();
}

QList<QPair<int, double>> DampexControlViewModel::testRoutineSteps()
{
    return m_device ? m_device->testRoutineSteps() : QList<QPair<int, double>>();
}

QPair<double, double> DampexControlViewModel::currentRange() const
{
    if (!m_device)
        return {0.0, 0.0};
    // The stored number is cut to 16 bits and scaled by a millionth, so 20000 gives an upper end
    // of 0.02.
    return {0.0, double(ushort(value(ParamMaximalCurrent).toUInt())) * 1e-6};
}

// The mode is not looked at: the same limits are returned for each.
QPair<double, double> DampexControlViewModel::voltageRange(const OperationModeInfo&) const
{
    if (!m_device)
        return {0.0, 0.0};
    return {value(ParamMinimalVoltage).toDouble(), value(ParamMaximalVoltage).toDouble()};
}

QPair<QTime, QTime> DampexControlViewModel::timeRange() const
{
    if (!m_device)
        return {QTime(), QTime()};
    // Never an upper end below the lower one.
    const int seconds = std::max(60, int(value(ParamMaximalTestDuration).toFloat()));
    // QTime wraps at midnight, so 86400 seconds would come out as 00:00; the cap gives 23:59:59 at
    // most. A stored 30 is raised to 60 and yields one minute at both ends.
    return {QTime(0, 1), QTime(0, 0).addSecs(std::min(seconds, 24 * 3600 - 1))};
}

QList<OperationModeInfo> DampexControlViewModel::operationModeList()
{
    QList<OperationModeInfo> modes;
    const QVariant list = value(ParamSupportedModes);
    // Only the exact OpModeList type is accepted; anything else, such as an unset value, gives an
    // empty list.
    if (list.userType() != qMetaTypeId<OpModeList>())
        return modes;
    for (OperationMode mode : list.value<OpModeList>())
        modes.append(OperationModeInfo(mode));
    return modes;
}

bool DampexControlViewModel::isTestRoutineActive()
{
    return value(ParamTestRoutineState).toInt() == 2;
}

bool DampexControlViewModel::setOperationMode(OperationModeInfo mode)
{
    return write(ParamOperationMode, QVariant::fromValue(mode.operationMode()));
}

// The counterpart of testDuration: shots and time go to separate parameters, and 00:02:00 is
// written as 120.0. A duration of neither kind is refused without a write.
bool DampexControlViewModel::setTestDuration(TestDuration duration)
{
    if (duration.type().testFlag(TestDuration::TestDurationShotCount))
        return write(ParamCountOfPeriods, duration.shotCount());
    if (duration.type().testFlag(TestDuration::TestDurationTime))
        return write(ParamTestDuration, float(QTime(0, 0).secsTo(duration.time())));
    return false;
}

bool DampexControlViewModel::setNominalTestVoltage(double volts)
{
    return write(ParamTestVoltage, float(volts));
}

bool DampexControlViewModel::setMaximalTestVoltage(double)
{
    return false;
}

bool DampexControlViewModel::setTestRoutineStep(int step)
{
    return write(ParamRoutine, step);
}

bool DampexControlViewModel::setTestRoutineStepCount(int count)
{
    return write(ParamRoutineCount, count);
}

bool DampexControlViewModel::setMaximalUserTestVoltage(double volts)
{
    return write(ParamMaximalUserVoltage, volts);
}

void DampexControlViewModel::hvDischarge()
{
    // The result is dropped; the view learns that the voltage is off when a status event clears
    // StateHvOn.
    write(ParamHvOn, false);
}

void DampexControlViewModel::onOpened()
{
    m_stateFlags |= StateConnected;
    emit stateFlagsChanged();
}

void DampexControlViewModel::onClosed()
{
    m_stateFlags &= ~StateConnected;
    emit stateFlagsChanged();
}

// Touches only its three bits, so the connected and safety-circuit bits survive. The signal goes
// out on each event, even when no bit changed.
void DampexControlViewModel::onStatusChangeEvent(StatusChangeEventData eventData)
{
    const StatusFlags flags = eventData.flags();
    const auto apply = [this](int bit, bool on) {
        if (on)
            m_stateFlags |= bit;
        else
            m_stateFlags &= ~bit;
    };
    apply(StateParamsLocked, flags.testFlag(StatusParamsLocked));
    apply(StateHvRequested, flags.testFlag(StatusHvRequested));
    apply(StateHvOn, flags.testFlag(StatusHv));
    emit stateFlagsChanged();
}

void DampexControlViewModel::onSafetyCircuitEvent(SafetyCircuitEventData eventData)
{
    applySafetyCircuit(eventData);
}

void DampexControlViewModel::applySafetyCircuit(const SafetyCircuitEventData& eventData)
{
    const int before = m_stateFlags;
    // Cleared first so that a contact that has closed again loses its flag. State 5 sets the
    // safety-circuit and interlock flags and leaves the emergency stop clear.
    m_stateFlags &= ~(StateSafetyCircuitOpen | StateEmergencyStopOpen | StateInterlockOpen);
    if (eventData.state() & 1)
        m_stateFlags |= StateSafetyCircuitOpen;
    if (eventData.state() & 2)
        m_stateFlags |= StateEmergencyStopOpen;
    if (eventData.state() & 4)
        m_stateFlags |= StateInterlockOpen;
    if (m_stateFlags != before)
        emit stateFlagsChanged();
}

void DampexControlViewModel::onParameterChanged(const QList<int>& parameterIds)
{
    for (int id : parameterIds) {
        switch (id) {
        case ParamNominalVoltage:
            emit cableOperationVoltageChanged(value(ParamNominalVoltage).toDouble());
            break;
        case ParamMaximalUserVoltage:
            emit maximalUserTestVoltageChanged(maximalUserTestVoltage());
            break;
        case ParamMaximalVoltage:
        case ParamMinimalVoltage:
            // The signal carries no values; receivers can ask voltageRange for both ends.
            emit voltageRangeChanged();
            break;
        case ParamMeasuredVoltage:
            emit voltageChanged(voltage());
            break;
        case ParamMeasuredCurrent:
            emit currentChanged(current());
            break;
        default:
            break;
        }
    }
}

// 0 reports success and -1 failure; other statuses are ignored. On failure the signal still
// carries the value now stored, so the view can go back to it.
void DampexControlViewModel::onParameterStatusChanged(int parameterId, int status)
{
    if (status != 0 && status != -1)
        return;
    const bool result = status == 0;
    switch (parameterId) {
    case ParamOperationMode:
        emit operationModeSet(result, operationMode());
        // The mode decides whether shots or time count, so a new mode changes the duration even
        // when neither parameter was written.
        emit testDurationSet(result, testDuration());
        break;
    case ParamTestDuration:
    case ParamCountOfPeriods:
        emit testDurationSet(result, testDuration());
        break;
    case ParamTestVoltage:
        emit nominalTestVoltageSet(result, nominalTestVoltage());
        break;
    default:
        break;
    }
}
