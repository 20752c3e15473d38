/*
 * Builds the record of one operation mode and sorts modes into families. The constructors chain: a
 * plain number is turned into the enum, the enum gives flags and name, and the device variant adds
 * the device's own name and source type on top. The static family tests also serve the member
 * tests of the class. Each lists its modes by hand, so a new mode has to be entered in every
 * family it belongs to and in modeFlagsOf.
 */
#include "devices/operationmodeinfo.h"

#include "data/displaytexts.h"

#include <QDebug>
#include <QHash>

// Members are set in the order the class declares them, so m_name must stay declared before
// m_displayName, which copies it.
OperationModeInfo::OperationModeInfo()
    : m_name(operationModeText(OperationModeUndefined, false))
    , m_displayName(m_name)
{}

// Valid means only that a mode was given: a number outside the enum is marked valid too, and gets
// no flags.
OperationModeInfo::OperationModeInfo(OperationMode mode)
    : m_valid(true)
    , m_modeFlags(modeFlagsOf(mode))
    , m_name(operationModeText(mode, false))
    , m_displayName(m_name)
    , m_operationMode(mode)
{}

OperationModeInfo::OperationModeInfo(int mode)
    : OperationModeInfo(OperationMode(mode))
{}

OperationModeInfo::OperationModeInfo(OperationMode mode, const QString& deviceModeName,
                                     int hvSourceType)
    : OperationModeInfo(mode)
{
    m_deviceModeName = deviceModeName;
    m_hvSourceType = hvSourceType;
    if (!deviceModeName.isEmpty())
        m_displayName = QStringLiteral("%1 - %2").arg(deviceModeName, m_name);
}

bool OperationModeInfo::testModeFlags(int mask) const
{
    // Without this case a zero mask would match every mode. For other masks, flags 0x5 pass 0x4
    // but fail 0x6, since bit 0x2 is absent.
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

bool OperationModeInfo::isDacMode(OperationMode mode)
{
    return mode == OperationModeDacPos || mode == OperationModeDacNeg ||
           mode == OperationModeDacPosTest || mode == OperationModeDacNegTest;
}

bool OperationModeInfo::isCosRectMode(OperationMode mode)
{
    return mode == OperationModeCosRect || mode == OperationModeCosRectTest;
}

bool OperationModeInfo::isSinusMode(OperationMode mode)
{
    return mode == OperationModeSinus || mode == OperationModeSinusAc ||
           mode == OperationModeSinusTest;
}

bool OperationModeInfo::isWithstandMode(OperationMode mode)
{
    return mode == OperationModeCosRectTest || mode == OperationModeSinusTest ||
           mode == OperationModeDacPosTest || mode == OperationModeDacNegTest;
}

bool OperationModeInfo::isVlfDiagnosisMode(OperationMode mode)
{
    return mode == OperationModeCosRect || mode == OperationModeSinus;
}

bool OperationModeInfo::isNoiseMode(OperationMode mode)
{
    return mode == OperationModeNoise;
}

QString OperationModeInfo::toString() const
{
    return QStringLiteral("%1 (mode %2 hv source type %3)")
        .arg(m_displayName)
        .arg(int(m_operationMode))
        .arg(m_hvSourceType);
}

uint qHash(const OperationModeInfo& info, uint seed)
{
    // Only fields that operator== compares may enter here, or equal records would get different
    // hashes and lookups would miss them.
    return qHash(int(info.operationMode()), seed) ^ qHash(info.deviceModeName(), seed);
}

QDebug operator<<(QDebug debug, const OperationModeInfo& info)
{
    // nospace() switches off the automatic blanks on the caller's stream as well, so its setting
    // is read first and put back afterwards.
    const bool spacing = debug.autoInsertSpaces();
    // Written as plain text, so the stream's quoting setting plays no part.
    debug.nospace() << info.toString().toUtf8().constData();
    debug.setAutoInsertSpaces(spacing);
    return debug;
}
