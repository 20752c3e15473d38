/*
 * Keeps a chunk's bytes, time span, type code and metadata and hands them out through accessors
 * that first check the calling thread. The check only logs, so a call from a foreign thread still
 * gets its answer. Positions and counts here are in bytes; the typed template overrides both to
 * work in elements and borrows the warning helpers at the end.
 */
#include "data/channels/chunk.h"

#include <QDebug>

namespace {

const char* const ChunkTag = "[Chunk]:";
const char* const TypedChunkTag = "[TypedChunk]:";

} // namespace

Chunk::Chunk(int dataType, const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata)
    : m_data(std::move(data))
    , m_timespan(timespan)
    , m_dataType(dataType)
    , m_metadata(restrictMetadata(metadata, timespan, true))
{}

Chunk::Chunk(const Chunk& other)
    : ThreadAccessGuard()
    , m_data(copyBytes(other))
    , m_timespan(other.m_timespan)
    , m_dataType(other.m_dataType)
    , m_metadata(other.m_metadata)
{}

Chunk::~Chunk() = default;

// Called from the copy constructor's initializer list, so the source's thread is checked before
// its bytes are read.
ByteArrayPtr Chunk::copyBytes(const Chunk& source)
{
    source.checkAccess();
    return source.m_data ? makeSharedByteArray(*source.m_data) : ByteArrayPtr();
}

void Chunk::checkAccess() const
{
    if (!checkAccessThread())
        qWarning() << Q_FUNC_INFO << "Thread context must be the access thread!";
}

const char* Chunk::data(int index) const
{
    checkAccess();
    if (!m_data) {
        qWarning() << ChunkTag << "Data is 0!";
        return nullptr;
    }
    // The index is not compared with the size, so the caller has to keep it below count().
    return m_data->constData() + index;
}

int Chunk::count() const
{
    checkAccess();
    return m_data ? m_data->size() : 0;
}

// Writes through this pointer reach everyone who shares the array behind m_data.
QByteArray* Chunk::byteArray()
{
    checkAccess();
    if (!m_data)
        qWarning() << ChunkTag << "Data is 0!";
    return m_data.data();
}

const QByteArray* Chunk::byteArray() const
{
    checkAccess();
    if (!m_data)
        qWarning() << ChunkTag << "Data is 0!";
    return m_data.data();
}

int Chunk::dataSize() const
{
    checkAccess();
    return m_data ? m_data->size() : 0;
}

const Timespan& Chunk::timespan() const
{
    checkAccess();
    return m_timespan;
}

int Chunk::dataType() const
{
    checkAccess();
    return m_dataType;
}

Metadata& Chunk::metadata()
{
    checkAccess();
    return m_metadata;
}

const Metadata& Chunk::metadata() const
{
    checkAccess();
    return m_metadata;
}

void Chunk::warnSizeMismatch()
{
    qWarning() << TypedChunkTag << "Data size must be a multiple of element size!";
}

void Chunk::warnNoData()
{
    qWarning() << TypedChunkTag << "Data is 0!";
}

ByteArrayPtr makeSharedByteArray(const QByteArray& bytes)
{
    return ByteArrayPtr::create(bytes);
}
