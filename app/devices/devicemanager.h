#pragma once

#include "core/abstractmanager.h"
#include "data/deviceplugininfo.h"
#include "devices/manageddeviceuuid.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QVariantHash>

class ManagedDevice;
class PhaseRoute;
struct ExchangeDeviceInfo;

// Owns every device of the program: finds the device plugins, creates one managed device per
// configured device, keeps the phase routes between devices and turns device notifications into
// notifications the operator can acknowledge.
class DeviceManager : public AbstractManager
{
    Q_OBJECT
public:
    // The program's plugin folder and device settings file.
    explicit DeviceManager(QObject* parent = nullptr);
    // Other folders and files are for the tests only.
    DeviceManager(const QString& pluginFolder, const QString& settingsPath,
                  QObject* parent = nullptr);
    ~DeviceManager() override;

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    void createManagedDevice(const QUuid& pluginUuid, const ManagedDeviceUuid& uuid,
                             const QString& name);
    void registerExchangeDevice(const ExchangeDeviceInfo& info);
    ManagedDevice* managedDevice(const ManagedDeviceUuid& uuid) const;
    // PD measuring devices first, every other device after them.
    QList<ManagedDeviceUuid> managedDeviceUuids() const;
    QList<ManagedDevice*> managedDevicesOf(const QSet<ManagedDeviceUuid>& uuids) const;
    bool hasDeviceWithSemantic(int deviceSemantic) const;
    QList<QUuid> pluginUuids(bool withExchangePlugins) const;
    QString pluginName(const QUuid& pluginUuid) const;
    QString pluginDescription(const QUuid& pluginUuid) const;
    QString pluginVersion(const QUuid& pluginUuid) const;
    QUuid pluginUuid(const ManagedDeviceUuid& uuid) const;
    QPixmap pluginIcon(const QUuid& pluginUuid) const;
    void removeManagedDevice(const ManagedDeviceUuid& uuid);
    bool unloadManagedDevice(const ManagedDeviceUuid& uuid);
    void saveDeviceSettings(const ManagedDeviceUuid& uuid, const QVariantHash& settings);
    QList<PhaseRoute*> phaseRoutes(const ManagedDeviceUuid& uuid) const;
    bool hasPhaseRoute(const ManagedDeviceUuid& device, const ManagedDeviceUuid& partner,
                       int channelId) const;
    void addPhaseRoute(const ManagedDeviceUuid& device, const ManagedDeviceUuid& partner,
                       int channelId, int partnerChannelId);

    QString pluginFolder() const { return m_pluginFolder; }
    QString settingsPath() const { return m_settingsPath; }

    // Folder that holds the device plugins, below the program's folder.
    static QString pluginPath();

signals:
    void devicesChanged();

public slots:
    void refreshManagedDeviceSettings();
    void onDeviceNotification(StatusType statusType, const QString& text, int tokenId,
                              const ManagedDeviceUuid& deviceUuid);

private:
    void scanPlugins();
    void loadManagedDevices();
    void forgetSerialOf(const ManagedDevice* device);

    const QString m_pluginFolder;
    const QString m_settingsPath;
    QHash<QUuid, DevicePluginInfo> m_pluginInfos;
    QHash<ManagedDeviceUuid, QSharedPointer<ManagedDevice>> m_devices;
    QHash<ManagedDeviceUuid, QUuid> m_devicePlugins;
    QHash<ManagedDeviceUuid, QList<PhaseRoute*>> m_phaseRoutes;
    QSet<QUuid> m_exchangePluginUuids;
    QHash<QString, ManagedDevice*> m_devicesBySerial;
    int m_nextToken = 0;
    QHash<int, QPair<ManagedDeviceUuid, int>> m_tokens;
    bool m_initialized = false;
};
