/*
 * Keeps the operator-side picture of one HV source in step with its device. attachDevice wires the
 * device's signals and applies its present status, parameters and safety circuit once, so a
 * listener need not wait for the next change. Connection, status and safety circuit share the word
 * m_stateFlags, in which each apply method replaces its own bits. Parameter numbers become typed
 * signals whose values are read from the derived class's getters, so attachDevice may run only
 * once those getters can answer.
 */
#include "common/hvsource/abstractcontrolviewmodel.h"

#include "common/hvsource/controlviewmodeldevicelink.h"
#include "common/hvsource/hvsourcesbase.h"

AbstractControlViewModel::AbstractControlViewModel(QObject* parent)
    : QObject(parent)
    , m_link(new ControlViewModelDeviceLink(this))
{}

AbstractControlViewModel::~AbstractControlViewModel() = default;

// Null before the first attachDevice, and again once the device is destroyed, because m_device is
// a QPointer.
HvSourcesBase* AbstractControlViewModel::device() const
{
    return m_device.data();
}

bool AbstractControlViewModel::testWord(int word, int flag)
{
    // Without this case a zero flag would match any word, as (word & 0) == 0 holds for all of
    // them. For other flags, word 0x9 passes for 0x8 but not for 0xC, since bit 0x4 is missing.
    if (flag == 0)
        return word == 0;
    return (word & flag) == flag;
}

void AbstractControlViewModel::attachDevice(HvSourcesBase* device, bool forwardDeviceParameters)
{
    if (device == m_device)
        return;
    if (m_device) {
        m_device->disconnect(this);
        m_device->disconnect(m_link);
    }
    // Stored before anything is applied, so that getters which go through device() already read
    // the new source.
    m_device = device;
    if (!device)
        return;

    connect(device, &AbstractDevice::opened, this, [this] { applyConnected(true); });
    connect(device, &AbstractDevice::closed, this, [this] { applyConnected(false); });
    // Declared by each source's device class: found by signature.
    connect(device, SIGNAL(operationModeListChanged()), this, SIGNAL(operationModeListChanged()));
    if (device->isOpen())
        applyConnected(true);

    connect(device, SIGNAL(statusChangeEvent(StatusChangeEventData)), m_link,
            SLOT(onStatusChangeEvent(StatusChangeEventData)));
    applyStatus(int(device->currentStatusFlags()));

    connect(device, &AbstractDevice::parameterChanged, this,
            [this](const QList<int>& ids) { valuesFor(ids); });
    connect(device, &AbstractDevice::parameterStatusChanged, this,
            [this](int id, int status) { replyFor(id, status); });
    // Status 0 makes replyFor announce each present value as accepted; parameters it has no signal
    // for pass silently.
    for (int id : device->parameters())
        replyFor(id, 0);

    connect(device, SIGNAL(safetyCircuitEvent(SafetyCircuitEventData)), m_link,
            SLOT(onSafetyCircuitEvent(SafetyCircuitEventData)));
    applySafetyCircuit(device->currentSafetyCircuit());

    if (forwardDeviceParameters)
        connect(device, SIGNAL(deviceParametersChanged()), this, SIGNAL(deviceParametersChanged()));
    connect(device, SIGNAL(deviceParametersChanged()), this, SIGNAL(voltageRangeChanged()));
}

void AbstractControlViewModel::applyConnected(bool connected)
{
    if (connected)
        m_stateFlags |= StateConnected;
    else
        m_stateFlags &= ~StateConnected;
    emit stateFlagsChanged();
}

void AbstractControlViewModel::applyStatus(int statusFlags)
{
    // Clearing these bits first lets a status that went off disappear, while the connection and
    // circuit bits stay. With the source connected (0x1), a status of 0x12 gives 0x1 | 0x2 | 0x8 =
    // 0xB.
    const int bits = StateParamsLocked | StateHvRequested | StateHvOn;
    int word = m_stateFlags & ~bits;
    if (statusFlags & 0x10)
        word |= StateParamsLocked;
    if (statusFlags & 0x04)
        word |= StateHvRequested;
    if (statusFlags & 0x02)
        word |= StateHvOn;
    m_stateFlags = word;
    emit stateFlagsChanged();
}

void AbstractControlViewModel::applySafetyCircuit(int state)
{
    const int bits = StateSafetyCircuitOpen | StateEmergencyStopOpen | StateInterlockOpen;
    int word = m_stateFlags & ~bits;
    if (state & 0x1)
        word |= StateSafetyCircuitOpen;
    if (state & 0x2)
        word |= StateEmergencyStopOpen;
    if (state & 0x4)
        word |= StateInterlockOpen;
    // Unlike applyStatus, an unchanged word is not announced again.
    if (word == m_stateFlags)
        return;
    m_stateFlags = word;
    emit stateFlagsChanged();
}

void AbstractControlViewModel::replyFor(int parameterId, int status)
{
    // 1 only says that a request is being processed.
    if (status != 0 && status != -1)
        return;
    // For a refusal (-1) the getter's value goes out with false, so the listener can return to it.
    const bool result = status == 0;
    switch (parameterId) {
    case HvSourcesBase::ParamOperationModeInfo:
        emit operationModeSet(result, operationMode());
        break;
    case HvSourcesBase::ParamNominalVoltageSet:
        emit nominalTestVoltageSet(result, nominalTestVoltage());
        break;
    case HvSourcesBase::ParamMaximalNominalTestVoltage:
        emit maximalTestVoltageSet(result, maximalTestVoltage());
        break;
    case HvSourcesBase::ParamTestDuration:
        emit testDurationSet(result, testDuration());
        break;
    default:
        break;
    }
}

void AbstractControlViewModel::valuesFor(const QList<int>& parameterIds)
{
    for (int id : parameterIds) {
        switch (id) {
        case HvSourcesBase::ParamCurrent:
            emit currentChanged(current());
            break;
        case HvSourcesBase::ParamVoltage:
            emit voltageChanged(voltage());
            break;
        case HvSourcesBase::ParamCableOperatingVoltage:
            emit cableOperationVoltageChanged(cableOperationVoltage());
            break;
        case HvSourcesBase::ParamMaximalUserTestVoltage:
            emit maximalUserTestVoltageChanged(maximalUserTestVoltage());
            break;
        default:
            break;
        }
    }
}
