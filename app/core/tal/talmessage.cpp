/*
 * Keeps one message, gives it a cursor for typed reads and writes, and turns it into a line of
 * hexadecimal text and back. The fields sit in a record shared between copies and duplicated on
 * the first non-const access, which makes copying a message cheap. Reads and writes all pass
 * through readRaw and writeRaw and move the same cursor, so a message that was read has to be
 * cleared before an answer is written from its start. encode takes the whole data block wherever
 * the cursor stands.
 */
#include "core/tal/talmessage.h"

#include <QJsonDocument>
#include <QSharedData>
#include <QtDebug>

#include <array>

// The copy constructor lists the fields by hand; one added later and left out there would fall
// back to its default in every copy.
class TalMessagePrivate : public QSharedData
{
public:
    TalMessagePrivate() = default;
    // A record made private starts with its cursor at the start of its data.
    TalMessagePrivate(const TalMessagePrivate& other)
        : QSharedData(other)
        , cmd(other.cmd)
        , messageId(other.messageId)
        , frameType(other.frameType)
        , status(other.status)
        , data(other.data)
        , cursor(0)
    {}

    uchar cmd = 0;
    uint messageId = 0;
    TalMessage::FrameType frameType = TalMessage::Request;
    TalMessage::TalMessageStatus status = TalMessage::StatusOk;
    QByteArray data;
    int cursor = 0;
};

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
// One byte command, four bytes message id, one byte frame type and two bytes data length.
constexpr int HeaderBytes = 8;

// Value of each character as a hexadecimal digit, -1 for every other character.
const std::array<signed char, 256>& hexValues()
{
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int c = 0; c < 10; ++c)
            t['0' + c] = static_cast<signed char>(c);
        for (int c = 0; c < 6; ++c) {
            t['a' + c] = static_cast<signed char>(10 + c);
            t['A' + c] = static_cast<signed char>(10 + c);
        }
        return t;
    }();
    return table;
}

} // namespace

TalMessage::TalMessage()
    : d(new TalMessagePrivate)
{}

TalMessage::TalMessage(uchar cmd, FrameType type, uint messageId)
    : d(new TalMessagePrivate)
{
    d->cmd = cmd;
    d->frameType = type;
    d->messageId = messageId;
}

TalMessage::TalMessage(const TalMessage& other) = default;
TalMessage& TalMessage::operator=(const TalMessage& other) = default;
TalMessage::~TalMessage() = default;

uchar TalMessage::cmd() const
{
    return d->cmd;
}

uint TalMessage::messageId() const
{
    return d->messageId;
}

void TalMessage::setMessageId(uint messageId)
{
    d->messageId = messageId;
}

TalMessage::FrameType TalMessage::frameType() const
{
    return d->frameType;
}

void TalMessage::setFrameType(FrameType type)
{
    d->frameType = type;
}

TalMessage::TalMessageStatus TalMessage::status() const
{
    return d->status;
}

ushort TalMessage::size() const
{
    return static_cast<ushort>(d->data.size());
}

const QByteArray& TalMessage::data() const
{
    return d->data;
}

TalMessage::TalMessageStatus TalMessage::resetStatus()
{
    const TalMessageStatus old = d->status;
    d->status = StatusOk;
    return old;
}

// Keeps command, message id and frame type, so a handler can empty a request and fill the same
// message with its answer.
void TalMessage::clear()
{
    d->data.clear();
    d->status = StatusOk;
    d->cursor = 0;
}

void TalMessage::reset()
{
    d->cmd = 0;
    d->messageId = 0;
    d->frameType = Request;
    clear();
}

// Replaces the bytes alone; cursor, status and header fields stay. The byte array is shared until
// one side writes to it.
void TalMessage::copyData(const TalMessage& other)
{
    d->data = other.d->data;
}

bool TalMessage::setData(const char* bytes, ushort n)
{
    clear();
    return writeBlock(bytes, n);
}

