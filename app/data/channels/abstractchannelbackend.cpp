/*
 * Keeps a channel's chunks in a time-ordered index, loads and drops their data on demand, and
 * leaves storage access to the virtual hooks of derived backends. Two parallel lists, the entries
 * and their begin times, carry the index: the begins serve binary searches, so both must change
 * together and stay ascending. Three sets of raw entry pointers record which entries are loaded,
 * scheduled for release or worth a look at the next free, and must let go of an entry before the
 * index does. Control starts with initialize, without which reading and changing operations
 * refuse. Writes then run as batches through writeEntries, while freed data goes either at once or
 * in the later release pass.
 */
#include "data/channels/abstractchannelbackend.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

const char* const Tag = "[Common.AbstractChannelBackend]:";

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Contains the instant with both ends included; silent for invalid spans.
bool containsInstant(const Timespan& span, double t)
{
    return span.contains(Timespan(t, t));
}

} // namespace

AbstractChannelBackend::AbstractChannelBackend(const ChannelKey& key, qint64 cacheTimeout,
                                               int version, QObject* parent)
    : QObject(parent)
    , m_key(key)
    , m_cacheTimeout(std::max<qint64>(cacheTimeout, 0))
    , m_version(version)
{}

AbstractChannelBackend::~AbstractChannelBackend() = default;

// The begin and end hooks bracket a batch of single-chunk calls. They do nothing here, so a
// backend that needs no set-up or commit can leave them alone.
void AbstractChannelBackend::beginErase() {}
void AbstractChannelBackend::endErase() {}
void AbstractChannelBackend::beginRead() {}
void AbstractChannelBackend::endRead() {}
void AbstractChannelBackend::beginWrite() {}

// With this default, each chunk whose writeChunk returned true counts as stored, since
// writeEntries takes the result as the commit.
bool AbstractChannelBackend::endWrite()
{
    return true;
}

bool AbstractChannelBackend::sync()
{
    return true;
}

bool AbstractChannelBackend::checkInitialized() const
{
    if (m_initialized)
        return true;
    qDebug() << Q_FUNC_INFO << "Channel backend is not initialized!";
    return false;
}

// Builds the index from spans and sizes alone. The entries have no chunk data, so they enter
// neither the loaded set nor the free candidates until read fills them. A second call leaves the
// index as it is and still returns true.
bool AbstractChannelBackend::initialize()
{
    if (m_initialized) {
        qDebug() << Q_FUNC_INFO << "Channel backend is already initialized!";
        return true;
    }
    StoredChunkList stored = backendChunkList();
    // Storage may list its chunks in any order, while lowerBound and the upper_bound searches need
    // ascending begins.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const QPair<Timespan, qint64>& a, const QPair<Timespan, qint64>& b) {
                         return a.first < b.first;
                     });
    const qint64 time = now();
    for (const auto& chunk : stored) {
        // A size the index cannot hold would be truncated and the chunk read back wrongly.
        if (chunk.second < 0 || chunk.second > std::numeric_limits<qint32>::max()) {
            qWarning() << Tag << Q_FUNC_INFO << "Chunk" << chunk.first << "of channel" << m_key.id
                       << "has a size that does not fit:" << chunk.second
                       << "- left out of the index";
            // A skipped chunk does not fail the initialization; the others are still indexed.
            continue;
        }
        auto entry = ChunkCacheEntryPtr::create();
        entry->timespan = chunk.first;
        entry->size = qint32(chunk.second);
        entry->lastAccess = time;
        entry->stored = true;
        // Both lists grow in the same step, so that a position found in the begins names the same
        // chunk in the cache.
        m_cache.append(entry);
        m_chunkTimestamps.append(chunk.first.begin());
    }
    m_initialized = true;
    return true;
}

