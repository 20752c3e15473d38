#pragma once

#include "common/hvsource/abstractcontrolviewmodel.h"

class TestHvSource;

// The framework's test view model: its operations read and write the standard parameters of
// an HvSourcesBase source (1000-1017) as a source plugin's view model does; the ranges and the
// mode list come from the source's own report.
class TestControlViewModel : public AbstractControlViewModel
{
    Q_OBJECT
public:
    explicit TestControlViewModel(QObject* parent = nullptr);

    void setDevice(TestHvSource* device);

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
    TestHvSource* source() const;
    double number(int parameterId) const;
    bool write(int parameterId, const QVariant& value);
};
