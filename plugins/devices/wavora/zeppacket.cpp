/*
 * Serialises a packet into its wire frame, writing the acknowledge and state words only when the
 * response field is non-zero.
 */
#include "zeppacket.h"

namespace {

void appendU16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

} // namespace

QByteArray ZepPacket::toByteArray() const
{
    if (data.size() > maxDataSize)
        return QByteArray();
    QByteArray frame;
    frame.reserve(8 + data.size());
    // A request 0x0106 without payload becomes 06 01 00 00; an answer to it starts with 06 81.
    appendU16(frame, quint16(quint16(response << 15) | command));
    if (response != 0) {
        appendU16(frame, ackCode);
        appendU16(frame, stateCode);
    }
    appendU16(frame, quint16(data.size()));
    frame.append(data);
    return frame;
}
