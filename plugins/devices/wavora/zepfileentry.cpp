/*
 * Converts a file entry to and from its byte layout, in which each of the three variable parts
 * follows its own 32-bit length. write() and read() go through the fields in the same order, so a
 * change to one needs the same change to the other.
 */
#include "zepfileentry.h"

#include "zepbytes.h"

namespace {

// The bytes [offset, offset + length) as far as the payload holds them.
QByteArray readBytes(const QByteArray& payload, qint64 offset, qint64 length)
{
    if (offset < 0 || offset >= payload.size() || length <= 0)
        return QByteArray();
    const qint64 available = payload.size() - offset;
    // The smaller value bounds an oversized length: with 30 bytes, offset 25 and length 100, five
    // bytes come back.
    return payload.mid(int(offset), int(std::min(length, available)));
}

} // namespace

QByteArray ZepFileEntry::write() const
{
    QByteArray out;
    out.reserve(int(fixedSize) + nameBytes.size() + folderBytes.size() + data.size());
    ZepBytes::append<quint32>(out, quint32(nameBytes.size()));
    out.append(nameBytes);
    ZepBytes::append<quint32>(out, quint32(folderBytes.size()));
    out.append(folderBytes);
    ZepBytes::append<quint32>(out, timestamp);
    ZepBytes::append<quint32>(out, chunkIndex);
    ZepBytes::append<quint8>(out, dayFlag ? 1 : 0);
    ZepBytes::append<quint32>(out, quint32(data.size()));
    out.append(data);
    return out;
}

ZepFileEntry::ReadResult ZepFileEntry::read(const QByteArray& payload, qint64 offset)
{
    ReadResult result;
    ZepFileEntry& entry = result.entry;
    qint64 at = offset;
    const qint64 nameLength = ZepBytes::read<quint32>(payload, at);
    at += 4;
    entry.nameBytes = readBytes(payload, at, nameLength);
    // Moves on by the announced length even if fewer bytes were there, so the later fields of a
    // truncated entry lie past the end and read as zero.
    at += nameLength;
    const qint64 folderLength = ZepBytes::read<quint32>(payload, at);
    at += 4;
    entry.folderBytes = readBytes(payload, at, folderLength);
    at += folderLength;
    entry.timestamp = ZepBytes::read<quint32>(payload, at);
    at += 4;
    entry.chunkIndex = ZepBytes::read<quint32>(payload, at);
    at += 4;
    entry.dayFlag = ZepBytes::read<quint8>(payload, at) != 0;
    at += 1;
    const qint64 dataLength = ZepBytes::read<quint32>(payload, at);
    at += 4;
    entry.data = readBytes(payload, at, dataLength);
    at += dataLength;
    // A name of 3 bytes, no folder and 10 data bytes give 21 + 3 + 10 = 34.
    result.covered = at - offset;
    result.complete = offset >= 0 && at <= payload.size();
    return result;
}
