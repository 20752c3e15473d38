/*
 * Keeps channels, parameters and kernels in keyed sets and answers searches over them. Channels
 * and parameters are tied by key, not by pointer: a parameter names its channel by id, and the
 * full channel key is put together from the parameter's own container and device. Links between
 * source and destination channels are held in two hashes that mirror each other, so linking and
 * removing have to change both. A search for a single item gives the first match and logs further
 * ones when the caller passes no list for them.
 */
#include "data/data.h"

#include "data/channels/pdeventchannel.h"
#include "data/channels/prpdchannel.h"

#include "data/channelfilter.h"
#include "data/parameterfilter.h"

#include <QDebug>

namespace {

const char* const Tag = "[Data]:";

// The first match; all matches go to the list when one is given, and more than one match
// without a list is reported, since the caller may be missing some.
template <typename T, typename Warn>
T* firstMatch(const QList<T*>& matches, QList<T*>* all, Warn warnMissedMatches)
{
    // Without a match the caller's list stays as it was, so the null result, not the list, tells
    // that nothing was found.
    if (matches.isEmpty())
        return nullptr;
    if (all)
        *all = matches;
    else if (matches.size() > 1)
        warnMissedMatches(int(matches.size()));
    return matches.first();
}

// Takes key out of the link sets of the given entries; a set that becomes empty goes.
void dropFromLinks(QHash<ChannelKey, QSet<ChannelKey>>& links, const QSet<ChannelKey>& entries,
                   const ChannelKey& key)
{
    for (const ChannelKey& entry : entries) {
        // Uses find because operator[] would create an empty set for a missing entry. The loop
        // walks entries, a separate set, so erasing from links does not disturb it.
        const auto it = links.find(entry);
        if (it == links.end())
            continue;
        it->remove(key);
        if (it->isEmpty())
            links.erase(it);
    }
}

// An unbound parameter has channel id -1, which would go into the key as it is; the callers
// therefore test for -1 first.
ChannelKey boundChannelKey(const Parameter& parameter)
{
    const ParameterKey& key = parameter.key();
    return ChannelKey(key.containerUuid, key.deviceUuid, parameter.parameterInfo().channelId);
}

} // namespace

void ParameterDataSet::insert(const ParameterPtr& parameter)
{
    if (!parameter) {
        qWarning() << "[ParameterDataSet]:"
                   << "Parameter is null!";
        return;
    }
    ItemDataSet::insert(parameter);
}

QList<Parameter*> ParameterDataSet::filtered(int origins, int semantic) const
{
    QList<Parameter*> result;
    // Phase is not tested here, because that test also takes the parameter's channel, which this
    // set does not know; Data::findParameters adds it.
    const ParameterFilter filter(semantic, -1, -1, origins);
    for (const ParameterPtr& parameter : items()) {
        if (filter.matchesOrigin(*parameter) && filter.matchesSemantic(*parameter))
            result.append(parameter.data());
    }
    return result;
}

// Null when the channel and kind have no kernels or none for this phase. The order is phaseId,
// kind here but kind, phaseId in setKernel; both are int, so the compiler does not notice a swap.
AbstractKernelPtr KernelDataSet::kernel(const ChannelKey& channel, int phaseId, int kind) const
{
    const auto it = m_kernels.constFind(KernelKey{channel, kind});
    if (it == m_kernels.cend())
        return AbstractKernelPtr();
    return it->value(phaseId);
}

void KernelDataSet::setKernel(const ChannelKey& channel, int kind, int phaseId,
                              const AbstractKernelPtr& kernel)
{
    if (!kernel) {
        qDebug() << "[KernelDataSet]:"
                 << "Kernel is null.";
        return;
    }
    // Creates the inner hash on first use; the null check comes before it, so a rejected kernel
    // leaves no empty entry behind.
    QHash<int, AbstractKernelPtr>& byPhase = m_kernels[KernelKey{channel, kind}];
    // A second kernel for the same channel, kind and phase is logged but still replaces the first.
    if (byPhase.contains(phaseId))
        qDebug() << "[KernelDataSet]:"
                 << "Kernel already set.";
    byPhase.insert(phaseId, kernel);
}

void Data::addChannel(const AbstractChannelPtr& channel)
{
    // A null must not get into the set, since findChannels dereferences each item. It is ignored
    // without a message, unlike a null parameter.
    if (channel)
        m_channels.insert(channel);
}