// The first position whose begin is not less than t, or the size of the index when there is none.
// With begins 0, 10 and 20, t = 10 gives 1, t = 10.5 gives 2 and t = 25 gives 3. The comparison is
// exact, without tolerance.
int AbstractChannelBackend::lowerBound(double t) const
{
    return int(std::lower_bound(m_chunkTimestamps.cbegin(), m_chunkTimestamps.cend(), t) -
               m_chunkTimestamps.cbegin());
}

// The entry starts with stored and failed both false, so the chunk counts as unwritten. The size
// noted here is what read allocates when the data has been released and is loaded again.
ChunkCacheEntryPtr AbstractChannelBackend::newEntry(const ChunkPtr& chunk) const
{
    auto entry = ChunkCacheEntryPtr::create();
    entry->timespan = chunk->timespan();
    entry->size = chunk->dataSize();
    entry->chunk = chunk;
    entry->lastAccess = now();
    return entry;
}

// The position must be the lower bound of the new begin, or the begins lose their order. An entry
// that arrives with data is at once a candidate for freeing.
void AbstractChannelBackend::insertEntry(int position, const ChunkCacheEntryPtr& entry)
{
    m_cache.insert(position, entry);
    m_chunkTimestamps.insert(position, entry->timespan.begin());
    if (entry->chunk) {
        m_loaded.insert(entry.data());
        m_freeCandidates.insert(entry.data());
    }
}

void AbstractChannelBackend::removeEntries(int first, int count)
{
    for (int i = 0; i < count; ++i) {
        // The sets hold plain pointers, so they are cleaned before removeAt, which may destroy the
        // entry. Each removal shifts the rest down, which is why the position stays the same:
        // first = 2 and count = 3 take out the former positions 2, 3 and 4.
        m_scheduledReleases.remove(m_cache.at(first).data());
        m_loaded.remove(m_cache.at(first).data());
        m_freeCandidates.remove(m_cache.at(first).data());
        m_cache.removeAt(first);
        m_chunkTimestamps.removeAt(first);
    }
}

void AbstractChannelBackend::releaseChunk(ChunkCacheEntry* entry)
{
    setChunk(entry, ChunkPtr());
}

// Keeps the loaded set in step with the entry's data. A scheduled entry does not become a
// candidate, as its release is already pending. Dropping the data does not cancel a schedule; the
// callers that release do that themselves first.
void AbstractChannelBackend::setChunk(ChunkCacheEntry* entry, const ChunkPtr& chunk)
{
    entry->chunk = chunk;
    if (chunk) {
        m_loaded.insert(entry);
        if (!m_scheduledReleases.contains(entry))
            m_freeCandidates.insert(entry);
    } else {
        m_loaded.remove(entry);
        m_freeCandidates.remove(entry);
    }
}

// An entry is either scheduled or a candidate, not both, so freeExcept does not look at it again
// while it waits.
void AbstractChannelBackend::schedule(ChunkCacheEntry* entry)
{
    m_scheduledReleases.insert(entry);
    m_freeCandidates.remove(entry);
}

void AbstractChannelBackend::unschedule(ChunkCacheEntry* entry)
{
    // Only an entry that really was scheduled returns to the candidates. One that was dropped from
    // them as unreleasable stays out until it changes.
    if (m_scheduledReleases.remove(entry) && entry->chunk)
        m_freeCandidates.insert(entry);
}

