/*
 * Turns device signals into page signals, and page calls into device parameter reads and writes.
 * Parameter values are not stored here: the getters ask the device again, and only the open state,
 * status bits and safety bits are kept, folded into m_stateFlags. A write returns at once with
 * whether the device took the call; the device's decision reaches the page through
 * onParameterStatusChanged. setDevice has to run first, since it makes the connections and loads
 * the starting state.
 */
#include "controlviewmodel.h"

#include "brantelostra.h"

namespace {

// The ids are passed unchanged to the device's parameterValue and setParameterValue, so they have
// to match its numbering.
enum Parameter : int
{
    ParamMode = 1000,
    ParamCurrent = 1001,
    ParamVoltage = 1002,
    ParamNominalVoltage = 1003,
    ParamDuration = 1004,
    ParamCableVoltage = 1007,
    ParamRoutineState = 1010,
    ParamRoutineStep = 1011,
    ParamRoutineStepCount = 1012,
    ParamMaxUserVoltage = 1013,
};

} // namespace

ControlViewModel::ControlViewModel(QObject* parent)
    : AbstractControlViewModel(parent)
{}

void ControlViewModel::setDevice(BrantelOstra* device)
{
    if (device == m_device)
        return;
    if (m_device) {
        emit stateFlagsChanged();
        emit voltageChanged(voltage());
        emit currentChanged(current());
        m_device->disconnect(this);
    }
    m_device = device;
    if (!device)
        return;
    // Guards against a second identical connection, which would run a slot twice per signal.
    const auto unique = Qt::UniqueConnection;
    connect(device, &AbstractDevice::opened, this, &ControlViewModel::onOpened, unique);
    connect(device, &AbstractDevice::closed, this, &ControlViewModel::onClosed, unique);
    // A device that is already open sent its opened signal before this connection, so the state is
    // read here.
    if (device->isOpen()) {
        setFlag(ViewStateOpened, true);
        emit stateFlagsChanged();
    }
    connect(device, &BrantelOstra::statusChangeEvent, this, &ControlViewModel::onStatusChangeEvent,
            unique);
    takeStatus(device->statusFlags());
    emit stateFlagsChanged();
    connect(device, &AbstractDevice::parameterChanged, this, &ControlViewModel::onParameterChanged,
            unique);
    connect(device, &AbstractDevice::parameterStatusChanged, this,
            &ControlViewModel::onParameterStatusChanged, unique);
    // Replays each parameter as accepted (status 0), so the page receives the current mode,
    // nominal voltage and duration without waiting for a write; the switch ignores the other ids.
    for (int id : device->parameters())
        onParameterStatusChanged(id, 0);
    connect(device, &BrantelOstra::safetyCircuitEvent, this,
            &ControlViewModel::onSafetyCircuitEvent, unique);
    const int before = m_stateFlags;
    takeSafetyCircuit(device->safetyCircuitState());
    if (m_stateFlags != before)
        emit stateFlagsChanged();
}

void ControlViewModel::setFlag(int flag, bool set)
{
    if (set)
        m_stateFlags |= flag;
    else
        m_stateFlags &= ~flag;
}

// Changes the flags only; the caller emits stateFlagsChanged once for all three.
void ControlViewModel::takeStatus(StatusFlags flags)
{
    setFlag(ViewStateParamsLocked, flags.testFlag(StatusParamsLocked));
    setFlag(ViewStateHvRequested, flags.testFlag(StatusHvRequested));
    setFlag(ViewStateHvOn, flags.testFlag(StatusHv));
}

// Bit 0 goes to the highest flag and bit 2 to the lowest: word 0x5 sets 0x40000 and 0x10000 and
// clears 0x20000. Higher bits of the word are ignored.
void ControlViewModel::takeSafetyCircuit(int word)
{
    setFlag(ViewStateSafety1, word & 0x1);
    setFlag(ViewStateSafety2, word & 0x2);
    setFlag(ViewStateSafety4, word & 0x4);
}

void ControlViewModel::onOpened()
{
    setFlag(ViewStateOpened, true);
    emit stateFlagsChanged();
}

void ControlViewModel::onClosed()
{
    setFlag(ViewStateOpened, false);
    emit stateFlagsChanged();
}

void ControlViewModel::onStatusChangeEvent(StatusChangeEventData eventData)
{
    takeStatus(eventData.flags());
    emit stateFlagsChanged();
}

// Comparing with the flags from before keeps a repeated circuit word from raising a needless page
// update.
void ControlViewModel::onSafetyCircuitEvent(SafetyCircuitEventData eventData)
{
    const int before = m_stateFlags;
    takeSafetyCircuit(eventData.state());
    if (m_stateFlags != before)
        emit stateFlagsChanged();
}

