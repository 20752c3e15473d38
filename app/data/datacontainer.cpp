/*
 * Holds the channels, parameters and links of one data set next to its database entity, and
 * announces changes to them by signals. Structural changes run through changeData, which edits a
 * copy of the store and then swaps it in, so a store pointer taken earlier keeps its channels and
 * parameters. Channel samples and parameter values are not written here: calls check their input,
 * pick the current store and pass both to the controller. Keys combine the entity's id, a device
 * and a number, and the number comes from a counter when the caller gives -1. Removal signals go
 * out while the item can still be looked up, added signals once it is in the store.
 */
#include "data/datacontainer.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channels/parameter.h"
#include "data/channels/pdeventchannel.h"
#include "data/channels/prpdchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/jobs/jobhandle.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "db/datacontainerentity.h"
#include "devices/interface/channeldata.h"
#include "processing/kernels/abstractkernel.h"
#include "viewmodels/abstractchannelview.h"
#include "viewmodels/channelplotview.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace {

const char Tag[] = "[DataContainer]:";
// The channel and parameter counters both start here but run separately, so a channel and a
// parameter may each have the id 10000.
constexpr int FirstAutomaticId = 10000;
constexpr int VersionParameterSemantic = 10030;

// Needs a living CoreContext. Creating a channel or a parameter ends here, and so does the
// constructor that adds the version parameter.
QThread* workerThread()
{
    return CoreContext::instance()->backgroundWorker()->workerThread();
}

// The chunk that wraps a delivery for a channel of the data type; the bytes are shared.
ChunkPtr chunkOfType(int type, const Timespan& span, const ChannelData& data)
{
    // Must stay in step with the switch in createChannel. Types 3 and 10 have a channel class
    // there but no chunk here, so changeChannelData refuses data for them.
    switch (type) {
    case 2:
        return createChunk<FloatChunk>(span, data.data, data.metadata);
    case 4:
        return createChunk<BoolChunk>(span, data.data, data.metadata);
    case 5:
        return createChunk<DoubleChunk>(span, data.data, data.metadata);
    case 6:
        return createChunk<CharChunk>(span, data.data, data.metadata);
    case 7:
        return createChunk<ShortChunk>(span, data.data, data.metadata);
    case 8:
        return createChunk<IntChunk>(span, data.data, data.metadata);
    default:
        return {};
    }
}

} // namespace

// Takes over the controller and the entity, which the destructor deletes, so neither may be shared
// or live on the stack. A null one is replaced by a default object, so the other methods use both
// without a check. The passed store is taken as it is, with no version parameter added.
DataContainer::DataContainer(DataContainerController* controller, Db::DataContainerEntity* entity,
                             const Data& data, QObject* parent)
    : QObject(parent)
    , m_controller(controller ? controller : new DataContainerController)
    , m_entity(entity ? entity : new Db::DataContainerEntity)
    , m_data(new Data(data))
{}

// Starts with an empty store. The creation time is set to now even when the caller passes an
// entity that already has one.
DataContainer::DataContainer(DataContainerController* controller, Db::DataContainerEntity* entity,
                             QObject* parent)
    : QObject(parent)
    , m_controller(controller ? controller : new DataContainerController)
    , m_entity(entity ? entity : new Db::DataContainerEntity)
    , m_data(new Data)
{
    m_entity->setCreatedAt(QDateTime::currentDateTime());
    ParameterInfo info;
    info.name = QStringLiteral("Corvane Version");
    info.semantic = VersionParameterSemantic;
    info.isReadOnly = true;
    // Runs last because the parameter key is built from the entity's id and the parameter goes
    // into m_data, so both must be in place.
    addParameter(info, ManagedDeviceUuid(), nullptr, QCoreApplication::applicationVersion());
}

DataContainer::~DataContainer()
{
    // Emitted while the entity and the store still exist, so directly connected slots can still
    // read them.
    emit destroyed(this);
    delete m_controller;
    m_controller = nullptr;
    delete m_entity;
    m_entity = nullptr;
    m_pendingParameterKeys.clear();
    m_data.reset();
}

