/*
 * Builds the command values passed from a source's device object to its protocol handler, storing
 * the arguments unchanged and unchecked.
 */
#include "common/hvsource/hvcommanddata.h"

OpenCmdData::OpenCmdData(const QString& connectionString)
    : m_connectionString(connectionString)
{}

PrepareCmdData::PrepareCmdData(const OperationModeInfo& operationModeInfo, double voltage,
                               double voltageRange, const TestDuration& testDuration)
    : m_operationModeInfo(operationModeInfo)
    , m_voltage(voltage)
    , m_voltageRange(voltageRange)
    , m_testDuration(testDuration)
{}

// Voltages are compared exactly, without a tolerance, so the smallest difference in either makes
// two commands unequal.
bool PrepareCmdData::operator==(const PrepareCmdData& other) const
{
    return m_operationModeInfo == other.m_operationModeInfo && m_voltage == other.m_voltage &&
           m_voltageRange == other.m_voltageRange && m_testDuration == other.m_testDuration;
}

SetTargetVoltageCmdData::SetTargetVoltageCmdData(double voltage)
    : m_voltage(voltage)
{}