// Takes out the channel and its links but leaves its parameters registered; the caller gets their
// keys and can pass them to removeParameter. The key does not have to belong to a registered
// channel.
QList<ParameterKey> Data::removeChannel(const ChannelKey& key)
{
    QList<ParameterKey> bound;
    for (Parameter* parameter : m_parameters.ofDevice(key.deviceUuid)) {
        // With id -1 every parameter of the device in this container counts as bound, whatever its
        // channel.
        if ((key.id == -1 || parameter->parameterInfo().channelId == key.id) &&
            parameter->key().containerUuid == key.containerUuid)
            bound.append(parameter->key());
    }
    m_channels.take(key);

    // Every link entry goes, so that no look-up leads to the removed channel any more.
    dropFromLinks(m_sourcesByDestination, m_destinationsBySource.take(key), key);
    // The call before treats the key as a source and makes its destinations forget it; this one
    // treats it as a destination and makes its sources forget it. With links A to B and B to C,
    // removing B empties both hashes, and A and C are not joined to each other.
    dropFromLinks(m_destinationsBySource, m_sourcesByDestination.take(key), key);
    return bound;
}

AbstractChannelPtr Data::channel(const ChannelKey& key) const
{
    return m_channels.value(key);
}

AbstractChannel* Data::findChannel(const ChannelKey& key) const
{
    return m_channels.find(key);
}

QList<ChannelKey> Data::channelKeys() const
{
    return m_channels.keys();
}

QList<AbstractChannelPtr> Data::channels() const
{
    return m_channels.values();
}

QList<AbstractChannel*> Data::channelsOfDevice(const QUuid& device) const
{
    return m_channels.ofDevice(device);
}

bool Data::hasChannel(const QUuid& device, int semantic, int phaseId,
                      const DataContainerUuid* containerUuid) const
{
    // Starts from the channels of the semantic and stops at the first hit. A phaseId of -1 accepts
    // every phase, and a null containerUuid every container.
    for (const AbstractChannel* channel : m_channels.ofSemantic(semantic)) {
        if (channel->key().deviceUuid == device &&
            (phaseId == -1 || channel->channelInfo().phaseId == phaseId) &&
            (!containerUuid || channel->key().containerUuid == *containerUuid))
            return true;
    }
    return false;
}

AbstractChannel* Data::findChannel(const QUuid& device, int semantic, int channelId, int phaseId,
                                   QList<AbstractChannel*>* allChannels,
                                   const DataContainerUuid* containerUuid) const
{
    // Origins are fixed at 3 here, while findChannels lets the caller choose them. The filter is
    // not given the id and the container, so the loop tests those itself, with -1 and null meaning
    // no restriction.
    const ChannelFilter filter(semantic, phaseId, 3);
    QList<AbstractChannel*> matches;
    for (AbstractChannel* channel : m_channels.ofDevice(device)) {
        if (filter.matches(*channel) && (channelId == -1 || channel->key().id == channelId) &&
            (!containerUuid || channel->key().containerUuid == *containerUuid))
            matches.append(channel);
    }
    return firstMatch(matches, allChannels, [](int count) {
        qWarning() << Tag << "Found" << count
                   << "channels. But there was no allChannels list specified. Channels might be "
                      "missed!";
    });
}

QList<AbstractChannel*> Data::findChannels(int origins, int semantic, int phaseId)
{
    QList<AbstractChannel*> result;
    const ChannelFilter filter(semantic, phaseId, origins);
    for (const AbstractChannelPtr& channel : m_channels.items()) {
        if (filter.matches(*channel))
            result.append(channel.data());
    }
    return result;
}

QList<const AbstractChannel*> Data::findChannels(int origins, int semantic, int phaseId) const
{
    QList<const AbstractChannel*> result;
    // The cast selects the non-const overload, which only reads; without it the call would pick
    // this const overload again.
    for (AbstractChannel* channel :
         const_cast<Data*>(this)->findChannels(origins, semantic, phaseId))
        result.append(channel);
    return result;
}

void Data::linkChannels(const ChannelKey& destination, const ChannelKey& source)
{
    // Both directions are written together, because removeChannel uses each hash to find the
    // entries to clean in the other. Linking the same pair twice changes nothing, and neither
    // channel has to be registered.
    m_destinationsBySource[source].insert(destination);
    m_sourcesByDestination[destination].insert(source);
}

