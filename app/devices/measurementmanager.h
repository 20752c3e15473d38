#pragma once

#include "core/abstractmanager.h"
#include "core/devicestatesets.h"
#include "data/channelkey.h"
#include "data/datacontaineruuid.h"
#include "data/measurementstate.h"
#include "data/parameterinfo.h"
#include "devices/manageddeviceuuid.h"
#include "devices/operationmode.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>

#include <deque>
#include <functional>
#include <vector>

class AbstractChannel;
class Cable;
class ChannelView;
class DataContainerObserver;
class DeviceManager;
class VwdDataIntervalFilter;
struct ChannelData;
struct VwdDataPoint;
class JobHandle;
class ManagedDevice;
class Measurement;
class QTimer;
class Task;

// Runs one measurement at a time over the managed devices of the current task: binds task,
// measurement and devices, starts the devices under a start time-out and ends the run when every
// device has stopped. A device is never left running unwatched: cancelling during the start
// stops the devices, and a reset while a run is active stops every device before unbinding.
class MeasurementManager : public AbstractManager
{
    Q_OBJECT
public:
    static constexpr int DefaultStartTimeoutMs = 120000;

    // Devices are looked up in deviceManager, or in the core context's when it is null.
    explicit MeasurementManager(QObject* parent = nullptr, DeviceManager* deviceManager = nullptr);
    ~MeasurementManager() override;

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    void setTaskAndMeasurement(Task* task, Measurement* measurement);
    void reset();
    void stop();
    // Without relax the chunk jobs still queued are cancelled, unless keepChunks: the run
    // ends by a device's failure, and what was recorded until then is kept.
    void stopDevices(bool relax, const ManagedDeviceUuid& except, bool keepChunks = false);
    void setOperationMode(int mode);
    int operationMode() const { return m_operationMode; }
    void updateDeviceEnvironment(const QSet<ManagedDeviceUuid>& filter);
    // Hands every bound device the environment once the background worker has run what is
    // queued now. Building the environment reads the measurement's parameters through the
    // worker and waits for it; right after a run has ended the worker still stores its last
    // chunks and the saved measurement, and the GUI thread would wait behind all of that. A
    // start hands the environment over at once, so a start never runs with an old one.
    void updateDeviceEnvironmentLater();
    // True while an environment handed over later has not reached the devices yet.
    bool isDeviceEnvironmentDue() const { return m_environmentDue; }
    void applyDeviceDescription(Measurement* measurement, ManagedDevice* device);
    // Writes the cable's lengths, velocities and operating voltage and the PD filter band into
    // the measurement, for every phase it holds.
    void applyCableParameters(Measurement* measurement, const Cable* cable);