bool AbstractChannelBackend::append(ChunkPtr chunk)
{
    if (!checkInitialized())
        return false;
    if (!chunk) {
        qDebug() << Tag << Q_FUNC_INFO << "Chunk is 0!";
        return false;
    }
    const Timespan span = chunk->timespan();
    if (!span.isValid()) {
        qDebug() << Tag << Q_FUNC_INFO << "Chunk timespan is invalid!";
        return false;
    }
    // Everything before this position begins earlier than the new chunk. For an append it has to
    // be the end of the index.
    const int position = lowerBound(span.begin());
    // Only the direct predecessor is compared: as neighbours do not overlap, it is the one that
    // reaches furthest.
    if (position > 0) {
        const Timespan previous = m_cache.at(position - 1)->timespan;
        if (previous.intersects(span)) {
            const Timespan overlap = previous.intersected(span);
            qDebug() << Tag << Q_FUNC_INFO << "Appended data" << span
                     << "intersects previous existing data in time domain" << previous
                     << "intersect area" << overlap << "length" << overlap.length()
                     << "for channel:"
                     << qMakePair(static_cast<const QUuid&>(m_key.deviceUuid), m_key.id);
            return false;
        }
    }
    // Some chunk begins at or after the new one, so this would be an insert. With begins 0 and 10,
    // a chunk beginning at 10 gets position 1 and is refused, while one beginning at 20 gets
    // position 2, the end, and passes.
    if (position < m_cache.size()) {
        qDebug() << Tag << Q_FUNC_INFO << "Appended data" << span
                 << "intersects existing data in time domain:" << m_chunkTimestamps.at(position);
        return false;
    }
    insertEntry(position, newEntry(chunk));
    return true;
}

bool AbstractChannelBackend::appendReplaceInsert(ChunkPtr chunk)
{
    if (!checkInitialized())
        return false;
    if (!chunk) {
        qWarning() << Q_FUNC_INFO << "Chunk is 0!";
        return false;
    }
    const Timespan span = chunk->timespan();
    if (!span.isValid()) {
        qWarning() << Q_FUNC_INFO << "Chunk timespan is invalid!";
        return false;
    }
    if (m_cache.isEmpty())
        return append(chunk);

    const int position = lowerBound(span.begin());
    if (position < m_cache.size() && m_cache.at(position)->timespan == span) {
        ChunkCacheEntry* entry = m_cache.at(position).data();
        const int size = chunk->dataSize();
        // The entry is reused and its size is not updated, so only data of equal size keeps the
        // size right for a later read.
        if (size != entry->size) {
            qWarning() << Q_FUNC_INFO << "Replacing chunk" << size
                       << "size is not equal to current size" << entry->size;
            return false;
        }
        // The entry stays the same object, so a scheduled release remains in force. The new access
        // time below makes its time-out start over.
        setChunk(entry, chunk);
        entry->lastAccess = now();
        // The new data has not been written, whatever was true of the data it replaces.
        entry->stored = false;
        return true;
    }

    // Both neighbours are tested before refusing, so that the log names each overlap.
    bool overlaps = false;
    if (position > 0) {
        const Timespan previous = m_cache.at(position - 1)->timespan;
        if (previous.intersects(span)) {
            qWarning() << Q_FUNC_INFO << "Replace data" << span
                       << "intersects previous existing data in time domain!" << previous;
            overlaps = true;
        }
    }
    if (position < m_cache.size()) {
        const Timespan following = m_cache.at(position)->timespan;
        if (following.intersects(span)) {
            qWarning() << Q_FUNC_INFO << "Replace data" << span
                       << "intersects follwing existing data in time domain!" << following;
            overlaps = true;
        }
    }
    if (overlaps)
        return false;
    insertEntry(position, newEntry(chunk));
    return true;
}

