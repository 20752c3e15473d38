/*
 * Reads and writes the records of a binary file: the file header, block headers, chunk blocks,
 * metadata entries and typed variant values. They share one BinaryStream, which must stand at the
 * start of the record, and its sticky status carries the failure of a single operator to the next
 * isOk() check. Readers of headers, chunk blocks and metadata entries fill locals first, so a
 * refused record leaves the caller's object alone. Lengths are computed apart from the writing, so
 * the size functions and the writers must change together. For versions below 1 the block readers
 * and writers touch nothing and succeed on a good stream.
 */
#include "data/storage/filebackendtools.h"

#include "data/storage/binarystream.h"
#include "devices/devicepluginuuid.h"
#include "devices/devicesemantic.h"
#include "devices/manageddeviceuuid.h"
#include "devices/operationmode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QPointF>
#include <QStringList>

#include <cmath>
#include <limits>

namespace FileBackendTools {

namespace {

const char Tag[] = "[Common.FileBackendTools]:";
// Versions that were never written by a released program.
const QList<int> UnsupportedVersions = {1};
// Variant type numbers of older files for float and for user types.
constexpr quint32 LegacyFloatType = 135;
constexpr quint32 LegacyUserType = 127;
// Stored for each user type alike, because the ids of registered types are handed out at run time
// and may differ between runs. The code next to it tells the types apart.
constexpr quint32 UserType = QMetaType::User;

// Moves the stream n bytes on. Seeking to exactly the end of a mapped file is refused by the
// device, so the last bytes of a file are read instead.
bool skipBytes(BinaryStream& stream, qint64 n)
{
    // The usual case at the end of readVariantBlock, where the payload was used up exactly.
    if (n <= 0)
        return stream.isOk();
    if (n > stream.bytesLeft())
        return false;
    const qint64 target = stream.pos() + n;
    if (target < stream.device()->size())
        return stream.seek(target);
    // Reached only when the target is the very end of the device. The rest is read in pieces, so
    // 5000 bytes take one of 4096 and one of 904.
    char buffer[4096];
    while (stream.isOk() && stream.pos() < target) {
        const qint64 piece = qMin<qint64>(sizeof(buffer), target - stream.pos());
        if (stream.readRawData(buffer, piece) != piece)
            return false;
    }
    return stream.isOk();
}

// Codes whose payload is a single 16-byte uuid.
bool isUuidCode(quint32 code)
{
    return code == CodeDevicePluginUuid || code == CodeManagedDeviceUuid;
}

// Codes whose payload is a single 4-byte integer.
bool isIntCode(quint32 code)
{
    return code == CodeOperationMode || code == CodeDeviceSemantic;
}

// Bytes one list element takes in the file; a point counts 16 for its two doubles. Callers take 0
// as the sign of a code that is no known list.
qint64 listElementSize(quint32 code)
{
    switch (code) {
    case CodeIntList:
        return 4;
    case CodeDoubleList:
    case CodeLongLongList:
        return 8;
    case CodePointList:
        return 16;
    default:
        return 0;
    }
}

// Turns a run-time type id into the number kept in files; userTypeForCode is the inverse. The ids
// of these types are no compile-time constants, so a switch cannot be used.
quint32 codeForUserType(int type)
{
    if (type == qMetaTypeId<DevicePluginUuid>())
        return CodeDevicePluginUuid;
    if (type == qMetaTypeId<OperationMode>())
        return CodeOperationMode;
    if (type == qMetaTypeId<ManagedDeviceUuid>())
        return CodeManagedDeviceUuid;
    if (type == qMetaTypeId<DeviceSemantic>())
        return CodeDeviceSemantic;
    return CodeNone;
}

// The two wrapper types are matched by their exact id before the general conversion is tried. A
// value that cannot become a uuid gives the null uuid, which still fills the 16 bytes announced
// for it.
QUuid toUuid(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<ManagedDeviceUuid>())
        return value.value<ManagedDeviceUuid>();
    if (type == qMetaTypeId<DevicePluginUuid>())
        return value.value<DevicePluginUuid>();
    if (value.canConvert<QUuid>())
        return value.value<QUuid>();
    return QUuid();
}

// Unpacks the enumeration only when the value's type fits the code; otherwise toInt is tried, and
// 0 stands for a failed conversion.
qint32 toUserInt(const QVariant& value, quint32 code)
{
    const int type = value.userType();
    if (code == CodeOperationMode && type == qMetaTypeId<OperationMode>())
        return qint32(value.value<OperationMode>());
    if (code == CodeDeviceSemantic && type == qMetaTypeId<DeviceSemantic>())
        return qint32(value.value<DeviceSemantic>());
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

quint32 storedType(const QVariant& value)
{
    const int type = value.userType();
    return type >= QMetaType::User ? UserType : quint32(type);
}

QString headerError(const char* text)
{
    return QCoreApplication::translate("FileBackendTools", text);
}

} // namespace

// Checks the header at the stream's position and leaves the stream behind it. Both output pointers
// may be null; the header is filled only on success, while the error text is emptied on success,
// so an old message does not linger.
bool checkFileHeader(BinaryStream& stream, int highestVersion, FileHeader* header,
                     QString* errorText)
{
    FileHeader read;
    read.magic = 0;
    read.version = 0;
    read.fileType = 0;
    stream >> read.magic >> read.version >> read.fileType;
    if (errorText)
        errorText->clear();

    QString error;
    // The magic is tested first, since the version of a foreign file means nothing. With a highest
    // version of 3, versions 0 and 1 get the plain refusal, 4 gets the one naming the highest
    // version, and 2 and 3 pass.
    if (!stream.isOk() || read.magic != Magic)
        error = headerError("File header corrupt!");
    else if (UnsupportedVersions.contains(read.version) || read.version < 1)
        error = headerError("File version %1 not supported!").arg(read.version);
    else if (read.version > highestVersion)
        error = headerError("File version %1 not supported. Highest supported version: %2")
                    .arg(read.version)
                    .arg(highestVersion);

    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        qWarning().noquote() << Tag << error;
        return false;
    }
    if (header)
        *header = read;
    return true;
}