bool DataContainer::isPersistent() const
{
    // A null entity is not persistent, nor is one that is in neither of these two states, such as
    // one not yet stored.
    return !m_entity->isNull() && (m_entity->isUnchanged() || m_entity->isModified());
}

bool DataContainer::isDeleted() const
{
    return !m_entity->isNull() && m_entity->isDeleted();
}

bool DataContainer::isModified() const
{
    return !m_entity->isNull() && m_entity->isModified();
}

// Setting the value it already has emits nothing, which stops two objects that mirror each other
// from signalling back and forth.
void DataContainer::setSemantic(int semantic)
{
    if (semantic == m_entity->semantic())
        return;
    m_entity->setSemantic(semantic);
    emit semanticChanged(semantic);
    emit changed(entityId());
}

// Emits a signal for each of the three watched fields that differs, but not changed(), which is
// left to the caller. If the entities differ only in other fields, the new one is still taken
// over, yet the result is false.
bool DataContainer::setEntity(const Db::DataContainerEntity& entity)
{
    if (*m_entity == entity)
        return false;
    // The comparisons must come before the assignment, which overwrites the old values. The
    // signals come after it, so that slots reading the container see the new ones.
    const bool sameTime = m_entity->createdAt() == entity.createdAt();
    const bool samePath = m_entity->path() == entity.path();
    const int oldSemantic = m_entity->semantic();
    *m_entity = entity;
    const int newSemantic = m_entity->semantic();
    if (!sameTime)
        emit createdAtChanged(m_entity->createdAt());
    if (!samePath)
        emit pathChanged(m_entity->path());
    if (oldSemantic != newSemantic)
        emit semanticChanged(newSemantic);
    return !sameTime || !samePath || oldSemantic != newSemantic;
}

bool DataContainer::reload()
{
    return false;
}

bool DataContainer::save()
{
    return false;
}

QUuid DataContainer::entityId() const
{
    return m_entity->id();
}

DataContainerUuid DataContainer::dataContainerUuid() const
{
    return DataContainerUuid(m_entity->id());
}

QDateTime DataContainer::createdAt() const
{
    return m_entity->createdAt();
}

void DataContainer::setCreatedAt(const QDateTime& createdAt)
{
    if (createdAt == m_entity->createdAt())
        return;
    m_entity->setCreatedAt(createdAt);
    emit createdAtChanged(createdAt);
    emit changed(entityId());
}

QString DataContainer::path() const
{
    return m_entity->path();
}

int DataContainer::semantic() const
{
    return m_entity->semantic();
}

void DataContainer::notifyChanged()
{
    emit changed(entityId());
}

void DataContainer::importEntity(const Db::DataContainerEntity& entity)
{
    // The id is part of each channel and parameter key, so taking over an entity with another id
    // would leave the stored keys unreachable through dataContainerUuid().
    if (DataContainerUuid(entity.id()) != dataContainerUuid()) {
        qWarning() << Tag << "Can't import entity of different DataContainerEntity!";
        return;
    }
    if (entity.semantic() == DataContainerSemanticUndefined) {
        qWarning() << Tag << "Can't import entity with undefined semantic!";
        return;
    }
    if (setEntity(entity))
        notifyChanged();
}

// The copy shares the channel and parameter objects and duplicates only the indexes that the
// change touches. Holders of the old pointer go on seeing the old set, and an object removed here
// lives on as long as such a store holds it. The change must not keep the reference it gets.
template <typename Change> void DataContainer::changeData(Change change)
{
    QSharedPointer<Data> copy(new Data(*m_data));
    change(*copy);
    m_data = copy;
}

// One counter serves all devices. If device A already holds 10000, its first call returns 10001,
// and a following call for device B returns 10002 although 10000 is free there.
int DataContainer::nextAutomaticChannelId(const ManagedDeviceUuid& device)
{
    // Channels loaded with their stored ids hold keys this counter never handed out; an
    // automatic id must not land on one of them.
    do {
        m_nextChannelId = m_nextChannelId == -1 ? FirstAutomaticId : m_nextChannelId + 1;
    } while (m_data->findChannel(ChannelKey(dataContainerUuid(), device, m_nextChannelId)));
    return m_nextChannelId;
}

