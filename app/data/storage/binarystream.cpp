/*
 * Moves fixed-width values between memory and a borrowed QIODevice by copying their bytes. The
 * typed operators pass through readRawData and writeRawData, which check the device and note
 * failures in the status. An operator returns only the stream, so its caller learns of a failure
 * from the status, and later calls still reach the device.
 */
#include "data/storage/binarystream.h"

#include <QDebug>
#include <QIODevice>
#include <QUuid>

BinaryStream::BinaryStream(QIODevice* device)
    : m_device(device)
{
    if (!deviceOpen()) {
        qWarning() << "BinaryStream IO Error";
        m_status = IoError;
    }
}

// The device is neither closed nor deleted here; that stays with its owner.
BinaryStream::~BinaryStream()
{
    m_device = nullptr;
}

bool BinaryStream::deviceOpen() const
{
    return m_device && m_device->isOpen();
}

bool BinaryStream::atEnd() const
{
    return m_device ? m_device->atEnd() : true;
}

qint64 BinaryStream::pos() const
{
    return m_device ? m_device->pos() : 0;
}

qint64 BinaryStream::bytesLeft() const
{
    if (!deviceOpen())
        return 0;
    return qMax<qint64>(0, m_device->size() - m_device->pos());
}

bool BinaryStream::seek(qint64 position)
{
    if (!deviceOpen()) {
        m_status = IoError;
        return false;
    }
    if (position > m_device->size()) {
        m_status = OutOfRange;
        return false;
    }
    const bool ok = m_device->seek(position);
    m_status = ok ? Ok : OutOfRange;
    return ok;
}

qint64 BinaryStream::readRawData(char* data, qint64 length)
{
    if (!deviceOpen()) {
        m_status = IoError;
        return -1;
    }
    const qint64 size = m_device->size();
    if (size <= 0) {
        m_status = OutOfRange;
        return -1;
    }
    // A request past the end is refused whole, before the position moves: at position 8 of 10
    // bytes a qint32 would end at index 11, so nothing is read.
    const qint64 last = m_device->pos() + length - 1;
    if (last < 0 || last >= size) {
        m_status = OutOfRange;
        return -1;
    }
    return m_device->read(data, length);
}

qint64 BinaryStream::writeRawData(const char* data, qint64 length)
{
    if (!deviceOpen()) {
        m_status = IoError;
        return -1;
    }
    const qint64 n = m_device->write(data, length);
    if (n != length)
        m_status = IoError;
    return n;
}

template <typename T> BinaryStream& BinaryStream::readValue(T& value)
{
    // A refused read leaves the value as it was, so callers need a sensible start value.
    readRawData(reinterpret_cast<char*>(&value), qint64(sizeof(T)));
    return *this;
}

template <typename T> BinaryStream& BinaryStream::writeValue(const T& value)
{
    writeRawData(reinterpret_cast<const char*>(&value), qint64(sizeof(T)));
    return *this;
}

BinaryStream& BinaryStream::operator>>(quint8& value)
{
    return readValue(value);
}

BinaryStream& BinaryStream::operator>>(bool& value)
{
    // Read through a byte because a bool may not hold arbitrary bits; a nonzero byte gives true, a
    // failed read false.
    quint8 byte = 0;
    readValue(byte);
    value = byte != 0;
    return *this;
}

BinaryStream& BinaryStream::operator>>(qint32& value)
{
    return readValue(value);
}

BinaryStream& BinaryStream::operator>>(quint32& value)
{
    return readValue(value);
}

BinaryStream& BinaryStream::operator>>(qint64& value)
{
    return readValue(value);
}

BinaryStream& BinaryStream::operator>>(quint64& value)
{
    return readValue(value);
}

BinaryStream& BinaryStream::operator>>(double& value)
{
    return readValue(value);
}

BinaryStream& BinaryStream::operator>>(QUuid& value)
{
    // The conversion is needed because RFC 4122 order differs from the memory layout of a QUuid on
    // a little-endian host. Without all 16 bytes the value stays unchanged.
    char bytes[16] = {};
    if (readRawData(bytes, 16) == 16)
        value = QUuid::fromRfc4122(QByteArray::fromRawData(bytes, 16));
    return *this;
}

BinaryStream& BinaryStream::operator<<(quint8 value)
{
    return writeValue(value);
}

BinaryStream& BinaryStream::operator<<(bool value)
{
    // Takes one byte in the file, whatever size bool has on the host.
    return writeValue(quint8(value ? 1 : 0));
}

BinaryStream& BinaryStream::operator<<(qint32 value)
{
    return writeValue(value);
}

BinaryStream& BinaryStream::operator<<(quint32 value)
{
    return writeValue(value);
}

BinaryStream& BinaryStream::operator<<(qint64 value)
{
    return writeValue(value);
}

BinaryStream& BinaryStream::operator<<(quint64 value)
{
    return writeValue(value);
}

BinaryStream& BinaryStream::operator<<(double value)
{
    return writeValue(value);
}

BinaryStream& BinaryStream::operator<<(const QUuid& value)
{
    const QByteArray bytes = value.toRfc4122();
    writeRawData(bytes.constData(), bytes.size());
    return *this;
}