bool AbstractChannelBackend::replace(const Timespan& oldTimespan, ChunkPtr chunk)
{
    // All obstacles are collected first, so that a single warning lists them together.
    QStringList reasons;
    if (!m_initialized)
        reasons << QStringLiteral("backend not initialized");
    if (!chunk)
        reasons << QStringLiteral(" a chunkPtr is null");
    if (!chunk || !oldTimespan.isValid() || !chunk->timespan().isValid())
        reasons << QStringLiteral(" a chunkPtr timespan is invalid");
    if (m_cache.isEmpty())
        reasons << QStringLiteral(" the cache is empty, there is nothing to replace");
    if (m_cache.size() != m_chunkTimestamps.size())
        reasons << QStringLiteral(
            " the cache and the chunkTimestamps list have become desynchronized");
    // An exact comparison of doubles: the caller has to pass the begin as the index holds it, for
    // instance from chunkTimespans. A value off by rounding is not found.
    const int position = m_chunkTimestamps.indexOf(oldTimespan.begin());
    if (chunk && position < 0)
        reasons << QStringLiteral(" the chunkPtr to replace cannot be located in the cache");
    if (!reasons.isEmpty()) {
        qWarning().noquote() << Tag
                             << QStringLiteral("Backend failed to replace: ") +
                                    reasons.join(QLatin1Char(','));
        return false;
    }

    // Unlike appendReplaceInsert, this makes a fresh entry, so the new chunk may differ in size
    // and span.
    const ChunkCacheEntryPtr entry = newEntry(chunk);
    // The plain pointer is good only until the assignment to the cache below lets go of the old
    // entry, so the sets are updated before it.
    ChunkCacheEntry* const old = m_cache.at(position).data();
    // A release scheduled for the place goes with it, as the place is what the caller freed.
    m_loaded.remove(old);
    m_freeCandidates.remove(old);
    if (entry->chunk) {
        m_loaded.insert(entry.data());
        m_freeCandidates.insert(entry.data());
    }
    // The new entry's access time is now, so the inherited release waits a full time-out again.
    if (m_scheduledReleases.remove(old))
        schedule(entry.data());
    m_cache[position] = entry;
    m_chunkTimestamps[position] = entry->timespan.begin();
    // Tells writeEntries what to erase once the new chunk is written. Replacing [0, 10] by [0, 8]
    // notes [0, 8] -> [0, 10]; after [0, 8] is written, [0, 10] is erased from storage.
    m_replacedChunks.insert(entry->timespan, oldTimespan);
    return true;
}

Timespan AbstractChannelBackend::clear()
{
    if (!checkInitialized())
        return Timespan();
    return erase(InfiniteTimespan) ? InfiniteTimespan : Timespan();
}

// With chunks [0, 10], [10, 20] and [20, 30], the span [5, 15] has the lower bound 1. The chunk
// before it intersects the span, so the walk starts at 0, takes 1 because 10 < 15, and stops at 2
// because 20 is not less than 15.
QList<int> AbstractChannelBackend::chunkIndices(const Timespan& timespan) const
{
    QList<int> indices;
    if (!m_initialized || !timespan.isValid())
        return indices;
    const int position = lowerBound(timespan.begin());
    int first = position;
    // One step back is enough, as of the chunks that begin earlier only the nearest can reach into
    // the span.
    if (position > 0) {
        const Timespan previous = m_cache.at(position - 1)->timespan;
        // A span of length zero stands for an instant, so a previous chunk that contains it counts
        // as well. With chunks [0, 10] and [10, 20], the instant 12 finds the second one this way.
        if (previous.intersects(timespan) ||
            (timespan.length() == 0.0 && containsInstant(previous, timespan.begin())))
            first = position - 1;
    }
    if (first >= m_cache.size())
        return indices;
    // The chunks up to the end are walked anyway; walking them also finds where they end.
    const int count = int(m_cache.size());
    // A span that ends at the largest double is open-ended and takes the rest of the index without
    // comparing begins.
    const bool toTheEnd = timespan.end() == std::numeric_limits<double>::max();
    for (int i = first; i < count; ++i) {
        // The comparison is strict, so a chunk that begins just where the span ends is left out.
        // The chunk found by stepping back is exempt, as it was tested above.
        if (i >= position && !toTheEnd && !(m_chunkTimestamps.at(i) < timespan.end()))
            break;
        indices.append(i);
    }
    return indices;
}

// The pointers do not keep the data alive: an erase or a release may drop it, so they should not
// be held across such calls.
QList<Chunk*> AbstractChannelBackend::chunksIn(const Timespan& timespan) const
{
    QList<Chunk*> chunks;
    for (int position : chunkIndices(timespan))
        chunks.append(m_cache.at(position)->chunk.data());
    return chunks;
}

