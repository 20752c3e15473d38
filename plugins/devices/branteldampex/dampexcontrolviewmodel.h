#pragma once

#include "common/hvsource/abstractcontrolviewmodel.h"
#include "common/hvsource/hveventdata.h"

#include <QPointer>

class DampexWrapper;

// The view model of the HV control panel for the damped-AC source: every value is a parameter
// of the device, read when asked for, every request a parameter write; the state word follows
// the device's open state, status flags and safety circuit.
class DampexControlViewModel : public AbstractControlViewModel
{
    Q_OBJECT
public:
    explicit DampexControlViewModel(QObject* parent = nullptr);

    // Attaches the device (not owned; a destroyed one reads as no device); the one attached
    // already changes nothing.
    void setDevice(DampexWrapper* device);
    DampexWrapper* device() const { return m_device; }
    int stateWord() const { return m_stateFlags; }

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
    void onParameterChanged(const QList<int>& parameterIds);
    void onParameterStatusChanged(int parameterId, int status);
    void onSafetyCircuitEvent(SafetyCircuitEventData eventData);

private:
    QVariant value(int parameterId) const;
    bool write(int parameterId, const QVariant& value);
    void applySafetyCircuit(const SafetyCircuitEventData& eventData);

    QPointer<DampexWrapper> m_device;
    int m_stateFlags = 0;
};