AbstractChannel* DataContainer::registerChannel(const QSharedPointer<AbstractChannel>& channel)
{
    // The order matters: the controller looks the channel up by key in m_data, so it must be
    // stored first, and listeners should only hear of it once it is initialized. The returned
    // pointer is owned by the store.
    changeData([&channel](Data& data) { data.addChannel(channel); });
    m_controller->initializeChannel(*m_entity, m_data, channel->key());
    emit channelAdded(channel->key());
    return channel.data();
}

AbstractChannel* DataContainer::addChannel(const ChannelInfo& info, const ManagedDeviceUuid& device,
                                           bool* alreadyAdded)
{
    if (alreadyAdded)
        *alreadyAdded = false;
    ChannelInfo copy = info;
    if (copy.id == -1)
        copy.id = nextAutomaticChannelId(device);

    const ChannelKey key(dataContainerUuid(), device, copy.id);
    // Reached only with an id the caller chose, as an automatic id is free by construction. The
    // existing channel is returned unchanged even if its description differs from info. The
    // warning appears only when the caller passed alreadyAdded.
    if (AbstractChannel* existing = m_data->findChannel(key)) {
        if (alreadyAdded) {
            qWarning() << Tag << "Channel already added!";
            *alreadyAdded = true;
        }
        return existing;
    }

    const QSharedPointer<AbstractChannel> channel = createChannel(copy, device);
    if (!channel) {
        qDebug() << Q_FUNC_INFO << "Can't create channel!";
        return nullptr;
    }
    return registerChannel(channel);
}

// Copies a channel from another container under the same device. It gets a fresh automatic id even
// if the source id is free here, so the new key must be taken from the returned channel.
AbstractChannel* DataContainer::addChannel(DataContainer* source, const ChannelKey& sourceKey,
                                           const Timespan& span)
{
    const AbstractChannel* sourceChannel =
        source ? source->data()->findChannel(sourceKey) : nullptr;
    if (!sourceChannel) {
        qDebug() << Q_FUNC_INFO << "Can't find source channel" << sourceKey;
        return nullptr;
    }
    ChannelInfo copy = sourceChannel->channelInfo();
    const ManagedDeviceUuid device = sourceKey.deviceUuid;
    copy.id = nextAutomaticChannelId(device);
    const QSharedPointer<AbstractChannel> channel = createChannel(copy, device);
    if (!channel) {
        qDebug() << Q_FUNC_INFO << "Can't create channel!";
        return nullptr;
    }
    AbstractChannel* added = registerChannel(channel);
    // The target channel must be registered by now, since the controller receives only its key and
    // the store to find it in.
    m_controller->appendChannel(*m_entity, source->data(), source->controller()->controllerData(),
                                sourceKey, m_data, channel->key(), span);
    return added;
}

QSharedPointer<AbstractChannel> DataContainer::createChannel(const ChannelInfo& info,
                                                             const ManagedDeviceUuid& device) const
{
    // Created before the type is checked. A channel receives it in its constructor, while the
    // default branch has no channel to give it to and must delete it.
    AbstractChannelBackend* backend = m_controller->createBackend(*m_entity, device, info);
    const DataContainerUuid uuid = dataContainerUuid();
    QSharedPointer<AbstractChannel> channel;
    switch (info.type) {
    case 2:
        channel.reset(new FloatChannel(info, uuid, device, backend));
        break;
    case 3:
        channel.reset(new PdEventChannel(info, uuid, device, backend));
        break;
    case 4:
        channel.reset(new BoolChannel(info, uuid, device, backend));
        break;
    case 5:
        channel.reset(new DoubleChannel(info, uuid, device, backend));
        break;
    case 6:
        channel.reset(new CharChannel(info, uuid, device, backend));
        break;
    case 7:
        channel.reset(new ShortChannel(info, uuid, device, backend));
        break;
    case 8:
        channel.reset(new IntChannel(info, uuid, device, backend));
        break;
    case 10:
        channel.reset(new PrPdChannel(info, uuid, device, backend));
        break;
    default:
        qWarning() << Q_FUNC_INFO << "Channel type" << info.type << "is not supported!";
        delete backend;
        return {};
    }
    channel->setAccessThread(workerThread());
    return channel;
}

