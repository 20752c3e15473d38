#include "devices/operationmodeinfo.h"

OperationModeInfo::OperationModeInfo(OperationMode mode)
    : m_valid(true)
    , m_modeFlags(modeFlagsOf(mode))
    , m_operationMode(mode)
{}

OperationModeInfo::OperationModeInfo(int mode)
    : OperationModeInfo(OperationMode(mode))
{}

bool OperationModeInfo::testModeFlags(int mask) const
{
    if (mask == 0)
        return int(m_modeFlags) == 0;
    return (int(m_modeFlags) & mask) == mask;
}

OperationModeInfo::ModeFlags OperationModeInfo::modeFlagsOf(int mode)
{
    switch (mode) {
    case OperationModeDacPos:
    case OperationModeDacNeg:
        return ModeFlags(ModeFlagShotCount | ModeFlagAdjustableVoltage);
    case OperationModeCosRect:
    case OperationModeSinus:
        return ModeFlags(ModeFlagAdjustableVoltage);
    case OperationModeCosRectTest:
    case OperationModeSinusTest:
    case OperationModeDacPosTest:
    case OperationModeDacNegTest:
        return ModeFlags(ModeFlagTestTime);
    case OperationModeSinusAc:
        return ModeFlags(ModeFlagTestTime | ModeFlagAdjustableVoltage);
    default:
        return ModeFlags();
    }
}
