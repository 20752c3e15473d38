#pragma once

#include "data/jobs/channelchangeset.h"

class Data;
class Parameter;
class PdEventChannel;

// Where a calibration measurement puts its cable: the phase, the container kind (2 calibrates
// the length, 3 the velocity), the length in m and the full propagation velocity v in m/s.
struct CalibrationLocation
{
    int phase = -1;
    int containerSemantic = 0;
    double cableLength = 0.0;
    double cableVelocity = 0.0;
    // True only when a located pulse pair gave the length or the velocity.
    bool calibrated = false;
};

// Parameters derived from other parameters or prepared before the data are processed.
class ParameterProcessing
{
public:
    static void updateChargeCalibrationFactor(const Parameter& parameter, const Data& data,
                                              ChannelChangeSet& changes);
    static void updatePdExtinctionVoltage(const Parameter& parameter, const Data& data,
                                          ChannelChangeSet& changes);
    static void updateCableElectricalData(const Parameter& parameter, const Data& data,
                                          ChannelChangeSet& changes);
    static void setupPdLocatorParams(const Data& data, ChannelChangeSet& changes,
                                     bool polarityCheck);
    // The cable data from the time difference of the first located pulse pair of the channel;
    // the input unchanged (calibrated false) when there is none.
    static CalibrationLocation calibrationLocation(const PdEventChannel& channel,
                                                   const CalibrationLocation& input);
    // Writes nothing unless the location was calibrated.
    static void writeCalibratedCableData(const CalibrationLocation& location, const Data& data,
                                         ChannelChangeSet& changes);

    // The channel holds an event of a located pulse pair.
    static bool hasLocatedPair(const PdEventChannel& channel);
    // Tells the operator that the calibration record showed no reflection.
    static void warnNoReflection();
};
