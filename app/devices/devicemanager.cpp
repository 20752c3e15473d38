/*
 * Finds device plugins in a folder, creates the configured devices from them and keeps them
 * findable by uuid and serial number. Scanning comes before loading, because createManagedDevice
 * looks up the plugin data that the scan collected. m_devices shares ownership of the devices,
 * while m_devicesBySerial holds plain pointers to them, so a serial entry must go before its
 * device does. Devices known only from exchanged data live in the same maps around a NullDevice.
 * Settings are read when a device is created and written back when it is unloaded.
 */
#include "devices/devicemanager.h"

#include "core/globalconfiguration.h"
#include "core/nulldevice.h"
#include "core/pluginloader.h"
#include "data/phaseroute.h"
#include "data/uuidtext.h"
#include "devices/devicesemantic.h"
#include "devices/devicesettings.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"
#include "devices/manageddevice.h"
#include "exchange/exchangedeviceinfo.h"

#include <qxtlogger.h>

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

namespace {

const char tag[] = "[DeviceManager]:";
constexpr int deviceManagerKind = 3;

// A new device object from the plugin file, or null when the file is no device plugin or makes
// no device. The library stays loaded for as long as the device lives.
AbstractDevice* createDeviceFrom(const QString& fileName)
{
    // Destroying a QPluginLoader does not unload its library, so the device's code outlives this
    // local object. A file that fails to load gives a null instance, which the cast passes on as
    // null.
    QPluginLoader loader(fileName);
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    return plugin ? plugin->createDevice(nullptr) : nullptr;
}

} // namespace

DeviceManager::DeviceManager(QObject* parent)
    : DeviceManager(pluginPath(), GlobalConfiguration::instance()->devicesConfigPath(), parent)
{}

DeviceManager::DeviceManager(const QString& pluginFolder, const QString& settingsPath,
                             QObject* parent)
    : AbstractManager(deviceManagerKind, parent)
    , m_pluginFolder(pluginFolder)
    , m_settingsPath(settingsPath)
{}

DeviceManager::~DeviceManager()
{
    // The routes are plain pointers owned by this class, so they are deleted by hand.
    for (const QList<PhaseRoute*>& routes : qAsConst(m_phaseRoutes))
        qDeleteAll(routes);
    // Cleared before the devices, so that it never holds pointers to destroyed ones.
    m_devicesBySerial.clear();
    m_devices.clear();
}

bool DeviceManager::initialize()
{
    // Without the folder nothing is loaded, m_initialized stays false and no signal is sent.
    if (!QDir(m_pluginFolder).exists())
        return false;
    // Must come first: a configured device whose plugin is not yet known would be skipped.
    scanPlugins();
    loadManagedDevices();
    m_initialized = true;
    emit devicesChanged();
    return true;
}

// Writes the settings of each device through unloadManagedDevice. The destructor does not save
// them, so this has to run before it.
void DeviceManager::shutdown()
{
    // The keys are copied because unloading removes entries from m_devices during the loop.
    const QList<ManagedDeviceUuid> uuids = m_devices.keys();
    for (const ManagedDeviceUuid& uuid : uuids)
        unloadManagedDevice(uuid);
}

void DeviceManager::notificationAcknowledged(int token)
{
    // onDeviceNotification sends -1 for messages that need no acknowledgement.
    if (token < 0)
        return;
    // take removes the entry, so a token is passed on once. If the device has been unloaded in the
    // meantime, the acknowledgement is dropped.
    const QPair<ManagedDeviceUuid, int> entry = m_tokens.take(token);
    const auto it = m_devices.constFind(entry.first);
    if (it != m_devices.constEnd())
        it.value()->acknowledge(entry.second);
}