Chunk* AbstractChannelBackend::chunkAt(double instant, bool* loaded) const
{
    // Set first, so that the early returns leave a defined value.
    if (loaded)
        *loaded = false;
    if (m_cache.isEmpty())
        return nullptr;
    // Finds the last chunk that begins at or before the instant, so at a joint the later one wins:
    // with [0, 10] and [10, 20], the instant 10 gives the second. An instant before all chunks
    // falls back to the first entry, which the test below then refuses.
    const int upper =
        int(std::upper_bound(m_chunkTimestamps.cbegin(), m_chunkTimestamps.cend(), instant) -
            m_chunkTimestamps.cbegin());
    const ChunkCacheEntry* entry = m_cache.at(std::max(upper - 1, 0)).data();
    if (!containsInstant(entry->timespan, instant))
        return nullptr;
    if (loaded)
        *loaded = !entry->chunk.isNull();
    return entry->chunk.data();
}

// Same search as chunkAt, but a chunk that is not loaded still gives its span with loaded set to
// false. That tells it from no chunk at all, where chunkAt returns null for both.
Timespan AbstractChannelBackend::chunkTimespanAt(double instant, bool* loaded) const
{
    if (loaded)
        *loaded = false;
    if (m_cache.isEmpty())
        return Timespan();
    const int upper =
        int(std::upper_bound(m_chunkTimestamps.cbegin(), m_chunkTimestamps.cend(), instant) -
            m_chunkTimestamps.cbegin());
    const ChunkCacheEntry* entry = m_cache.at(std::max(upper - 1, 0)).data();
    if (!containsInstant(entry->timespan, instant))
        return Timespan();
    if (loaded)
        *loaded = !entry->chunk.isNull();
    return entry->timespan;
}

// Does not load anything: null can also mean that the first chunk is known but its data is not in
// memory.
Chunk* AbstractChannelBackend::firstChunk() const
{
    if (!checkInitialized() || m_cache.isEmpty())
        return nullptr;
    Chunk* chunk = m_cache.first()->chunk.data();
    if (!chunk)
        qDebug() << Q_FUNC_INFO << "Taking a chunk which is not loaded in cache!";
    return chunk;
}

int AbstractChannelBackend::chunkCount() const
{
    return m_initialized ? int(m_cache.size()) : 0;
}

QList<Timespan> AbstractChannelBackend::chunkTimespans() const
{
    QList<Timespan> spans;
    if (!m_initialized)
        return spans;
    for (const ChunkCacheEntryPtr& entry : m_cache)
        spans.append(entry->timespan);
    return spans;
}

QList<Timespan> AbstractChannelBackend::cachedChunkTimespans() const
{
    QList<Timespan> spans;
    if (!m_initialized)
        return spans;
    // Goes through the index and not the loaded set, which has no order, so that the spans come
    // out in time order.
    for (const ChunkCacheEntryPtr& entry : m_cache) {
        if (entry->chunk)
            spans.append(entry->timespan);
    }
    return spans;
}

bool AbstractChannelBackend::isEmpty() const
{
    return !m_initialized || m_cache.isEmpty();
}

Timespan AbstractChannelBackend::timespan() const
{
    if (isEmpty())
        return Timespan();
    // Gaps count as part of the span: [0, 10] and [15, 20] give [0, 20]. Since the index is
    // ordered, its two ends are enough.
    return Timespan(m_cache.first()->timespan.begin(), m_cache.last()->timespan.end());
}

