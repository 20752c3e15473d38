#pragma once

// Between the HV control page and the Ostra device: the page's view model, answered from the
// device's parameters and ranges. Without a device every reader gives its neutral value and
// every writer refuses.

#include "common/hvsource/abstractcontrolviewmodel.h"

#include <QPointer>

class BrantelOstra;

class ControlViewModel : public AbstractControlViewModel
{
    Q_OBJECT

public:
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

private:
    QPointer<BrantelOstra> m_device;
    int m_stateFlags = 0;
};