QSet<ChannelKey> Data::linkedChannels(const ChannelKey& key) const
{
    // Direct destinations only; unlike sourceChannels this does not follow the links further.
    return m_destinationsBySource.value(key);
}

bool Data::hasSourceChannels(const ChannelKey& key) const
{
    return !sourceChannels(key, false).isEmpty();
}

QSet<ChannelKey> Data::sourceChannels(const ChannelKey& key, bool recursive) const
{
    const auto it = m_sourcesByDestination.constFind(key);
    if (it == m_sourcesByDestination.cend())
        return {};
    QSet<ChannelKey> result = *it;
    if (!recursive)
        return result;
    // The result doubles as the record of keys already seen, and work holds those whose own
    // sources are still to be looked up. If B feeds C and A feeds B, asking for C starts with {B},
    // adds A while B is handled, and ends after A adds nothing. The key asked for appears in the
    // result only when the links form a cycle.
    QList<ChannelKey> work = result.values();
    while (!work.isEmpty()) {
        const ChannelKey next = work.takeFirst();
        for (const ChannelKey& source : m_sourcesByDestination.value(next)) {
            // A key seen before is not walked again, so even a faulty cyclic link ends.
            if (!result.contains(source)) {
                result.insert(source);
                work.append(source);
            }
        }
    }
    return result;
}

void Data::addParameter(const ParameterPtr& parameter)
{
    if (!parameter) {
        qWarning() << Tag << "Parameter is null!";
        return;
    }
    m_parameters.insert(parameter);
}

void Data::removeParameter(const ParameterKey& key)
{
    if (!m_parameters.contains(key)) {
        qWarning() << Tag << "Parameter not registered!";
        return;
    }
    // Only the set's own reference goes. A ParameterPtr obtained earlier keeps the object alive, a
    // raw pointer from findParameter does not.
    m_parameters.take(key);
}

Parameter* Data::findParameter(const ParameterKey& key) const
{
    return m_parameters.find(key);
}

ParameterPtr Data::parameter(const ParameterKey& key) const
{
    return m_parameters.value(key);
}

bool Data::hasParameter(const ParameterKey& key) const
{
    return m_parameters.contains(key);
}

QList<ParameterKey> Data::parameterKeys() const
{
    return m_parameters.keys();
}

QList<ParameterKey> Data::parameterKeysOfDevice(const QUuid& device) const
{
    QList<ParameterKey> keys;
    for (const Parameter* parameter : m_parameters.ofDevice(device))
        keys.append(parameter->key());
    return keys;
}

QList<Parameter*> Data::parametersOfDevice(const QUuid& device) const
{
    return m_parameters.ofDevice(device);
}

QList<Parameter*> Data::parametersOfChannel(const ChannelKey& key) const
{
    QList<Parameter*> result;
    if (!m_channels.contains(key)) {
        qWarning() << Tag << "channelKey" << key << "does not exist!";
        return result;
    }
    for (Parameter* parameter : m_parameters.ofDevice(key.deviceUuid)) {
        if (parameter->parameterInfo().channelId == key.id)
            result.append(parameter);
    }
    return result;
}

// Null in three cases: the parameter is unknown, it is bound to no channel, or its channel is not
// registered.
AbstractChannel* Data::parameterChannel(const ParameterKey& key) const
{
    const Parameter* parameter = m_parameters.find(key);
    if (!parameter || parameter->parameterInfo().channelId == -1)
        return nullptr;
    return m_channels.find(boundChannelKey(*parameter));
}

QList<Parameter*> Data::findParameters(int origins, int semantic, int phaseId)
{
    QList<Parameter*> result;
    const ParameterFilter filter(semantic, phaseId, -1, origins);
    for (Parameter* parameter : m_parameters.filtered(origins, semantic)) {
        // The channel passed along is null for a parameter without a registered channel, so the
        // phase test has to cope with that.
        if (filter.matchesPhase(*parameter, parameterChannel(parameter->key())))
            result.append(parameter);
    }
    return result;
}

QList<const Parameter*> Data::findParameters(int origins, int semantic, int phaseId) const
{
    QList<const Parameter*> result;
    for (Parameter* parameter : const_cast<Data*>(this)->findParameters(origins, semantic, phaseId))
        result.append(parameter);
    return result;
}

