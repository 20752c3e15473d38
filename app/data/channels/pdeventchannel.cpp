/*
 * Stores event records in chunks on an axis of whole numbers, where event k owns the unit span [k,
 * k + 1), and finds them again by id, index or time. New events go through addEvents, which takes
 * indices and ids, packs the records into one chunk and has storeChunk insert it and register the
 * ids. The id and index maps are rebuilt from the loaded chunks by initialize; the time windows
 * are built by the first query that finds them invalid. Code that changes chunks must therefore
 * invalidate the windows or update them entry by entry.
 */
#include "data/channels/pdeventchannel.h"

#include "devices/idcounter.h"

#include <QDebug>
#include <QHash>
#include <QReadWriteLock>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const char* const Tag = "[PdEventChannel]:";
constexpr int RecordSize = int(sizeof(PdLocEvent));

// The whole index axis.
const Timespan AllEvents(0.0, std::numeric_limits<double>::max());

// The event index at t (truncated); false for a time that is no index, such as the span of a
// damaged chunk, so that no out-of-range conversion happens.
bool toIndex(double t, int* index)
{
    // The negated comparison rejects NaN too. The largest int is refused as well, so callers can
    // form index + 1 without overflow. For example 3.9 gives 3, while -0.5 gives false and leaves
    // the output as it was.
    if (!(t >= 0.0) || t >= double(std::numeric_limits<int>::max()))
        return false;
    *index = int(t);
    return true;
}

// Indices run over half-open unit spans: chunk [0, 3) holds 0, 1 and 2 but not 3.
bool holdsIndex(const Timespan& span, int index)
{
    return span.begin() <= index && index < span.end();
}

const PdEventChunk* asEventChunk(const Chunk* chunk)
{
    return dynamic_cast<const PdEventChunk*>(chunk);
}

} // namespace

PdEventChunk::PdEventChunk(const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata)
    : TypedChunk<PdLocEvent, 3>(timespan, data, metadata)
{}

// Both event() overloads pass through this check. A removed record gives null but still occupies
// its position, so the positions after it do not shift.
const PdLocEvent* PdEventChunk::record(int position) const
{
    if (position < 0 || position >= count())
        return nullptr;
    const PdLocEvent* event = element(position);
    return event && !event->isRemoved() ? event : nullptr;
}

const PdLocEvent* PdEventChunk::event(int position) const
{
    return record(position);
}

PdLocEvent* PdEventChunk::event(int position)
{
    // Checking first means that a refused position never causes a detach and its copy.
    if (!record(position))
        return nullptr;
    // Detaches bytes that are implicitly shared with another array before they are written.
    QByteArray* bytes = byteArray();
    return reinterpret_cast<PdLocEvent*>(bytes->data() + qsizetype(position) * RecordSize);
}

PdEventId PdEventChunk::eventId(int position) const
{
    checkAccess();
    return m_eventIds.value(position);
}

void PdEventChunk::setEventId(const PdEventId& id, int position)
{
    checkAccess();
    m_eventIds.insert(position, id);
}

PdEventChannel::PdEventChannel(const ChannelInfo& info, const DataContainerUuid& containerUuid,
                               const ManagedDeviceUuid& deviceUuid, AbstractChannelBackend* backend)
    : TypedChannel<PdLocEvent, PdEventChunk>(info, containerUuid, deviceUuid, backend)
{}

PdEventChannel::~PdEventChannel() = default;

IdCounter& PdEventChannel::idCounter()
{
    return IdCounter::instance();
}

int PdEventChannel::byteSize(int elementCount) const
{
    return elementCount * RecordSize;
}

Timespan PdEventChannel::timespanOf(int byteCount, double begin) const
{
    if (byteCount <= 0)
        return Timespan();
    return samplesTimespan(byteCount / RecordSize, begin, sampleRate());
}

// The order matters: rebuildIndex sees only loaded chunks, so readAll has to bring them in first.
bool PdEventChannel::initialize()
{
    invalidateWindows();
    if (!AbstractChannel::initialize() || !readAll())
        return false;
    return rebuildIndex();
}

