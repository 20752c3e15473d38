#pragma once

#include "data/channels/typedchannel.h"
#include "data/pdeventid.h"
#include "processing/pdanalysis/pdlocevent.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QVector>

#include <map>
#include <unordered_map>

class IdCounter;

// PD-event records go into channel files byte for byte: their size and the host's byte order
// are part of the file format.
static_assert(sizeof(PdLocEvent) == 96, "a stored PD event is 96 bytes");
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "stored PD events are little-endian");

// A chunk of consecutive PD events that also remembers the id of the event at each position.
class PdEventChunk : public TypedChunk<PdLocEvent, 3>
{
public:
    PdEventChunk(const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata);

    // The record at a position; null when it is marked invalid or the position lies outside
    // the chunk's records (a stored span may claim more events than the chunk holds).
    PdLocEvent* event(int position);
    const PdLocEvent* event(int position) const;
    // The null id when none is stored.
    PdEventId eventId(int position) const;
    void setEventId(const PdEventId& id, int position);

private:
    const PdLocEvent* record(int position) const;

    QHash<int, PdEventId> m_eventIds;
};

using PdEventChunkPtr = QSharedPointer<PdEventChunk>;

// An event and the unit span [k, k+1) of its index k.
using PdEventAt = QPair<const PdLocEvent*, Timespan>;
using PdEventAtList = QList<PdEventAt>;
// An event and its id.
using PdEventWithId = QPair<const PdLocEvent*, PdEventId>;
using PdEventWithIdList = QList<PdEventWithId>;

// The time window of a held event, from the earlier to the later of its two pulse times, with
// the event's index and id.
struct PdEventWindow
{
    double begin = 0.0;
    double end = 0.0;
    int index = -1;
    PdEventId id;
};
using PdEventWindowList = QVector<PdEventWindow>;

// The located PD events of a measurement. Its axis is the event index: event k occupies
// [k, k+1), and a chunk of n events starting at index b spans [b, b+n). Every event gets a
// process-wide id while the channel is loaded, so that editing can address single events.
//
// Indices that were freed by removing an event are never handed out again: new events always
// go after the end of the last chunk, so a new chunk never overlaps a stored one.
class PdEventChannel : public TypedChannel<PdLocEvent, PdEventChunk>
{
public:
    PdEventChannel(const ChannelInfo& info, const DataContainerUuid& containerUuid,
                   const ManagedDeviceUuid& deviceUuid, AbstractChannelBackend* backend = nullptr);
    ~PdEventChannel() override;

    int byteSize(int elementCount) const override;
    // Reads every chunk and gives every event a new id; fails when stored chunks overlap.
    bool initialize() override;
    Timespan timespanOf(int byteCount, double begin) const override;
    // Adds the chunk's records as new events (new ids and indices; the chunk's span is unused).
    Timespan appendChunk(ChunkPtr chunk) override;
    Timespan clear() override;
    // Stores the chunk and registers the ids it carries under its indices.
    Timespan insertChunk(ChunkPtr chunk) override;
    Timespan replaceChunk(const Timespan& old, ChunkPtr chunk) override;
    bool erase(const Timespan& timespan) override;
    // PD-event chunks are never dropped from memory.
    bool free(const Timespan& timespan) override;
    bool freeExcept(const QList<Timespan>& kept) override;
    // Both always work on all chunks.
    bool read(const Timespan& timespan) override;
    bool write(const Timespan& timespan) override;

    // Adds the events as one chunk after all existing ones; their index span, or the null
    // timespan when nothing was added.
    Timespan addEvents(const QList<PdLocEvent>& events);
    // Replaces the event; its unit span, or the null timespan.
    Timespan setEvent(const PdEventId& id, const PdLocEvent& event);
    // Replaces several events, copying each chunk involved once; the span of the units changed
    // (null when none was). Unknown ids are skipped; a later entry for one id wins.
    Timespan setEvents(const QList<QPair<PdEventId, PdLocEvent>>& events);
    // Null for an unknown id or an invalid event.
    const PdLocEvent* event(const PdEventId& id) const;
    // The valid event at the unit span of its index, for changing values that no index of the
    // channel is built on (voltage, amplitudes, positions); null when there is none. Its chunk
    // counts as changed from here on, so that the next save stores what is written into it.
    PdLocEvent* writableEvent(const Timespan& unitSpan);
    // Marks the event erased; its unit span, or the null timespan.
    Timespan removeEvent(const PdEventId& id);
    // The valid events whose indices lie in the index span.
    PdEventAtList eventsIn(const Timespan& span) const;
    // The valid events whose first pulse time lies in the time span, in index order; found
    // through the index the windows are kept in, not by a walk over all events.
    PdEventAtList eventsInTime(const Timespan& span) const;
    // All valid events with their ids; indices receives each one's index in the same order.
    PdEventWithIdList events(QList<int>* indices = nullptr) const;
    // -1 when the id is not registered.
    int indexOf(const PdEventId& id) const;
    // The windows of the valid events whose window begins in [from, to], in no particular order.
    // Windows with a non-finite begin or end are left out: a NaN has no place in the order, and
    // no finite window covers an infinite one. The windows stay indexed between calls: adding and
    // replacing events updates the index, every other change rebuilds it on the next call.
    PdEventWindowList windowsBeginningIn(double from, double to) const;

    // The process-wide source of event ids.
    static IdCounter& idCounter();

private:
    bool acquireIndex(int index);
    void releaseIndex(int index);
    void registerEvent(const PdEventId& id, int index);
    void unregisterIndex(int index);
    const PdLocEvent* eventAt(const Timespan& unitSpan) const;
    bool rebuildIndex();
    PdEventChunkPtr copyChunk(const PdEventChunk& chunk) const;
    void clearIndexes();
    // The first index after every chunk and every index handed out so far.
    int nextFreeIndex() const;
    Timespan storeChunk(ChunkPtr chunk);
    void invalidateWindows() { m_windowsValid = false; }
    void rebuildWindows() const;
    void putWindow(int index, const PdLocEvent& event, const PdEventId& id) const;
    void dropWindow(int index) const;

    struct HeldWindow
    {
        double begin;
        double end;
        double time;
        PdEventId id;
        bool windowed; // in m_windowsByBegin
        bool timed;    // in m_eventsByTime
    };

    QSet<int> m_usedIndices;
    QHash<PdEventId, int> m_indexById;
    QHash<int, PdEventId> m_idByIndex;
    int m_nextIndex = 0;
    // The event windows by begin, the events by their first pulse time, and both by index for
    // updates; built on first use.
    mutable std::multimap<double, int> m_windowsByBegin;
    mutable std::multimap<double, int> m_eventsByTime;
    mutable std::unordered_map<int, HeldWindow> m_windowByIndex;
    mutable bool m_windowsValid = false;
};
