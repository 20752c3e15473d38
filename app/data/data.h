#pragma once

#include "data/channelkey.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>

class PdEventChannel;
class PrPdChannel;

// The registry of one kind of item (channels or parameters): the owning index by key and three
// secondary indexes by device uuid, phase and semantic that list the items in the order they
// were added. A list that becomes empty leaves its index.
template <typename Key, typename T> class ItemDataSet
{
public:
    using Ptr = QSharedPointer<T>;

    // An item already registered under the key is replaced; its raw pointers leave the
    // secondary indexes first, as they would otherwise outlive it.
    void insert(const Ptr& item)
    {
        T* raw = item.data();
        take(keyOf(*raw));
        m_byKey.insert(keyOf(*raw), item);
        m_byDevice[keyOf(*raw).deviceUuid].append(raw);
        m_byPhase[phaseOf(*raw)].append(raw);
        m_bySemantic[semanticOf(*raw)].append(raw);
    }

    // Removes the item from every index; null when the key is not registered.
    Ptr take(const Key& key)
    {
        const Ptr item = m_byKey.take(key);
        if (!item)
            return item;
        T* raw = item.data();
        removeFrom(m_byDevice, QUuid(key.deviceUuid), raw);
        removeFrom(m_byPhase, phaseOf(*raw), raw);
        removeFrom(m_bySemantic, semanticOf(*raw), raw);
        return item;
    }

    bool contains(const Key& key) const { return m_byKey.contains(key); }
    Ptr value(const Key& key) const { return m_byKey.value(key); }
    T* find(const Key& key) const { return m_byKey.value(key).data(); }
    bool hasDevice(const QUuid& device) const { return m_byDevice.contains(device); }
    QList<T*> ofDevice(const QUuid& device) const { return m_byDevice.value(device); }
    QList<T*> ofSemantic(int semantic) const { return m_bySemantic.value(semantic); }
    QList<Key> keys() const { return m_byKey.keys(); }
    QList<Ptr> values() const { return m_byKey.values(); }
    const QHash<Key, Ptr>& items() const { return m_byKey; }
    QList<QUuid> deviceKeys() const { return m_byDevice.keys(); }
    QList<int> phaseKeys() const { return m_byPhase.keys(); }

private:
    static const Key& keyOf(const T& item) { return item.key(); }
    static int phaseOf(const AbstractChannel& channel) { return channel.channelInfo().phaseId; }
    static int phaseOf(const Parameter& parameter) { return parameter.parameterInfo().phaseId; }
    static int semanticOf(const AbstractChannel& channel) { return channel.semantic(); }
    static int semanticOf(const Parameter& parameter) { return parameter.parameterInfo().semantic; }

    template <typename IndexKey>
    static void removeFrom(QHash<IndexKey, QList<T*>>& index, const IndexKey& key, T* raw)
    {
        const auto it = index.find(key);
        if (it == index.end())
            return;
        it->removeOne(raw);
        if (it->isEmpty())
            index.erase(it);
    }

    QHash<Key, Ptr> m_byKey;
    QHash<QUuid, QList<T*>> m_byDevice;
    QHash<int, QList<T*>> m_byPhase;
    QHash<int, QList<T*>> m_bySemantic;
};

using ChannelDataSet = ItemDataSet<ChannelKey, AbstractChannel>;

class ParameterDataSet : public ItemDataSet<ParameterKey, Parameter>
{
public:
    // Refuses a null parameter with a warning.
    void insert(const ParameterPtr& parameter);
    // The parameters whose origin is in the mask and whose semantic matches (-1 any).
    QList<Parameter*> filtered(int origins, int semantic) const;
};

// The kernel of one kind that processes one channel.
struct KernelKey
{
    ChannelKey channelKey;
    int kind = -1;

    bool operator==(const KernelKey& other) const
    {
        return kind == other.kind && channelKey == other.channelKey;
    }
};

inline uint qHash(const KernelKey& key, uint seed = 0)
{
    return qHash(key.channelKey, seed) ^ (uint(key.kind) * 0x9e3779b9u);
}

// Processing kernels by (channel, kind) and phase.
class KernelDataSet
{
public:
    AbstractKernelPtr kernel(const ChannelKey& channel, int phaseId, int kind) const;
    // A null kernel is not stored; another stores over the one before.
    void setKernel(const ChannelKey& channel, int kind, int phaseId,
                   const AbstractKernelPtr& kernel);
    void clear() { m_kernels.clear(); }

private:
    QHash<KernelKey, QHash<int, AbstractKernelPtr>> m_kernels;
};

