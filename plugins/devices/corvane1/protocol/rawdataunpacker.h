#pragma once

#include "protocol/typelistwrapper.h"

#include <QByteArray>
#include <QObject>

// Turns the data packets of the first-generation device into one sample vector per hardware
// channel, stamped with the packet's time stamp in nanoseconds: PD packets (command 0x0F5E) in
// the single layout (hardware channels 0 to 2) or the dual layout (3 and 4), Q/TV packets
// (0x0F5F) into hardware channels 5 to 14. A packet too short to hold samples ends the data of
// its channels. Lives in the protocol thread and keeps nothing between packets.
class RawDataUnpacker : public QObject
{
    Q_OBJECT
public:
    explicit RawDataUnpacker(QObject* parent = nullptr);

    // 0 when vectors were emitted, -2 for a packet without samples.
    int unpackPdData(const QByteArray& payload);
    int unpackDualChannelData(const QByteArray& payload);
    // 0 when vectors were emitted, -1 for a record cut short, -2 for a packet without records.
    int unpackQtvData(const QByteArray& payload);

signals:
    void channelData(int channelId, quint64 timeStamp, TypeListWrapperPtr dataVector);
    void channelDataTermination(int channelId, quint64 timeStamp);

private:
    const float m_scale14;
    const float m_scale24First;
    const float m_scale24Second;
    const float m_scale8First;
    const float m_scale8Second;
};
