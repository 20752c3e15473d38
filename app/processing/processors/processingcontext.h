#pragma once

#include "data/jobs/channelchangeset.h"
#include "data/timespan.h"

class AbstractChannel;
class Data;

// What one processChannel step works with: the two stores, the changed channel and span, the
// kind of the container, and the changes collected so far.
struct ProcessingContext
{
    const Data* controllerData = nullptr;
    const Data* data = nullptr;
    AbstractChannel* channel = nullptr;
    Timespan timespan;
    int containerSemantic = -1;
    // Calibration measurements (by cable length or by velocity) derive the cable data and build
    // no PRPD.
    bool isCalibration() const { return containerSemantic == 2 || containerSemantic == 3; }
    ChannelChangeSet changes;
};
