#pragma once

#include "devices/manageddeviceuuid.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantHash>

class PhaseRoute;

// The store of configured devices: one group per managed device in an INI file of its own,
// named by the device's uuid in upper case without braces. Every call opens the file, works on
// one group and closes it, so a change is in the file when the call returns.
namespace DeviceSettings {

QStringList deviceGroups(const QString& path);
// A fresh group name that the file does not use yet; the group appears with its first key.
QString createDeviceEntry(const QString& path);

QString readName(const QString& path, const QString& group);
QString readNote(const QString& path, const QString& group);
QString readPluginUuid(const QString& path, const QString& group);
void writeName(const QString& path, const QString& group, const QString& name);
void writeNote(const QString& path, const QString& group, const QString& note);
void writePluginUuid(const QString& path, const QString& group, const QString& pluginUuid);

// The device's settings with the program's run-time keys added, and its valid phase routes as
// new objects for the caller (none are made when routes is null). A missing group gives an
// empty hash without run-time keys.
QVariantHash readDeviceSettings(const QString& path, const ManagedDeviceUuid& uuid,
                                QList<PhaseRoute*>* routes = nullptr);
// Stores the device's keys, except the reserved ones and the run-time keys; keys of the group
// that the hash lacks stay.
void writeDeviceSettings(const QString& path, const ManagedDeviceUuid& uuid,
                         const QVariantHash& settings);
void writePhaseRoute(const QString& path, const QString& group, int channelId,
                     const QString& partnerUuid, int partnerChannelId);
// Removes the group and every route of another group that points to it.
void removeDeviceGroup(const QString& path, const QString& group);

} // namespace DeviceSettings
