/*
 * Names the kinds of channels and declares the functions that create the computed ones. A caller
 * picks the method for the wanted semantic and gives it the container, the key of the raw channel
 * and the phase, plus a sample rate where the method takes one; the private add() does the common
 * part. The methods are static and the class declares no data, so no ChannelHelper object is
 * needed.
 */
#pragma once

#include "data/channelkey.h"

#include <QObject>

// Forward declarations are enough here: the container is passed by reference, channels are
// returned by pointer, and a by-value ChannelInfo parameter may be incomplete in a declaration.
// Code that uses a returned channel must include the full type.
class AbstractChannel;
class DataContainer;
struct ChannelInfo;

// What a channel holds (ChannelInfo::semantic). Below 10000 the raw channels of the measuring
// devices, from 10000 on the channels a measurement computes from them.
namespace ChannelSemantic {
// An unscoped enum inside its own namespace: the values convert to the plain integer in
// ChannelInfo::semantic, while names such as Charge or Phase stay qualified. ChannelFilter
// compares the bare number, so no two entries may share one.
enum ChannelSemantic
{
    PdRaw = 1,
    ChargeRaw = 2,
    VoltageRaw = 3,
    ChargeOverflow = 5,
    // The numbers are explicit and have gaps, such as 10003 and 10007, so removing an entry does
    // not shift those after it.
    Charge = 10000,
    PdEvents = 10001,
    Pd = 10002,
    Voltage = 10004,
    VoltageAmplitude = 10005,
    Phase = 10006,
    PrPd = 10008,
    ChargeVwd = 10009,
    VoltageVwd = 10010,
    Sensitivity = 10011,
    VoltageHv = 10012,
    CurrentHv = 10013,
    VoltageMeanHv = 10014,
    CurrentMeanHv = 10015,
    ChargeVwdFiltered = 10016,
    VoltageVwdFiltered = 10017,
};
} // namespace ChannelSemantic

// The definitions of the computed channels. Each adds its channel to the container under the
// device of the raw channel it is computed from, with the next free id the container gives, and
// returns it (null when the container refuses it).
class ChannelHelper : public QObject
{
    Q_OBJECT
public:
    // sampleRate goes into the new channel's description as given, in hertz; 0 draws a warning
    // when the channel is initialized.
    static AbstractChannel* addChargeChannel(DataContainer& container, const ChannelKey& sourceKey,
                                             int phaseId, double sampleRate);
    // No rate parameter here or in addPrPdChannel(): both definitions fix the rate at 1.0.
    static AbstractChannel* addPdEventsChannel(DataContainer& container,
                                               const ChannelKey& sourceKey, int phaseId);
    static AbstractChannel* addPdChannel(DataContainer& container, const ChannelKey& sourceKey,
                                         int phaseId, double sampleRate);
    static AbstractChannel* addVoltageChannel(DataContainer& container, const ChannelKey& sourceKey,
                                              int phaseId, double sampleRate);
    static AbstractChannel* addVoltageAmplitudeChannel(DataContainer& container,
                                                       const ChannelKey& sourceKey, int phaseId,
                                                       double sampleRate);
    static AbstractChannel* addPhaseChannel(DataContainer& container, const ChannelKey& sourceKey,
                                            int phaseId, double sampleRate);
    static AbstractChannel* addPrPdChannel(DataContainer& container, const ChannelKey& sourceKey,
                                           int phaseId);
    static AbstractChannel* addChargeVwdChannel(DataContainer& container,
                                                const ChannelKey& sourceKey, int phaseId,
                                                double sampleRate);
    static AbstractChannel* addVoltageVwdChannel(DataContainer& container,
                                                 const ChannelKey& sourceKey, int phaseId,
                                                 double sampleRate);
    // Memory only, so its samples have to be computed again once they were released.
    static AbstractChannel* addSensitivityChannel(DataContainer& container,
                                                  const ChannelKey& sourceKey, int phaseId,
                                                  double sampleRate);
    static AbstractChannel* addVoltageHvChannel(DataContainer& container,
                                                const ChannelKey& sourceKey, int phaseId,
                                                double sampleRate);
    static AbstractChannel* addCurrentHvChannel(DataContainer& container,
                                                const ChannelKey& sourceKey, int phaseId,
                                                double sampleRate);
    static AbstractChannel* addVoltageMeanHvChannel(DataContainer& container,
                                                    const ChannelKey& sourceKey, int phaseId,
                                                    double sampleRate);
    static AbstractChannel* addCurrentMeanHvChannel(DataContainer& container,
                                                    const ChannelKey& sourceKey, int phaseId,
                                                    double sampleRate);
    static AbstractChannel* addChargeVwdFilteredChannel(DataContainer& container,
                                                        const ChannelKey& sourceKey, int phaseId,
                                                        double sampleRate);
    static AbstractChannel* addVoltageVwdFilteredChannel(DataContainer& container,
                                                         const ChannelKey& sourceKey, int phaseId,
                                                         double sampleRate);

private:
    // Private, so outside callers can only create the channels defined above. It overwrites the id
    // in info, and setting one beforehand has no effect.
    static AbstractChannel* add(DataContainer& container, const ChannelKey& sourceKey,
                                ChannelInfo info);
};
