#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <type_traits>

class QJsonDocument;
class TalMessagePrivate;

// One message of the framed TCP protocol: a command byte, a message id, a frame type and a data
// block of at most 65535 bytes, sent as one line of hexadecimal text.
class TalMessage
{
public:
    enum FrameType : quint32
    {
        Request = 0,
        ResponseOk = 1,
        ResponseInvalidFrameFormat = 4,
        ResponseInvalidStartupSequence = 5,
        ResponseOtherFullClientActive = 6,
        ResponseProtocolViolation = 7,
        ResponseApplicationError = 8
    };

    enum TalMessageStatus
    {
        StatusOk = 0,
        StatusDataTooLong = 4
    };

    // Characters of the frame header: '#', 16 hexadecimal digits and the line feed.
    static constexpr int FrameOverhead = 18;
    static constexpr int MaxDataSize = 65535;
    static constexpr int MaxFrameLength = 2 * MaxDataSize + FrameOverhead;

    TalMessage();
    TalMessage(uchar cmd, FrameType type, uint messageId);
    TalMessage(const TalMessage& other);
    TalMessage& operator=(const TalMessage& other);
    ~TalMessage();

    uchar cmd() const;
    uint messageId() const;
    void setMessageId(uint messageId);
    FrameType frameType() const;
    void setFrameType(FrameType type);
    TalMessageStatus status() const;
    ushort size() const;
    // The whole data block, for callers that inspect it without moving the cursor.
    const QByteArray& data() const;

    TalMessageStatus resetStatus();
    void clear();
    void copyData(const TalMessage& other);
    bool setData(const char* bytes, ushort n);
    bool writeBlock(const char* bytes, ushort n);
    bool readBlock(char* bytes, ushort n);

    char operator[](ushort i) const;

    bool operator==(const TalMessage& other) const { return messageId() == other.messageId(); }
    bool operator!=(const TalMessage& other) const { return messageId() != other.messageId(); }
    bool operator<(const TalMessage& other) const { return messageId() < other.messageId(); }
    bool operator>(const TalMessage& other) const { return messageId() > other.messageId(); }

    TalMessage& operator<<(const QByteArray& bytes);
    TalMessage& operator<<(const QString& text);
    TalMessage& operator<<(const QJsonDocument& document);
    TalMessage& operator>>(QByteArray& bytes);
    TalMessage& operator>>(QString& text);
    TalMessage& operator>>(QJsonDocument& document);

    // One fixed-width value at the cursor. A value that does not fit in the rest of the data is
    // not read: the target keeps its value and the cursor goes to the end.
    template <typename T>
    bool readValue(T& value, QDataStream::ByteOrder order = QDataStream::BigEndian)
    {
        static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                      "readValue reads plain numbers");
        char raw[sizeof(T)];
        if (!readBlock(raw, sizeof(T)))
            return false;
        value = fromBytes<T>(raw, order);
        return true;
    }

    template <typename T>
    bool writeValue(T value, QDataStream::ByteOrder order = QDataStream::BigEndian)
    {
        static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                      "writeValue writes plain numbers");
        char raw[sizeof(T)];
        toBytes(value, raw, order);
        return writeBlock(raw, sizeof(T));
    }

    QByteArray encode() const;
    // Decodes the first line of the given characters. Returns 0 when they hold no line feed yet;
    // otherwise the characters consumed, up to and including the line feed. A line that is not
    // a well-formed frame is consumed all the same, leaves the message reset and sets
    // *wellFormed to false, so that the stream stays in step after it.
    uint decode(const char* text, uint length, bool* wellFormed = nullptr);

private:
    void reset();
    uint readRaw(char* bytes, uint n);
    void writeRaw(const char* bytes, uint n);

    template <typename T> static T fromBytes(const char* raw, QDataStream::ByteOrder order)
    {
        using U = typename sizedUnsigned<sizeof(T)>::type;
        U bits;
        std::memcpy(&bits, raw, sizeof(T));
        bits = order == QDataStream::BigEndian ? qFromBigEndian(bits) : qFromLittleEndian(bits);
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }

    template <typename T> static void toBytes(T value, char* raw, QDataStream::ByteOrder order)
    {
        using U = typename sizedUnsigned<sizeof(T)>::type;
        U bits;
        std::memcpy(&bits, &value, sizeof(T));
        bits = order == QDataStream::BigEndian ? qToBigEndian(bits) : qToLittleEndian(bits);
        std::memcpy(raw, &bits, sizeof(T));
    }

    template <std::size_t N> struct sizedUnsigned;

    QSharedDataPointer<TalMessagePrivate> d;
};

template <> struct TalMessage::sizedUnsigned<1>
{
    using type = quint8;
};
template <> struct TalMessage::sizedUnsigned<2>
{
    using type = quint16;
};
template <> struct TalMessage::sizedUnsigned<4>
{
    using type = quint32;
};
template <> struct TalMessage::sizedUnsigned<8>
{
    using type = quint64;
};

Q_DECLARE_METATYPE(TalMessage)
Q_DECLARE_METATYPE(TalMessage::FrameType)