bool writeFileHeader(BinaryStream& stream, const FileHeader& header)
{
    stream << header.magic << header.version << header.fileType;
    return stream.isOk();
}

// Gives -1 below version 1, where the other size functions give 0, so a caller must test the
// result before adding it to an offset.
qint64 blockHeaderSize(int version)
{
    return version < 1 ? -1 : BlockHeaderSize;
}

bool readBlockHeader(BinaryStream& stream, BlockHeader& header, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    const qint64 position = stream.pos();
    BlockHeader read;
    stream >> read.type >> read.length;
    if (!stream.isOk())
        return false;
    // The length counts what follows the header, so it is compared after the header has been read:
    // with 100 bytes left, 100 fits and 101 is refused. The stream then stays behind the header.
    if (read.length < 0 || read.length > stream.bytesLeft()) {
        qWarning() << Tag << "Block at offset" << position << "of length" << read.length
                   << "does not fit into the" << stream.bytesLeft() << "bytes left";
        return false;
    }
    header = read;
    return true;
}

bool writeBlockHeader(BinaryStream& stream, const BlockHeader& header, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    stream << header.type << header.length;
    return stream.isOk();
}

// Below version 1 there are no chunk blocks, so the data length is not counted either.
qint64 chunkBlockSize(qint64 dataLength, int version)
{
    return version < 1 ? 0 : ChunkBlockFixedSize + dataLength;
}

