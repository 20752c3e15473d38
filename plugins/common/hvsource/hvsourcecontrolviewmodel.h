#pragma once

#include "common/hvsource/abstractcontrolviewmodel.h"

#include <QVariant>

// The control view model of an HV source on HvSourcesBase whose every value is one of the
// framework's parameters: reads and writes them by id and turns the device's notifications into
// the panel's signals. It keeps no value of its own. A source adds the limits and the mode list
// of its selected mode.
class HvSourceControlViewModel : public AbstractControlViewModel
{
    Q_OBJECT
public:
    explicit HvSourceControlViewModel(const char* logTag, QObject* parent = nullptr);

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

protected:
    // Attaches the device (not owned; a destroyed one reads as none); the one attached already
    // changes nothing. Leaving a device announces the flags and its last voltage and current
    // once more.
    void setSource(HvSourcesBase* device, bool forwardDeviceParameters = false);
    HvSourcesBase* source() const { return device(); }

    const char* const logTag;

private:
    bool write(int parameterId, const QVariant& value);
};