// Returns false for an unknown key, and also when the channel is gone but one of its parameters
// could not be removed.
bool DataContainer::removeChannel(const ChannelKey& key)
{
    if (!m_data->findChannel(key))
        return false;
    // Slots and clearData both need the channel to be still in the store. After the swap the key
    // no longer resolves.
    emit channelRemoving(key);
    m_controller->clearData(*m_entity, m_data, key);
    QList<ParameterKey> parameters;
    // The store hands back the keys of the bound parameters but keeps the parameters, so they are
    // removed one by one below, each with its own signal. During channelRemoveAfter they are still
    // present.
    changeData([&](Data& data) { parameters = data.removeChannel(key); });
    emit channelRemoveAfter(key);
    bool result = true;
    for (const ParameterKey& parameter : qAsConst(parameters))
        result = removeParameter(parameter) && result;
    return result;
}

// Removes the device's channels with their bound parameters. Parameters without a channel stay and
// need removeParameters(device).
void DataContainer::removeChannels(const ManagedDeviceUuid& device)
{
    // A copy of the keys, because each removal replaces m_data.
    const QList<ChannelKey> keys = m_data->channelKeys();
    for (const ChannelKey& key : keys) {
        if (key.deviceUuid == device)
            removeChannel(key);
    }
}

void DataContainer::linkChannels(const ChannelKey& destination, const ChannelKey& source)
{
    if (!m_data->findChannel(destination)) {
        qDebug() << Q_FUNC_INFO << "Destination channel does not exist!" << destination;
        return;
    }
    if (!m_data->findChannel(source)) {
        qDebug() << Q_FUNC_INFO << "Source channel does not exist!" << source;
        return;
    }
    changeData([&](Data& data) { data.linkChannels(destination, source); });
}

// The checks build on each other: the channel is needed for the time span, and the data pointer
// must be set before its size is read.
bool DataContainer::readyForChannelChange(const ChannelKey& key, const ChannelData& data) const
{
    const AbstractChannel* channel = m_data->findChannel(key);
    if (!channel) {
        qDebug() << Q_FUNC_INFO << "Channel not found" << key;
        return false;
    }
    const QString name = channel->channelInfo().name;
    if (!data.data) {
        qDebug() << Q_FUNC_INFO << "Channel " << name << "data not found" << key;
        return false;
    }
    if (data.data->isEmpty()) {
        qDebug() << Q_FUNC_INFO << "Channel" << name << data.time << "channel data is empty!";
        return false;
    }
    if (!channel->timespanOf(data.data->size(), data.time).isValid()) {
        qDebug() << Q_FUNC_INFO << "Channel" << name << data.time
                 << "returned invalid timespan for channel data!";
        return false;
    }
    return true;
}

// Shared path of append, insert and replace; only Replace looks at the replaced span. A null
// handle means that the delivery was refused and no job was started.
QSharedPointer<JobHandle> DataContainer::changeChannelData(ChunkOperation operation,
                                                           const ChannelKey& key,
                                                           const ChannelData& data,
                                                           const Timespan& replaced)
{
    if (!readyForChannelChange(key, data))
        return {};
    // The snapshot keeps the channel alive for the raw pointer below and gives the controller one
    // fixed store, even if channels are added or removed meanwhile.
    const QSharedPointer<Data> snapshot = m_data;
    const AbstractChannel* channel = snapshot->findChannel(key);
    const int type = channel->channelInfo().type;
    const Timespan span = channel->timespanOf(data.data->size(), data.time);
    const ChunkPtr chunk = chunkOfType(type, span, data);
    if (!chunk) {
        qWarning() << Tag << "Channel" << channel->channelInfo().name << "data type" << type
                   << "not supported!";
        return {};
    }
    switch (operation) {
    case ChunkOperation::Append:
        return m_controller->appendChunk(*m_entity, snapshot, key, chunk);
    case ChunkOperation::Insert:
        return m_controller->insertChunk(*m_entity, snapshot, key, chunk);
    case ChunkOperation::Replace:
        return m_controller->replaceChunk(*m_entity, snapshot, key, replaced, chunk);
    }
    return {};
}