void DeviceManager::scanPlugins()
{
    const QFileInfoList entries = QDir(m_pluginFolder).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // isLibrary judges by the file name alone; whether the file is a device plugin shows only
        // after loading it.
        if (!QLibrary::isLibrary(entry.fileName()))
            continue;
        const QString fileName = entry.fileName();
        PluginLoader loader(entry.absoluteFilePath());
        QObject* root = loader.instanceWithTranslation();
        if (!root)
            continue;
        auto* plugin = qobject_cast<DevicePluginInterface*>(root);
        if (!plugin) {
            notifyWarning(tr("Unable to load device plugin %1.").arg(fileName), -1);
            qxtLog->warning(tag, fileName, "is no device plugin or device interface mismatch!");
            loader.unload();
            continue;
        }
        const QUuid uuid = plugin->uuid();
        if (uuid.isNull()) {
            qxtLog->warning(tag, "Plugin Uuid is null:", fileName);
            loader.unload();
            continue;
        }
        // The plugin is asked for everything needed later before the library is unloaded at the
        // end of this pass.
        const DevicePluginInfo info(plugin->name(), plugin->version(), uuid, plugin->description(),
                                    entry.absoluteFilePath());
        // If two files carry the same uuid, the one scanned last replaces the other, and the
        // folder is read in no fixed order.
        m_pluginInfos.insert(uuid, info);
        qxtLog->info(tag, "Loaded device plugin", info.fileName, info.name, info.version);
        loader.unload();
    }
}

void DeviceManager::loadManagedDevices()
{
    const QStringList groups = DeviceSettings::deviceGroups(m_settingsPath);
    for (const QString& group : groups) {
        // A hand-edited group without a uuid would give a device without identity, whose
        // settings would be written back under a group of its own making.
        const QUuid uuid(group);
        if (uuid.isNull()) {
            qxtLog->warning(tag, "Device group", group, "is no device uuid and will be skipped!");
            continue;
        }
        const QString name = DeviceSettings::readName(m_settingsPath, group);
        const QUuid pluginUuid(DeviceSettings::readPluginUuid(m_settingsPath, group));
        createManagedDevice(pluginUuid, ManagedDeviceUuid(uuid), name);
    }
}

void DeviceManager::createManagedDevice(const QUuid& pluginUuid, const ManagedDeviceUuid& uuid,
                                        const QString& name)
{
    // A device whose plugin is not installed is skipped, but its settings group stays in the file,
    // so it can return once the plugin is there again.
    const auto pluginInfo = m_pluginInfos.constFind(pluginUuid);
    if (pluginInfo == m_pluginInfos.constEnd())
        return;
    AbstractDevice* device = createDeviceFrom(pluginInfo->fileName);
    if (!device)
        return;

    QSharedPointer<ManagedDevice> managed(new ManagedDevice(uuid, device, *pluginInfo));
    QList<PhaseRoute*> routes;
    // Fills the routes as well. They are plain pointers and belong to this method until they are
    // put into m_phaseRoutes.
    managed->setSettings(DeviceSettings::readDeviceSettings(m_settingsPath, uuid, &routes));

    const QString serial = managed->serialNumber();
    // Empty serial numbers are never entered in the map, so several devices without one can exist
    // side by side.
    if (m_devicesBySerial.contains(serial)) {
        qxtLog->warning(tag, "Managed device with serial", serial, "already registered.",
                        "Managed device", uuidToText(uuid), "will be skipped!");
        // The shared pointer releases the managed device by itself on return; the routes need this
        // explicit delete.
        qDeleteAll(routes);
        return;
    }

    managed->setName(name);
    connect(managed.data(), &ManagedDevice::notification, this,
            &DeviceManager::onDeviceNotification);

    // A device replaced under the same uuid must not stay reachable by its serial number.
    const auto previous = m_devices.constFind(uuid);
    // Has to happen before the insert below, which drops the map's reference to the old device and
    // may destroy it.
    if (previous != m_devices.constEnd())
        forgetSerialOf(previous.value().data());
    // The map holds the deleted pointers until the insert below replaces the list, so nothing may
    // read the routes in between.
    qDeleteAll(m_phaseRoutes.value(uuid));

    m_devices.insert(uuid, managed);
    m_devicePlugins.insert(uuid, pluginUuid);
    m_phaseRoutes.insert(uuid, routes);
    if (!serial.isEmpty())
        m_devicesBySerial.insert(serial, managed.data());
}

