#pragma once

#include "data/timespan.h"

#include <QString>
#include <QUuid>
#include <QVariant>

class BinaryStream;

// Readers and writers of the common structure of the program's binary files: a 12-byte file
// header, then blocks, each behind a 12-byte block header of type and body length.
//
// The block codecs share one rule: a stream whose status is not Ok makes them return false and
// touch nothing; a version below 1 reads or writes nothing; otherwise they return whether the
// status is still Ok. Readers also refuse lengths and values that cannot belong to a sound file
// (a body running past the end of the file, a negative length), so that a damaged file never
// makes a caller allocate, seek backwards or loop.
namespace FileBackendTools {

constexpr quint32 Magic = 0x000B9018;
constexpr int CurrentVersion = 6;
constexpr qint32 FileTypeMeasurement = 1;
constexpr qint32 FileTypeChannelData = 2;

constexpr qint64 FileHeaderSize = 12;
constexpr qint64 BlockHeaderSize = 12;
constexpr qint64 ChunkBlockFixedSize = 49;
constexpr qint64 MetadataBlockFixedSize = 32;

enum BlockType : quint32
{
    BlockTypeVariant = 1,
    BlockTypeDevice = 2,
    BlockTypeParameter = 3,
    BlockTypeChannel = 4,
    BlockTypeChunk = 5,
    BlockTypeMetadata = 6,
    BlockTypeMeasurement = 7
};

// Codes of the user types and list element types in variant blocks.
enum VariantCode : quint32
{
    CodeNone = 0,
    CodeDevicePluginUuid = 10000,
    CodeDoubleList = 10001,
    CodeIntList = 10002,
    CodeLongLongList = 10003,
    CodeOperationMode = 10004,
    CodeManagedDeviceUuid = 10005,
    CodeDeviceSemantic = 10006,
    CodePointList = 10007
};

struct FileHeader
{
    quint32 magic = Magic;
    qint32 version = CurrentVersion;
    qint32 fileType = FileTypeChannelData;
};

struct BlockHeader
{
    quint32 type = 0;
    qint64 length = 0;
};

struct ChunkBlock
{
    bool erased = false;
    qint32 channelId = -1;
    QUuid deviceUuid;
    qint32 dataType = 0;
    Timespan timespan;
    qint64 dataLength = 0;
};

struct MetadataEntry
{
    qint32 key = 0;
    Timespan timespan;
    QVariant value;
};

bool checkFileHeader(BinaryStream& stream, int highestVersion, FileHeader* header = nullptr,
                     QString* errorText = nullptr);
bool writeFileHeader(BinaryStream& stream, const FileHeader& header);

qint64 blockHeaderSize(int version);
// A block whose body would not lie inside the rest of the file is refused.
bool readBlockHeader(BinaryStream& stream, BlockHeader& header, int version);
bool writeBlockHeader(BinaryStream& stream, const BlockHeader& header, int version);

qint64 chunkBlockSize(qint64 dataLength, int version);
// Refuses a data length that is negative or runs past the end of the file, and a span that is
// not finite or ends before it begins.
bool readChunkBlock(BinaryStream& stream, ChunkBlock& block, int version);
bool writeChunkBlock(BinaryStream& stream, const ChunkBlock& block, int version);
bool markChunkBlock(BinaryStream& stream, bool erased, int version);

qint64 metadataBlockSize(const QVariant& value, int version);
bool readMetadataBlock(BinaryStream& stream, MetadataEntry& entry, int version);
bool writeMetadataBlock(BinaryStream& stream, const MetadataEntry& entry, int version);

qint64 variantBlockLength(const QVariant& value, int version);
quint32 variantCode(const QVariant& value, int version);
int userTypeForCode(quint32 code, int version);
bool readVariantBlock(BinaryStream& stream, QVariant& value, int version);
bool writeVariantBlock(BinaryStream& stream, const QVariant& value, int version);

QString uniqueFileName(const QString& folder, const QString& prefix, const QString& suffix);

} // namespace FileBackendTools