QList<Parameter*> Data::matchingParameters(const QUuid& device, int semantic, int channelId,
                                           int phaseId,
                                           const DataContainerUuid* containerUuid) const
{
    QList<Parameter*> matches;
    for (Parameter* parameter : m_parameters.ofDevice(device)) {
        const ParameterInfo& info = parameter->parameterInfo();
        if (semantic != -1 && info.semantic != semantic)
            continue;
        // A given channelId decides alone and phaseId is then ignored; the phase counts only when
        // channelId is -1. For a parameter of channel 7 and phase 1, a search with channelId 7 and
        // phaseId 2 accepts it, while one with channelId -1 and phaseId 2 rejects it. The phase
        // compared is the parameter's own, not that of its channel.
        if (channelId == -1 ? (phaseId != -1 && info.phaseId != phaseId)
                            : info.channelId != channelId)
            continue;
        if (!ParameterFilter::matchesContainer(*parameter, containerUuid))
            continue;
        matches.append(parameter);
    }
    return matches;
}

namespace {

void warnMissedParameters(int count)
{
    qDebug() << Tag << "Found" << count
             << "parameters. But there was no allParams list specified. Parameters might be "
                "missed!";
}

} // namespace

Parameter* Data::findParameterBySemantic(const QUuid& device, int semantic, int channelId,
                                         int phaseId, QList<Parameter*>* allParams,
                                         const DataContainerUuid* containerUuid) const
{
    // An unknown device ends the search early and leaves allParams untouched, just as a search
    // without a match does.
    if (!m_parameters.hasDevice(device))
        return nullptr;
    return firstMatch(matchingParameters(device, semantic, channelId, phaseId, containerUuid),
                      allParams, warnMissedParameters);
}

ParameterPtr Data::findParameterBySemantic(const QUuid& device, int semantic, int channelId,
                                           int phaseId, QList<ParameterPtr>* allParams,
                                           const DataContainerUuid* containerUuid) const
{
    // The local list is handed on only when the caller wants all matches; passing it regardless
    // would silence the report of missed ones.
    QList<Parameter*> all;
    Parameter* first = findParameterBySemantic(device, semantic, channelId, phaseId,
                                               allParams ? &all : nullptr, containerUuid);
    if (!first)
        return ParameterPtr();
    if (allParams) {
        allParams->clear();
        // The search yields raw pointers, so each match is looked up again by its key to get the
        // pointer that shares ownership.
        for (const Parameter* parameter : qAsConst(all))
            allParams->append(m_parameters.value(parameter->key()));
    }
    return m_parameters.value(first->key());
}

const Parameter* Data::findParameterBySemantic(const QUuid& device, int semantic, int channelId,
                                               int phaseId, QList<const Parameter*>* allParams,
                                               const DataContainerUuid* containerUuid) const
{
    QList<Parameter*> all;
    // The type of the list pointer selects the overload. A bare nullptr in its place would fit all
    // three overloads and be ambiguous, which is why the conditional with &all is needed even
    // without a list.
    const Parameter* first = findParameterBySemantic(device, semantic, channelId, phaseId,
                                                     allParams ? &all : nullptr, containerUuid);
    if (first && allParams) {
        allParams->clear();
        for (const Parameter* parameter : qAsConst(all))
            allParams->append(parameter);
    }
    return first;
}

const Parameter* Data::channelParameter(const ChannelKey& key, int semantic,
                                        QList<const Parameter*>* allParams) const
{
    if (!m_channels.contains(key)) {
        qWarning() << Tag << "channelKey" << key << "does not exist!";
        return nullptr;
    }
    QList<const Parameter*> matches;
    for (const Parameter* parameter : m_parameters.filtered(3, semantic)) {
        // Compares the whole key, so a parameter with the same channel id but another device or
        // container does not match.
        if (parameter->parameterInfo().channelId != -1 && boundChannelKey(*parameter) == key)
            matches.append(parameter);
    }
    return firstMatch(matches, allParams, [](int count) {
        qDebug() << Q_FUNC_INFO << "Found" << count
                 << "parameters. But there was no allParams list specified. Parameters might be "
                    "missed!";
    });
}