// Takes only the records: the chunk's own span and ids are ignored, and addEvents gives every
// event a new index and id. A chunk of 3 events over [0, 3), appended when the next free index is
// 7, ends up at [7, 10).
Timespan PdEventChannel::appendChunk(ChunkPtr chunk)
{
    checkAccess();
    if (!chunk)
        return Timespan();
    // Bytes of another type read as events would be stored as nonsense events.
    if (chunk->dataType() != channelInfo().type) {
        qWarning() << "[AbstractChannel]:"
                   << "Chunk data type is not equal to channel data type!";
        return Timespan();
    }
    QList<PdLocEvent> events;
    const int count = chunk->count();
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        PdLocEvent event;
        std::memcpy(static_cast<void*>(&event), chunk->data(i), sizeof(PdLocEvent));
        events.append(event);
    }
    return addEvents(events);
}

Timespan PdEventChannel::clear()
{
    invalidateWindows();
    const Timespan cleared = AbstractChannel::clear();
    if (cleared.isValid())
        clearIndexes();
    return cleared;
}

Timespan PdEventChannel::insertChunk(ChunkPtr chunk)
{
    invalidateWindows();
    return storeChunk(chunk);
}

Timespan PdEventChannel::replaceChunk(const Timespan& old, ChunkPtr chunk)
{
    invalidateWindows();
    return AbstractChannel::replaceChunk(old, chunk);
}

// Registers the chunk's ids only after the insertion succeeded, so a refused chunk leaves none
// behind. The windows are not touched here: insertChunk invalidates them beforehand, while
// addEvents and setEvents update them afterwards. Indices are not acquired either; addEvents does
// that before it calls.
Timespan PdEventChannel::storeChunk(ChunkPtr chunk)
{
    const Timespan inserted = AbstractChannel::insertChunk(chunk);
    if (!inserted.isValid())
        return inserted;
    const PdEventChunk* eventChunk = asEventChunk(chunk.data());
    int begin = 0;
    if (!eventChunk || !toIndex(inserted.begin(), &begin))
        return inserted;
    const int count = eventChunk->count();
    for (int p = 0; p < count; ++p) {
        const PdEventId id = eventChunk->eventId(p);
        if (!id.isNull())
            registerEvent(id, begin + p);
    }
    return inserted;
}

bool PdEventChannel::erase(const Timespan& timespan)
{
    invalidateWindows();
    // The maps change only once the base class has erased, so a refused erase leaves the event
    // reachable by its id.
    if (!AbstractChannel::erase(timespan))
        return false;
    int index = 0;
    if (toIndex(timespan.begin(), &index)) {
        releaseIndex(index);
        unregisterIndex(index);
    }
    return true;
}

// Frees nothing and still reports success, because lookups read straight from the loaded chunks
// and can only warn or skip when one is missing.
bool PdEventChannel::free(const Timespan&)
{
    checkAccess();
    return true;
}

bool PdEventChannel::freeExcept(const QList<Timespan>&)
{
    checkAccess();
    return true;
}

bool PdEventChannel::read(const Timespan&)
{
    // Event chunks stay loaded once read (free keeps them), so most reads load nothing; only a
    // read that brings in a chunk that was not loaded changes what the time index must hold.
    // Views read before every extraction, and rebuilding the index each time would cost a walk
    // over every event of the measurement per refresh.
    if (chunksIn(AllEvents).contains(nullptr))
        invalidateWindows();
    return AbstractChannel::read(AllEvents);
}

bool PdEventChannel::write(const Timespan&)
{
    return AbstractChannel::write(AllEvents);
}

// Fails for an index already in use, which is how rebuildIndex notices overlapping chunks.
// m_nextIndex only moves up here, so a released index is not handed out again before clearIndexes:
// after taking and releasing 9, the next one is 10.
bool PdEventChannel::acquireIndex(int index)
{
    if (m_usedIndices.contains(index)) {
        qWarning() << Tag << "Can't acquire event index" << index
                   << ". Index is already used by event" << m_idByIndex.value(index);
        return false;
    }
    m_usedIndices.insert(index);
    m_nextIndex = std::max(m_nextIndex, index + 1);
    return true;
}

void PdEventChannel::releaseIndex(int index)
{
    m_usedIndices.remove(index);
}

