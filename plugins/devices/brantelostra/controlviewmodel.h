#pragma once

// Between the HV control page and the Ostra device: the page's view model, answered from the
// device's parameters and ranges, with the device's open state, status word and safety circuit
// as its state flags. The device is held by a guarded pointer: once it is gone every reader
// gives its neutral value and every writer refuses.

#include "common/hvsource/abstractcontrolviewmodel.h"
#include "common/hvsource/hveventdata.h"

#include <QPointer>

class BrantelOstra;

class ControlViewModel : public AbstractControlViewModel
{
    Q_OBJECT

public:
    enum ViewStateFlag
    {
        ViewStateOpened = 0x1,
        ViewStateParamsLocked = 0x2,
        ViewStateHvRequested = 0x4,
        ViewStateHvOn = 0x8,
        ViewStateSafety4 = 0x10000,
        ViewStateSafety2 = 0x20000,
        ViewStateSafety1 = 0x40000,
    };

    explicit ControlViewModel(QObject* parent = nullptr);

    void setDevice(BrantelOstra* device);

    bool testStateFlag(int flag) override;
    OperationModeInfo operationMode() const override;
    TestDuration testDuration() override;
    double maximalTestVoltage() override;
    double nominalTestVoltage() override;
    double maximalUserTestVoltage() override;
    double voltage() override;
    double current() override;
    double cableOperationVoltage() override;
    QList<QPair<int, double>> testRoutineSteps() override;
    QPair<double, double> currentRange() const override;
    QPair<double, double> voltageRange(const OperationModeInfo& mode) const override;
    QPair<QTime, QTime> timeRange() const override;
    QList<OperationModeInfo> operationModeList() override;
    bool isTestRoutineActive() override;
    bool setOperationMode(OperationModeInfo mode) override;
    bool setTestDuration(TestDuration duration) override;
    bool setNominalTestVoltage(double volts) override;
    bool setMaximalTestVoltage(double volts) override;
    bool setTestRoutineStep(int step) override;
    bool setTestRoutineStepCount(int count) override;
    bool setMaximalUserTestVoltage(double volts) override;

public slots:
    void hvDischarge() override;
    void onOpened();
    void onClosed();
    void onStatusChangeEvent(StatusChangeEventData eventData);
    void onParameterChanged(QList<int> parameterIds);
    void onParameterStatusChanged(int parameterId, int status);
    void onSafetyCircuitEvent(SafetyCircuitEventData eventData);

private:
    double doubleParameter(int id) const;
    bool write(int id, const QVariant& value);
    void takeStatus(StatusFlags flags);
    void takeSafetyCircuit(int word);
    void setFlag(int flag, bool set);

    QPointer<BrantelOstra> m_device;
    int m_stateFlags = 0;
};
