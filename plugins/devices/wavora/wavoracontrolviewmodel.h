#pragma once

#include "common/hvsource/abstractcontrolviewmodel.h"

class Wavora;

// The view model of the HV control panel for the VLF sine source: reads and writes the
// source's parameters by id and turns its notifications into the panel's signals. It keeps no
// value of its own; every value is read from the device when asked for.
class WavoraControlViewModel : public AbstractControlViewModel
{
    Q_OBJECT
public:
    explicit WavoraControlViewModel(QObject* parent = nullptr);

    // Attaches the device (not owned); the one attached already changes nothing. Leaving a
    // device announces the flags and its last voltage and current once more.
    void setDevice(Wavora* device);
    Wavora* wavora() const;

    // A parameter of the device as a number; 0.0 (with a debug line) when there is none.
    double value(int parameterId) const;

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
    bool write(int parameterId, const QVariant& value);
};
