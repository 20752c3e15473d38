#pragma once

#include "data/channelinfo.h"
#include "data/channelkey.h"
#include "data/datacontaineruuid.h"
#include "data/parameterinfo.h"
#include "data/timespan.h"
#include "devices/manageddeviceuuid.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QVariant>

class AbstractChannel;
class AbstractChannelView;
class ChannelPlotView;
class Data;
class DataContainerController;
class JobHandle;
class Parameter;
class ParameterView;
struct ChannelData;
namespace Db {
class DataContainerEntity;
} // namespace Db

// The kind of a data container; stored in its record and carried in signals.
enum DataContainerSemantic
{
    DataContainerSemanticUndefined = 0,
    DataContainerSemanticTask = 1,
    DataContainerSemanticCalibrationLength = 2,
    DataContainerSemanticCalibrationVelocity = 3,
    DataContainerSemanticPdInceptionVoltage = 4,
    DataContainerSemanticPdExtinctionVoltage = 5,
    DataContainerSemanticDisturbanceLevel = 6,
    DataContainerSemanticMeasurement = 7,
    DataContainerSemanticReport = 8,
    DataContainerSemanticChannelPlot = 9,
    DataContainerSemanticSensitivityCheck = 10,
    DataContainerSemanticPinpointing = 11,
};

// The common base of tasks, measurements, reports and channel plots. It joins the container's
// record, its store of channels, parameters, links and kernels, and its controller.
//
// Structural changes run in the calling thread and never change a store that was handed out:
// the store is copied, the copy changed and the pointer swapped, so every job keeps working on
// the snapshot it was given. Changes of chunk data and parameter values go to the controller,
// which makes jobs of them for the background worker.
class DataContainer : public QObject
{
    Q_OBJECT
public:
    // Loaded containers: starts with a copy of the given store.
    DataContainer(DataContainerController* controller, Db::DataContainerEntity* entity,
                  const Data& data, QObject* parent = nullptr);
    // New containers: an empty store, the current time and the program version parameter.
    DataContainer(DataContainerController* controller, Db::DataContainerEntity* entity,
                  QObject* parent = nullptr);
    ~DataContainer() override;

    virtual bool isPersistent() const;
    virtual bool isDeleted() const;
    virtual bool isModified() const;
    virtual void setSemantic(int semantic);
    virtual bool setEntity(const Db::DataContainerEntity& entity);
    virtual bool reload();
    virtual bool save();

    QSharedPointer<Data> data() const { return m_data; }
    DataContainerController* controller() const { return m_controller; }
    const Db::DataContainerEntity& entity() const { return *m_entity; }
    QUuid entityId() const;
    DataContainerUuid dataContainerUuid() const;
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& createdAt);
    QString path() const;
    int semantic() const;
    void notifyChanged();
    void importEntity(const Db::DataContainerEntity& entity);

    // Channels.
    AbstractChannel* addChannel(const ChannelInfo& info, const ManagedDeviceUuid& device,
                                bool* alreadyAdded = nullptr);
    AbstractChannel* addChannel(DataContainer* source, const ChannelKey& sourceKey,
                                const Timespan& span);
    QSharedPointer<AbstractChannel> createChannel(const ChannelInfo& info,
                                                  const ManagedDeviceUuid& device) const;
    bool removeChannel(const ChannelKey& key);
    void removeChannels(const ManagedDeviceUuid& device);
    void linkChannels(const ChannelKey& destination, const ChannelKey& source);
    bool readyForChannelChange(const ChannelKey& key, const ChannelData& data) const;
    QSharedPointer<JobHandle> appendChannelData(const ChannelKey& key, const ChannelData& data);
    QSharedPointer<JobHandle> insertChannelData(const ChannelKey& key, const ChannelData& data);
    QSharedPointer<JobHandle> replaceChannelData(const ChannelKey& key, const ChannelData& data,
                                                 const Timespan& replaced);
    void readChannel(const ChannelKey& key, const Timespan& span);
    // For a container that is being removed with its folder: later changes of its channels'
    // data are dropped quietly (their count is logged once).
    void dropChannelChanges();
    void freeChannelData();
    void refreshChannelView(QSharedPointer<AbstractChannelView> view);
    void refreshChannelPlotView(QSharedPointer<ChannelPlotView> view);

    // Parameters.
    void beginAddParameters();
    void endAddParameters();
    Parameter* addParameter(const ParameterInfo& info, const ManagedDeviceUuid& device,
                            bool* alreadyAdded, const QVariant& value);
    bool removeParameter(const ParameterKey& key);
    bool removeParameters(const ManagedDeviceUuid& device);
    bool removeParameters(const QSet<int>& semantics, int phaseId);
    void assignParameters(DataContainer* source, const QSet<int>& semantics, int phaseId);
    // Queues a copy of the source's values into this container's parameters, pairs of (target,
    // source) keys; the worker, which owns the values, copies them.
    void copyParameterValues(DataContainer* source,
                             const QList<QPair<ParameterKey, ParameterKey>>& pairs);
    void setParameterValue(const ParameterKey& key, const QVariant& value);
    void setParameterValues(const QList<QPair<ParameterKey, QVariant>>& values);
    // With wait, blocks for the worker for a bounded time; false when the view was not filled.
    bool refreshParameterView(QSharedPointer<ParameterView> view, bool wait);
    // The current value of the first matching parameter, read through a view; ok is false when
    // none matches or the worker did not fill the view in time.
    QVariant parameterValue(const ManagedDeviceUuid& device, int semantic, int channelId,
                            int phaseId, bool* ok = nullptr);

    // Kernels; the only changes made to the current store in place.
    void registerKernel(const ChannelKey& key, int phaseId, int kind);
    void clearKernels();

signals:
    void destroyed(DataContainer* pDataContainer);
    void changed(QUuid id);
    void createdAtChanged(QDateTime createdAt);
    void pathChanged(QString path);
    void semanticChanged(int semantic);
    void uuidChanged(DataContainerUuid uuid);
    void parameterAdded(ParameterKey parameterKey);
    void parameterRemoving(ParameterKey parameterKey);
    void channelAdded(ChannelKey channelKey);
    void channelRemoving(ChannelKey channelKey);
    void channelRemoveAfter(ChannelKey channelKey);

private:
    enum class ChunkOperation
    {
        Append,
        Insert,
        Replace,
    };

    QSharedPointer<JobHandle> changeChannelData(ChunkOperation operation, const ChannelKey& key,
                                                const ChannelData& data, const Timespan& replaced);
    // The next automatic channel id whose key is free in the current store.
    int nextAutomaticChannelId(const ManagedDeviceUuid& device);
    AbstractChannel* registerChannel(const QSharedPointer<AbstractChannel>& channel);
    // The store after a copy-on-write change.
    template <typename Change> void changeData(Change change);

    DataContainerController* m_controller;
    Db::DataContainerEntity* m_entity;
    QSharedPointer<Data> m_data;
    bool m_addingParameters = false;
    QSet<ParameterKey> m_pendingParameterKeys;
    int m_nextChannelId = -1;
    int m_nextParameterId = -1;
};

Q_DECLARE_METATYPE(DataContainer*)