// Reads the descriptive part only and leaves the stream at the first data byte; the caller reads
// or skips the dataLength bytes that follow.
bool readChunkBlock(BinaryStream& stream, ChunkBlock& block, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    const qint64 position = stream.pos();
    bool erased = false;
    qint32 channelId = -1;
    QUuid deviceUuid;
    qint32 dataType = 0;
    double begin = 0.0;
    double end = 0.0;
    qint64 dataLength = 0;
    // The order of the fields is the file layout and has to match writeChunkBlock.
    stream >> erased >> channelId >> deviceUuid >> dataType >> begin >> end >> dataLength;
    if (!stream.isOk())
        return false;
    // NaN makes every comparison false, so end < begin alone would let it pass. A span whose begin
    // equals its end is accepted.
    if (!std::isfinite(begin) || !std::isfinite(end) || end < begin) {
        qWarning() << Tag << "Chunk block at offset" << position << "has the span" << begin << end;
        return false;
    }
    if (dataLength < 0 || dataLength > stream.bytesLeft()) {
        qWarning() << Tag << "Chunk block at offset" << position << "announces" << dataLength
                   << "data bytes with" << stream.bytesLeft() << "bytes left";
        return false;
    }
    block.erased = erased;
    block.channelId = channelId;
    block.deviceUuid = deviceUuid;
    block.dataType = dataType;
    block.timespan = Timespan(begin, end);
    block.dataLength = dataLength;
    return true;
}

bool writeChunkBlock(BinaryStream& stream, const ChunkBlock& block, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    stream << block.erased << block.channelId << block.deviceUuid << block.dataType
           << block.timespan.begin() << block.timespan.end() << block.dataLength;
    return stream.isOk();
}

// Changes the erased flag in place: the block is read, the stream goes back to its start and the
// same fields are written again. Their widths do not depend on the values, so the data behind the
// block is not touched. The device must allow reading and writing, and the stream must stand at
// the block's start; afterwards it stands at the first data byte.
bool markChunkBlock(BinaryStream& stream, bool erased, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    const qint64 position = stream.pos();
    ChunkBlock block;
    if (!readChunkBlock(stream, block, version))
        return false;
    const bool sought = stream.seek(position);
    if (!sought)
        return false;
    block.erased = erased;
    writeChunkBlock(stream, block, version);
    return stream.isOk();
}

qint64 metadataBlockSize(const QVariant& value, int version)
{
    return version < 1 ? 0 : MetadataBlockFixedSize + variantBlockLength(value, version);
}

bool readMetadataBlock(BinaryStream& stream, MetadataEntry& entry, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    qint32 key = 0;
    double begin = 0.0;
    double end = 0.0;
    stream >> key >> begin >> end;
    QVariant value;
    // Also catches a short read of the key or the span, because readVariantBlock refuses a stream
    // whose status is not Ok.
    if (!readVariantBlock(stream, value, version) || !stream.isOk())
        return false;
    entry.key = key;
    entry.timespan = Timespan(begin, end);
    entry.value = value;
    return true;
}

bool writeMetadataBlock(BinaryStream& stream, const MetadataEntry& entry, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    stream << entry.key << entry.timespan.begin() << entry.timespan.end();
    return writeVariantBlock(stream, entry.value, version) && stream.isOk();
}

// Gives the number that completes the stored type: which user type it is, or which element type a
// list has. Plain values need none and get CodeNone. A list is judged by its first element alone,
// and writeVariantBlock converts the others to match: a list of 1 and "x" is an int list in which
// "x" becomes 0.
quint32 variantCode(const QVariant& value, int version)
{
    if (version < 1)
        return CodeNone;
    const int type = value.userType();
    if (type >= QMetaType::User) {
        const quint32 code = codeForUserType(type);
        if (code == CodeNone)
            qWarning() << Tag << "User type" << type
                       << "not registered, maybe variant user type not constant!";
        return code;
    }
    if (type == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        // Without a first element there is nothing to judge; the type number alone is enough to
        // read an empty list back.
        if (list.isEmpty())
            return CodeNone;
        switch (list.first().userType()) {
        case QMetaType::Int:
            return CodeIntList;
        case QMetaType::LongLong:
            return CodeLongLongList;
        case QMetaType::Double:
            return CodeDoubleList;
        case QMetaType::QPointF:
            return CodePointList;
        default:
            qWarning() << Tag << "Unsupported variant list:" << list.first().userType();
            return CodeNone;
        }
    }
    return CodeNone;
}

