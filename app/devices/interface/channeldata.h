#pragma once

#include "data/bytearrayptr.h"
#include "data/metadata.h"

// One delivery of data for one channel, as a device hands it over.
struct ChannelData
{
    qint32 id = 0;
    double begin = 0.0;
    ByteArrayPtr data;
    Metadata metadata;
};

Q_DECLARE_METATYPE(ChannelData)
