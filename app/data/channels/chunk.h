#pragma once

#include "data/bytearrayptr.h"
#include "data/channels/threadaccessguard.h"
#include "data/metadata.h"
#include "data/timespan.h"

#include <QSharedPointer>

// One contiguous piece of a channel's data: the element bytes, the time they cover, the data
// type code of the elements and the metadata restricted to that time. The bytes are shared with
// whoever made them, never copied. Every accessor reports use from a foreign thread once the
// owning channel has set its access thread, and still answers.
//
// Data type codes: 2 float, 3 PD events, 4 bool, 5 double, 6 signed char, 7 short, 8 int,
// 10 PRPD matrix.
class Chunk : public ThreadAccessGuard
{
    template <typename T, int DataType> friend class TypedChunk;

public:
    Chunk(int dataType, const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata);
    // A deep copy for another channel: own bytes (a null array stays null), no access thread.
    Chunk(const Chunk& other);
    Chunk& operator=(const Chunk&) = delete;
    virtual ~Chunk();

    // Pointer to element `index`; in Chunk itself the index counts bytes. Null without bytes.
    virtual const char* data(int index) const;
    // Number of elements; in Chunk itself the number of bytes.
    virtual int count() const;

    QByteArray* byteArray();
    const QByteArray* byteArray() const;
    int dataSize() const;
    const Timespan& timespan() const;
    int dataType() const;
    Metadata& metadata();
    const Metadata& metadata() const;

protected:
    // The access-thread check of every accessor; a failure is only reported.
    void checkAccess() const;
    // The byte array without the access check, for the subclasses' own guarded accessors.
    const QByteArray* bytes() const { return m_data.data(); }

private:
    static ByteArrayPtr copyBytes(const Chunk& source);
    // The typed chunks' messages, kept out of the template.
    static void warnSizeMismatch();
    static void warnNoData();

    ByteArrayPtr m_data;
    Timespan m_timespan;
    int m_dataType;
    Metadata m_metadata;
};

using ChunkPtr = QSharedPointer<Chunk>;

// The factory through which a channel and its backend create chunks of the channel's type.
using ChunkConstructor = ChunkPtr (*)(const Timespan&, ByteArrayPtr, const Metadata&);

// A chunk whose elements are of type T, with the data type code DataType.
template <typename T, int DataType> class TypedChunk : public Chunk
{
public:
    using ElementType = T;
    static constexpr int Type = DataType;

    TypedChunk(const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata)
        : Chunk(DataType, timespan, data, metadata)
    {
        if (sizeof(T) > 1 && data && data->size() % int(sizeof(T)) != 0)
            warnSizeMismatch();
    }

    const char* data(int index) const override
    {
        checkAccess();
        const QByteArray* array = bytes();
        if (!array) {
            warnNoData();
            return nullptr;
        }
        return array->constData() + qsizetype(index) * qsizetype(sizeof(T));
    }

    int count() const override
    {
        checkAccess();
        const QByteArray* array = bytes();
        return array ? array->size() / int(sizeof(T)) : 0;
    }

    // Element `index`, typed; null without bytes.
    const T* element(int index) const { return reinterpret_cast<const T*>(data(index)); }
};

using FloatChunk = TypedChunk<float, 2>;
using BoolChunk = TypedChunk<bool, 4>;
using DoubleChunk = TypedChunk<double, 5>;
using CharChunk = TypedChunk<signed char, 6>;
using ShortChunk = TypedChunk<short, 7>;
using IntChunk = TypedChunk<int, 8>;

// Chunk factory of one chunk class; createChunk<FloatChunk> and so on are the factories the
// data container hands to its channels.
template <typename ChunkType>
ChunkPtr createChunk(const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata)
{
    return ChunkPtr(new ChunkType(timespan, data, metadata));
}

// A new shared array over the given bytes; Qt's implicit sharing defers the copy until one side
// writes.
ByteArrayPtr makeSharedByteArray(const QByteArray& bytes);

Q_DECLARE_METATYPE(ChunkPtr)