// Counts the type and code, 8 bytes together, plus the payload, but not the block type and the
// length field in front, which take another 12. An int gives 8 + 4 = 12. Each case must equal what
// writeVariantBlock emits, because the reader finds the following block by this number.
qint64 variantBlockLength(const QVariant& value, int version)
{
    if (version < 1)
        return 0;
    const int type = value.userType();
    switch (type) {
    case QMetaType::UnknownType:
        return 8;
    case QMetaType::Bool:
        return 9;
    case QMetaType::Int:
    case QMetaType::UInt:
    // Widened to 4 bytes in the file, as a float is widened to 8.
    case QMetaType::UShort:
        return 12;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime:
        return 16;
    case QMetaType::QString:
        // UTF-8 bytes are counted, not characters, since those are what is written.
        return 8 + value.toString().toUtf8().size();
    case QMetaType::QStringList: {
        // 8 bytes for type and code and 4 for the number of strings; each string then adds its own
        // 8-byte size. "ab" and "c" give 12 + 10 + 9 = 31.
        qint64 length = 12;
        for (const QString& text : value.toStringList())
            length += 8 + text.toUtf8().size();
        return length;
    }
    case QMetaType::QByteArray:
        return 8 + value.toByteArray().size();
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return 8;
        const qint64 size = listElementSize(variantCode(value, version));
        if (size == 0) {
            qWarning() << "Unsupported Variant list type:" << list.first().userType();
            return 8;
        }
        // Three points give 8 + 16 * 3 = 56.
        return 8 + size * list.size();
    }
    default:
        break;
    }
    if (type >= QMetaType::User) {
        const quint32 code = codeForUserType(type);
        if (isUuidCode(code))
            return 24;
        if (isIntCode(code))
            return 12;
        qWarning() << Tag << "User Data type" << type << "not supported!";
        return 8;
    }
    qWarning() << Tag << "Data type" << value.typeName() << "(" << type << ") not supported!";
    // The length of a block without payload, which is what the writer leaves for an unsupported
    // value, so the blocks after it can still be found.
    return 8;
}

int userTypeForCode(quint32 code, int version)
{
    Q_UNUSED(version)
    switch (code) {
    case CodeDevicePluginUuid:
        return qMetaTypeId<DevicePluginUuid>();
    case CodeOperationMode:
        return qMetaTypeId<OperationMode>();
    case CodeManagedDeviceUuid:
        return qMetaTypeId<ManagedDeviceUuid>();
    case CodeDeviceSemantic:
        return qMetaTypeId<DeviceSemantic>();
    default:
        return QMetaType::UnknownType;
    }
}

