/*
 * Changes one channel of a data store in a background job, then recomputes, stores and shows the
 * outcome. execute finds the channel and hands it to executeChange, which calls the subclass's
 * changeData for the altered span; an invalid span ends the job as failed. After a valid one come
 * processChannel, processChange and propagateChanges, and the refresh jobs are queued as children.
 * A subclass can replace a single step or the whole of executeChange. The event jobs cast the
 * channel to PdEventChannel, so their precondition must have passed before changeData runs.
 */
#include "data/jobs/channelchangejobs.h"

#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/jobs/jobtexts.h"
#include "data/parameters/parameterrefreshviews.h"
#include "processing/processors/processingservice.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

namespace Jobs {

namespace {

// A copy of an event marked as placed by the operator: the system class stays, the user class
// becomes "valid".
PdLocEvent operatorEdited(const PdLocEvent& event)
{
    PdLocEvent copy = event;
    // The mask 0x47 keeps bits 0 to 2 and bit 6, and 0x20 is then set. A class of 0x9A becomes
    // (0x9A & 0x47) | 0x20 = 0x02 | 0x20 = 0x22.
    copy.setClassFlags((event.effectiveClass() & 0x47) | 0x20);
    return copy;
}

void warnEventMissing(const char* signature, const PdEventId& id, const ChannelKey& key)
{
    qWarning() << signature << id << "not found in channel" << key;
}

} // namespace

AbstractChannelChange::AbstractChannelChange(const QSharedPointer<Data>& data,
                                             const QSharedPointer<Data>& controllerData,
                                             const ChannelKey& key, int containerSemantic,
                                             int sequenceNumber)
    : m_dataPtr(data)
    , m_controllerDataPtr(controllerData)
    , m_channelKey(key)
    , m_containerSemantic(containerSemantic)
    , m_sequenceNumber(sequenceNumber)
{}

// The store is checked before the lookup that dereferences it. Subclasses call this ahead of their
// own checks and may then use m_dataPtr and the channel without testing them again.
bool AbstractChannelChange::checkPrecondition() const
{
    if (!AbstractJob::checkPrecondition())
        return false;
    if (!m_dataPtr) {
        qWarning() << "[AbstractChannelChange]:"
                   << "m_dataPtr is 0!";
        return false;
    }
    if (!m_controllerDataPtr)
        return false;
    if (!m_dataPtr->findChannel(m_channelKey)) {
        qWarning() << "[AbstractChannelChange]:"
                   << "Channel" << m_channelKey << "does not exist!";
        return false;
    }
    return true;
}

bool AbstractChannelChange::execute()
{
    // The precondition keeps no pointer to the channel, so it is looked up again; a channel that
    // has gone since then ends the job with false.
    AbstractChannel* channel = m_dataPtr ? m_dataPtr->findChannel(m_channelKey) : nullptr;
    if (!channel) {
        qDebug() << "Channel does not exist" << m_channelKey;
        return false;
    }
    return executeChange(m_dataPtr, m_controllerDataPtr, *channel);
}

// The empty set makes executeChange report the edited channel itself over the changed span, which
// suits a change that needs no processor.
ChannelChangeSet AbstractChannelChange::processChange(const QSharedPointer<Data>&,
                                                      const QSharedPointer<Data>&, AbstractChannel&,
                                                      const Timespan&)
{
    return ChannelChangeSet();
}

// Runs the processor with the job's own container semantic, where AbstractJob::processChannel
// passes 0. Without a service the set is empty, and executeChange falls back to the plain change
// of the channel.
ChannelChangeSet AbstractChannelChange::processorChanges(const QSharedPointer<Data>& controllerData,
                                                         const Timespan& changed,
                                                         AbstractChannel& channel,
                                                         const QSharedPointer<Data>& data)
{
    ProcessingService* service = processingService();
    if (!service)
        return ChannelChangeSet();
    return service->processChannel(controllerData, changed, channel, data, m_containerSemantic);
}

bool AbstractChannelChange::executeChange(const QSharedPointer<Data>& data,
                                          const QSharedPointer<Data>& controllerData,
                                          AbstractChannel& channel)
{
    const Timespan changed = changeData(channel);
    // An invalid span stands for "nothing changed". The job then returns false before anything is
    // recomputed, stored or queued, even if the request was merely without effect.
    if (!changed.isValid())
        return false;

    // The returned set is left unused. The call is made for its effects: it loads the sources and
    // the channel's own chunks over the changed span, and reruns the processor of a derived
    // channel, before processChange builds on that data.
    processChannel(data, controllerData, channel, changed);
    ChannelChangeSet changes = processChange(data, controllerData, channel, changed);
    // At least one change must go on, or the edited channel would be neither stored nor refreshed.
    if (changes.size() == 0)
        changes.add(ChannelChange(channel.key(), 0, changed));

    bool written = true;
    // The result also holds the channels linked from the changed ones, so their views are
    // refreshed below as well. Only the changes passed in are written.
    const ChannelChangeSet propagated = propagateChanges(data, changes, &written);

    // The change is in memory and is shown even when it could not be stored.
    if (!propagated.parameterKeys().isEmpty())
        addJob(AbstractJobSharedPtr(new ParameterRefreshViews(data, propagated.parameterKeys())));
    for (int i = 0; i < propagated.size(); ++i) {
        const ChannelChange change = propagated.at(i);
        addJob(AbstractJobSharedPtr(new ChannelRefreshViews(
            data, controllerData, change.channelKey, change.timespan, m_sequenceNumber, true)));
    }
    if (!written) {
        qWarning() << "[AbstractChannelChange]:"
                   << "Channel" << m_channelKey << "could not store" << changed;
    }
    // False here means that storing failed; the change stays in memory and the refresh jobs stay
    // queued.
    return written;
}

QString AbstractChannelChange::channelText() const
{
    // The qualifier is needed because this member hides the free function of the same name.
    return Jobs::channelText(m_dataPtr, m_channelKey);
}

ChannelAppendChunk::ChannelAppendChunk(const QSharedPointer<Data>& data,
                                       const QSharedPointer<Data>& controllerData,
                                       const ChannelKey& key, const ChunkPtr& chunk,
                                       int containerSemantic, int sequenceNumber)
    : AbstractChannelChange(data, controllerData, key, containerSemantic, sequenceNumber)
    , m_chunk(chunk)
{}

// The chunk is tested last and a null one refused, so when the job goes through run, changeData
// has a chunk to append.
bool ChannelAppendChunk::checkPrecondition() const
{
    return AbstractChannelChange::checkPrecondition() && m_chunk;
}

QString ChannelAppendChunk::description() const
{
    // Giving arg all texts at once replaces the markers in a single pass. With chained calls, a
    // channel text that contains "%2" would itself be taken for a marker.
    return QStringLiteral("%1[%2; %3]")
        .arg(AbstractJob::description(), channelText(),
             m_chunk ? m_chunk->timespan().toString() : Timespan().toString());
}

Timespan ChannelAppendChunk::changeData(AbstractChannel& channel)
{
    return channel.appendChunk(m_chunk);
}

// New data can affect more than the channel it arrives in, so the processor's report decides which
// changes are stored and shown. The appended span is used only if that report is empty.
ChannelChangeSet ChannelAppendChunk::processChange(const QSharedPointer<Data>& data,
                                                   const QSharedPointer<Data>& controllerData,
                                                   AbstractChannel& channel,
                                                   const Timespan& changed)
{
    return processorChanges(controllerData, changed, channel, data);
}

Timespan ChannelInsertChunk::changeData(AbstractChannel& channel)
{
    return channel.insertChunk(m_chunk);
}

ChannelReplaceChunk::ChannelReplaceChunk(const QSharedPointer<Data>& data,
                                         const QSharedPointer<Data>& controllerData,
                                         const ChannelKey& key, const Timespan& replaced,
                                         const ChunkPtr& chunk, int containerSemantic,
                                         int sequenceNumber)
    : AbstractChannelChange(data, controllerData, key, containerSemantic, sequenceNumber)
    , m_replaced(replaced)
    , m_chunk(chunk)
{}

Timespan ChannelReplaceChunk::changeData(AbstractChannel& channel)
{
    return channel.replaceChunk(m_replaced, m_chunk);
}

// The base class receives the destination stores, so storing and refreshing work on the
// destination. The source pair serves to check the source and bring its span up to date before the
// copy.
ChannelAppendChannel::ChannelAppendChannel(const QSharedPointer<Data>& sourceData,
                                           const QSharedPointer<Data>& sourceControllerData,
                                           const ChannelKey& sourceKey,
                                           const QSharedPointer<Data>& data,
                                           const QSharedPointer<Data>& controllerData,
                                           const ChannelKey& key, const Timespan& timespan,
                                           int containerSemantic)
    : AbstractChannelChange(data, controllerData, key, containerSemantic)
    , m_srcDataPtr(sourceData)
    , m_srcControllerDataPtr(sourceControllerData)
    , m_sourceKey(sourceKey)
    , m_timespan(timespan)
{}

bool ChannelAppendChannel::checkPrecondition() const
{
    if (!AbstractChannelChange::checkPrecondition())
        return false;
    const char tag[] = "[ChannelAppendChannel]:";
    if (!m_srcDataPtr) {
        qWarning() << tag << "m_srcDataPtr is 0!";
        return false;
    }
    if (!m_srcControllerDataPtr) {
        qWarning() << tag << "m_srcControllerDataPtr is 0!";
        return false;
    }
    const AbstractChannel* source = m_srcDataPtr->findChannel(m_sourceKey);
    if (!source) {
        qWarning() << tag << "srcChannel" << m_sourceKey << "does not exist!";
        return false;
    }
    // Needs no null test, because the base check above has already found this channel in
    // m_dataPtr.
    const AbstractChannel* destination = m_dataPtr->findChannel(channelKey());
    // Appending goes from channel to channel directly, with no conversion in this job, so channels
    // of different types are refused before execute can reach appendFrom.
    if (source->channelInfo().type != destination->channelInfo().type) {
        qWarning() << tag << "srcChannel data type" << source->channelInfo().type
                   << "is different from dstChannel data type" << destination->channelInfo().type;
        return false;
    }
    return true;
}

QString ChannelAppendChannel::description() const
{
    return QStringLiteral("%1[%2; %3; %4]")
        .arg(AbstractJob::description(), Jobs::channelText(m_srcDataPtr, m_sourceKey),
             channelText(), m_timespan.toString());
}

Timespan ChannelAppendChannel::changeData(AbstractChannel& channel)
{
    // A source that has gone since the precondition gives an invalid span, and the job fails with
    // the destination untouched.
    AbstractChannel* source = m_srcDataPtr ? m_srcDataPtr->findChannel(m_sourceKey) : nullptr;
    if (!source)
        return Timespan();
    // Has to come before appendFrom: it loads the source over the span and recomputes it if it is
    // derived. Without it, the copy could be taken from data that is not loaded or not current.
    processChannel(m_srcDataPtr, m_srcControllerDataPtr, *source, m_timespan);
    return channel.appendFrom(*source, m_timespan);
}

ChannelInitialize::ChannelInitialize(const QSharedPointer<Data>& data,
                                     const QSharedPointer<Data>& controllerData,
                                     const ChannelKey& key, int containerSemantic)
    : AbstractChannelChange(data, controllerData, key, containerSemantic)
{}

QString ChannelInitialize::description() const
{
    return QStringLiteral("%1[%2]").arg(AbstractJob::description(), channelText());
}

// Has no span to report; the executeChange below initializes the channel without calling this.
Timespan ChannelInitialize::changeData(AbstractChannel&)
{
    return Timespan();
}

// Replaces the whole sequence of the base class, so nothing is recomputed, passed to
// propagateChanges or queued for refresh. The job's result is what initialize returns.
bool ChannelInitialize::executeChange(const QSharedPointer<Data>&, const QSharedPointer<Data>&,
                                      AbstractChannel& channel)
{
    return channel.initialize();
}

ChannelClearData::ChannelClearData(const QSharedPointer<Data>& data,
                                   const QSharedPointer<Data>& controllerData,
                                   const ChannelKey& key, int containerSemantic)
    : AbstractChannelChange(data, controllerData, key, containerSemantic)
{}

QString ChannelClearData::description() const
{
    return QStringLiteral("%1[%2]").arg(AbstractJob::description(), channelText());
}

Timespan ChannelClearData::changeData(AbstractChannel& channel)
{
    return channel.clear();
}

// Leaves out the base class's recomputing, storing and refresh steps. The job returns false when
// clear reports an invalid span.
bool ChannelClearData::executeChange(const QSharedPointer<Data>&, const QSharedPointer<Data>&,
                                     AbstractChannel& channel)
{
    return changeData(channel).isValid();
}

// Call this only after AbstractChannelChange::checkPrecondition has succeeded, since the store and
// the channel are dereferenced untested; the event jobs keep that order with &&. Type 3 is what
// the casts to PdEventChannel in this file rely on.
bool AbstractChannelEventChange::checkEventChannel(const char* signature) const
{
    const AbstractChannel* channel = m_dataPtr->findChannel(channelKey());
    const int type = channel->channelInfo().type;
    if (type != 3) {
        qDebug() << signature << "Channel has wrong data type" << type;
        return false;
    }
    return true;
}

// Collects the edited copies first and hands them over in one setEvents call, so the later steps
// run once for the whole list. edit gets the stored event and a copy to alter, and returns false
// to leave the event out. Of three ids, one missing and one left out, setEvents receives a single
// pair; if no pair remains, the invalid span makes the job return false.
Timespan AbstractChannelEventChange::editEvents(AbstractChannel& channel,
                                                const QList<PdEventId>& ids, const char* signature,
                                                const EventEdit& edit)
{
    auto& events = static_cast<PdEventChannel&>(channel);
    QList<QPair<PdEventId, PdLocEvent>> edited;
    for (const PdEventId& id : ids) {
        const PdLocEvent* event = events.event(id);
        if (!event) {
            warnEventMissing(signature, id, channel.key());
            continue;
        }
        PdLocEvent copy = *event;
        if (edit(*event, copy))
            edited.append(qMakePair(id, copy));
    }
    return edited.isEmpty() ? Timespan() : events.setEvents(edited);
}

// Ids 4, 7 and 9 give "4, 7, 9"; an empty list gives an empty text.
QString AbstractChannelEventChange::idsText(const QList<PdEventId>& ids)
{
    QStringList texts;
    for (const PdEventId& id : ids)
        texts.append(QString::number(id.id()));
    return texts.join(QStringLiteral(", "));
}

ChannelSetEventPosition::ChannelSetEventPosition(const QSharedPointer<Data>& data,
                                                 const QSharedPointer<Data>& controllerData,
                                                 const ChannelKey& key, const PdEventId& id,
                                                 int containerSemantic, double position, bool first)
    : AbstractChannelEventChange(data, controllerData, key, containerSemantic)
    , m_id(id)
    , m_position(position)
    , m_first(first)
{}

bool ChannelSetEventPosition::checkPrecondition() const
{
    return AbstractChannelChange::checkPrecondition() && checkEventChannel(Q_FUNC_INFO);
}

QString ChannelSetEventPosition::description() const
{
    return QStringLiteral("%1[%2; %3; %4; %5]")
        .arg(AbstractJob::description(), channelText(), QString::number(m_id.id()),
             QString::number(m_position), QString::number(int(m_first)));
}

Timespan ChannelSetEventPosition::changeData(AbstractChannel& channel)
{
    auto& events = static_cast<PdEventChannel&>(channel);
    const PdLocEvent* event = events.event(m_id);
    if (!event) {
        warnEventMissing(Q_FUNC_INFO, m_id, channel.key());
        return Timespan();
    }
    // The edit is made on a copy and goes back through setEvent, which returns the span that the
    // later steps work with.
    PdLocEvent copy = operatorEdited(*event);
    // m_position is stored as a time: as the event's first time or its second, depending on
    // m_first. The other one keeps its value.
    if (m_first)
        copy.setTime(m_position);
    else
        copy.setSecondTime(m_position);
    // Must follow the assignment above so that it uses the new time. The absolute value covers a
    // first time moved past the second: with 5.5 as the second time and the first moved to 6.0,
    // the difference is 0.5.
    copy.setTimeDifference(std::abs(copy.secondTime() - copy.time()));
    return events.setEvent(m_id, copy);
}

ChannelChangeSet ChannelSetEventPosition::processChange(const QSharedPointer<Data>& data,
                                                        const QSharedPointer<Data>& controllerData,
                                                        AbstractChannel& channel,
                                                        const Timespan& changed)
{
    return processorChanges(controllerData, changed, channel, data);
}

ChannelRemoveEvent::ChannelRemoveEvent(const QSharedPointer<Data>& data,
                                       const QSharedPointer<Data>& controllerData,
                                       const ChannelKey& key, const QList<PdEventId>& ids,
                                       int containerSemantic)
    : AbstractChannelEventChange(data, controllerData, key, containerSemantic)
    , m_ids(ids)
{}

bool ChannelRemoveEvent::checkPrecondition() const
{
    return AbstractChannelChange::checkPrecondition() && checkEventChannel(Q_FUNC_INFO);
}

QString ChannelRemoveEvent::description() const
{
    return QStringLiteral("%1[%2; %3]")
        .arg(AbstractJob::description(), channelText(), idsText(m_ids));
}

Timespan ChannelRemoveEvent::changeData(AbstractChannel& channel)
{
    auto& events = static_cast<PdEventChannel&>(channel);
    // The spans of all removals are united, so recomputing and refreshing happen once over the
    // combined span. An empty list returns the default span, which the other jobs here use for "no
    // change".
    Timespan changed;
    for (const PdEventId& id : qAsConst(m_ids))
        changed.unite(events.removeEvent(id));
    return changed;
}

ChannelSetEventClass::ChannelSetEventClass(const QSharedPointer<Data>& data,
                                           const QSharedPointer<Data>& controllerData,
                                           const ChannelKey& key, const QList<PdEventId>& ids,
                                           int setBits, int keepBits, int containerSemantic)
    : AbstractChannelEventChange(data, controllerData, key, containerSemantic)
    , m_ids(ids)
    , m_setBits(setBits)
    , m_keepBits(keepBits)
{}

bool ChannelSetEventClass::checkPrecondition() const
{
    return AbstractChannelChange::checkPrecondition() && checkEventChannel(Q_FUNC_INFO);
}

QString ChannelSetEventClass::description() const
{
    return QStringLiteral("%1[%2; %3; %4; %5]")
        .arg(AbstractJob::description(), channelText(), idsText(m_ids), QString::number(m_setBits),
             QString::number(m_keepBits));
}

Timespan ChannelSetEventClass::changeData(AbstractChannel& channel)
{
    return editEvents(channel, m_ids, Q_FUNC_INFO,
                      [this](const PdLocEvent& event, PdLocEvent& copy) {
                          const int current = event.effectiveClass();
                          // Bits in m_setBits end up set whether or not m_keepBits keeps them.
                          // With current 0x11, keep 0x0F and set 0x40, the result is 0x01 | 0x40 =
                          // 0x41.
                          const int updated = (m_keepBits & current) | m_setBits;
                          copy.setClassFlags(updated);
                          // An event whose class stays the same is left out. With current 0x25,
                          // keep 0x47 and set 0x20, the result is 0x25 again, so nothing is
                          // written for it.
                          return updated != current;
                      });
}

ChannelChangeSet ChannelSetEventClass::processChange(const QSharedPointer<Data>& data,
                                                     const QSharedPointer<Data>& controllerData,
                                                     AbstractChannel& channel,
                                                     const Timespan& changed)
{
    return processorChanges(controllerData, changed, channel, data);
}

ChannelMoveEventTo::ChannelMoveEventTo(const QSharedPointer<Data>& data,
                                       const QSharedPointer<Data>& controllerData,
                                       const ChannelKey& key, const QList<PdEventId>& ids,
                                       bool endFlag, int containerSemantic)
    : AbstractChannelEventChange(data, controllerData, key, containerSemantic)
    , m_ids(ids)
    , m_endFlag(endFlag)
{}

bool ChannelMoveEventTo::checkPrecondition() const
{
    return AbstractChannelChange::checkPrecondition() && checkEventChannel(Q_FUNC_INFO);
}

Timespan ChannelMoveEventTo::changeData(AbstractChannel& channel)
{
    return editEvents(channel, m_ids, Q_FUNC_INFO,
                      [this](const PdLocEvent& event, PdLocEvent& copy) {
                          // m_endFlag is the state an event must have now, not the one it gets.
                          // With true, events counted from the far end are switched to false, and
                          // the others are left out.
                          if (event.fromFarEnd() != m_endFlag)
                              return false;
                          // Replaces the whole copy, so it has to stand before the setters below;
                          // after them it would undo the exchange.
                          copy = operatorEdited(event);
                          // Both values are read from the untouched event, so the second
                          // assignment still sees the old position. A position of 120 with a
                          // far-end distance of 380 becomes 380 and 120, and a second move with
                          // the opposite flag swaps them back.
                          copy.setPosition(event.distanceFromFarEnd());
                          copy.setDistanceFromFarEnd(event.position());
                          copy.setFromFarEnd(!m_endFlag);
                          return true;
                      });
}

} // namespace Jobs
