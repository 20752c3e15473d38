#pragma once

#include "core/statustype.h"
#include "data/deviceplugininfo.h"
#include "data/metadata.h"
#include "devices/interface/channeldata.h"
#include "devices/manageddeviceuuid.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QVariantHash>

class AbstractDevice;
class AbstractQueryObject;
class QDebug;
class QLayout;
class QTimer;
struct ChannelInfo;
struct ParameterInfo;

// The program's wrapper around one device object: owns it, gives it a stable identity and a
// name, keeps it online once an open was requested, keeps its phase mapping and re-emits its
// signals with the uuid attached so that receivers can tell the devices apart.
class ManagedDevice : public QObject
{
    Q_OBJECT
public:
    // Sets of flags: 1 open, 2 running, 4 stopped.
    enum State : int
    {
        Closed = 0,
        Opened = 1,
        Measuring = 2,
        Started = 3,
        Stopped = 5,
    };
    Q_ENUM(State)

    ManagedDevice(const ManagedDeviceUuid& uuid, AbstractDevice* device,
                  const DevicePluginInfo& pluginInfo, QObject* parent = nullptr);
    ~ManagedDevice() override;

    // Asks that the device be opened and held open; the watchdog retries while it stays closed.
    void open();
    // Revokes an open request; without one nothing happens.
    void close();
    // Closed for 0, otherwise whether every bit of the state is set.
    bool testState(State state) const;
    void setName(const QString& name);
    // The cable phase that the device phase index is mapped to, -1 when unmapped.
    int phaseOfChannel(int phaseIndex) const;
    QHash<int, int> phaseMapping() const { return m_phaseMapping; }
    // The device's phase indices with their display texts, ascending.
    QMap<int, QString> phaseNames() const;
    void acknowledge(int token);
    QString serialNumber() const;
    void start();

    QList<int> channels() const;
    bool channelInfo(int channelId, ChannelInfo& info) const;
    ChannelData takeChannelData(int channelId, int token, bool* ok);
    bool parameterInfo(int parameterId, ParameterInfo& info) const;
    QList<int> parameters() const;
    QVariant parameterValue(int parameterId) const;
    QVariantHash settings() const;
    void setSettings(const QVariantHash& settings);
    void resetSettings();
    void setEnvironment(const AbstractQueryObject& environment);
    bool hasWidget(int widgetKind) const;
    void createWidget(int widgetKind, QLayout* layout);
    QPixmap icon() const;
    int deviceSemantic() const;
    double minimumTestVoltage() const;
    double maximumTestVoltage() const;
    bool isOpenAndStartable() const;
    void setPartnerReady(bool ready);
    void stop(bool relax);
    void disengage();

    ManagedDeviceUuid uuid() const { return m_uuid; }
    QString name() const { return m_name; }
    DevicePluginInfo pluginInfo() const { return m_pluginInfo; }
    // The plugin's device object, for tests that reach a plugin's own test seams; the program
    // goes through this object only.
    AbstractDevice* deviceObject() const { return m_device; }

    int onlineInterval() const { return m_onlineInterval; }
    // The program keeps the default of 5000 ms; tests shorten it.
    void setOnlineInterval(int milliseconds);

    static QString stateText(State state);

signals:
    void closed(bool relax, const ManagedDeviceUuid& uuid);
    void opened(const ManagedDeviceUuid& uuid);
    void openAndStartableChanged(bool startable, const ManagedDeviceUuid& uuid);
    void readyChanged(bool ready, const ManagedDeviceUuid& uuid);
    void started(const ManagedDeviceUuid& uuid);
    void stopped(bool relax, const ManagedDeviceUuid& uuid);
    void stateChanged(ManagedDevice::State state, const ManagedDeviceUuid& uuid);
    void parameterChanged(const QList<int>& parameterIds, const ManagedDeviceUuid& uuid);
    void channelDataAvailable(int channelId, int token, const ManagedDeviceUuid& uuid);
    void channelMetadataAvailable(int channelId, double timestamp, const Metadata& metadata,
                                  const ManagedDeviceUuid& uuid);
    void stateMessage(int messageType, const QString& name, const QString& message);
    void nameChanged(const QString& name);
    void phaseMappingChanged(const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid);
    void notification(StatusType statusType, const QString& text, int notificationToken,
                      const ManagedDeviceUuid& uuid);

public slots:
    void setPhaseMapping(const QHash<int, int>& phaseMapping);
    void onDeviceOpened();
    void onDeviceOpenAndStartableChanged(bool openAndStartable);
    void onDeviceStarted();
    void onDeviceStopped(int statusCode);
    void onDeviceReady(bool ready);
    void onDeviceClosed(int statusCode);
    void onDeviceStatusCode(int statusCode);
    void onDeviceParameterChanged(const QList<int>& parameterIds);
    void onDeviceChannelDataAvailable(int channelId, int token);
    void onDeviceNotification(StatusType statusType, const QString& text, int token);
    void onOnlineTimer();

private:
    void logDeviceState(State state, int statusCode);
    void startOnlineTimer();

    ManagedDeviceUuid m_uuid;
    DevicePluginInfo m_pluginInfo;
    AbstractDevice* m_device = nullptr;
    QString m_name;
    bool m_keepOpen = false;
    State m_state = Closed;
    QTimer* m_onlineTimer = nullptr;
    int m_onlineInterval = 5000;
    int m_openTries = 0;
    const int m_maxOpenTries = 3;
    QHash<int, int> m_phaseMapping;
};

QDebug operator<<(QDebug debug, const ManagedDevice& device);
