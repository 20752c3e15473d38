#pragma once

// The two framings of the network-interface protocol over TCP: RNI (type and length prefix,
// keep-alives) and SLTA (start byte, sequence, length and its complement, checksum, byte-wise
// acknowledgement). Encoders write whole frames; the decoders take the received bytes one at a
// time and say what a completed frame means. The link owns one of each and all socket I/O.

#include "common/lon/expappbuffer.h"

#include <QByteArray>
#include <QString>

namespace LonFraming {

constexpr quint16 rniTypeMessage = 0x0010;
constexpr quint16 rniTypeKeepAlive = 0x0000;
constexpr int rniHeaderSize = 4;
constexpr int rniReceiveBufferSize = 256;

constexpr quint8 sltaStart = 0x01;
constexpr quint8 sltaAck = 0x06;
constexpr quint8 sltaNak = 0x15;
constexpr int sltaPayloadBufferSize = 257;

// A type-0x0010 frame carrying the buffer's command byte, its length byte and the bytes behind
// it (a length byte beyond the buffer is cut to the buffer).
QByteArray rniFrame(const ExpAppBuffer& buffer);
QByteArray rniKeepAlive();

// A whole SLTA frame with the given sequence number, or only its first five bytes.
QByteArray sltaFrame(const ExpAppBuffer& buffer, quint8 sequence, bool headerOnly = false);

// Two's complement of the 8-bit sum, so that the summed bytes and the checksum add up to 0.
quint8 sltaChecksum(const quint8* bytes, int count);

class RniDecoder
{
public:
    enum class Event
    {
        None,      // the frame is not complete yet
        Message,   // a network-interface message, in buffer()
        KeepAlive, // a keep-alive frame, dropped
        Ignored,   // a frame of another type, consumed and dropped
        Dropped,   // a message that cannot be delivered whole; dropReason() says why
    };

    Event feed(quint8 byte);
    void reset();

    int state() const { return m_state; }
    const ExpAppBuffer& buffer() const { return m_buffer; }
    const QString& dropReason() const { return m_dropReason; }

private:
    Event complete();

    int m_state = 0;
    quint16 m_type = 0;
    quint16 m_length = 0;
    int m_received = 0;
    quint8 m_receive[rniReceiveBufferSize] = {};
    ExpAppBuffer m_buffer;
    QString m_dropReason;
};

enum DecodeStateSLTA
{
    DS_None = 0,
    DS_Start = 1,
    DS_Seg = 2,
    DS_Len = 3,
    DS_nLen = 4,
    DS_Cmd = 5,
    DS_Frame = 6,
    DS_CRC = 7,
};

// Eight characters for each state, "UKN" for any other value.
const char* DecodeStateSLTtoStr(int state);

class SltaDecoder
{
public:
    enum class Event
    {
        None,     // nothing complete, or a byte outside a frame that means nothing
        Message,  // a frame with a good checksum, in buffer(): answer 0x06
        Oversize, // a frame with a good checksum but too many data bytes: answer 0x06, drop it
        BadFrame, // a frame whose checksum fails: answer 0x15, drop it
        Ack,      // 0x06 outside a frame
        Nak,      // 0x15 outside a frame
    };

    Event feed(quint8 byte);
    void reset() { m_state = DS_None; }

    DecodeStateSLTA state() const { return m_state; }
    const ExpAppBuffer& buffer() const { return m_buffer; }
    int dataBytes() const { return m_received; }

private:
    Event complete(quint8 checksum);

    DecodeStateSLTA m_state = DS_None;
    quint8 m_sequence = 0;
    quint8 m_length = 0;
    quint8 m_complement = 0;
    quint8 m_command = 0;
    quint8 m_payload[sltaPayloadBufferSize] = {};
    int m_received = 0;
    ExpAppBuffer m_buffer;
};

// The host's side of SLTA's stop-and-wait: sequence numbers, the one frame awaiting its
// acknowledgement and its retransmission after a NAK.
class SltaSender
{
public:
    // Encodes the buffer under the current sequence number, which then grows by one; the frame
    // now awaits its acknowledgement.
    QByteArray send(const ExpAppBuffer& buffer);
    // The last frame again under the current sequence number, or nothing when no frame awaits
    // its acknowledgement.
    QByteArray retransmission();
    void acknowledged() { m_awaitingAck = false; }
    void abandon() { m_awaitingAck = false; }
    void reset();

    bool awaitingAck() const { return m_awaitingAck; }
    quint8 sequence() const { return m_sequence; }

private:
    quint8 m_sequence = 0;
    bool m_awaitingAck = false;
    ExpAppBuffer m_last;
};

} // namespace LonFraming
