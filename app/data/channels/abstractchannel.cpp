/*
 * Gives access to the chunks of one channel and leaves their storage to a backend. Most calls take
 * the same path: a warning if the thread is wrong, a check for the backend, then the matching
 * backend method, with an empty, null or false result when there is no backend. Chunks coming in
 * are first checked for null and type and bound to the channel's access thread. initialize() hands
 * the backend the chunk constructor, so it belongs before use. The channel is registered with
 * channelRepository from construction until destruction.
 */
#include "data/channels/abstractchannel.h"

#include "data/channels/channelrepository.h"
#include "data/channels/nullbackend.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

const char* const Tag = "[AbstractChannel]:";

} // namespace

// Takes ownership of the backend, which the destructor deletes; a null one is replaced by a
// NullBackend. That one is built from m_key, so m_key must be declared before m_backend in the
// class. Registration comes last, when these members are set.
AbstractChannel::AbstractChannel(const ChannelInfo& info, ChunkConstructor chunkConstructor,
                                 const DataContainerUuid& containerUuid,
                                 const ManagedDeviceUuid& deviceUuid,
                                 AbstractChannelBackend* backend)
    : m_channelInfo(info)
    , m_key(containerUuid, deviceUuid, info.id)
    , m_chunkConstructor(chunkConstructor)
    , m_backend(backend ? backend : new NullBackend(m_key, true, 0))
{
    channelRepository.registerChannel(this);
}

AbstractChannel::~AbstractChannel()
{
    // A release pass running now must never reach the backend after it is gone.
    channelRepository.unregisterChannel(this);
    delete m_backend;
}

// Only warns: the calling method goes on even in the wrong thread.
void AbstractChannel::checkAccess() const
{
    if (!checkAccessThread())
        qWarning() << Q_FUNC_INFO << "Thread context must be the access thread!";
}

// Besides testing the pointer this calls ensureTimer() for the channel, so even a plain query such
// as isEmpty() reaches the repository.
bool AbstractChannel::checkBackend() const
{
    channelRepository.ensureTimer(this);
    if (m_backend)
        return true;
    qWarning() << Tag << "Backend is 0!";
    return false;
}

// The duration is rounded to nanoseconds before it is added to the rounded begin, and the sum is
// rounded again. Three samples from 1.0 at 2 Hz last 1.5 s and give 1.0 to 2.5. No samples, an
// unusable rate or an end that is not finite give a null span.
Timespan AbstractChannel::samplesTimespan(qint64 sampleCount, double begin, double sampleRate)
{
    if (sampleCount <= 0 || !std::isfinite(begin) || !std::isfinite(sampleRate) ||
        sampleRate <= 0.0)
        return Timespan();
    const double b = Timespan::roundToNanoseconds(begin);
    const double e = Timespan::roundToNanoseconds(
        Timespan::roundToNanoseconds(double(sampleCount) / sampleRate) + b);
    if (!std::isfinite(e))
        return Timespan();
    return Timespan(b, e);
}

// One byte per element. appendFrom() copies as many bytes as the source reports here, so a channel
// of wider elements must answer differently: 4 floats of 4 bytes need 16.
int AbstractChannel::byteSize(int elementCount) const
{
    return elementCount;
}

// The backend gets the chunk constructor only after its own initialization succeeded. A sample
// rate of 0 is reported but does not make the call fail.
bool AbstractChannel::initialize()
{
    checkAccess();
    if (!checkBackend() || !m_backend->initialize())
        return false;
    m_backend->setChunkConstructor(m_chunkConstructor);
    if (m_channelInfo.sampleRate == 0.0)
        qWarning() << Tag << "Channel has no sample rate" << m_channelInfo;
    return true;
}

Timespan AbstractChannel::timespanOf(int, double) const
{
    return Timespan();
}

// The common gate for appendChunk() and insertChunk(). The null test must precede the type test,
// which dereferences the chunk, and the access thread is set last, so a refused chunk stays
// unchanged.
bool AbstractChannel::acceptChunk(const ChunkPtr& chunk) const
{
    checkAccess();
    if (!checkBackend())
        return false;
    if (!chunk) {
        qDebug() << Tag << "Chunk is 0!";
        return false;
    }
    if (chunk->dataType() != m_channelInfo.type) {
        qWarning() << Tag << "Chunk data type is not equal to channel data type!";
        return false;
    }
    chunk->setAccessThread(accessThread());
    return true;
}

