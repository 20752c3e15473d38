#include "devices/operationmodeinfo.h"

OperationModeInfo::OperationModeInfo(OperationMode mode)
    : m_valid(true)
    , m_modeFlags(modeFlagsOf(mode))
    , m_operationMode(mode)
{}

OperationModeInfo::OperationModeInfo(int mode)
    : OperationModeInfo(OperationMode(mode))
{}

bool OperationModeInfo::testFlag(int mask) const
{
    if (mask == 0)
        return int(m_modeFlags) == 0;
    return (int(m_modeFlags) & mask) == mask;
}

OperationModeInfo::ModeFlags OperationModeInfo::modeFlagsOf(int mode)
{
    switch (mode) {
    case OperationModeDacPositive:
    case OperationModeDacNegative:
        return ModeFlags(ModeFlagShotCount | ModeFlagAdjustableVoltage);
    case OperationModeVlfCrSlope:
    case OperationModeWavora:
        return ModeFlags(ModeFlagAdjustableVoltage);
    case OperationModeVlfCrTest:
    case OperationModeWavoraWithstand:
    case OperationModeDacPositiveWithstand:
    case OperationModeDacNegativeWithstand:
        return ModeFlags(ModeFlagTestTime);
    case OperationModeSinusAc:
        return ModeFlags(ModeFlagTestTime | ModeFlagAdjustableVoltage);
    default:
        return ModeFlags();
    }
}
