#pragma once

#include "devices/manageddeviceuuid.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class ManagedDevice;

// Condenses the states of a set of managed devices, normally those of the current task, into a
// few answers that screens bind to. The answers come from the flags stored at the last change;
// a device that is destroyed drops out of every answer.
class DeviceObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool anyIdle READ anyIdle NOTIFY measurementChanged)
    Q_PROPERTY(bool anyOffline READ anyOffline NOTIFY connectionChanged)
    Q_PROPERTY(bool allMeasuring READ allMeasuring NOTIFY measurementChanged)
    Q_PROPERTY(bool allOnline READ allOnline NOTIFY connectionChanged)
public:
    explicit DeviceObserver(QObject* parent = nullptr);

    // Adds a device once; null is ignored.
    void observe(ManagedDevice* device);

    bool anyIdle() const;
    bool anyOffline() const;
    bool allMeasuring() const;
    bool allOnline() const;
    bool allOpenAndStartable() const;
    bool anyMeasuring() const;

signals:
    void measurementChanged();
    void connectionChanged();
    void openAndStartableChanged();
    void phaseMappingChanged(const QHash<int, int>& mapping, const ManagedDeviceUuid& deviceId);

private slots:
    void onConnectionChanged();
    void onMeasurementChanged();
    void onOpenAndStartableChanged();

private:
    ManagedDevice* observedSender() const;
    void forget(QObject* device);

    QList<QPointer<ManagedDevice>> m_observedDevices;
    QHash<const QObject*, bool> m_online;
    QHash<const QObject*, bool> m_measuring;
    QHash<const QObject*, bool> m_openAndStartable;
};