void PdEventChannel::registerEvent(const PdEventId& id, int index)
{
    m_indexById.insert(id, index);
    m_idByIndex.insert(index, id);
}

void PdEventChannel::unregisterIndex(int index)
{
    const auto it = m_idByIndex.find(index);
    if (it == m_idByIndex.end())
        return;
    m_indexById.remove(it.value());
    m_idByIndex.erase(it);
}

int PdEventChannel::indexOf(const PdEventId& id) const
{
    return m_indexById.value(id, -1);
}

void PdEventChannel::clearIndexes()
{
    m_usedIndices.clear();
    m_indexById.clear();
    m_idByIndex.clear();
    m_nextIndex = 0;
}

// Gives the first index past both the highest one acquired and the end of the channel. The
// channel's end matters for chunks that came through insertChunk, whose indices were not acquired:
// with m_nextIndex 5 and an end of 7.0 the result is 7.
int PdEventChannel::nextFreeIndex() const
{
    int next = m_nextIndex;
    const Timespan all = timespan();
    if (all.isValid()) {
        int end = 0;
        if (toIndex(std::ceil(all.end()), &end))
            next = std::max(next, end);
        else if (all.end() >= double(std::numeric_limits<int>::max()))
            next = std::numeric_limits<int>::max();
    }
    return next;
}

// Takes consecutive indices, so the new events form a single chunk: with 7 free, three events
// become 7, 8 and 9 and the result is [7, 10). A failure gives the taken indices back and returns
// a default span; ids already drawn from the counter stay used up.
Timespan PdEventChannel::addEvents(const QList<PdLocEvent>& events)
{
    checkAccess();
    if (events.isEmpty())
        return Timespan();
    const int first = nextFreeIndex();
    if (first > std::numeric_limits<int>::max() - int(events.size())) {
        qWarning() << Tag << "No event index left for" << events.size() << "events";
        return Timespan();
    }

    QList<int> taken;
    QList<PdEventId> ids;
    taken.reserve(events.size());
    ids.reserve(events.size());
    const auto giveBack = [this, &taken] {
        for (int index : qAsConst(taken))
            releaseIndex(index);
    };
    for (int i = 0; i < events.size(); ++i) {
        const PdEventId id(int(idCounter().next()));
        if (m_indexById.contains(id)) {
            qDebug() << Q_FUNC_INFO << "Event id is already registered" << id;
            giveBack();
            return Timespan();
        }
        const int index = first + i;
        if (!acquireIndex(index)) {
            giveBack();
            return Timespan();
        }
        taken.append(index);
        ids.append(id);
    }
    const Timespan span(first, double(first) + double(events.size()));

    auto bytes = ByteArrayPtr::create(int(events.size()) * RecordSize, Qt::Uninitialized);
    char* out = bytes->data();
    for (const PdLocEvent& event : events) {
        std::memcpy(out, static_cast<const void*>(&event), sizeof(PdLocEvent));
        out += RecordSize;
    }
    const ChunkPtr chunk = createChunk(span, bytes, Metadata());
    PdEventChunk* eventChunk = dynamic_cast<PdEventChunk*>(chunk.data());
    if (!eventChunk) {
        giveBack();
        return Timespan();
    }
    // The ids go in before storing, because storeChunk reads them from the chunk to register them.
    for (int p = 0; p < ids.size(); ++p)
        eventChunk->setEventId(ids.at(p), p);

    if (!storeChunk(chunk).isValid()) {
        giveBack();
        for (int index : qAsConst(taken))
            unregisterIndex(index);
        return Timespan();
    }
    // Updating in place spares the next time query a walk over all events. Windows that are not
    // valid need nothing here, since that query builds them anyway.
    if (m_windowsValid) {
        // A record marked removed is no event, as events() shows.
        for (int p = 0; p < ids.size(); ++p) {
            if (!events.at(p).isRemoved())
                putWindow(first + p, events.at(p), ids.at(p));
        }
    }
    return span;
}