// Writes 20 bytes of block type, length, type and code, then the payload. Write errors within the
// payload show only in the stream's status, which writeMetadataBlock asks afterwards.
bool writeVariantBlock(BinaryStream& stream, const QVariant& value, int version)
{
    if (!stream.isOk())
        return false;
    if (version < 1)
        return true;
    const int type = value.userType();
    const quint32 code = variantCode(value, version);
    const qint64 length = variantBlockLength(value, version);
    if (length < 0) {
        qWarning() << Tag << "Wrong variant block length" << length << "for type" << type;
        return false;
    }
    // The static type of each operand picks its width in the file, so the cast to quint32 is part
    // of the format.
    stream << quint32(BlockTypeVariant) << length << storedType(value) << code;

    // Where a conversion reports failure, a zero of the same width is written, so the payload
    // keeps the announced length.
    bool ok = false;
    switch (type) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::Bool:
        stream << value.toBool();
        break;
    case QMetaType::Int: {
        const qint32 number = value.toInt(&ok);
        stream << (ok ? number : 0);
        break;
    }
    case QMetaType::UInt:
    case QMetaType::UShort: {
        const quint32 number = value.toUInt(&ok);
        stream << (ok ? number : 0u);
        break;
    }
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong(&ok);
        stream << (ok ? number : qint64(0));
        break;
    }
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong(&ok);
        stream << (ok ? number : quint64(0));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble(&ok);
        stream << (ok ? number : 0.0);
        break;
    }
    case QMetaType::QDateTime:
        // Only the instant is stored. The time zone of the value is lost, and reading gives local
        // time.
        stream << qint64(value.toDateTime().toMSecsSinceEpoch());
        break;
    case QMetaType::QString: {
        // No size is written here, since the block length already tells where the text ends; the
        // strings of a list need one each.
        const QByteArray bytes = value.toString().toUtf8();
        stream.writeRawData(bytes.constData(), bytes.size());
        break;
    }
    case QMetaType::QStringList: {
        const QStringList texts = value.toStringList();
        stream << qint32(texts.size());
        for (const QString& text : texts) {
            const QByteArray bytes = text.toUtf8();
            stream << qint64(bytes.size());
            stream.writeRawData(bytes.constData(), bytes.size());
        }
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        stream.writeRawData(bytes.constData(), bytes.size());
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // Leaves before the warning below, because an empty list has no code either and is no
        // error.
        if (list.isEmpty())
            break;
        for (const QVariant& element : list) {
            // Chosen by the code of the whole list, not by the element's own type, so each element
            // takes the width used for the length.
            switch (code) {
            case CodeDoubleList: {
                const double number = element.toDouble(&ok);
                stream << (ok ? number : 0.0);
                break;
            }
            case CodeIntList: {
                const qint32 number = element.toInt(&ok);
                stream << (ok ? number : 0);
                break;
            }
            case CodeLongLongList: {
                const qint64 number = element.toLongLong(&ok);
                stream << (ok ? number : qint64(0));
                break;
            }
            case CodePointList: {
                const QPointF point =
                    element.canConvert<QPointF>() ? element.toPointF() : QPointF();
                stream << point.x() << point.y();
                break;
            }
            default:
                break;
            }
        }
        if (listElementSize(code) == 0)
            qWarning() << "Try to write unknown variant list type:" << code;
        break;
    }
    default:
        if (type >= QMetaType::User) {
            if (isUuidCode(code))
                stream << toUuid(value);
            else if (isIntCode(code))
                stream << toUserInt(value, code);
            else
                qWarning() << Tag << "Try to write unknown user type variant:" << code;
        } else {
            qWarning() << Tag << "Try to write unknown variant:" << value.typeName() << "(" << type
                       << ")";
        }
        break;
    }
    return true;
}