const ChunkCacheEntry* AbstractChannelBackend::findEntry(const Timespan& timespan) const
{
    // Fuzzy equal begins may sit just before the lower bound.
    for (int i = std::max(lowerBound(timespan.begin()) - 1, 0); i < m_cache.size(); ++i) {
        const ChunkCacheEntry* entry = m_cache.at(i).data();
        if (entry->timespan == timespan)
            return entry;
        // Begins ascend, so past this point no later entry can match.
        if (entry->timespan.begin() > timespan.end())
            break;
    }
    return nullptr;
}

bool AbstractChannelBackend::isChunkStored(const Timespan& timespan) const
{
    const ChunkCacheEntry* entry = findEntry(timespan);
    return entry && entry->stored;
}

// Repeats the search of findEntry, which gives out const entries only. The failed flag is left as
// it was, so writeFailedChunks picks the chunk up only if an earlier write of it had failed;
// otherwise it takes a write over its span.
bool AbstractChannelBackend::markChanged(const Timespan& timespan)
{
    for (int i = std::max(lowerBound(timespan.begin()) - 1, 0); i < m_cache.size(); ++i) {
        ChunkCacheEntry* entry = m_cache.at(i).data();
        if (entry->timespan == timespan) {
            entry->stored = false;
            entry->lastAccess = now();
            return true;
        }
        if (entry->timespan.begin() > timespan.end())
            break;
    }
    return false;
}

// The result shares the entry with the index, so changes to it show there. The new access time
// also puts off a scheduled release.
ChunkCacheEntryPtr AbstractChannelBackend::cacheEntry(int position)
{
    if (position < 0 || position >= m_cache.size())
        return ChunkCacheEntryPtr();
    const ChunkCacheEntryPtr& entry = m_cache.at(position);
    entry->lastAccess = now();
    return entry;
}

bool AbstractChannelBackend::write(const Timespan& timespan)
{
    if (!checkInitialized())
        return false;
    // The positions ascend, so the batch is written in time order. Loaded chunks go in whether or
    // not they are already stored.
    QList<ChunkCacheEntry*> entries;
    for (int position : chunkIndices(timespan))
        entries.append(m_cache.at(position).data());
    return writeEntries(entries);
}

bool AbstractChannelBackend::writeFailedChunks()
{
    if (!checkInitialized())
        return false;
    QList<ChunkCacheEntry*> entries;
    // The loaded set suffices, as a chunk without data in memory has nothing left to write.
    for (ChunkCacheEntry* entry : qAsConst(m_loaded)) {
        if (entry->failed && !entry->stored)
            entries.append(entry);
    }
    if (entries.isEmpty())
        return true;
    // The set gives its entries in no particular order; sorting makes the batch run in time order.
    std::sort(entries.begin(), entries.end(),
              [](const ChunkCacheEntry* a, const ChunkCacheEntry* b) {
                  return a->timespan < b->timespan;
              });
    // The result of the batch is not used, as the recount decides: true means that no failed chunk
    // is left.
    writeEntries(entries);
    return failedChunkCount() == 0;
}

int AbstractChannelBackend::failedChunkCount() const
{
    int count = 0;
    for (const ChunkCacheEntry* entry : qAsConst(m_loaded))
        count += entry->failed && !entry->stored ? 1 : 0;
    return count;
}

void AbstractChannelBackend::warnAboutFailedChunks(const QString& folder) const
{
    const int count = failedChunkCount();
    if (count > 0)
        qWarning().noquote() << Tag << "Channel" << m_key.id << "of device"
                             << m_key.deviceUuid.toString() << "goes with" << count
                             << "chunks that could not be stored in" << folder;
}

