#pragma once

#include <QByteArray>
#include <QtEndian>

// Little-endian reads and writes of the source's payloads. A read past the end of the payload
// gives zero bytes, so a short answer never reads outside its buffer.
namespace ZepBytes {

template <typename T>
T read(const QByteArray& payload, qint64 offset)
{
    uchar bytes[sizeof(T)] = {};
    for (qint64 i = 0; i < qint64(sizeof(T)); ++i) {
        const qint64 at = offset + i;
        if (at >= 0 && at < payload.size())
            bytes[i] = uchar(payload.at(int(at)));
    }
    return qFromLittleEndian<T>(bytes);
}

template <typename T>
void append(QByteArray& out, T value)
{
    uchar bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), int(sizeof(T)));
}

} // namespace ZepBytes