// Reads one block and leaves the stream at its end. Types it does not know are stepped over and
// count as success with an invalid value, so one foreign value does not end the reading; damaged
// lengths and short payloads give false.
bool readVariantBlock(BinaryStream& stream, QVariant& value, int version)
{
    if (!stream.isOk())
        return false;
    // Cleared first, so a skipped block does not pass on the value the caller had before.
    value = QVariant();
    if (version < 1)
        return true;

    quint32 blockType = 0;
    stream >> blockType;
    if (!stream.isOk())
        return false;
    if (blockType != BlockTypeVariant) {
        qWarning() << Tag << "No Variant Block found at position" << stream.pos() - 4;
        return false;
    }
    qint64 length = 0;
    quint32 type = 0;
    quint32 code = 0;
    stream >> length >> type >> code;
    if (!stream.isOk())
        return false;
    // Compare before subtracting: a damaged length near the type's minimum would overflow.
    if (length < 8 || length - 8 > stream.bytesLeft()) {
        qWarning() << Tag << "Wrong variant block length" << length << "for type" << type << "with"
                   << stream.bytesLeft() << "bytes left";
        return false;
    }
    // Type and code belong to the length but have been read already: an int block announces 12 and
    // leaves 4.
    const qint64 payload = length - 8;
    // Sizes inside the payload are measured against this end and not the end of the file, so a
    // damaged one cannot reach into the following block.
    const qint64 payloadEnd = stream.pos() + payload;

    // Mapped before the switches below, so they see one number for float.
    if (type == LegacyFloatType)
        type = QMetaType::Float;
    int runtimeType = int(type);
    const bool userType = type == UserType || type == LegacyUserType;
    if (userType) {
        runtimeType = userTypeForCode(code, version);
        if (runtimeType == QMetaType::UnknownType) {
            qWarning() << Tag << "Maybe variant user type" << code << "not constant!";
            // The raw code serves the log only. Such a type is not marked as known, so no value is
            // built from it.
            runtimeType = int(code);
        }
    }
    if (type == QMetaType::UnknownType)
        return skipBytes(stream, payload);

    // Fixed-size payloads of the table; a shorter one belongs to a damaged block.
    qint64 needed = 0;
    bool known = true;
    switch (type) {
    case QMetaType::Bool:
        needed = 1;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::UShort:
        needed = 4;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime:
        needed = 8;
        break;
    // These take a payload of any length, so needed stays 0.
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariantList:
        break;
    // At least the number of strings must be there; the strings are checked one by one while
    // reading.
    case QMetaType::QStringList:
        needed = 4;
        break;
    default:
        if (userType && isUuidCode(code))
            needed = 16;
        else if (userType && isIntCode(code))
            needed = 4;
        else
            known = false;
        break;
    }

    // An empty string, byte array or list is stored without payload and comes back as the default
    // value of its type, not as an invalid variant.
    if (payload == 0) {
        // Only types of the table are made: building an arbitrary type from a number found in
        // a file could need a GUI or a plugin that is not there.
        if (known)
            value = QVariant(runtimeType, nullptr);
        return true;
    }
    // Must come before the values are read: a double with a payload of 4 bytes would otherwise
    // take its other half from the next block.
    if (known && payload < needed) {
        qWarning() << Tag << "Variant payload of" << payload << "bytes too short for type" << type;
        return false;
    }

    switch (type) {
    case QMetaType::Bool: {
        bool flag = false;
        stream >> flag;
        value = flag;
        break;
    }
    case QMetaType::Int: {
        qint32 number = 0;
        stream >> number;
        value = number;
        break;
    }
    case QMetaType::UInt: {
        quint32 number = 0;
        stream >> number;
        value = number;
        break;
    }
    case QMetaType::UShort: {
        quint32 number = 0;
        stream >> number;
        // Comes back as an int holding the low 16 bits, so a stored 65537 gives 1.
        value = int(number & 0xffff);
        break;
    }
    case QMetaType::LongLong: {
        qint64 number = 0;
        stream >> number;
        value = number;
        break;
    }
    case QMetaType::ULongLong: {
        quint64 number = 0;
        stream >> number;
        value = number;
        break;
    }
    case QMetaType::Double: {
        double number = 0.0;
        stream >> number;
        value = number;
        break;
    }
    case QMetaType::Float: {
        double number = 0.0;
        stream >> number;
        value = float(number);
        break;
    }
    case QMetaType::QDateTime: {
        qint64 ms = 0;
        stream >> ms;
        value = QDateTime::fromMSecsSinceEpoch(ms);
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        QByteArray bytes(int(payload), Qt::Uninitialized);
        stream.readRawData(bytes.data(), payload);
        if (type == QMetaType::QString)
            value = QString::fromUtf8(bytes);
        else
            value = bytes;
        break;
    }
    case QMetaType::QStringList: {
        qint32 count = 0;
        stream >> count;
        // Every string takes at least its 8-byte count.
        if (count < 0 || count > (payloadEnd - stream.pos()) / 8) {
            qWarning() << Tag << "String list of" << count << "strings does not fit its block";
            return false;
        }
        QStringList texts;
        for (qint32 i = 0; i < count && stream.isOk(); ++i) {
            qint64 size = 0;
            stream >> size;
            if (!stream.isOk())
                return false;
            // The qint32 limit guards the cast to int below; the last test keeps the string within
            // this block.
            if (size < 0 || size > std::numeric_limits<qint32>::max() ||
                size > payloadEnd - stream.pos()) {
                qWarning() << Tag << "String of" << size << "bytes does not fit its block";
                return false;
            }
            QByteArray bytes(int(size), Qt::Uninitialized);
            if (size > 0)
                stream.readRawData(bytes.data(), size);
            texts.append(QString::fromUtf8(bytes));
        }
        value = texts;
        break;
    }
    case QMetaType::QVariantList: {
        const qint64 size = listElementSize(code);
        if (size == 0) {
            qWarning() << Tag << "Skip to read unknown list type:" << code;
            return skipBytes(stream, payload);
        }
        QVariantList list;
        // The number of elements is not stored; whole elements are read while they fit. A payload
        // of 20 bytes with 8-byte elements gives two, and the last 4 bytes are stepped over at the
        // end.
        while (stream.isOk() && payloadEnd - stream.pos() >= size) {
            switch (code) {
            case CodeDoubleList: {
                double number = 0.0;
                stream >> number;
                list.append(number);
                break;
            }
            case CodeIntList: {
                qint32 number = 0;
                stream >> number;
                list.append(number);
                break;
            }
            case CodeLongLongList: {
                qint64 number = 0;
                stream >> number;
                list.append(number);
                break;
            }
            // Only points are left here, because codes without an element size were skipped above.
            default: {
                double x = 0.0;
                double y = 0.0;
                stream >> x >> y;
                list.append(QPointF(x, y));
                break;
            }
            }
        }
        value = list;
        break;
    }
    default:
        if (userType) {
            if (isUuidCode(code)) {
                QUuid uuid;
                stream >> uuid;
                // Both uuid codes give a plain QUuid, while the integer codes below restore their
                // own type.
                value = uuid;
            } else if (code == CodeOperationMode || code == CodeDeviceSemantic) {
                qint32 number = 0;
                stream >> number;
                if (code == CodeOperationMode)
                    value = QVariant::fromValue(OperationMode(number));
                else
                    value = QVariant::fromValue(DeviceSemantic(number));
            } else {
                qWarning() << Tag << "Skip unknown variant user type:" << runtimeType;
                return skipBytes(stream, payload);
            }
        } else {
            qWarning() << Tag << "Skip unknown variant type:" << type;
            return skipBytes(stream, payload);
        }
        break;
    }
    // Must stand before the skip: a successful seek sets the status back to Ok and would hide a
    // failed read.
    if (!stream.isOk())
        return false;
    // A payload longer than its type needs is stepped over, so the next block is found.
    return skipBytes(stream, payloadEnd - stream.pos());
}

// Builds an absolute path of the form prefix_DIGITS.suffix, with the 32 hexadecimal digits of a
// new uuid in upper case. The file is not created, so the name is known to be unused only at the
// moment of the check.
QString uniqueFileName(const QString& folder, const QString& prefix, const QString& suffix)
{
    const QDir dir(folder);
    QString candidate;
    for (int i = 0; i < 1000; ++i) {
        const QString digits = QUuid::createUuid().toString(QUuid::Id128).toUpper();
        candidate = dir.absoluteFilePath(prefix + "_" + digits + "." + suffix);
        // The thousandth name is returned with a warning and without asking the disk, so the
        // caller gets a name in any case, but after 999 taken ones it may belong to an existing
        // file.
        if (i == 999)
            break;
        if (!QFile::exists(candidate))
            return candidate;
    }
    qWarning() << Tag << "Unable to generate unique filename! Use:" << candidate;
    return candidate;
}

} // namespace FileBackendTools