// The copy shares the buffer at first and detaches when it is written, which leaves the original
// as it was. The ids are carried over so that storing the copy registers the same events again.
PdEventChunkPtr PdEventChannel::copyChunk(const PdEventChunk& chunk) const
{
    const QByteArray* bytes = chunk.byteArray();
    auto copy = PdEventChunkPtr::create(
        chunk.timespan(), bytes ? makeSharedByteArray(*bytes) : ByteArrayPtr(), Metadata());
    copy->setAccessThread(accessThread());
    const int count = chunk.count();
    for (int p = 0; p < count; ++p) {
        const PdEventId id = chunk.eventId(p);
        if (!id.isNull())
            copy->setEventId(id, p);
    }
    return copy;
}

Timespan PdEventChannel::setEvent(const PdEventId& id, const PdLocEvent& event)
{
    return setEvents({qMakePair(id, event)});
}

// Entries with an unknown id, or whose chunk is not loaded, are skipped and do not count towards
// the returned span.
Timespan PdEventChannel::setEvents(const QList<QPair<PdEventId, PdLocEvent>>& events)
{
    checkAccess();
    // Chunks are shared with the snapshots jobs hold, so an edit goes to a copy; each chunk
    // involved is copied once however many of its events change.
    std::vector<PdEventChunkPtr> copies;
    QHash<const PdEventChunk*, PdEventChunk*> copyOf;
    std::vector<std::pair<int, const QPair<PdEventId, PdLocEvent>*>> written;
    Timespan changed;
    for (const auto& entry : events) {
        const PdEventId& id = entry.first;
        const int k = indexOf(id);
        if (k == -1) {
            qDebug() << Q_FUNC_INFO << "Event with id is not registered" << id;
            continue;
        }
        const Timespan unit(k, double(k) + 1.0);
        const PdEventChunk* target = nullptr;
        for (const Chunk* chunk : chunksIn(unit)) {
            if (chunk && holdsIndex(chunk->timespan(), k)) {
                target = asEventChunk(chunk);
                break;
            }
        }
        if (!target)
            continue;
        // This is a reference into the hash, so filling it below also records the copy for later
        // events of the same chunk.
        PdEventChunk*& copied = copyOf[target];
        if (!copied) {
            copies.push_back(copyChunk(*target));
            copied = copies.back().data();
        }
        PdEventChunk& copy = *copied;
        const int p = k - int(target->timespan().begin());
        if (p < copy.count()) {
            QByteArray* bytes = copy.byteArray();
            std::memcpy(bytes->data() + qsizetype(p) * RecordSize,
                        static_cast<const void*>(&entry.second), sizeof(PdLocEvent));
        }
        copy.setEventId(id, p);
        changed.unite(unit);
        if (p < copy.count())
            written.emplace_back(k, &entry);
    }
    // Storing waits until all edits are done, so each chunk is inserted once. When one fails,
    // copies before it may already be in the channel, so the windows are invalidated as a whole.
    for (const PdEventChunkPtr& copy : copies) {
        if (!storeChunk(copy).isValid()) {
            invalidateWindows();
            return Timespan();
        }
    }
    if (m_windowsValid) {
        // Entries apply in the order given, so of two changes to one event the later decides, as
        // it did in the bytes. An event now marked removed loses its window, because events() does
        // not list it either.
        for (const auto& w : written) {
            if (w.second->second.isRemoved())
                dropWindow(w.first);
            else
                putWindow(w.first, w.second->second, w.second->first);
        }
    }
    return changed;
}

// Turns the id into its unit span, [6, 7) for index 6, and leaves the maps to erase. An unknown id
// or a refused erase gives a default span.
Timespan PdEventChannel::removeEvent(const PdEventId& id)
{
    const int k = indexOf(id);
    if (k == -1)
        return Timespan();
    const Timespan unit(k, double(k) + 1.0);
    return erase(unit) ? unit : Timespan();
}

const PdLocEvent* PdEventChannel::eventAt(const Timespan& unitSpan) const
{
    const QList<const Chunk*> chunks = chunksIn(unitSpan);
    if (chunks.isEmpty())
        return nullptr;
    const Chunk* chunk = chunks.first();
    if (!chunk) {
        qWarning() << Tag << "Event chunk is not in cache!";
        return nullptr;
    }
    const PdEventChunk* eventChunk = asEventChunk(chunk);
    int index = 0;
    int begin = 0;
    if (!eventChunk || !toIndex(unitSpan.begin(), &index) ||
        !toIndex(chunk->timespan().begin(), &begin))
        return nullptr;
    // Event 6 in a chunk over [4, 9) is at position 2. A difference outside the chunk needs no
    // check here, as event() answers null for it.
    return eventChunk->event(index - begin);
}