// Returns the time covered by the new chunk, or a null span on refusal. The span is read before
// the backend gets the chunk, so the result does not depend on what the backend does with it.
Timespan AbstractChannel::appendChunk(ChunkPtr chunk)
{
    if (!acceptChunk(chunk))
        return Timespan();
    const Timespan span = chunk->timespan();
    return m_backend->append(chunk) ? span : Timespan();
}

Timespan AbstractChannel::clear()
{
    checkAccess();
    if (!checkBackend())
        return Timespan();
    return m_backend->clear();
}

Timespan AbstractChannel::insertChunk(ChunkPtr chunk)
{
    if (!acceptChunk(chunk))
        return Timespan();
    const Timespan span = chunk->timespan();
    if (!m_backend->appendReplaceInsert(chunk)) {
        qWarning() << Tag << "Could not replace chunk!";
        return Timespan();
    }
    return span;
}

// Makes the same checks as acceptChunk() but gathers the reason for one message. The else-if chain
// keeps a null chunk from being dereferenced. On success the span of the new chunk is returned,
// not the old one.
Timespan AbstractChannel::replaceChunk(const Timespan& old, ChunkPtr chunk)
{
    checkAccess();
    QString reason;
    if (!checkBackend())
        reason = QStringLiteral("Backend not available!");
    else if (!chunk)
        reason = QStringLiteral("ChunkPtr is null!");
    else if (chunk->dataType() != m_channelInfo.type)
        reason = QStringLiteral("Chunk data type is not equal to channel data type!");
    if (!reason.isEmpty()) {
        qWarning().noquote() << Tag << QStringLiteral("Failed to replace: ") + reason;
        return Timespan();
    }
    chunk->setAccessThread(accessThread());
    const Timespan span = chunk->timespan();
    return m_backend->replace(old, chunk) ? span : Timespan();
}

bool AbstractChannel::erase(const Timespan& timespan)
{
    checkAccess();
    return checkBackend() && m_backend->erase(timespan);
}

bool AbstractChannel::free(const Timespan& timespan)
{
    checkAccess();
    return checkBackend() && m_backend->free(timespan);
}

bool AbstractChannel::freeExcept(const QList<Timespan>& kept)
{
    checkAccess();
    return checkBackend() && m_backend->freeExcept(kept);
}

bool AbstractChannel::read(const Timespan& timespan)
{
    checkAccess();
    return checkBackend() && m_backend->read(timespan);
}

bool AbstractChannel::write(const Timespan& timespan)
{
    checkAccess();
    return checkBackend() && m_backend->write(timespan);
}

// A rate of 0, the default in ChannelInfo, gives no finite period, so callers need a channel with
// a real rate.
double AbstractChannel::samplePeriod() const
{
    checkAccess();
    return 1.0 / m_channelInfo.sampleRate;
}

// Returns null when there is no constructor or when it yields nothing; appendChunk() then refuses
// that null, so the two calls can be chained.
ChunkPtr AbstractChannel::createChunk(const Timespan& timespan, ByteArrayPtr data,
                                      const Metadata& metadata) const
{
    if (!m_chunkConstructor)
        return ChunkPtr();
    ChunkPtr chunk = m_chunkConstructor(timespan, data, metadata);
    if (chunk)
        chunk->setAccessThread(accessThread());
    return chunk;
}

