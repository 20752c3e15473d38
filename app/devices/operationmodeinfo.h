#pragma once

#include "devices/operationmode.h"

#include <QFlags>
#include <QMetaType>
#include <QString>

class QDebug;

// One selectable test mode of a source: the mode, how the length of a test in it is counted,
// whether its target voltage may change while it runs, and the source's own name for it.
// Records compare and hash by mode and device mode name only, so a source's mode table can be
// keyed by them whatever else the source reports.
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

    // Not valid, mode -1, no flags, named "Undefined".
    OperationModeInfo();
    explicit OperationModeInfo(OperationMode mode);
    explicit OperationModeInfo(int mode);
    // The display name is "<device mode name> - <name>", or the name alone when the device mode
    // name is empty.
    OperationModeInfo(OperationMode mode, const QString& deviceModeName, int hvSourceType);

    bool isValid() const { return m_valid; }
    ModeFlags modeFlags() const { return m_modeFlags; }
    QString name() const { return m_name; }
    QString displayName() const { return m_displayName; }
    QString deviceModeName() const { return m_deviceModeName; }
    int hvSourceType() const { return m_hvSourceType; }
    OperationMode operationMode() const { return m_operationMode; }

    // True when every bit of the mask is set; a zero mask only for a mode without flags.
    bool testModeFlags(int mask) const;
    static ModeFlags modeFlagsOf(int mode);

    bool isOperationMode(OperationMode mode) const { return m_operationMode == mode; }
    bool isDacMode() const { return isDacMode(m_operationMode); }
    bool isCosRectMode() const { return isCosRectMode(m_operationMode); }
    bool isSinusMode() const { return isSinusMode(m_operationMode); }
    bool isWithstandMode() const { return isWithstandMode(m_operationMode); }
    bool isVlfDiagnosisMode() const { return isVlfDiagnosisMode(m_operationMode); }
    bool isNoiseMode() const { return isNoiseMode(m_operationMode); }

    static bool isDacMode(OperationMode mode);
    static bool isCosRectMode(OperationMode mode);
    static bool isSinusMode(OperationMode mode);
    static bool isWithstandMode(OperationMode mode);
    static bool isVlfDiagnosisMode(OperationMode mode);
    static bool isNoiseMode(OperationMode mode);

    // "<display name> (mode <mode> hv source type <type>)"
    QString toString() const;

    bool operator==(const OperationModeInfo& other) const
    {
        return m_operationMode == other.m_operationMode &&
               m_deviceModeName == other.m_deviceModeName;
    }
    bool operator!=(const OperationModeInfo& other) const { return !(*this == other); }
    // By display name, case-sensitively: the order of mode lists.
    bool operator<(const OperationModeInfo& other) const
    {
        return m_displayName < other.m_displayName;
    }

private:
    bool m_valid = false;
    ModeFlags m_modeFlags;
    QString m_name;
    QString m_displayName;
    QString m_deviceModeName;
    int m_hvSourceType = -1;
    OperationMode m_operationMode = OperationModeUndefined;
};

uint qHash(const OperationModeInfo& info, uint seed = 0);
// The text of toString(), with no blank written after it.
QDebug operator<<(QDebug debug, const OperationModeInfo& info);

Q_DECLARE_OPERATORS_FOR_FLAGS(OperationModeInfo::ModeFlags)
Q_DECLARE_METATYPE(OperationModeInfo)