PdLocEvent* PdEventChannel::writableEvent(const Timespan& unitSpan)
{
    for (Chunk* chunk : chunksIn(unitSpan)) {
        auto* events = dynamic_cast<PdEventChunk*>(chunk);
        if (!events || !events->timespan().isValid())
            continue;
        const int position = int(std::lround(unitSpan.begin() - events->timespan().begin()));
        if (PdLocEvent* event = events->event(position)) {
            if (AbstractChannelBackend* storage = backend())
                storage->markChanged(events->timespan());
            return event;
        }
    }
    return nullptr;
}

const PdLocEvent* PdEventChannel::event(const PdEventId& id) const
{
    const int k = indexOf(id);
    if (k == -1)
        return nullptr;
    return eventAt(Timespan(k, double(k) + 1.0));
}

// An event that the span covers only in part counts too: [2.5, 4.2) in a channel over [0, 10)
// looks at 2, 3 and 4. Removed or unloaded events are left out.
PdEventAtList PdEventChannel::eventsIn(const Timespan& span) const
{
    checkAccess();
    PdEventAtList result;
    const Timespan all = timespan();
    if (!span.isValid() || !all.isValid())
        return result;
    // Indices outside the channel hold no event; clamping also keeps the conversion in range.
    const double from = std::max({span.begin(), all.begin(), 0.0});
    const double to = std::min(span.end(), all.end());
    int k = 0;
    if (!toIndex(from, &k))
        return result;
    for (; k < to; ++k) {
        const Timespan unit(k, double(k) + 1.0);
        if (const PdLocEvent* event = eventAt(unit))
            result.append(qMakePair(event, unit));
    }
    return result;
}

PdEventAtList PdEventChannel::eventsInTime(const Timespan& span) const
{
    checkAccess();
    PdEventAtList result;
    if (!span.isValid())
        return result;
    if (!m_windowsValid)
        rebuildWindows();
    // Every event the live path adds is looked up here once, so the walk covers only the
    // events in the span.
    std::vector<int> found;
    for (auto it = m_eventsByTime.lower_bound(span.begin());
         it != m_eventsByTime.end() && it->first <= span.end(); ++it) {
        if (span.contains(it->first))
            found.push_back(it->second);
    }
    // The walk went by time; sorting by index returns the events in the order eventsIn uses.
    std::sort(found.begin(), found.end());
    result.reserve(int(found.size()));
    for (int index : found) {
        const PdLocEvent* event = eventAt(Timespan(index, double(index) + 1.0));
        if (!event)
            continue;
        const int k = indexOf(m_windowByIndex.at(index).id);
        result.append(qMakePair(event, Timespan(k, double(k) + 1.0)));
    }
    return result;
}

// Lists the live records of the loaded chunks. The optional indices list grows in step with the
// result: a chunk starting at 4 whose second of three records is removed adds 4 and 6. It is
// appended to, so pass an empty one.
PdEventWithIdList PdEventChannel::events(QList<int>* indices) const
{
    checkAccess();
    PdEventWithIdList result;
    result.reserve(m_usedIndices.size());
    if (indices)
        indices->reserve(m_usedIndices.size());
    for (const Chunk* chunk : chunksIn(AllEvents)) {
        if (!chunk) {
            qWarning() << Tag << "Event chunk is not in cache!";
            continue;
        }
        const PdEventChunk* eventChunk = asEventChunk(chunk);
        int begin = 0;
        if (!eventChunk || !toIndex(chunk->timespan().begin(), &begin))
            continue;
        const int count = eventChunk->count();
        for (int p = 0; p < count; ++p) {
            const PdLocEvent* event = eventChunk->event(p);
            if (!event)
                continue;
            result.append(qMakePair(event, eventChunk->eventId(p)));
            if (indices)
                indices->append(begin + p);
        }
    }
    return result;
}