    const MeasurementState& state() const { return m_state; }
    // True from a start until the devices are told to start. The recording is described for
    // the run meanwhile, a part in each pass of the event loop, so the screens stay responsive;
    // no device delivers into it before it is whole. The state is starting throughout.
    bool isPreparing() const { return m_preparing; }
    // The last run was ended by a fault, not by a stop or cancel: a device stopped without
    // relax of its own accord, went away, or the start timed out. Its measurement is kept.
    bool endedByFault() const { return m_endedByFault; }
    Task* task() const;
    Measurement* measurement() const;
    QList<ManagedDeviceUuid> deviceUuids() const { return m_devices.keys(); }
    QList<QSharedPointer<JobHandle>> chunkJobs() const { return m_chunkJobs; }
    int startTimeout() const;
    VwdDataIntervalFilter* vwdFilter() const { return m_vwdFilter; }
    QSharedPointer<ChannelView> vwdView(int channelSemantic) const
    {
        return m_vwdViews.value(channelSemantic);
    }
    // For tests: the period in which device parameter changes are collected.
    void setParameterUpdateInterval(int milliseconds);
    // The names of the bound measuring devices that handed no data to the last run: a
    // recording of theirs holds nothing of them. Empty before the first start.
    QStringList measuringDevicesWithoutData() const;
    // How long a running measurement waits for every device to be ready before it tells the
    // operator that the measuring devices discard their data meanwhile.
    static constexpr int PartnerWaitNoticeMs = 3000;

signals:
    void started(MeasurementUuid uuid);
    void finished(bool relax, MeasurementUuid uuid);
    void measurementChanged();
    void operationModeChanged(OperationMode operationMode);
    void zeroCrossingTimeChanged(double zeroCrossingTime);

public slots:
    void cancel();
    void start(int dataContainerSemantic, int timeout);
    void start(int dataContainerSemantic);
    void onDeviceOpened(const ManagedDeviceUuid& managedDeviceUuid);
    void onDeviceStarted(const ManagedDeviceUuid& managedDeviceUuid);
    void onDeviceReadyChanged(bool ready, const ManagedDeviceUuid& managedDeviceUuid);
    void onDeviceStopped(bool relax, const ManagedDeviceUuid& managedDeviceUuid);
    void onStartTimeout();
    void onDeviceChannelDataAvailable(int channelId, int token,
                                      const ManagedDeviceUuid& managedDeviceUuid);
    void onDeviceParameterUpdateTimer();
    void onDeviceParameterChanged(const QList<int>& parameterIds,
                                  const ManagedDeviceUuid& managedDeviceUuid);
    void onDevicePhaseMappingChanged(const QHash<int, int>& phaseMapping,
                                     const ManagedDeviceUuid& managedDeviceUuid);
    void onMeasurementParameterChanged(const ParameterKey& parameterKey,
                                       const ParameterInfo& paramInfo, const QVariant& value);
    void configureVwdFilterWithChannel(const ChannelKey& channelKey, int observerKey);
    void writeVwdFilteredDataToChannels(int observerKey);

private:
    DeviceManager* deviceManager() const;
    // The bound task's cable; null with a warning when the cable manager does not know it.
    Cable* taskCable() const;
    // Whether the bound task has an HV source among its devices (known to the device manager).
    bool taskHasHvSource() const;
    // The bound device of that uuid; null with a warning for one that is not bound, and null
    // for one that has gone.
    ManagedDevice* registeredDevice(const ManagedDeviceUuid& uuid) const;
    QList<ManagedDeviceUuid> deviceList() const { return m_devices.keys(); }
    void disconnectDevice(ManagedDevice* device);
    void onDeviceDestroyed(const ManagedDeviceUuid& uuid);
    void onPartnerWaitTimeout();
    // Tells every device of the run whether all of them are ready.
    void tellPartnersReady(bool ready);
    MeasurementUuid measurementUuid() const;
    // The names of the bound devices that cannot start a run: closed, or measuring already.
    QStringList devicesThatCannotStart() const;
    // The steps of a start, run in passes of the event loop: each pass runs steps until its
    // slice of time is used or a step ends the pass. Steps that find their work list when they
    // run put their parts in front of the rest.
    struct PreparationStep
    {
        std::function<void()> work;
        bool endsPass = false;
    };
    void queuePreparationFront(std::vector<PreparationStep> steps);
    void runPreparation();
    // Runs what is left of the preparation at once, without starting the devices.
    void completePreparationWithoutStart();
    void removeDeviceChannelsInSteps(const ManagedDeviceUuid& uuid);
    void removeDeviceParametersInSteps(const ManagedDeviceUuid& uuid);
    void describeDeviceInSteps(const ManagedDeviceUuid& uuid);
    void addDeviceIdentity(Measurement* measurement, const ManagedDevice* device);
    bool addDeviceChannel(Measurement* measurement, ManagedDevice* device, int channelId);
    void addDeviceParameters(Measurement* measurement, ManagedDevice* device,
                             const QList<int>& parameterIds, const QSet<int>& addedChannels);
    // The end of a start: the devices are told to start, or, when the start was stopped or
    // cancelled meanwhile, the run ends at once without them.
    void finishStart();
    void stopDevicesWhilePreparing(bool relax);
    static ChannelData makeVwdChannelData(const AbstractChannel* channel,
                                          const VwdDataPoint& point);

    MeasurementState m_state;
    DeviceStateSets m_deviceSets;
    QTimer* m_startTimer;
    QTimer* m_preparationTimer;
    std::deque<PreparationStep> m_preparation;
    bool m_preparing = false;
    // A stop or cancel while preparing: the preparation completes, the devices stay idle and
    // the run ends with this relax.
    bool m_startWithdrawn = false;
    bool m_withdrawnRelax = false;
    // Once per start: the notice that devices wait for a partner that is not ready.
    QTimer* m_partnerWaitTimer;
    bool m_runStarted = false;
    bool m_endedByFault = false;
    QSet<ManagedDeviceUuid> m_devicesWithData;
    bool m_environmentUpdating = false;
    bool m_environmentDue = false;
    quint64 m_environmentRequest = 0;
    QHash<ParameterKey, QPair<ParameterInfo, QVariant>> m_pendingParameters;
    QTimer* m_parameterUpdateTimer;
    QHash<int, QSharedPointer<ChannelView>> m_vwdViews;
    QPointer<Task> m_task;
    QPointer<Measurement> m_measurement;
    // The device manager owns the devices and may delete one while it is bound.
    QHash<ManagedDeviceUuid, QPointer<ManagedDevice>> m_devices;
    DataContainerObserver* m_observer;
    VwdDataIntervalFilter* m_vwdFilter = nullptr;
    QList<QSharedPointer<JobHandle>> m_chunkJobs;
    int m_operationMode = -1;
    int m_hvSourceType = -1;
    DeviceManager* m_deviceManager;
};