bool TalMessage::writeBlock(const char* bytes, ushort n)
{
    if (n > 0 && !bytes)
        return false;
    writeRaw(bytes, n);
    return true;
}

// When fewer than n bytes are left, those are still copied, the cursor goes to the end and the
// result is false.
bool TalMessage::readBlock(char* bytes, ushort n)
{
    return readRaw(bytes, n) == n;
}

char TalMessage::operator[](ushort i) const
{
    if (i >= size()) {
        qWarning("Index out of range");
        return 0;
    }
    return d->data.at(i);
}

// Copies at most n bytes and returns how many. With 5 bytes of data, the cursor at 3 and n = 4, it
// copies 2 and leaves the cursor at 5.
uint TalMessage::readRaw(char* bytes, uint n)
{
    TalMessagePrivate* p = d.data();
    // The cursor may stand behind the end, where the plain difference would be negative; that
    // counts as nothing left.
    const int available = p->cursor < p->data.size() ? p->data.size() - p->cursor : 0;
    const uint count = qMin<uint>(n, static_cast<uint>(available));
    if (count > 0)
        std::memcpy(bytes, p->data.constData() + p->cursor, count);
    // A short read leaves the cursor at the end of the data.
    p->cursor = count == n ? p->cursor + static_cast<int>(count) : p->data.size();
    return count;
}

// Overwrites from the cursor on and grows the data only as far as needed: with 4 bytes, the cursor
// at 2 and n = 5, the last 2 bytes are replaced and the size becomes 7.
void TalMessage::writeRaw(const char* bytes, uint n)
{
    if (n == 0)
        return;
    TalMessagePrivate* p = d.data();
    // The cursor may stand behind shorter data copied in since; the gap reads as zeros.
    if (p->cursor > p->data.size())
        p->data.append(QByteArray(p->cursor - p->data.size(), '\0'));
    const int end = p->cursor + static_cast<int>(n);
    if (end > p->data.size())
        p->data.resize(end);
    std::memcpy(p->data.data() + p->cursor, bytes, n);
    p->cursor = end;
}

TalMessage& TalMessage::operator<<(const QByteArray& bytes)
{
    if (bytes.size() > MaxDataSize) {
        d->status = StatusDataTooLong;
        return *this;
    }
    writeValue(static_cast<quint16>(bytes.size()));
    writeRaw(bytes.constData(), static_cast<uint>(bytes.size()));
    return *this;
}

TalMessage& TalMessage::operator<<(const QString& text)
{
    // The protocol caps strings at 32767 code units, below what the 16-bit count could hold.
    if (text.size() > 32767) {
        d->status = StatusDataTooLong;
        return *this;
    }
    // Two bytes for each UTF-16 code unit, high byte first: "AB" is written as 00 02 00 41 00 42,
    // count included. A surrogate pair counts as two.
    QByteArray units(text.size() * 2, Qt::Uninitialized);
    const QChar* chars = text.constData();
    for (int i = 0; i < text.size(); ++i)
        qToBigEndian(chars[i].unicode(), units.data() + 2 * i);
    writeValue(static_cast<quint16>(text.size()));
    writeRaw(units.constData(), static_cast<uint>(units.size()));
    return *this;
}

TalMessage& TalMessage::operator<<(const QJsonDocument& document)
{
    const QByteArray text = document.toJson(QJsonDocument::Compact);
    writeRaw(text.constData(), static_cast<uint>(text.size()));
    return *this;
}

TalMessage& TalMessage::operator>>(QByteArray& bytes)
{
    quint16 n = 0;
    if (!readValue(n))
        return *this;
    // Makes room for the announced length, then cuts to what was there: 10 announced with 4 left
    // gives 4 bytes.
    bytes.resize(n);
    bytes.resize(static_cast<int>(readRaw(bytes.data(), n)));
    return *this;
}

TalMessage& TalMessage::operator>>(QString& text)
{
    quint16 count = 0;
    if (!readValue(count))
        return *this;
    for (quint16 i = 0; i < count; ++i) {
        quint16 unit = 0;
        if (!readValue(unit))
            break;
        text.append(QChar(unit));
    }
    return *this;
}

