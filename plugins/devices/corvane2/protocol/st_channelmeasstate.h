#pragma once

#include <QMetaType>

// One channel-state byte of the measurement-state answer, kept as the device sent it. The low
// four bits name the channel (0 muxer, 1 test voltage, 2 to 4 charge 0 to 2).
struct st_ChannelMeasState
{
    quint8 state = 0;

    int channel() const { return state & 0x0F; }
    bool operator==(const st_ChannelMeasState& other) const { return state == other.state; }
    bool operator!=(const st_ChannelMeasState& other) const { return state != other.state; }
};

Q_DECLARE_METATYPE(st_ChannelMeasState)
