#include "device/corvanewrapper_v2.h"

#include "device/corvanecatalogue_v2.h"

#include <QHash>

namespace {

struct SettingLogName
{
    int id;
    const char* logName;
};

// Settings and user parameters with a log name; the others (1174, 1175, 2005-2009, 2011 and the
// wrapper's own) show only their number.
constexpr SettingLogName settingLogNames[] = {
    {1170, "Settings"},
    {1171, "SettingsConnection"},
    {1172, "SettingsAliveTimeout"},
    {1173, "SettingsDigitalChannel0HoldTime"},
    {1176, "SettingsServiceMode"},
    {1177, "SettingsLogFile"},
    {1178, "HvSourceType"},
    {2000, "UserCharge"},
    {2001, "UserOperationMode"},
    {2002, "UserMeasurementMode"},
    {2003, "NominalCharge"},
    {2004, "UserEnableGainCompensation"},
    {2010, "ExpertMode"},
};

QHash<int, const char*> buildLogNames()
{
    QHash<int, const char*> names;
    for (const auto& row : CorvaneCatalogue_v2::deviceParameterRows)
        names.insert(row.id, row.logName);
    for (const auto& row : settingLogNames)
        names.insert(row.id, row.logName);
    return names;
}

} // namespace

QString CorvaneWrapper_v2::parameterName(int id)
{
    // Built once; the initialisation of a local static is thread-safe and it is read-only after.
    static const QHash<int, const char*> logNames = buildLogNames();
    return QStringLiteral("(%1)").arg(id) + QLatin1String(logNames.value(id, ""));
}