bool AbstractChannelBackend::writeEntries(const QList<ChunkCacheEntry*>& entries)
{
    // Failures below break out of the loop instead of returning, so that endWrite follows each
    // beginWrite and chunks written before the failure can still be committed.
    beginWrite();
    bool ok = true;
    QList<ChunkCacheEntry*> written;
    for (int i = 0; i < entries.size(); ++i) {
        ChunkCacheEntry* entry = entries.at(i);
        entry->lastAccess = now();
        // A chunk that is not loaded has nothing to write and does not fail the batch.
        if (!entry->chunk)
            continue;
        if (!writeChunk(*entry->chunk)) {
            // Storage may hold a half-written chunk now; keep the data in memory. The chunk
            // this one replaces stays in storage until the new one is there. The batch stops
            // here, so the chunks behind this one are not stored either: they are retried and
            // reported with it.
            entry->stored = false;
            // If B fails in a batch of A, B and C, then B and C are marked failed here unless they
            // are already stored, while A is in the written list and depends on the commit.
            for (int rest = i; rest < entries.size(); ++rest) {
                ChunkCacheEntry* unwritten = entries.at(rest);
                if (unwritten->chunk && !unwritten->stored)
                    unwritten->failed = true;
            }
            ok = false;
            break;
        }
        // Listed before the replaced chunk is erased: should that fail, the new chunk still counts
        // as stored after the commit.
        written.append(entry);
        // Only now that the new chunk is stored does the one it replaced go; a chunk of the
        // same span was replaced by the write itself.
        const auto replaced = m_replacedChunks.find(entry->timespan);
        if (replaced != m_replacedChunks.end()) {
            if (replaced.value() == entry->timespan || eraseChunk(replaced.value())) {
                m_replacedChunks.erase(replaced);
            } else {
                // Tried again at the next write.
                qDebug() << Tag << "channel " << m_key.id << "failed to remove a replaced chunk!";
                ok = false;
                break;
            }
        }
    }
    // Only a batch that was committed as a whole counts as stored.
    const bool committed = endWrite();
    // After a failed commit these chunks are marked failed although each single write succeeded,
    // so writeFailedChunks takes them up again.
    for (ChunkCacheEntry* entry : written) {
        entry->stored = committed;
        entry->failed = !committed;
        // Stored, it may be releasable now.
        if (entry->chunk && !m_scheduledReleases.contains(entry))
            m_freeCandidates.insert(entry);
    }
    return ok && committed;
}

bool AbstractChannelBackend::erase(const Timespan& timespan)
{
    if (!checkInitialized())
        return false;
    // For the whole time axis the backend erases everything in one go and empties the index
    // itself, so no entries are removed here.
    if (timespan == InfiniteTimespan || timespan == PositiveTimespan) {
        beginErase();
        const bool ok = eraseAll();
        endErase();
        return ok;
    }
    // Chunks go as a whole and are not cut at the edges: erasing [5, 15] from [0, 10] and [10, 20]
    // removes both. The positions stay valid through the loop because the index shrinks only after
    // it.
    const QList<int> positions = chunkIndices(timespan);
    beginErase();
    bool ok = true;
    for (int position : positions) {
        ChunkCacheEntry* entry = m_cache.at(position).data();
        entry->lastAccess = now();
        // The call stands before the &&, so the remaining chunks are still erased after one has
        // failed.
        ok = eraseChunk(entry->timespan) && ok;
    }
    // The range leaves the index even when storage refused: the channel no longer has it.
    if (!positions.isEmpty())
        removeEntries(positions.first(), int(positions.size()));
    endErase();
    return ok;
}

bool AbstractChannelBackend::free(const Timespan& timespan)
{
    if (!checkInitialized())
        return false;
    const QList<int> positions = chunkIndices(timespan);
    const qint64 time = now();
    for (int position : positions)
        freeEntry(m_cache.at(position).data(), time);
    // True only says that the request was taken; chunks that may not be released yet stay in
    // memory.
    return true;
}

void AbstractChannelBackend::freeEntry(ChunkCacheEntry* entry, qint64 time)
{
    // Without a time-out there is no waiting: the data goes now if the backend allows it.
    if (m_cacheTimeout < 1) {
        m_scheduledReleases.remove(entry);
        if (entry->chunk && canReleaseChunk(entry->timespan))
            releaseChunk(entry);
        else
            // Looked at again once it changes (written, replaced, loaded anew).
            m_freeCandidates.remove(entry);
        return;
    }
    // A chunk already waiting keeps its access time, so freeing it repeatedly does not put off its
    // release.
    if (m_scheduledReleases.contains(entry) || !entry->chunk)
        return;
    entry->lastAccess = time;
    schedule(entry);
}

