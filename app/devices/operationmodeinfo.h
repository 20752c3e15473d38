#pragma once

#include "devices/operationmode.h"

#include <QFlags>
#include <QMetaType>

// What a test mode allows: how the length of a test is counted and whether the target voltage
// may change while it runs, which is what a test routine needs to step the voltage.
class OperationModeInfo
{
public:
    enum ModeFlag
    {
        ModeFlagShotCount = 0x1,
        ModeFlagTestTime = 0x2,
        // Also marks the modes that can run a test routine.
        ModeFlagAdjustableVoltage = 0x4,
    };
    Q_DECLARE_FLAGS(ModeFlags, ModeFlag)

    // Not valid, mode -1, no flags.
    OperationModeInfo() = default;
    explicit OperationModeInfo(OperationMode mode);
    explicit OperationModeInfo(int mode);

    bool isValid() const { return m_valid; }
    OperationMode operationMode() const { return m_operationMode; }
    ModeFlags modeFlags() const { return m_modeFlags; }

    // True when every bit of the mask is set; a zero mask only for a mode without flags.
    bool testModeFlags(int mask) const;

    static ModeFlags modeFlagsOf(int mode);

private:
    bool m_valid = false;
    ModeFlags m_modeFlags;
    OperationMode m_operationMode = OperationModeUndefined;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OperationModeInfo::ModeFlags)
Q_DECLARE_METATYPE(OperationModeInfo)
