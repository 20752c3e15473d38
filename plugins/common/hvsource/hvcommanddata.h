#pragma once

#include "common/hvsource/testduration.h"
#include "devices/operationmodeinfo.h"

#include <QMetaType>
#include <QString>

// Commands of a source's device object to its protocol handler.

// Where to connect to; its format is the source plugin's.
class OpenCmdData
{
public:
    OpenCmdData() = default;
    explicit OpenCmdData(const QString& connectionString);

    QString connectionString() const { return m_connectionString; }

    bool operator==(const OpenCmdData& other) const
    {
        return m_connectionString == other.m_connectionString;
    }

private:
    QString m_connectionString;
};

// Prepare and start a test. The voltage range is the upper end of the voltage allowed for the
// test in volts; 0 leaves the mode's own limit.
class PrepareCmdData
{
public:
    PrepareCmdData() = default;
    PrepareCmdData(const OperationModeInfo& operationModeInfo, double voltage, double voltageRange,
                   const TestDuration& testDuration);

    OperationModeInfo operationModeInfo() const { return m_operationModeInfo; }
    double voltage() const { return m_voltage; }
    double voltageRange() const { return m_voltageRange; }
    TestDuration testDuration() const { return m_testDuration; }

    bool operator==(const PrepareCmdData& other) const;

private:
    OperationModeInfo m_operationModeInfo;
    double m_voltage = 0.0;
    double m_voltageRange = 0.0;
    TestDuration m_testDuration;
};

// A new target voltage of a running test, in volts.
class SetTargetVoltageCmdData
{
public:
    SetTargetVoltageCmdData() = default;
    explicit SetTargetVoltageCmdData(double voltage);

    double voltage() const { return m_voltage; }

    bool operator==(const SetTargetVoltageCmdData& other) const
    {
        return m_voltage == other.m_voltage;
    }

private:
    double m_voltage = 0.0;
};

Q_DECLARE_METATYPE(OpenCmdData)
Q_DECLARE_METATYPE(PrepareCmdData)
Q_DECLARE_METATYPE(SetTargetVoltageCmdData)