const Parameter* Data::channelParameter(const QUuid& device, int channelSemantic,
                                        int parameterSemantic, int phaseId,
                                        QList<const Parameter*>* allParams,
                                        const DataContainerUuid* containerUuid) const
{
    QList<const Parameter*> matches;
    for (const Parameter* parameter : m_parameters.filtered(3, parameterSemantic)) {
        if (parameter->parameterInfo().channelId == -1 || parameter->deviceUuid() != device ||
            !ParameterFilter::matchesContainer(*parameter, containerUuid))
            continue;
        // The channel is not known in advance, so each parameter's own channel is looked up and
        // judged. Parameters whose channel is not registered drop out, and phaseId is compared
        // with the channel's phase rather than the parameter's.
        const AbstractChannel* channel = m_channels.find(boundChannelKey(*parameter));
        if (channel && channel->semantic() == channelSemantic &&
            (phaseId == -1 || channel->channelInfo().phaseId == phaseId))
            matches.append(parameter);
    }
    return firstMatch(matches, allParams, [](int count) {
        qDebug() << Q_FUNC_INFO << "Found" << count
                 << "parameters. But there was no allParams list specified. Parameters might be "
                    "missed!";
    });
}

QSet<ManagedDeviceUuid> Data::deviceUuids() const
{
    QSet<ManagedDeviceUuid> uuids;
    for (const QUuid& uuid : m_channels.deviceKeys())
        uuids.insert(uuid);
    for (const QUuid& uuid : m_parameters.deviceKeys())
        uuids.insert(uuid);
    // A device counts as soon as it has a channel or a parameter. The default uuid is taken out
    // last, so that entries filed under it do not show up as a device.
    uuids.remove(ManagedDeviceUuid());
    return uuids;
}

QSet<int> Data::phaseIds() const
{
    QSet<int> ids;
    for (int id : m_channels.phaseKeys())
        ids.insert(id);
    for (int id : m_parameters.phaseKeys())
        ids.insert(id);
    // The searches take -1 as any phase, so it is not reported as a phase of its own.
    ids.remove(-1);
    return ids;
}

AbstractKernelPtr Data::kernel(const ChannelKey& key, int phaseId, int kind) const
{
    return m_kernels.kernel(key, phaseId, kind);
}

void Data::setKernel(const ChannelKey& key, int kind, int phaseId, const AbstractKernelPtr& kernel)
{
    m_kernels.setKernel(key, kind, phaseId, kernel);
}

void Data::clearKernels()
{
    // Removing a channel does not touch its kernels; they stay under its key until they are
    // replaced or cleared here.
    m_kernels.clear();
}

namespace {

// The key supplies only the device; its id and container do not narrow the search, and the first
// channel with the semantic and phase is taken. The dynamic_cast turns a channel of another class
// into null, so null means either missing or of the wrong type.
template <typename ChannelT>
ChannelT* sibling(const Data& data, const ChannelKey& key, int semantic, int phaseId)
{
    QList<AbstractChannel*> all;
    // Passing the list keeps findChannel from logging further matches; its return value is the
    // list's first item and can be ignored.
    data.findChannel(key.deviceUuid, semantic, -1, phaseId, &all);
    return all.isEmpty() ? nullptr : dynamic_cast<ChannelT*>(all.first());
}

} // namespace

FloatChannel* Data::pdRawChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 1, phaseId);
}

FloatChannel* Data::chargeRawChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 2, phaseId);
}

FloatChannel* Data::voltageRawChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 3, phaseId);
}

FloatChannel* Data::chargeChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10000, phaseId);
}

PdEventChannel* Data::pdEventChannel(const ChannelKey& key, int phaseId) const
{
    // The class must fit the channel stored under this semantic: asking for a FloatChannel with
    // 10001 would give null for a PdEventChannel.
    return sibling<PdEventChannel>(*this, key, 10001, phaseId);
}

FloatChannel* Data::pdChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10002, phaseId);
}

FloatChannel* Data::voltageChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10004, phaseId);
}

FloatChannel* Data::voltageAmplitudeChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10005, phaseId);
}

FloatChannel* Data::phaseChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10006, phaseId);
}

// A channel found here may still have no matrix, so callers have to test both the channel and its
// prPdMatrix() for null.
PrPdChannel* Data::prPdChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<PrPdChannel>(*this, key, 10008, phaseId);
}

FloatChannel* Data::chargeVwdChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10009, phaseId);
}

FloatChannel* Data::voltageVwdChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10010, phaseId);
}

// Like the accessors above, this lends a raw pointer without sharing ownership; code that must
// keep the channel beyond removeChannel should hold the pointer from channel() instead.
FloatChannel* Data::sensitivityChannel(const ChannelKey& key, int phaseId) const
{
    return sibling<FloatChannel>(*this, key, 10011, phaseId);
}