void DataContainer::dropChannelChanges()
{
    // Both texts go into a single arg call. With chained calls, a path that contains %2 would have
    // the uuid inserted into it as well.
    m_controller->dropChanges(QStringLiteral("container %1 (%2)")
                                  .arg(QDir::toNativeSeparators(path()),
                                       static_cast<const QUuid&>(dataContainerUuid()).toString()));
}

QSharedPointer<JobHandle> DataContainer::appendChannelData(const ChannelKey& key,
                                                           const ChannelData& data)
{
    return changeChannelData(ChunkOperation::Append, key, data, Timespan());
}

QSharedPointer<JobHandle> DataContainer::insertChannelData(const ChannelKey& key,
                                                           const ChannelData& data)
{
    return changeChannelData(ChunkOperation::Insert, key, data, Timespan());
}

QSharedPointer<JobHandle> DataContainer::replaceChannelData(const ChannelKey& key,
                                                            const ChannelData& data,
                                                            const Timespan& replaced)
{
    return changeChannelData(ChunkOperation::Replace, key, data, replaced);
}

void DataContainer::readChannel(const ChannelKey& key, const Timespan& span)
{
    m_controller->read(m_data, key, span);
}

void DataContainer::freeChannelData()
{
    m_controller->free(m_data);
}

void DataContainer::refreshChannelView(QSharedPointer<AbstractChannelView> view)
{
    m_controller->refreshView(m_data, view);
}

void DataContainer::refreshChannelPlotView(QSharedPointer<ChannelPlotView> view)
{
    m_controller->refreshChannelPlotView(m_data, view);
}

// Until endAddParameters, new parameters enter the store at once but their parameterAdded signals
// are held back. This is a flag and not a counter, so batches do not nest: the first end closes
// them all.
void DataContainer::beginAddParameters()
{
    if (m_addingParameters)
        qDebug() << Q_FUNC_INFO << "beginAddParameters() was called without endAddParameters()";
    m_addingParameters = true;
}

void DataContainer::endAddParameters()
{
    m_addingParameters = false;
    // The set is copied and emptied before the signals, so a slot that starts a new batch does not
    // mix its keys with these. Being a set, it does not keep the order in which the parameters
    // were added.
    const QSet<ParameterKey> keys = m_pendingParameterKeys;
    m_pendingParameterKeys.clear();
    for (const ParameterKey& key : keys)
        emit parameterAdded(key);
}

Parameter* DataContainer::addParameter(const ParameterInfo& info, const ManagedDeviceUuid& device,
                                       bool* alreadyAdded, const QVariant& value)
{
    if (alreadyAdded)
        *alreadyAdded = false;
    ParameterInfo copy = info;
    const DataContainerUuid uuid = dataContainerUuid();
    // Example: 10000 is held by another semantic and 10001 by a parameter with the same semantic,
    // channel and phase. The first call skips 10000, stops at 10001 and returns that parameter
    // below as already added. The counter never steps back, so the next call starts at 10002.
    if (copy.id == -1) {
        // Stops at a free id, or at the very parameter this descriptor describes; a stored
        // parameter of another kind under the id is skipped, never handed back.
        for (;;) {
            m_nextParameterId = m_nextParameterId == -1 ? FirstAutomaticId : m_nextParameterId + 1;
            const Parameter* held =
                m_data->findParameter(ParameterKey(uuid, device, m_nextParameterId));
            if (!held)
                break;
            const ParameterInfo& heldInfo = held->parameterInfo();
            if (heldInfo.semantic == copy.semantic && heldInfo.channelId == copy.channelId &&
                heldInfo.phaseId == copy.phaseId)
                break;
        }
        copy.id = m_nextParameterId;
    }

    const ParameterKey key(uuid, device, copy.id);
    // The existing parameter keeps its value; the value argument is ignored.
    if (Parameter* existing = m_data->findParameter(key)) {
        if (alreadyAdded)
            *alreadyAdded = true;
        return existing;
    }

    // A bound parameter needs its channel in the store first, on the same device. It takes over
    // the channel's unit when it brings none.
    if (copy.channelId != -1) {
        const AbstractChannel* channel =
            m_data->findChannel(ChannelKey(uuid, device, copy.channelId));
        if (!channel) {
            qWarning() << Tag << "Can't find parameter channel!";
            return nullptr;
        }
        if (copy.baseunit.isNull())
            copy.baseunit = channel->channelInfo().unit;
    }

    ParameterPtr parameter(new Parameter(copy, uuid, device, value));
    parameter->setAccessThread(workerThread());
    changeData([&parameter](Data& data) { data.addParameter(parameter); });
    if (m_addingParameters)
        m_pendingParameterKeys.insert(key);
    else
        emit parameterAdded(key);
    // The store owns the parameter, so the pointer is valid only while some store still holds it.
    return parameter.data();
}

