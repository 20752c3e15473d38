/*
 * Reads and writes the INI file of configured devices, where each device has a group holding its
 * name, note, plugin uuid, free settings and numbered phase routes. The small readers and writers
 * go through readText() and writeText(), which handle one key per call. readDeviceSettings() sorts
 * the keys of a group into settings and routes and mixes in values of the running program;
 * writeDeviceSettings() filters those values out again, so a hash that was read can be written
 * back. Writers end with finishWrite(), which logs a failure but does not report it to the caller.
 */
#include "devices/devicesettings.h"

#include "core/globalconfiguration.h"
#include "core/programmodes.h"
#include "data/phaseroute.h"
#include "data/uuidtext.h"

#include <qxtlogger.h>

#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace DeviceSettings {

namespace {

const char tag[] = "[DeviceSettings]:";
const QString nameKey = QStringLiteral("Name");
const QString noteKey = QStringLiteral("Note");
const QString pluginUuidKey = QStringLiteral("PluginUuid");
const QString routeKeyPrefix = QStringLiteral("PhaseRoute_");

// Entry keys that describe the managed device rather than the device itself.
bool isReservedKey(const QString& key)
{
    // Case is ignored, so "name" is reserved too. The note key is not in this list and therefore
    // travels with the ordinary settings.
    static const QStringList reserved{QStringLiteral("Description"), nameKey, pluginUuidKey,
                                      QStringLiteral("Version")};
    return reserved.contains(key, Qt::CaseInsensitive);
}

// The index of a route key, -1 for any other key.
int routeIndex(const QString& key)
{
    // "phaseroute_12" gives 12, while "PhaseRoute_" has no digits and gives -1.
    static const QRegularExpression pattern(QStringLiteral("PhaseRoute_(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(key);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const int index = match.captured(1).toInt(&ok);
    // Digits too large for an int fail the conversion, and the key then counts as an ordinary
    // setting.
    return ok ? index : -1;
}

bool isRouteKey(const QString& key)
{
    return routeIndex(key) >= 0;
}

// Has to name each fixed key that addRunTimeKeys() inserts, otherwise writeDeviceSettings() would
// store that value in the device's group. The shortcut keys come from the configuration's table
// and are checked separately there.
QStringList runTimeModeKeys()
{
    return {QStringLiteral("LogDir"), QStringLiteral("ExpertMode"), QStringLiteral("ServiceMode"),
            QStringLiteral("ProductionMode"), QStringLiteral("DevelopMode")};
}

void addRunTimeKeys(QVariantHash& settings)
{
    const ProgramModes* modes = ProgramModes::instance();
    settings.insert(QStringLiteral("ExpertMode"), modes->isExpertMode());
    settings.insert(QStringLiteral("ServiceMode"), modes->isServiceMode());
    settings.insert(QStringLiteral("ProductionMode"), modes->isProductionMode());
    settings.insert(QStringLiteral("DevelopMode"), modes->isDevelopMode());
    const GlobalConfiguration* config = GlobalConfiguration::instance();
    const QHash<QString, QKeySequence> shortcuts = config->shortcutTable();
    for (auto it = shortcuts.constBegin(); it != shortcuts.constEnd(); ++it)
        settings.insert(it.key(), it.value().toString(QKeySequence::PortableText));
    settings.insert(QStringLiteral("LogDir"), config->logDir());
}

// Writes what is pending and reports a file that could not be written, so that a lost device
// configuration does not go unnoticed.
void finishWrite(QSettings& settings)
{
    // Without this the write could wait until the QSettings object is destroyed, and status()
    // would be asked before an error can show.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qxtLog->warning(tag, "Can't write device settings file", settings.fileName());
}

// A missing key gives an empty string, so callers can't tell it from a key stored with empty text.
QString readText(const QString& path, const QString& group, const QString& key)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(group);
    const QVariant value = settings.value(key);
    settings.endGroup();
    if (value.type() == QVariant::String)
        return value.toString();
    return value.canConvert<QString>() ? value.toString() : QString();
}

void writeText(const QString& path, const QString& group, const QString& key, const QString& text)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(group);
    settings.setValue(key, text);
    settings.endGroup();
    finishWrite(settings);
}

} // namespace

QStringList deviceGroups(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    return settings.childGroups();
}

QString createDeviceEntry(const QString& path)
{
    const QStringList groups = deviceGroups(path);
    QString group;
    // Nothing is written here, so the name is not reserved: until its first key is stored, only
    // the uuids themselves keep two new entries apart.
    do {
        group = createUuidText();
    } while (groups.contains(group));
    return group;
}

