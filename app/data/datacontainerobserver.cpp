/*
 * Turns the changes of one data container into a filtered stream of signals for one owner.
 * Channels and parameters come in either from a sweep of the container's current store, run when a
 * container is set or a filter is added, or from the container's own signals. Both routes end in
 * the same slots, which check the filters and use the sets of reported keys to prevent double
 * reports. For parameters whose values are followed, a shared view is held as well and its changes
 * are passed on. Filters outlive a change of container and are applied to the next one.
 */
#include "data/datacontainerobserver.h"

#include "core/corecontext.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"

namespace {

// Origin bits of the container's own parameters and of its devices' parameters.
constexpr int ContainerAndDeviceParameters = 3;

} // namespace

DataContainerObserver::DataContainerObserver(int observerKey, QObject* parent)
    : QObject(parent)
    , m_observerKey(observerKey)
{}

// The owner is told nothing when the observer itself goes away; the views go with it.
DataContainerObserver::~DataContainerObserver() = default;

// Passing null only leaves the present container. With a different container, the old one's items
// are reported as removing before the new one's are reported as added, so the owner never sees the
// two mixed.
void DataContainerObserver::setDataContainer(DataContainer* container)
{
    if (m_container == container)
        return;
    if (m_container)
        leaveContainer();
    if (!container)
        return;
    m_container = container;
    reportParameters(ContainerAndDeviceParameters);
    reportChannels(nullptr);
    connect(container, &DataContainer::channelAdded, this, &DataContainerObserver::onChannelAdded,
            Qt::UniqueConnection);
    connect(container, &DataContainer::channelRemoving, this,
            &DataContainerObserver::onChannelRemoving, Qt::UniqueConnection);
    connect(container, &DataContainer::parameterAdded, this,
            &DataContainerObserver::onParameterAdded, Qt::UniqueConnection);
    connect(container, &DataContainer::parameterRemoving, this,
            &DataContainerObserver::onParameterRemoving, Qt::UniqueConnection);
    // DataContainer declares its own destroyed signal, which hides the one of QObject, so this
    // connects the signal that carries a DataContainer pointer, as onDestroyed expects.
    connect(container, &DataContainer::destroyed, this, &DataContainerObserver::onDestroyed);
}

// The order matters: the container is disconnected first so that it can't call back during the
// teardown, and m_container is cleared last because onChannelRemoving returns early without it.
// The loops run over copies of the sets, since the slots they call erase keys from the members.
void DataContainerObserver::leaveContainer()
{
    disconnect(m_container.data(), nullptr, this, nullptr);
    const QSet<ChannelKey> channels = m_reportedChannels;
    for (const ChannelKey& key : channels)
        onChannelRemoving(key);
    const QSet<ParameterKey> parameters = m_reportedParameters;
    for (const ParameterKey& key : parameters)
        onParameterRemoving(key);
    m_container = nullptr;
}

void DataContainerObserver::reportParameters(int origins)
{
    // The local shared pointer keeps this snapshot, and the raw parameter pointers taken from it,
    // alive even if a connected slot makes the container swap in a new store during the loop.
    const QSharedPointer<Data> data = m_container->data();
    if (!data)
        return;
    for (const Parameter* parameter :
         static_cast<const Data&>(*data).findParameters(origins, -1, -1))
        onParameterAdded(parameter->key());
}

// With null, each channel goes to onChannelAdded to be checked against all filters. With a filter,
// channels that are already reported or don't match it are skipped first. onChannelAdded still
// checks the registered filters, so the given one must be in m_channelFilters before this call.
void DataContainerObserver::reportChannels(const ChannelFilter* only)
{
    const QSharedPointer<Data> data = m_container->data();
    if (!data)
        return;
    for (const ChannelKey& key : data->channelKeys()) {
        if (only) {
            const AbstractChannel* channel = data->findChannel(key);
            if (!channel || m_reportedChannels.contains(key) || !only->matches(*channel))
                continue;
        }
        onChannelAdded(key);
    }
}

void DataContainerObserver::onChannelAdded(ChannelKey channelKey)
{
    if (!m_container || m_reportedChannels.contains(channelKey))
        return;
    const QSharedPointer<Data> data = m_container->data();
    const AbstractChannel* channel = data ? data->findChannel(channelKey) : nullptr;
    if (!channel)
        return;
    for (const ChannelFilter& filter : qAsConst(m_channelFilters)) {
        if (filter.matches(*channel)) {
            m_reportedChannels.insert(channelKey);
            emit channelAdded(channelKey, m_observerKey);
            return;
        }
    }
}

void DataContainerObserver::onChannelRemoving(ChannelKey channelKey)
{
    if (!m_container)
        return;
    const QSharedPointer<Data> data = m_container->data();
    if (!data || !data->findChannel(channelKey))
        return;
    // remove() returns false for a key that was never reported, so the owner hears of a removal
    // only for channels it was told about, and once for each report.
    if (m_reportedChannels.remove(channelKey))
        emit channelRemoving(channelKey, m_observerKey);
}