// The signal carries ids only, so each value is read from the device when its id comes up.
void ControlViewModel::onParameterChanged(QList<int> parameterIds)
{
    for (int id : qAsConst(parameterIds)) {
        switch (id) {
        case ParamCurrent:
            emit currentChanged(current());
            break;
        case ParamVoltage:
            emit voltageChanged(voltage());
            break;
        case ParamCableVoltage:
            emit cableOperationVoltageChanged(cableOperationVoltage());
            break;
        case ParamMaxUserVoltage:
            emit maximalUserTestVoltageChanged(maximalUserTestVoltage());
            break;
        // Mode, nominal voltage and duration are reported by onParameterStatusChanged instead.
        default:
            break;
        }
    }
}

// Status 0 reports success and -1 refusal. Either way the value sent along is read back from the
// device, so after a refusal the page gets what the device holds, not what was typed.
void ControlViewModel::onParameterStatusChanged(int parameterId, int status)
{
    // Only the device's decision counts, never the pending status of a write.
    if (status != 0 && status != -1)
        return;
    const bool result = status == 0;
    switch (parameterId) {
    case ParamMode:
        emit operationModeSet(result, operationMode());
        break;
    case ParamNominalVoltage:
        emit nominalTestVoltageSet(result, nominalTestVoltage());
        break;
    case ParamDuration:
        emit testDurationSet(result, testDuration());
        break;
    default:
        break;
    }
}

bool ControlViewModel::testStateFlag(int flag)
{
    return testWord(m_stateFlags, flag);
}

// 0.0 stands for a missing device as well as for a value that does not convert to a number.
double ControlViewModel::doubleParameter(int id) const
{
    return m_device ? m_device->parameterValue(id).toDouble() : 0.0;
}

// True means only that setParameterValue returned 0; a null device gives false before the call is
// made.
bool ControlViewModel::write(int id, const QVariant& value)
{
    return m_device && m_device->setParameterValue(id, value) == 0;
}

OperationModeInfo ControlViewModel::operationMode() const
{
    if (!m_device)
        return OperationModeInfo(OperationModeUndefined);
    bool ok = false;
    return OperationModeInfo(
        BrantelOstra::operationModeOf(m_device->parameterValue(ParamMode), &ok));
}

TestDuration ControlViewModel::testDuration()
{
    if (!m_device)
        return TestDuration();
    const QVariant value = m_device->parameterValue(ParamDuration);
    return value.canConvert<TestDuration>() ? value.value<TestDuration>() : TestDuration();
}

// Constant, and paired with setMaximalTestVoltage, which refuses every value.
double ControlViewModel::maximalTestVoltage()
{
    return 0.0;
}

double ControlViewModel::nominalTestVoltage()
{
    return doubleParameter(ParamNominalVoltage);
}

double ControlViewModel::maximalUserTestVoltage()
{
    return doubleParameter(ParamMaxUserVoltage);
}

double ControlViewModel::voltage()
{
    return doubleParameter(ParamVoltage);
}

double ControlViewModel::current()
{
    return doubleParameter(ParamCurrent);
}

double ControlViewModel::cableOperationVoltage()
{
    return doubleParameter(ParamCableVoltage);
}

QList<QPair<int, double>> ControlViewModel::testRoutineSteps()
{
    return m_device ? m_device->testRoutineSteps() : QList<QPair<int, double>>();
}

QPair<double, double> ControlViewModel::currentRange() const
{
    return m_device ? m_device->currentRange() : qMakePair(0.0, 0.0);
}

QPair<double, double> ControlViewModel::voltageRange(const OperationModeInfo& mode) const
{
    Q_UNUSED(mode) // the source has one range for all its modes
    return m_device ? m_device->testVoltageRange() : qMakePair(0.0, 0.0);
}

// Without a device both ends are null QTime objects, for which isValid() is false.
QPair<QTime, QTime> ControlViewModel::timeRange() const
{
    return m_device ? m_device->timeRange() : QPair<QTime, QTime>();
}

QList<OperationModeInfo> ControlViewModel::operationModeList()
{
    return m_device ? m_device->operationModeInfos() : QList<OperationModeInfo>();
}

// Active means exactly state 2; a missing device ends the test before the parameter is read.
bool ControlViewModel::isTestRoutineActive()
{
    return m_device && m_device->parameterValue(ParamRoutineState) == QVariant(2);
}

bool ControlViewModel::setOperationMode(OperationModeInfo mode)
{
    return write(ParamMode, int(mode.operationMode()));
}

bool ControlViewModel::setTestDuration(TestDuration duration)
{
    // Wrapped as the TestDuration type itself, the form testDuration() unpacks.
    return write(ParamDuration, QVariant::fromValue(duration));
}

bool ControlViewModel::setNominalTestVoltage(double volts)
{
    return write(ParamNominalVoltage, volts);
}

bool ControlViewModel::setMaximalTestVoltage(double volts)
{
    Q_UNUSED(volts)
    return false;
}

bool ControlViewModel::setTestRoutineStep(int step)
{
    return write(ParamRoutineStep, step);
}

bool ControlViewModel::setTestRoutineStepCount(int count)
{
    return write(ParamRoutineStepCount, count);
}

bool ControlViewModel::setMaximalUserTestVoltage(double volts)
{
    return write(ParamMaxUserVoltage, volts);
}

void ControlViewModel::hvDischarge()
{
    if (m_device)
        m_device->stop(false);
}