// Draws a new id for every event, so ids held from before a call must not be used after it.
// Removed records take an index and an id as well, while unloaded chunks are skipped. A failure
// leaves the maps partly filled.
bool PdEventChannel::rebuildIndex()
{
    invalidateWindows();
    clearIndexes();
    for (Chunk* chunk : chunksIn(AllEvents)) {
        PdEventChunk* eventChunk = dynamic_cast<PdEventChunk*>(chunk);
        if (!eventChunk)
            continue;
        int begin = 0;
        const int count = eventChunk->count();
        if (!toIndex(eventChunk->timespan().begin(), &begin) ||
            begin > std::numeric_limits<int>::max() - count) {
            qDebug() << Tag << "Chunk span is no event index range:" << eventChunk->timespan();
            return false;
        }
        for (int p = 0; p < count; ++p) {
            const PdEventId id(int(idCounter().next()));
            eventChunk->setEventId(id, p);
            if (!acquireIndex(begin + p)) {
                qDebug() << Tag << "Could not acquire event index. Indices should not overlap.";
                return false;
            }
            registerEvent(id, begin + p);
        }
    }
    return true;
}

// Drops an older entry first, so an index never has two. With time() 5.0 and secondTime() 3.5 the
// window is [3.5, 5.0], filed under 3.5 by its beginning and under 5.0 by time.
void PdEventChannel::putWindow(int index, const PdLocEvent& event, const PdEventId& id) const
{
    dropWindow(index);
    const double begin = std::min(event.time(), event.secondTime());
    const double end = std::max(event.time(), event.secondTime());
    // The last two flags say which maps hold the entry. An event with a finite time and an
    // infinite second time has no window but is still found by time. A NaN time stays out of both
    // maps, since it would break their sort order.
    HeldWindow held{begin,
                    end,
                    event.time(),
                    id,
                    std::isfinite(begin) && std::isfinite(end),
                    !std::isnan(event.time())};
    m_windowByIndex.emplace(index, held);
    if (held.windowed)
        m_windowsByBegin.emplace(begin, index);
    if (held.timed)
        m_eventsByTime.emplace(held.time, index);
}

namespace {

// Several events can share a key, so the index picks the right entry. The key must be the very
// double that was stored, which is why HeldWindow keeps it. The loop ends at the erase, as the
// iterator is invalid afterwards.
void eraseEntry(std::multimap<double, int>& map, double key, int index)
{
    auto range = map.equal_range(key);
    for (auto at = range.first; at != range.second; ++at) {
        if (at->second == index) {
            map.erase(at);
            return;
        }
    }
}

} // namespace

void PdEventChannel::dropWindow(int index) const
{
    const auto it = m_windowByIndex.find(index);
    if (it == m_windowByIndex.end())
        return;
    if (it->second.windowed)
        eraseEntry(m_windowsByBegin, it->second.begin, index);
    if (it->second.timed)
        eraseEntry(m_eventsByTime, it->second.time, index);
    m_windowByIndex.erase(it);
}

// Const queries call this when the windows are invalid, at the cost of one walk over all loaded
// events. The flag is set last, once the maps are complete.
void PdEventChannel::rebuildWindows() const
{
    m_windowsByBegin.clear();
    m_eventsByTime.clear();
    m_windowByIndex.clear();
    QList<int> indices;
    const PdEventWithIdList held = events(&indices);
    m_windowByIndex.reserve(size_t(held.size()));
    for (int i = 0; i < held.size(); ++i)
        putWindow(indices.at(i), *held.at(i).first, held.at(i).second);
    m_windowsValid = true;
}

// Only the beginning of a window is compared, with both limits included. From 2 to 4, a window
// [1.5, 3] is left out although it reaches in, while [4, 9] is returned.
PdEventWindowList PdEventChannel::windowsBeginningIn(double from, double to) const
{
    checkAccess();
    if (!m_windowsValid)
        rebuildWindows();
    PdEventWindowList result;
    for (auto it = m_windowsByBegin.lower_bound(from);
         it != m_windowsByBegin.end() && it->first <= to; ++it) {
        const HeldWindow& window = m_windowByIndex.at(it->second);
        result.append(PdEventWindow{window.begin, window.end, it->second, window.id});
    }
    return result;
}
