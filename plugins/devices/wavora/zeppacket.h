#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

// One frame of the VLF source's request/answer protocol. Requests carry only the command word
// and the payload; answers also carry the acknowledge code and the source's state word.
struct ZepPacket
{
    // Group in bits 8-14, command number in bits 0-7; bit 15 is never set here.
    quint16 command = 0;
    // 1 for an answer, 0 for a request.
    quint16 response = 0;
    quint16 ackCode = 0;
    quint16 stateCode = 0;
    QByteArray data;
    // What the program sent a request for; never on the wire. An answer takes it over from the
    // request it releases, so a handler knows which of several like requests it answers.
    int purpose = 0;

    static constexpr int maxDataSize = 0xFFFF;

    // The frame, little-endian: header word (response flag in bit 15), for answers the
    // acknowledge code and the state word, the payload length and the payload. Empty when the
    // payload does not fit the 16-bit length field.
    QByteArray toByteArray() const;
};

Q_DECLARE_METATYPE(ZepPacket)