void DeviceManager::registerExchangeDevice(const ExchangeDeviceInfo& info)
{
    // The empty file name marks a plugin without a library; pluginIcon checks for it and returns
    // an empty pixmap.
    const DevicePluginInfo pluginInfo(info.name, info.version, info.pluginUuid, info.description,
                                      QString());
    const ManagedDeviceUuid uuid(info.deviceUuid);
    // Registering a known uuid again changes nothing, so a configured device is not displaced by
    // an exchanged one.
    if (m_devices.contains(uuid))
        return;
    QSharedPointer<ManagedDevice> managed(new ManagedDevice(uuid, new NullDevice, pluginInfo));
    // Imported measurements name this device; it goes by the plugin's name with "Device".
    managed->setName(info.serialKey);

    m_exchangePluginUuids.insert(info.pluginUuid);
    m_pluginInfos.insert(info.pluginUuid, pluginInfo);
    m_devices.insert(uuid, managed);
    m_devicePlugins.insert(uuid, info.pluginUuid);
    if (!info.serialKey.isEmpty())
        m_devicesBySerial.insert(info.serialKey, managed.data());
}

ManagedDevice* DeviceManager::managedDevice(const ManagedDeviceUuid& uuid) const
{
    // Null for an unknown uuid. The plain pointer does not keep the device alive, so do not hold
    // it across an unload.
    return m_devices.value(uuid).data();
}

QList<ManagedDeviceUuid> DeviceManager::managedDeviceUuids() const
{
    QList<ManagedDeviceUuid> uuids;
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it) {
        // If the hash yields A (other), B (PD) and C (PD), the list grows from A to B, A and ends
        // as C, B, A. Within each group the order is not fixed.
        if (it.value()->deviceSemantic() == DeviceSemanticPdDevice)
            uuids.prepend(it.key());
        else
            uuids.append(it.key());
    }
    return uuids;
}

QList<ManagedDevice*> DeviceManager::managedDevicesOf(const QSet<ManagedDeviceUuid>& uuids) const
{
    QList<ManagedDevice*> devices;
    // Walks the ordered list instead of the set, which keeps PD devices first and drops uuids that
    // are not registered.
    const QList<ManagedDeviceUuid> ordered = managedDeviceUuids();
    for (const ManagedDeviceUuid& uuid : ordered) {
        if (uuids.contains(uuid))
            devices.append(m_devices.value(uuid).data());
    }
    return devices;
}

bool DeviceManager::hasDeviceWithSemantic(int deviceSemantic) const
{
    for (const QSharedPointer<ManagedDevice>& device : m_devices) {
        if (device->deviceSemantic() == deviceSemantic)
            return true;
    }
    return false;
}

QList<QUuid> DeviceManager::pluginUuids(bool withExchangePlugins) const
{
    QList<QUuid> uuids;
    for (auto it = m_pluginInfos.constBegin(); it != m_pluginInfos.constEnd(); ++it) {
        if (withExchangePlugins || !m_exchangePluginUuids.contains(it.key()))
            uuids.append(it.key());
    }
    return uuids;
}

QString DeviceManager::pluginName(const QUuid& pluginUuid) const
{
    return m_pluginInfos.value(pluginUuid).name;
}

QString DeviceManager::pluginDescription(const QUuid& pluginUuid) const
{
    return m_pluginInfos.value(pluginUuid).description;
}

QString DeviceManager::pluginVersion(const QUuid& pluginUuid) const
{
    return m_pluginInfos.value(pluginUuid).version;
}

QUuid DeviceManager::pluginUuid(const ManagedDeviceUuid& uuid) const
{
    return m_devicePlugins.value(uuid);
}

QPixmap DeviceManager::pluginIcon(const QUuid& pluginUuid) const
{
    const auto info = m_pluginInfos.constFind(pluginUuid);
    if (info == m_pluginInfos.constEnd() || info->fileName.isEmpty())
        return QPixmap();
    // A device is created just to ask for its icon and deleted again, on each call, so callers
    // that need the icon often should keep the pixmap.
    AbstractDevice* device = createDeviceFrom(info->fileName);
    if (!device)
        return QPixmap();
    const QPixmap icon = device->icon();
    delete device;
    return icon;
}