QString readName(const QString& path, const QString& group)
{
    return readText(path, group, nameKey);
}

QString readNote(const QString& path, const QString& group)
{
    return readText(path, group, noteKey);
}

QString readPluginUuid(const QString& path, const QString& group)
{
    return readText(path, group, pluginUuidKey);
}

void writeName(const QString& path, const QString& group, const QString& name)
{
    writeText(path, group, nameKey, name);
}

void writeNote(const QString& path, const QString& group, const QString& note)
{
    writeText(path, group, noteKey, note);
}

void writePluginUuid(const QString& path, const QString& group, const QString& pluginUuid)
{
    writeText(path, group, pluginUuidKey, pluginUuid);
}

QVariantHash readDeviceSettings(const QString& path, const ManagedDeviceUuid& uuid,
                                QList<PhaseRoute*>* routes)
{
    const QString group = uuidToText(uuid);
    QSettings settings(path, QSettings::IniFormat);
    // beginGroup() accepts unknown names, so without this test the run-time keys added below would
    // make an unknown device look configured.
    if (!settings.childGroups().contains(group))
        return {};

    QVariantHash values;
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (isReservedKey(key))
            continue;
        // Route keys stay out of the hash even when no list is given. Writing the hash back
        // therefore can't bring back a route that was removed in the meantime.
        if (isRouteKey(key)) {
            if (!routes)
                continue;
            auto* route = new PhaseRoute(settings.value(key).toString());
            // The caller takes over only what is appended, so a route with unusable text must be
            // deleted here. Entries already in the list are kept.
            if (route->isValid())
                routes->append(route);
            else
                delete route;
            continue;
        }
        values.insert(key, settings.value(key));
    }
    settings.endGroup();
    // Added after the stored keys, so that the running program's value wins over a stored one of
    // the same name.
    addRunTimeKeys(values);
    return values;
}

void writeDeviceSettings(const QString& path, const ManagedDeviceUuid& uuid,
                         const QVariantHash& values)
{
    const QHash<QString, QKeySequence> shortcuts = GlobalConfiguration::instance()->shortcutTable();
    const QStringList modeKeys = runTimeModeKeys();

    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(uuidToText(uuid));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString& key = it.key();
        // Skipping these keys keeps the program's current modes, log directory and shortcuts from
        // being frozen into the device's group, and leaves name and plugin uuid to their own
        // writers.
        if (isReservedKey(key) || modeKeys.contains(key) || shortcuts.contains(key))
            continue;
        settings.setValue(key, it.value());
    }
    settings.endGroup();
    finishWrite(settings);
}

// Stores the route in the given group only; a route in the partner's group needs a call of its
// own.
void writePhaseRoute(const QString& path, const QString& group, int channelId,
                     const QString& partnerUuid, int partnerChannelId)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(group);
    QSet<int> usedIndices;
    int count = 0;
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        const int index = routeIndex(key);
        if (index < 0)
            continue;
        ++count;
        usedIndices.insert(index);
    }
    // After a removal the count can name a route that is still there.
    int index = count;
    // With routes 0 and 2 left, the count is 2, which is taken, so the new route becomes 3.
    // Starting at the count leaves the gap at 1 unfilled, but no existing route is overwritten.
    while (usedIndices.contains(index))
        ++index;
    // Channel 1 to partner channel 2 gives "1:<uuid>:2". Passing the uuid through QUuid gives it
    // the same spelling as the group names, whatever form the caller used.
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(channelId)
                             .arg(uuidToText(QUuid(partnerUuid)))
                             .arg(partnerChannelId);
    settings.setValue(routeKeyPrefix + QString::number(index), text);
    settings.endGroup();
    finishWrite(settings);
}

void removeDeviceGroup(const QString& path, const QString& group)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(group);
    // For QSettings an empty key means every key of the current group, so this must stay between
    // beginGroup() and endGroup(); outside a group it would clear the file.
    settings.remove(QString());
    settings.endGroup();

    QStringList pointingRoutes;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        // Outside a group allKeys() returns "group/key", so only the part after the last slash is
        // tested.
        if (!isRouteKey(key.section(QLatin1Char('/'), -1)))
            continue;
        const PhaseRoute route(settings.value(key).toString());
        // An exact comparison: the group must be spelled as uuidToText() writes it, or routes
        // pointing to it are not found.
        if (route.isValid() && uuidToText(route.targetDeviceUuid()) == group)
            pointingRoutes.append(key);
    }
    for (const QString& key : qAsConst(pointingRoutes))
        settings.remove(key);
    finishWrite(settings);
}

} // namespace DeviceSettings