void DataContainerObserver::onParameterAdded(ParameterKey parameterKey)
{
    if (!m_container || m_reportedParameters.contains(parameterKey))
        return;
    const QSharedPointer<Data> data = m_container->data();
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter)
        return;
    // A parameter of a channel is matched by that channel's phase and semantic.
    const AbstractChannel* channel = nullptr;
    // A channelId of -1 means the parameter belongs to no channel, and the filters then get a null
    // channel. Otherwise the channel's key is rebuilt from the container's id, the parameter's
    // device and the channel id. data can't be null here, because a parameter was found in it.
    if (parameter->parameterInfo().channelId != -1)
        channel = data->findChannel(ChannelKey(DataContainerUuid(m_container->entityId()),
                                               parameterKey.deviceUuid,
                                               parameter->parameterInfo().channelId));
    const ParameterFilter* match = nullptr;
    for (const ParameterFilter& filter : qAsConst(m_parameterFilters)) {
        if (filter.matches(*parameter, channel)) {
            match = &filter;
            break;
        }
    }
    // A parameter without a match isn't recorded, so a filter added later can still pick it up.
    if (!match)
        return;
    m_reportedParameters.insert(parameterKey);
    // Read before any signal is emitted, because match points into m_parameterFilters and a
    // connected slot could change that list. The flags combine: 1 emits only parameterAdded, 2
    // only follows the value, 3 does both.
    const int notifications = m_parameterNotifications.value(*match);
    if (notifications & ReportParameter)
        emit parameterAdded(parameterKey, m_observerKey);
    if (notifications & FollowValue) {
        const QSharedPointer<ParameterView> view =
            CoreContext::instance()->parameterViewRepository()->view(m_container, parameter,
                                                                     m_observerKey);
        if (!view)
            return;
        m_parameterViews.insert(parameterKey, view);
        connect(
            view.data(),
            QOverload<ParameterKey, ParameterInfo, QVariant, int>::of(&ParameterView::dataChanged),
            this, &DataContainerObserver::onParameterChanged, Qt::UniqueConnection);
        // The signal covers only later changes, so the value the view already holds is passed on
        // by hand. If it is still invalid, onParameterChanged drops it and the owner gets the
        // first valid one.
        onParameterChanged(parameterKey, parameter->parameterInfo(), view->data(), m_observerKey);
    }
}

void DataContainerObserver::onParameterChanged(ParameterKey parameterKey, ParameterInfo paramInfo,
                                               QVariant value, int key)
{
    if (!m_container || !value.isValid())
        return;
    const QSharedPointer<Data> data = m_container->data();
    if (!data || !data->findParameter(parameterKey))
        return;
    emit parameterChanged(parameterKey, paramInfo, value, key);
}

void DataContainerObserver::onParameterRemoving(ParameterKey parameterKey)
{
    if (!m_reportedParameters.contains(parameterKey))
        return;
    // Emitted whatever the filter's flags were, so a parameter that is only followed gets this
    // signal without an earlier parameterAdded. The view is released after the signal.
    emit parameterRemoving(parameterKey, m_observerKey);
    m_reportedParameters.remove(parameterKey);
    m_parameterViews.remove(parameterKey);
}

void DataContainerObserver::onDestroyed(DataContainer* dataContainer)
{
    // The comparison ignores a container that is no longer the observed one.
    if (dataContainer && dataContainer == m_container.data())
        leaveContainer();
}

void DataContainerObserver::addChannelFilter(int semantic, int phaseId, int origins)
{
    addChannelFilter(ChannelFilter(semantic, phaseId, origins));
}

void DataContainerObserver::addChannelKey(const ChannelKey& key)
{
    addChannelFilter(ChannelFilter(key));
}

void DataContainerObserver::removeChannelKey(const ChannelKey& key)
{
    // Works without keeping the filter made by addChannelKey, because the set finds it by
    // equality.
    removeChannelFilter(ChannelFilter(key));
}

void DataContainerObserver::addChannelFilter(const ChannelFilter& filter)
{
    if (m_channelFilters.contains(filter))
        return;
    m_channelFilters.insert(filter);
    if (m_container)
        reportChannels(&filter);
}

void DataContainerObserver::removeChannelFilter(const ChannelFilter& filter)
{
    if (!m_channelFilters.remove(filter) || !m_container)
        return;
    const QSharedPointer<Data> data = m_container->data();
    if (!data)
        return;
    // Reported as removing even when another filter still matches: the owner asked for this
    // filter to go.
    const QSet<ChannelKey> reported = m_reportedChannels;
    for (const ChannelKey& key : reported) {
        const AbstractChannel* channel = data->findChannel(key);
        if (channel && filter.matches(*channel))
            onChannelRemoving(key);
    }
}

void DataContainerObserver::addParameterFilter(int semantic, int origins, int notifications)
{
    addParameterFilter(semantic, -1, -1, origins, notifications);
}

void DataContainerObserver::addParameterFilter(int semantic, int phaseId, int channelSemantic,
                                               int origins, int notifications)
{
    const ParameterFilter filter(semantic, phaseId, channelSemantic, origins);
    // An equal filter keeps its first flags: added with 1 and then again with 3, it stays at 1.
    if (m_parameterFilterSet.contains(filter))
        return;
    m_parameterFilterSet.insert(filter);
    m_parameterFilters.append(filter);
    m_parameterNotifications.insert(filter, notifications);
    if (m_container)
        reportParameters(origins);
}

void DataContainerObserver::clearChannelFilters()
{
    m_channelFilters.clear();
    const QSet<ChannelKey> reported = m_reportedChannels;
    for (const ChannelKey& key : reported)
        onChannelRemoving(key);
}

void DataContainerObserver::clearParameterFilters()
{
    // The list gives the order of matching, the set detects duplicates and the hash holds the
    // flags, so all three are changed together. They are emptied before the removals are reported,
    // so a parameter added by a connected slot meanwhile finds no old filter to match.
    m_parameterNotifications.clear();
    m_parameterFilters.clear();
    m_parameterFilterSet.clear();
    const QSet<ParameterKey> reported = m_reportedParameters;
    for (const ParameterKey& key : reported)
        onParameterRemoving(key);
}
