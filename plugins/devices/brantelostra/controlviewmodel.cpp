#include "controlviewmodel.h"

#include "brantelostra.h"

ControlViewModel::ControlViewModel(QObject* parent)
    : AbstractControlViewModel(parent)
{}

void ControlViewModel::setDevice(BrantelOstra* device)
{
    m_device = device;
}

bool ControlViewModel::testStateFlag(int flag)
{
    return testWord(m_stateFlags, flag);
}

OperationModeInfo ControlViewModel::operationMode() const
{
    return OperationModeInfo(OperationModeUndefined);
}

TestDuration ControlViewModel::testDuration()
{
    return TestDuration();
}

double ControlViewModel::maximalTestVoltage()
{
    return 0.0;
}

double ControlViewModel::nominalTestVoltage()
{
    return 0.0;
}

double ControlViewModel::maximalUserTestVoltage()
{
    return 0.0;
}

double ControlViewModel::voltage()
{
    return 0.0;
}

double ControlViewModel::current()
{
    return 0.0;
}

double ControlViewModel::cableOperationVoltage()
{
    return 0.0;
}

QList<QPair<int, double>> ControlViewModel::testRoutineSteps()
{
    return {};
}

QPair<double, double> ControlViewModel::currentRange() const
{
    return {0.0, 0.0};
}

QPair<double, double> ControlViewModel::voltageRange(const OperationModeInfo& mode) const
{
    Q_UNUSED(mode)
    return {0.0, 0.0};
}

QPair<QTime, QTime> ControlViewModel::timeRange() const
{
    return {QTime(), QTime()};
}

QList<OperationModeInfo> ControlViewModel::operationModeList()
{
    return {};
}

bool ControlViewModel::isTestRoutineActive()
{
    return false;
}

bool ControlViewModel::setOperationMode(OperationModeInfo mode)
{
    Q_UNUSED(mode)
    return false;
}

bool ControlViewModel::setTestDuration(TestDuration duration)
{
    Q_UNUSED(duration)
    return false;
}

bool ControlViewModel::setNominalTestVoltage(double volts)
{
    Q_UNUSED(volts)
    return false;
}

bool ControlViewModel::setMaximalTestVoltage(double volts)
{
    Q_UNUSED(volts)
    return false;
}

bool ControlViewModel::setTestRoutineStep(int step)
{
    Q_UNUSED(step)
    return false;
}

bool ControlViewModel::setTestRoutineStepCount(int count)
{
    Q_UNUSED(count)
    return false;
}

bool ControlViewModel::setMaximalUserTestVoltage(double volts)
{
    Q_UNUSED(volts)
    return false;
}

void ControlViewModel::hvDischarge() {}