void DeviceManager::removeManagedDevice(const ManagedDeviceUuid& uuid)
{
    // Unloading writes the device's settings to the file, so the group must be removed afterwards
    // or it would come back.
    unloadManagedDevice(uuid);
    DeviceSettings::removeDeviceGroup(m_settingsPath, uuidToText(uuid));
    emit devicesChanged();
}

bool DeviceManager::unloadManagedDevice(const ManagedDeviceUuid& uuid)
{
    // This copy keeps the device alive to the end of the method, after m_devices has given up its
    // own reference.
    const QSharedPointer<ManagedDevice> device = m_devices.value(uuid);
    if (!device)
        return false;
    DeviceSettings::writeDeviceSettings(m_settingsPath, uuid, device->settings());
    forgetSerialOf(device.data());
    m_devices.remove(uuid);
    m_devicePlugins.remove(uuid);
    // Pointers obtained earlier from phaseRoutes are dangling from here on.
    qDeleteAll(m_phaseRoutes.take(uuid));
    return true;
}

void DeviceManager::saveDeviceSettings(const ManagedDeviceUuid& uuid, const QVariantHash& settings)
{
    // Changes only the file. refreshManagedDeviceSettings reads the values into the running
    // device; unloading it first would overwrite them with the device's own settings.
    DeviceSettings::writeDeviceSettings(m_settingsPath, uuid, settings);
}

QList<PhaseRoute*> DeviceManager::phaseRoutes(const ManagedDeviceUuid& uuid) const
{
    // The list is a copy, but the routes in it still belong to the manager and last until the
    // device is unloaded or replaced.
    return m_phaseRoutes.value(uuid);
}

bool DeviceManager::hasPhaseRoute(const ManagedDeviceUuid& device, const ManagedDeviceUuid& partner,
                                  int channelId) const
{
    const QList<PhaseRoute*> routes = m_phaseRoutes.value(device);
    for (const PhaseRoute* route : routes) {
        // Routes have a direction: one stored for device A, channel 1, to partner B is found when
        // asking for A, 1, B, but not when asking from B's side.
        if (route->sourceIndex() == channelId && route->targetDeviceUuid() == partner)
            return true;
    }
    return false;
}

void DeviceManager::addPhaseRoute(const ManagedDeviceUuid& device, const ManagedDeviceUuid& partner,
                                  int channelId, int partnerChannelId)
{
    // Stored in the file and in memory, so the route counts at once and after a restart. Existing
    // routes are not looked at here; hasPhaseRoute answers that beforehand.
    DeviceSettings::writePhaseRoute(m_settingsPath, uuidToText(device), channelId,
                                    uuidToText(partner), partnerChannelId);
    m_phaseRoutes[device].append(new PhaseRoute(channelId, partner, partnerChannelId));
}

QString DeviceManager::pluginPath()
{
    return GlobalConfiguration::devicePluginPath();
}

void DeviceManager::refreshManagedDeviceSettings()
{
    // No route list is passed to the reader here, so the phase routes in memory stay as they are.
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it)
        it.value()->setSettings(DeviceSettings::readDeviceSettings(m_settingsPath, it.key()));
}

void DeviceManager::onDeviceNotification(StatusType statusType, const QString& text, int tokenId,
                                         const ManagedDeviceUuid& deviceUuid)
{
    int managerToken = -1;
    if (tokenId > -1) {
        // Devices choose their own token numbers, so two of them may use the same one. The manager
        // hands out its own: if the first such message carries device token 7, it goes out as 0,
        // and acknowledging 0 leads back to that device and 7.
        managerToken = m_nextToken++;
        m_tokens.insert(managerToken, qMakePair(deviceUuid, tokenId));
    }
    emit notification(statusType, text, managerId(), managerToken);
}

void DeviceManager::forgetSerialOf(const ManagedDevice* device)
{
    // Searches by address instead of asking the device for its serial number, because exchanged
    // devices are entered under their serialKey. A device is entered at most once, so the search
    // can stop at the first match.
    for (auto it = m_devicesBySerial.begin(); it != m_devicesBySerial.end(); ++it) {
        if (it.value() == device) {
            m_devicesBySerial.erase(it);
            return;
        }
    }
}
