#pragma once

#include "data/bytearrayptr.h"
#include "data/metadata.h"

// One delivery of data for one channel, as a device hands it over. It crosses the plugin
// boundary by value; type, rate, unit and phase of the bytes are those of the channel's
// description.
struct ChannelData
{
    qint32 channel = 0;
    // Start of the delivery in seconds.
    double time = 0.0;
    // Null when the delivery holds no bytes.
    ByteArrayPtr data;
    Metadata metadata;
};

Q_DECLARE_METATYPE(ChannelData)
