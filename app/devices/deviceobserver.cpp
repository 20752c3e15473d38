/*
 * Keeps three flags per observed device (online, measuring, open and startable) and answers
 * questions about the whole set from them without asking the devices again. observe() stores the
 * first flags and connects the device's signals. From then on a slot reads the sender's current
 * state, compares it with the stored flag and emits a change only when the two differ. The online
 * flags also decide which devices count as observed. When a device is destroyed, forget() takes it
 * out of the list and the three hashes.
 */
#include "devices/deviceobserver.h"

#include "devices/manageddevice.h"

#include <algorithm>

namespace {

bool isOnline(const ManagedDevice* device)
{
    return device->testState(ManagedDevice::Opened);
}

bool isMeasuring(const ManagedDevice* device)
{
    return device->testState(ManagedDevice::Measuring);
}

// With no flags stored the result is false for either value, so an observer without devices
// answers true to allOnline() and false to anyOffline().
bool anyOf(const QHash<const QObject*, bool>& flags, bool value)
{
    return std::any_of(flags.cbegin(), flags.cend(), [value](bool flag) { return flag == value; });
}

} // namespace

DeviceObserver::DeviceObserver(QObject* parent)
    : QObject(parent)
{}

void DeviceObserver::observe(ManagedDevice* device)
{
    // m_online doubles as the membership test. Turning a repeat away here also keeps the signals
    // from being connected twice.
    if (!device || m_online.contains(device))
        return;
    m_observedDevices.append(device);
    m_online.insert(device, isOnline(device));
    emit connectionChanged();
    // Each hash is filled just before its own signal, so a slot run directly by
    // connectionChanged() still gets measuring answers without this device.
    m_measuring.insert(device, isMeasuring(device));
    emit measurementChanged();
    m_openAndStartable.insert(device, device->isOpenAndStartable());
    emit openAndStartableChanged();

    connect(device, &ManagedDevice::opened, this, &DeviceObserver::onConnectionChanged);
    connect(device, &ManagedDevice::closed, this, &DeviceObserver::onConnectionChanged);
    connect(device, &ManagedDevice::started, this, &DeviceObserver::onMeasurementChanged);
    connect(device, &ManagedDevice::stopped, this, &DeviceObserver::onMeasurementChanged);
    connect(device, &ManagedDevice::openAndStartableChanged, this,
            &DeviceObserver::onOpenAndStartableChanged);
    connect(device, &ManagedDevice::phaseMappingChanged, this,
            &DeviceObserver::phaseMappingChanged);
    // Stored flags of a deleted device would keep counting, and its address may come back as
    // a new device that must not pass for an observed one.
    connect(device, &QObject::destroyed, this, &DeviceObserver::forget);
}

bool DeviceObserver::anyIdle() const
{
    return anyOf(m_measuring, false);
}

bool DeviceObserver::anyOffline() const
{
    return anyOf(m_online, false);
}

bool DeviceObserver::allMeasuring() const
{
    return !anyOf(m_measuring, false);
}

bool DeviceObserver::allOnline() const
{
    return !anyOf(m_online, false);
}

bool DeviceObserver::allOpenAndStartable() const
{
    return !anyOf(m_openAndStartable, false);
}

bool DeviceObserver::anyMeasuring() const
{
    return anyOf(m_measuring, true);
}

void DeviceObserver::onConnectionChanged()
{
    ManagedDevice* device = observedSender();
    if (!device)
        return;
    const bool online = isOnline(device);
    // An opened signal while true is already stored ends here. The key exists because
    // observedSender() let the device through, so the default false of value() is never taken for
    // a stored flag.
    if (m_online.value(device) == online)
        return;
    m_online.insert(device, online);
    emit connectionChanged();
}

void DeviceObserver::onMeasurementChanged()
{
    ManagedDevice* device = observedSender();
    if (!device)
        return;
    const bool measuring = isMeasuring(device);
    if (m_measuring.value(device) == measuring)
        return;
    m_measuring.insert(device, measuring);
    emit measurementChanged();
}

void DeviceObserver::onOpenAndStartableChanged()
{
    ManagedDevice* device = observedSender();
    if (!device)
        return;
    const bool openAndStartable = device->isOpenAndStartable();
    if (m_openAndStartable.value(device) == openAndStartable)
        return;
    m_openAndStartable.insert(device, openAndStartable);
    emit openAndStartableChanged();
}

// sender() is set only while a slot runs for a signal, so a plain call of one of the slots gets
// null and changes nothing.
ManagedDevice* DeviceObserver::observedSender() const
{
    auto* device = qobject_cast<ManagedDevice*>(sender());
    return device && m_online.contains(device) ? device : nullptr;
}

// When destroyed is emitted only the QObject part of the device is left, so it is matched by
// address and its state is not read.
void DeviceObserver::forget(QObject* device)
{
    if (!m_online.contains(device))
        return;
    // The pointer of the destroyed device may already read null.
    m_observedDevices.erase(std::remove_if(m_observedDevices.begin(), m_observedDevices.end(),
                                           [device](const QPointer<ManagedDevice>& observed) {
                                               return observed.isNull() ||
                                                      observed.data() == device;
                                           }),
                            m_observedDevices.end());
    m_online.remove(device);
    m_measuring.remove(device);
    m_openAndStartable.remove(device);
    // Emitted after the last hash has dropped the device, so slots see matching answers. Losing
    // the only offline device, for instance, turns allOnline() true.
    emit connectionChanged();
    emit measurementChanged();
    emit openAndStartableChanged();
}