bool DataContainer::removeParameter(const ParameterKey& key)
{
    if (!m_data->findParameter(key))
        return false;
    // Emitted before the removal so that slots can still look the parameter up. No signal follows
    // it.
    emit parameterRemoving(key);
    changeData([&key](Data& data) { data.removeParameter(key); });
    return true;
}

bool DataContainer::removeParameters(const ManagedDeviceUuid& device)
{
    bool result = true;
    const QList<ParameterKey> keys = m_data->parameterKeysOfDevice(device);
    for (const ParameterKey& key : keys)
        result = removeParameter(key) && result;
    return result;
}

// An empty set of semantics removes nothing, unlike in assignParameters, where it means all of
// them. The result is true when nothing matches.
bool DataContainer::removeParameters(const QSet<int>& semantics, int phaseId)
{
    // Holds the parameters alive for the loop. Keys are collected first and removed afterwards,
    // when m_data is replaced again and again.
    const QSharedPointer<Data> data = m_data;
    QList<ParameterKey> keys;
    for (const Parameter* parameter : static_cast<const Data&>(*data).findParameters(3, -1, -1)) {
        const ParameterInfo& info = parameter->parameterInfo();
        if (!semantics.contains(info.semantic))
            continue;
        // A parameter without a channel is judged by its own phase, a bound one by its channel's
        // phase. If that channel cannot be found, the parameter passes the filter and is removed.
        if (phaseId != -1) {
            if (info.channelId == -1) {
                if (info.phaseId != phaseId)
                    continue;
            } else {
                const AbstractChannel* channel = data->findChannel(ChannelKey(
                    parameter->key().containerUuid, parameter->deviceUuid(), info.channelId));
                if (channel && channel->channelInfo().phaseId != phaseId)
                    continue;
            }
        }
        keys.append(parameter->key());
    }
    bool result = true;
    for (const ParameterKey& key : qAsConst(keys))
        result = removeParameter(key) && result;
    return result;
}