bool AbstractChannelBackend::freeExcept(const QList<Timespan>& kept)
{
    if (!checkInitialized())
        return false;
    // The spans are gathered before anything is freed, because free changes the candidate set that
    // this loop walks. With no kept spans, all candidates are gathered.
    QList<Timespan> spans;
    for (const ChunkCacheEntry* entry : qAsConst(m_freeCandidates)) {
        const bool shown = std::any_of(kept.cbegin(), kept.cend(), [entry](const Timespan& span) {
            return entry->timespan.intersects(span);
        });
        if (!shown)
            spans.append(entry->timespan);
    }
    std::sort(spans.begin(), spans.end());
    // Through free, so that a backend that does more on free sees every chunk it frees.
    for (const Timespan& span : qAsConst(spans))
        free(span);
    return true;
}

void AbstractChannelBackend::releaseScheduledChunks(bool force)
{
    const qint64 time = now();
    // A copy, since the loop removes entries from the set.
    const QList<ChunkCacheEntry*> scheduled = m_scheduledReleases.values();
    for (ChunkCacheEntry* entry : scheduled) {
        // The age has to exceed the time-out: with 5000 ms and a last use at 1000, the chunk stays
        // at 6000 and may go at 6001.
        if (!force && time - entry->lastAccess <= m_cacheTimeout)
            continue;
        // Even force does not override the backend here. The entry stays scheduled and is looked
        // at again in the next pass.
        if (!canReleaseChunk(entry->timespan))
            continue;
        // Taken off the schedule here because releaseChunk leaves that set alone.
        m_scheduledReleases.remove(entry);
        releaseChunk(entry);
    }
}

bool AbstractChannelBackend::read(const Timespan& timespan)
{
    if (!checkInitialized())
        return false;
    // The factory has to be set through setChunkConstructor before the first read.
    if (!m_chunkConstructor) {
        qDebug() << Q_FUNC_INFO << "Chunk constructor is 0!";
        return false;
    }
    beginRead();
    bool ok = true;
    for (int position : chunkIndices(timespan)) {
        ChunkCacheEntry* entry = m_cache.at(position).data();
        // Done for loaded chunks too, or the release pass could drop data that has just been asked
        // for.
        unschedule(entry);
        entry->lastAccess = now();
        if (entry->chunk)
            continue;
        const ChunkPtr chunk =
            m_chunkConstructor(entry->timespan, ByteArrayPtr::create(), Metadata());
        if (!chunk || !chunk->byteArray()) {
            qDebug() << Q_FUNC_INFO << "Chunk constructor created 0 object!";
            ok = false;
            break;
        }
        // readChunk fills an array that already has its size, so it is sized from the index
        // beforehand.
        chunk->byteArray()->resize(entry->size);
        // The entry gets its data only after a complete read. On failure the new chunk is dropped
        // and the entry stays unloaded, while chunks loaded earlier in the loop are kept.
        if (!readChunk(*chunk)) {
            ok = false;
            break;
        }
        setChunk(entry, chunk);
        entry->stored = true;
        entry->failed = false;
    }
    // Reached after a failure as well, so that beginRead has its counterpart.
    endRead();
    return ok;
}

// The three sets go along with the index, as their pointers would otherwise outlive the entries.
// The backend stays initialized, so chunks can be appended right away, but initialize will not
// list storage again.
void AbstractChannelBackend::clearCache()
{
    m_cache.clear();
    m_chunkTimestamps.clear();
    m_scheduledReleases.clear();
    m_loaded.clear();
    m_freeCandidates.clear();
}
