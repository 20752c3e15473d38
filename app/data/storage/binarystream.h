#pragma once

#include <QtGlobal>

class QIODevice;
class QUuid;

// The stream copies values as they lie in memory; the files are little-endian.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "channel files are written by a little-endian host");

// Raw fixed-width values on any open device, little-endian, uuids in RFC 4122 order. Failures
// only move the sticky status; callers look at it when it suits them. Only a successful seek
// brings the status back to Ok.
class BinaryStream
{
public:
    enum Status
    {
        Ok = 1,
        OutOfRange = 2,
        IoError = 3
    };

    explicit BinaryStream(QIODevice* device);
    virtual ~BinaryStream();

    int status() const { return m_status; }
    bool isOk() const { return m_status == Ok; }
    bool atEnd() const;
    qint64 pos() const;
    // Bytes between the position and the end of the device's data; 0 without an open device.
    qint64 bytesLeft() const;
    QIODevice* device() const { return m_device; }

    bool seek(qint64 position);
    qint64 readRawData(char* data, qint64 length);
    qint64 writeRawData(const char* data, qint64 length);

    BinaryStream& operator>>(quint8& value);
    BinaryStream& operator>>(bool& value);
    BinaryStream& operator>>(qint32& value);
    BinaryStream& operator>>(quint32& value);
    BinaryStream& operator>>(qint64& value);
    BinaryStream& operator>>(quint64& value);
    BinaryStream& operator>>(double& value);
    BinaryStream& operator>>(QUuid& value);

    BinaryStream& operator<<(quint8 value);
    BinaryStream& operator<<(bool value);
    BinaryStream& operator<<(qint32 value);
    BinaryStream& operator<<(quint32 value);
    BinaryStream& operator<<(qint64 value);
    BinaryStream& operator<<(quint64 value);
    BinaryStream& operator<<(double value);
    BinaryStream& operator<<(const QUuid& value);

private:
    bool deviceOpen() const;
    template <typename T> BinaryStream& readValue(T& value);
    template <typename T> BinaryStream& writeValue(const T& value);

    QIODevice* m_device = nullptr;
    int m_status = Ok;
};