// Copies the source's chunks within span into this channel. Chunks wholly inside are copied
// entire; the first and last are cut to the span where they stick out. A chunk that fails is
// logged and skipped, and the rest still follow.
Timespan AbstractChannel::appendFrom(const AbstractChannel& source, const Timespan& span)
{
    checkAccess();
    Timespan result;
    if (!m_chunkConstructor) {
        qWarning() << Tag << "Chunk constructor is 0!";
        return result;
    }
    const QList<const Chunk*> chunks = source.chunksIn(span);
    const double rate = source.sampleRate();
    for (int i = 0; i < chunks.size(); ++i) {
        const Chunk* chunk = chunks.at(i);
        if (!chunk)
            continue;
        const Timespan chunkSpan = chunk->timespan();
        const bool inside = span.contains(chunkSpan);
        // Only the outer chunks can be cut, and a single chunk that is both first and last may be
        // cut at both ends.
        const bool cutBegin = i == 0 && !inside;
        const bool cutEnd = i == chunks.size() - 1 && !inside;

        Timespan newSpan = chunkSpan;
        ByteArrayPtr bytes;
        Metadata metadata = chunk->metadata();
        if (cutBegin || cutEnd) {
            const double first = cutBegin ? std::max(span.begin() - chunkSpan.begin(), 0.0) : 0.0;
            const double last = cutEnd ? std::max(chunkSpan.end() - span.end(), 0.0) : 0.0;
            // Sample positions of a source without a usable rate cannot be computed.
            if (!(rate > 0.0) || !std::isfinite(first * rate) || !std::isfinite(last * rate)) {
                qWarning() << Tag << "Could not append chunk with interval" << chunkSpan;
                continue;
            }
            // a is the first element kept and b the one after the last. A chunk from 0 to 1 s with
            // 100 elements at 100 Hz and a span of 0.25 to 0.75 gives a = 25 and b = 75, so 50
            // elements are copied and the new span is 0.25 to 0.75.
            const int a = cutBegin ? qRound(first * rate) : 0;
            const int b = chunk->count() - (cutEnd ? qRound(last * rate) : 0);
            newSpan = Timespan(chunkSpan.begin() + a * (1.0 / rate),
                               chunkSpan.begin() + b * (1.0 / rate));
            const int size = source.byteSize(std::max(b - a, 0));
            // This QByteArray constructor copies the bytes, so the new chunk does not depend on
            // the source chunk's memory. When nothing is left after cutting, an empty array is
            // used and data() is not called.
            bytes =
                ByteArrayPtr::create(size > 0 ? QByteArray(chunk->data(a), size) : QByteArray());
            metadata = restrictMetadata(metadata, newSpan, true);
        } else {
            const QByteArray* array = chunk->byteArray();
            bytes = array ? makeSharedByteArray(*array) : ByteArrayPtr();
        }

        const Timespan appended = appendChunk(createChunk(newSpan, bytes, metadata));
        if (!appended.isValid()) {
            qWarning() << Tag << "Could not append chunk with interval" << chunkSpan;
            continue;
        }
        // The result stretches from the earliest begin to the latest end, gaps included: 0 to 1
        // and 2 to 3 give 0 to 3. A valid result therefore does not prove that every chunk was
        // copied.
        if (result.isValid())
            result = Timespan(std::min(result.begin(), appended.begin()),
                              std::max(result.end(), appended.end()));
        else
            result = appended;
    }
    return result;
}

int AbstractChannel::chunkCount() const
{
    checkAccess();
    return checkBackend() ? m_backend->chunkCount() : 0;
}

QList<Timespan> AbstractChannel::chunkTimespans() const
{
    checkAccess();
    return checkBackend() ? m_backend->chunkTimespans() : QList<Timespan>();
}

QList<Timespan> AbstractChannel::cachedChunkTimespans() const
{
    checkAccess();
    return checkBackend() ? m_backend->cachedChunkTimespans() : QList<Timespan>();
}

// The backend returns a list of mutable chunks, and QList does not convert to a list of const
// pointers, so the pointers are copied one by one.
QList<const Chunk*> AbstractChannel::chunksIn(const Timespan& span) const
{
    checkAccess();
    QList<const Chunk*> chunks;
    if (!checkBackend())
        return chunks;
    const QList<Chunk*> found = m_backend->chunksIn(span);
    chunks.reserve(found.size());
    for (Chunk* chunk : found)
        chunks.append(chunk);
    return chunks;
}

QList<Chunk*> AbstractChannel::chunksIn(const Timespan& span)
{
    checkAccess();
    return checkBackend() ? m_backend->chunksIn(span) : QList<Chunk*>();
}

// loaded may be null. Without a backend it is set to false here; otherwise the backend receives
// the pointer.
const Chunk* AbstractChannel::chunkAt(double t, bool* loaded) const
{
    checkAccess();
    if (!checkBackend()) {
        if (loaded)
            *loaded = false;
        return nullptr;
    }
    return m_backend->chunkAt(t, loaded);
}

Timespan AbstractChannel::chunkTimespanAt(double t, bool* loaded) const
{
    checkAccess();
    if (!checkBackend()) {
        if (loaded)
            *loaded = false;
        return Timespan();
    }
    return m_backend->chunkTimespanAt(t, loaded);
}

const Chunk* AbstractChannel::firstChunk() const
{
    checkAccess();
    return checkBackend() ? m_backend->firstChunk() : nullptr;
}

Timespan AbstractChannel::timespan() const
{
    checkAccess();
    return checkBackend() ? m_backend->timespan() : Timespan();
}

bool AbstractChannel::isEmpty() const
{
    checkAccess();
    // Without a backend there is nothing in the channel.
    return checkBackend() ? m_backend->isEmpty() : true;
}

void AbstractChannel::freeCache(bool force)
{
    checkAccess();
    if (checkBackend())
        m_backend->releaseScheduledChunks(force);
}

// Asks for the infinite timespan, so the request is not limited to any part of the channel.
bool AbstractChannel::readAll()
{
    checkAccess();
    return read(InfiniteTimespan);
}
