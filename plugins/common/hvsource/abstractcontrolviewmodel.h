#pragma once

#include "common/hvsource/testduration.h"
#include "devices/operationmodeinfo.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTime>

class HvSourcesBase;
class ControlViewModelDeviceLink;

// The view model between one HV source and what drives it from the operator's side, the
// control panel and the test routine: the source's state as one word of flags, its values as
// typed getters, and changes as setters whose outcome comes back through reply signals carrying
// the accepted flag and the value in force. Every source plugin derives its own; for a source
// on HvSourcesBase each operation maps onto one of its parameters, and attachDevice does the
// bookkeeping of the contract (flags, reply and value signals).
class AbstractControlViewModel : public QObject
{
    Q_OBJECT
public:
    enum ControlStateFlag
    {
        StateConnected = 0x00001,
        StateParamsLocked = 0x00002,
        StateHvRequested = 0x00004,
        StateHvOn = 0x00008,
        StateInterlockOpen = 0x10000,
        StateEmergencyStopOpen = 0x20000,
        StateSafetyCircuitOpen = 0x40000,
    };

    explicit AbstractControlViewModel(QObject* parent = nullptr);
    ~AbstractControlViewModel() override;

    // All bits of the flag set; a zero flag only for a word of 0.
    virtual bool testStateFlag(int flag) = 0;
    virtual OperationModeInfo operationMode() const = 0;
    virtual TestDuration testDuration() = 0;
    virtual double maximalTestVoltage() = 0;
    virtual double nominalTestVoltage() = 0;
    virtual double maximalUserTestVoltage() = 0;
    virtual double voltage() = 0;
    virtual double current() = 0;
    // Uo of the cable under test, peak volts.
    virtual double cableOperationVoltage() = 0;
    virtual QList<QPair<int, double>> testRoutineSteps() = 0;
    virtual QPair<double, double> currentRange() const = 0;
    virtual QPair<double, double> voltageRange(const OperationModeInfo& mode) const = 0;
    virtual QPair<QTime, QTime> timeRange() const = 0;
    virtual QList<OperationModeInfo> operationModeList() = 0;
    virtual bool isTestRoutineActive() = 0;
    virtual bool setOperationMode(OperationModeInfo mode) = 0;
    virtual bool setTestDuration(TestDuration duration) = 0;
    virtual bool setNominalTestVoltage(double volts) = 0;
    virtual bool setMaximalTestVoltage(double volts) = 0;
    virtual bool setTestRoutineStep(int step) = 0;
    virtual bool setTestRoutineStepCount(int count) = 0;
    virtual bool setMaximalUserTestVoltage(double volts) = 0;

signals:
    void stateFlagsChanged();
    void voltageChanged(double voltage);
    void currentChanged(double current);
    void cableOperationVoltageChanged(double voltage);
    void voltageRangeChanged();
    void operationModeSet(bool result, OperationModeInfo value);
    void testDurationSet(bool result, TestDuration value);
    void nominalTestVoltageSet(bool result, double value);
    void maximalTestVoltageSet(bool result, double value);
    void deviceParametersChanged();
    void operationModeListChanged();
    void maximalUserTestVoltageChanged(double voltage);

public slots:
    // Switches the high voltage off and discharges.
    virtual void hvDischarge() = 0;

protected:
    // Attaches the device (the same one again changes nothing), dropping a previous one, and
    // applies its state once. With forwardDeviceParameters the device's renewal of its
    // parameters is also announced as deviceParametersChanged, before voltageRangeChanged.
    void attachDevice(HvSourcesBase* device, bool forwardDeviceParameters = false);
    HvSourcesBase* device() const;
    int stateFlags() const { return m_stateFlags; }
    // The flag test of a word: all bits of the flag set, a zero flag only for a word of 0.
    static bool testWord(int word, int flag);

private:
    friend class ControlViewModelDeviceLink;
    void applyStatus(int statusFlags);
    void applySafetyCircuit(int state);
    void applyConnected(bool connected);
    void replyFor(int parameterId, int status);
    void valuesFor(const QList<int>& parameterIds);

    QPointer<HvSourcesBase> m_device;
    ControlViewModelDeviceLink* m_link = nullptr;
    int m_stateFlags = 0;
};