TalMessage& TalMessage::operator>>(QJsonDocument& document)
{
    if (d->status != StatusOk || d->data.isEmpty())
        return *this;
    // The buffer is as long as the whole block, so the read succeeds only with the cursor at 0;
    // otherwise the document keeps its value. Text that is not valid JSON gives a null document.
    QByteArray text(d->data.size(), Qt::Uninitialized);
    if (readRaw(text.data(), static_cast<uint>(text.size())) == static_cast<uint>(text.size()))
        document = QJsonDocument::fromJson(text);
    return *this;
}

// Command 3 with id 1, type Request and no data gives #0300000001000000 and a line feed, 18
// characters in all.
QByteArray TalMessage::encode() const
{
    const QByteArray& data = d->data;
    char header[HeaderBytes];
    header[0] = static_cast<char>(d->cmd);
    qToBigEndian<quint32>(d->messageId, header + 1);
    header[5] = static_cast<char>(d->frameType & 0xff);
    qToBigEndian<quint16>(static_cast<quint16>(data.size() & 0xffff), header + 6);

    QByteArray frame(1 + 2 * (HeaderBytes + data.size()) + 1, Qt::Uninitialized);
    char* out = frame.data();
    *out++ = '#';
    auto put = [&out](uchar byte) {
        *out++ = HexDigits[byte >> 4];
        *out++ = HexDigits[byte & 0x0f];
    };
    for (char c : header)
        put(static_cast<uchar>(c));
    const uchar* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (int i = 0; i < data.size(); ++i)
        put(bytes[i]);
    *out = '\n';
    return frame;
}

// Checks the whole line before it stores a field, so a failure part way leaves the message as
// reset made it. Copies handed out earlier keep their content, because reset detaches from the
// shared record first.
uint TalMessage::decode(const char* text, uint length, bool* wellFormed)
{
    reset();
    if (wellFormed)
        *wellFormed = false;
    if (!text)
        return 0;
    const char* lineFeed = static_cast<const char*>(std::memchr(text, '\n', length));
    if (!lineFeed)
        return 0;
    const uint consumed = static_cast<uint>(lineFeed - text) + 1;

    const auto& values = hexValues();
    const char* pos = text;
    // Reads the next byte of the line from two hexadecimal digits, skipping other characters.
    // Returns false at the line feed; an odd digit before it counts as one digit too many.
    int digits = 0;
    auto nextByte = [&](uchar& byte) {
        int high = -1;
        while (pos < lineFeed) {
            const int v = values[static_cast<uchar>(*pos++)];
            if (v < 0)
                continue;
            ++digits;
            if (high < 0) {
                high = v;
            } else {
                byte = static_cast<uchar>(high << 4 | v);
                return true;
            }
        }
        return false;
    };

    uchar header[HeaderBytes];
    for (uchar& byte : header) {
        if (!nextByte(byte))
            return consumed;
    }
    const quint16 n = qFromBigEndian<quint16>(header + 6);
    // The line cannot hold the announced data: no need to look at it byte by byte.
    if (static_cast<qint64>(lineFeed - pos) < 2 * qint64(n))
        return consumed;

    QByteArray data(n, Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(data.data());
    // Can still fail after the length check, which also counted characters that are not digits.
    for (int i = 0; i < n; ++i) {
        if (!nextByte(out[i]))
            return consumed;
    }
    uchar extra = 0;
    // A whole extra byte or a single leftover digit spoils the line. With n = 1 there must be 18
    // digits; a nineteenth forms no byte but makes digits 19.
    if (nextByte(extra) || digits != 2 * (HeaderBytes + n))
        return consumed;

    d->cmd = header[0];
    d->messageId = qFromBigEndian<quint32>(header + 1);
    d->frameType = static_cast<FrameType>(header[5]);
    d->data = data;
    d->cursor = 0;
    if (wellFormed)
        *wellFormed = true;
    return consumed;
}
