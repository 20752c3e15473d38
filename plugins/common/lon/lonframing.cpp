/*
 * Turns an ExpAppBuffer into RNI or SLTA bytes and received bytes back into buffers. Both decoders
 * are state machines fed one byte at a time, so a frame may arrive split over several reads; the
 * partial state stays in the object between calls. A completed frame is checked before it is
 * copied to m_buffer, which the next good message overwrites, so the caller must use it before
 * feeding on. SltaSender adds the sequence numbers and keeps the copy needed to repeat a frame.
 */
#include "common/lon/lonframing.h"

#include <algorithm>
#include <cstring>

namespace LonFraming {

namespace {

// The bytes behind the command and length bytes, clamped to what the buffer holds.
int bodyLength(const ExpAppBuffer& buffer)
{
    return std::min<int>(buffer.length, expAppBufferBodySize);
}

const quint8* body(const ExpAppBuffer& buffer)
{
    // Relies on ExpAppBuffer having no padding, which its header asserts: message header, address
    // and data follow the two leading bytes without gaps.
    return reinterpret_cast<const quint8*>(&buffer) + 2;
}

} // namespace

QByteArray rniFrame(const ExpAppBuffer& buffer)
{
    const int length = bodyLength(buffer);
    // The payload counts the command and length bytes too: 14 body bytes give a payload of 16 and
    // the header 10 00 10 00, low bytes first.
    const int payload = length + 2;
    QByteArray frame;
    frame.reserve(rniHeaderSize + payload);
    frame.append(char(rniTypeMessage & 0xFF));
    frame.append(char(rniTypeMessage >> 8));
    frame.append(char(payload & 0xFF));
    frame.append(char(payload >> 8));
    frame.append(char(buffer.niCmd));
    // The clamped length goes out, not buffer.length, so that the announced count matches the
    // bytes appended.
    frame.append(char(length));
    frame.append(reinterpret_cast<const char*>(body(buffer)), length);
    return frame;
}

QByteArray rniKeepAlive()
{
    return QByteArray(rniHeaderSize, '\0');
}

quint8 sltaChecksum(const quint8* bytes, int count)
{
    quint8 sum = 0;
    for (int i = 0; i < count; ++i)
        sum = quint8(sum + bytes[i]);
    // For the bytes 0x50 and 0x01 the sum is 0x51 and the checksum 0xAF; a sum of 0 gives 0x100,
    // which narrows to 0.
    return quint8(0x100 - sum);
}

QByteArray sltaFrame(const ExpAppBuffer& buffer, quint8 sequence, bool headerOnly)
{
    const int length = bodyLength(buffer);
    // Counts the command byte with the data but not the checksum: 14 body bytes give n = 15 and
    // the complement 0xF0.
    const quint8 n = quint8(length + 1);
    QByteArray frame;
    frame.reserve(length + 6);
    frame.append(char(sltaStart));
    frame.append(char(sequence));
    frame.append(char(n));
    frame.append(char(quint8(~n)));
    frame.append(char(buffer.niCmd));
    if (headerOnly)
        return frame;
    frame.append(reinterpret_cast<const char*>(body(buffer)), length);
    // Start byte, sequence, length and complement stay outside the checksum, which begins at the
    // command byte.
    const auto* summed = reinterpret_cast<const quint8*>(frame.constData()) + 4;
    frame.append(char(sltaChecksum(summed, length + 1)));
    return frame;
}

RniDecoder::Event RniDecoder::feed(quint8 byte)
{
    switch (m_state) {
    case 0:
        m_type = byte;
        m_state = 1;
        return Event::None;
    case 1:
        m_type = quint16(m_type | (byte << 8));
        m_state = 2;
        return Event::None;
    case 2:
        m_length = byte;
        m_state = 3;
        return Event::None;
    case 3:
        m_length = quint16(m_length | (byte << 8));
        m_received = 0;
        // No payload byte will follow to finish a frame of length 0, such as a keep-alive, so it
        // completes here.
        if (m_length == 0)
            return complete();
        m_state = 4;
        return Event::None;
    default:
        // Bytes beyond the receive buffer are consumed, never stored.
        if (m_received < rniReceiveBufferSize)
            m_receive[m_received] = byte;
        // Bytes that were not stored count as well; otherwise the decoder would lose the start of
        // the next frame.
        ++m_received;
        if (m_received < m_length)
            return Event::None;
        return complete();
    }
}

void RniDecoder::reset()
{
    m_state = 0;
    m_received = 0;
}

RniDecoder::Event RniDecoder::complete()
{
    m_state = 0;
    m_dropReason.clear();
    if (m_type == rniTypeKeepAlive)
        return Event::KeepAlive;
    if (m_type != rniTypeMessage) {
        m_dropReason = QStringLiteral("RNI frame of type 0x%1 with %2 payload bytes dropped")
                           .arg(m_type, 4, 16, QLatin1Char('0'))
                           .arg(m_length);
        return Event::Ignored;
    }
    if (m_length > expAppBufferSize) {
        m_dropReason =
            QStringLiteral("RNI message of %1 payload bytes exceeds the %2-byte buffer; dropped")
                .arg(m_length)
                .arg(expAppBufferSize);
        return Event::Dropped;
    }
    if (m_length < 2) {
        m_dropReason = QStringLiteral("RNI message of %1 payload bytes has no length byte; dropped")
                           .arg(m_length);
        return Event::Dropped;
    }
    // Byte 1 is the message's own length byte: in a payload of 16 it may claim at most 14. A
    // smaller claim passes.
    if (m_receive[1] > m_length - 2) {
        m_dropReason = QStringLiteral("RNI message announces %1 bytes but carries %2; dropped")
                           .arg(m_receive[1])
                           .arg(m_length - 2);
        return Event::Dropped;
    }
    m_buffer = ExpAppBuffer();
    std::memcpy(&m_buffer, m_receive, m_length);
    return Event::Message;
}

const char* DecodeStateSLTtoStr(int state)
{
    switch (state) {
    case DS_None:
        return "DS_None ";
    case DS_Start:
        return "DS_Start";
    case DS_Seg:
        return "DS_Seg  ";
    case DS_Len:
        return "DS_Len  ";
    case DS_nLen:
        return "DS_nLen ";
    case DS_Cmd:
        return "DS_Cmd  ";
    case DS_Frame:
        return "DS_Frame";
    case DS_CRC:
        return "DS_CRC  ";
    default:
        return "UKN";
    }
}

SltaDecoder::Event SltaDecoder::feed(quint8 byte)
{
    switch (m_state) {
    case DS_None:
    case DS_Start:
        // Acknowledgements are recognised only between frames; inside one, the same values are
        // ordinary frame bytes.
        if (byte == sltaStart)
            m_state = DS_Seg;
        else if (byte == sltaAck)
            return Event::Ack;
        else if (byte == sltaNak)
            return Event::Nak;
        return Event::None;
    case DS_Seg:
        m_sequence = byte;
        m_state = DS_Len;
        return Event::None;
    case DS_Len:
        m_length = byte;
        m_state = DS_nLen;
        return Event::None;
    case DS_nLen:
        m_complement = byte;
        m_received = 0;
        m_state = DS_Cmd;
        return Event::None;
    case DS_Cmd:
        m_command = byte;
        // The length includes the command byte, so a length of 1 means no data and the checksum
        // comes next.
        m_state = m_length >= 2 ? DS_Frame : DS_CRC;
        return Event::None;
    case DS_Frame:
        // The length byte bounds the data at 254 bytes, inside the payload buffer.
        m_payload[m_received++] = byte;
        if (m_received >= m_length - 1)
            m_state = DS_CRC;
        return Event::None;
    case DS_CRC:
        m_state = DS_None;
        return complete(byte);
    }
    m_state = DS_None;
    return Event::None;
}

SltaDecoder::Event SltaDecoder::complete(quint8 checksum)
{
    quint8 sum = quint8(m_command + checksum);
    for (int i = 0; i < m_received; ++i)
        sum = quint8(sum + m_payload[i]);
    if (sum != 0)
        return Event::BadFrame;
    // Tested after the checksum, so that a frame that arrived intact but is too long is told apart
    // from a damaged one.
    if (m_received > expAppBufferBodySize)
        return Event::Oversize;
    m_buffer = ExpAppBuffer();
    m_buffer.niCmd = m_command;
    m_buffer.length = quint8(m_received);
    std::memcpy(reinterpret_cast<quint8*>(&m_buffer) + 2, m_payload, size_t(m_received));
    return Event::Message;
}

QByteArray SltaSender::send(const ExpAppBuffer& buffer)
{
    m_last = buffer;
    m_awaitingAck = true;
    return sltaFrame(buffer, m_sequence++);
}

QByteArray SltaSender::retransmission()
{
    if (!m_awaitingAck)
        return {};
    // A repeat takes a fresh number: a frame sent as 5 is repeated as 6 and the next send() uses
    // 7. The frame still awaits its acknowledgement, so it can be repeated again.
    return sltaFrame(m_last, m_sequence++);
}

void SltaSender::reset()
{
    m_sequence = 0;
    m_awaitingAck = false;
}

} // namespace LonFraming