// The store of one data container: its channels and parameters with look-ups by device, phase
// and semantic, the links from each channel to the channels computed from it, and the kernels of
// its processors. A plain value without locks: a container never changes a store it has handed
// out but changes a copy, which is cheap as every member is implicitly shared.
class Data
{
public:
    // Channels.
    void addChannel(const AbstractChannelPtr& channel);
    // Removes the channel and every link entry it has; returns the keys of the parameters bound
    // to it, which stay in the store.
    QList<ParameterKey> removeChannel(const ChannelKey& key);
    AbstractChannelPtr channel(const ChannelKey& key) const;
    AbstractChannel* findChannel(const ChannelKey& key) const;
    QList<ChannelKey> channelKeys() const;
    QList<AbstractChannelPtr> channels() const;
    QList<AbstractChannel*> channelsOfDevice(const QUuid& device) const;
    bool hasChannel(const QUuid& device, int semantic, int phaseId,
                    const DataContainerUuid* containerUuid = nullptr) const;
    // The earliest added matching channel of the device; allChannels receives all matches.
    AbstractChannel* findChannel(const QUuid& device, int semantic, int channelId, int phaseId,
                                 QList<AbstractChannel*>* allChannels = nullptr,
                                 const DataContainerUuid* containerUuid = nullptr) const;
    // The sibling of the given semantic: same device as key, given phase, any channel id; null
    // when there is none or it is of another class.
    FloatChannel* pdRawChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* chargeRawChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* voltageRawChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* chargeChannel(const ChannelKey& key, int phaseId) const;
    PdEventChannel* pdEventChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* pdChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* voltageChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* voltageAmplitudeChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* phaseChannel(const ChannelKey& key, int phaseId) const;
    PrPdChannel* prPdChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* chargeVwdChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* voltageVwdChannel(const ChannelKey& key, int phaseId) const;
    FloatChannel* sensitivityChannel(const ChannelKey& key, int phaseId) const;
    QList<AbstractChannel*> findChannels(int origins, int semantic, int phaseId);
    QList<const AbstractChannel*> findChannels(int origins, int semantic, int phaseId) const;

    // Channel links: destination is computed from source.
    void linkChannels(const ChannelKey& destination, const ChannelKey& source);
    QSet<ChannelKey> linkedChannels(const ChannelKey& key) const;
    bool hasSourceChannels(const ChannelKey& key) const;
    QSet<ChannelKey> sourceChannels(const ChannelKey& key, bool recursive) const;

    // Parameters.
    void addParameter(const ParameterPtr& parameter);
    void removeParameter(const ParameterKey& key);
    Parameter* findParameter(const ParameterKey& key) const;
    ParameterPtr parameter(const ParameterKey& key) const;
    bool hasParameter(const ParameterKey& key) const;
    QList<ParameterKey> parameterKeys() const;
    QList<ParameterKey> parameterKeysOfDevice(const QUuid& device) const;
    QList<Parameter*> parametersOfDevice(const QUuid& device) const;
    QList<Parameter*> parametersOfChannel(const ChannelKey& key) const;
    AbstractChannel* parameterChannel(const ParameterKey& key) const;
    QList<Parameter*> findParameters(int origins, int semantic, int phaseId);
    QList<const Parameter*> findParameters(int origins, int semantic, int phaseId) const;
    // With a channel id the parameter's channel id decides and the phase is not looked at;
    // with channel id -1 the parameter's own phase decides.
    Parameter* findParameterBySemantic(const QUuid& device, int semantic, int channelId,
                                       int phaseId, QList<Parameter*>* allParams = nullptr,
                                       const DataContainerUuid* containerUuid = nullptr) const;
    ParameterPtr findParameterBySemantic(const QUuid& device, int semantic, int channelId,
                                         int phaseId, QList<ParameterPtr>* allParams,
                                         const DataContainerUuid* containerUuid = nullptr) const;
    const Parameter*
    findParameterBySemantic(const QUuid& device, int semantic, int channelId, int phaseId,
                            QList<const Parameter*>* allParams,
                            const DataContainerUuid* containerUuid = nullptr) const;
    // The first parameter of the semantic (-1 any) bound to the channel.
    const Parameter* channelParameter(const ChannelKey& key, int semantic,
                                      QList<const Parameter*>* allParams = nullptr) const;
    // The first parameter of the parameter semantic bound to a channel of the device with
    // exactly the channel semantic and the phase (-1 any).
    const Parameter* channelParameter(const QUuid& device, int channelSemantic,
                                      int parameterSemantic, int phaseId,
                                      QList<const Parameter*>* allParams = nullptr,
                                      const DataContainerUuid* containerUuid = nullptr) const;

    // Devices, phases and kernels.
    QSet<ManagedDeviceUuid> deviceUuids() const;
    QSet<int> phaseIds() const;
    AbstractKernelPtr kernel(const ChannelKey& key, int phaseId, int kind) const;
    void setKernel(const ChannelKey& key, int kind, int phaseId, const AbstractKernelPtr& kernel);
    void clearKernels();

private:
    QList<Parameter*> matchingParameters(const QUuid& device, int semantic, int channelId,
                                         int phaseId, const DataContainerUuid* containerUuid) const;
    QList<const Parameter*> channelParameters(const ChannelKey& key, int semantic) const;
    QList<const Parameter*> channelParameters(const QUuid& device, int channelSemantic,
                                              int parameterSemantic, int phaseId,
                                              const DataContainerUuid* containerUuid) const;

    ChannelDataSet m_channels;
    QHash<ChannelKey, QSet<ChannelKey>> m_destinationsBySource;
    QHash<ChannelKey, QSet<ChannelKey>> m_sourcesByDestination;
    KernelDataSet m_kernels;
    ParameterDataSet m_parameters;
};

using DataPtr = QSharedPointer<Data>;