// Pairs each selected source parameter with its counterparts here, then has the controller
// transfer the values. It opens and closes its own batch, so it must not be called inside one that
// the caller has open.
void DataContainer::assignParameters(DataContainer* source, const QSet<int>& semantics, int phaseId)
{
    if (!source)
        return;
    const QSharedPointer<Data> sourceData = source->data();
    QList<QPair<ParameterKey, ParameterKey>> pairs;
    beginAddParameters();
    for (const Parameter* p : static_cast<const Data&>(*sourceData).findParameters(3, -1, -1)) {
        const ParameterInfo& info = p->parameterInfo();
        if (!semantics.isEmpty() && !semantics.contains(info.semantic))
            continue;
        const AbstractChannel* sourceChannel =
            info.channelId == -1 ? nullptr
                                 : sourceData->findChannel(ChannelKey(
                                       p->key().containerUuid, p->deviceUuid(), info.channelId));
        if (phaseId != -1) {
            if (info.channelId == -1 && info.phaseId != phaseId)
                continue;
            if (sourceChannel && sourceChannel->channelInfo().phaseId != phaseId)
                continue;
        }

        QList<ParameterKey> targets;
        // Parameters without a channel are matched by device and semantic. m_data is read afresh
        // on each pass, as addParameter may have replaced it, so parameters created for earlier
        // sources are found too.
        if (info.channelId == -1) {
            QList<const Parameter*> found;
            static_cast<const Data&>(*m_data).findParameterBySemantic(
                p->deviceUuid(), info.semantic, -1, phaseId, &found);
            for (const Parameter* target : qAsConst(found))
                targets.append(target->key());
            if (targets.isEmpty()) {
                // With no counterpart here, one is created from the source's description under a
                // new id. Its value starts empty and is left to the transfer at the end.
                ParameterInfo added = info;
                added.id = -1;
                if (Parameter* created = addParameter(added, p->deviceUuid(), nullptr, QVariant()))
                    targets.append(created->key());
            }
        } else if (sourceChannel) {
            QList<const Parameter*> found;
            m_data->channelParameter(sourceChannel->key().deviceUuid, sourceChannel->semantic(),
                                     info.semantic, phaseId, &found);
            for (const Parameter* target : qAsConst(found))
                targets.append(target->key());
        }
        // Target first, source second. One source parameter can fill several targets.
        for (const ParameterKey& target : qAsConst(targets))
            pairs.append(qMakePair(target, p->key()));
    }
    // Closes the batch first, so parameterAdded goes out for the created parameters before the
    // controller is asked to fill them.
    endAddParameters();
    m_controller->assignParameters(m_data, source, pairs, semantic());
}

// The pairs have the same order as in assignParameters: the key in this container first, the key
// in source second.
void DataContainer::copyParameterValues(DataContainer* source,
                                        const QList<QPair<ParameterKey, ParameterKey>>& pairs)
{
    if (!pairs.isEmpty())
        m_controller->assignParameters(m_data, source, pairs, semantic());
}

void DataContainer::setParameterValue(const ParameterKey& key, const QVariant& value)
{
    m_controller->setParameter(m_data, key, value, semantic());
}

void DataContainer::setParameterValues(const QList<QPair<ParameterKey, QVariant>>& values)
{
    m_controller->setParameters(m_data, values, semantic());
}

bool DataContainer::refreshParameterView(QSharedPointer<ParameterView> view, bool wait)
{
    return m_controller->refreshParameterView(view, wait);
}

// Returns an empty value with ok false when the parameter or its view is missing. If only the
// refresh fails, the view's present data is still returned, so callers that need a valid value
// must check ok.
QVariant DataContainer::parameterValue(const ManagedDeviceUuid& device, int semantic, int channelId,
                                       int phaseId, bool* ok)
{
    if (ok)
        *ok = false;
    const QSharedPointer<Data> data = m_data;
    // The cast of the null pointer selects the overload; a bare nullptr would fit several list
    // types and not compile.
    const Parameter* found = static_cast<const Data&>(*data).findParameterBySemantic(
        device, semantic, channelId, phaseId, static_cast<QList<const Parameter*>*>(nullptr));
    if (!found)
        return QVariant();
    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(this,
                                                                 data->parameter(found->key()), -1);
    if (!view)
        return QVariant();
    const bool filled = refreshParameterView(view, true);
    if (ok)
        *ok = filled;
    return view->data();
}

void DataContainer::registerKernel(const ChannelKey& key, int phaseId, int kind)
{
    if (m_data->kernel(key, phaseId, kind))
        qDebug() << Tag << "Kernel already registered. Will overwrite!";
    // Here kind comes before phaseId, while registerKernel and kernel() take phaseId first. Both
    // are int, so a swap compiles without complaint and files the kernel under the wrong phase.
    m_data->setKernel(key, kind, phaseId, AbstractKernel::create(kind));
}

void DataContainer::clearKernels()
{
    m_data->clearKernels();
}
