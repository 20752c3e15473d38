/*
 * Builds the description of each computed channel and has the data container create the channel.
 * The public methods fill a ChannelInfo through info() with a fixed semantic, translated texts,
 * unit and type code, put in the caller's phase and, where they take one, sample rate, and pass it
 * to add(). No sample is read or computed here. The definitions also decide what is transient:
 * charge, PD, voltage and sensitivity live in memory only, the others do not ask for that.
 */
#include "data/channelhelper.h"

#include "data/channelinfo.h"
#include "data/datacontainer.h"

namespace {

// Collects the values of one definition. The id keeps its default of -1, and a channel that should
// stay in memory only must pass true as the last argument.
ChannelInfo info(int semantic, const QString& name, const QString& desc, const QString& unit,
                 int type, int phaseId, double sampleRate, bool transient = false)
{
    ChannelInfo result;
    result.semantic = semantic;
    result.name = name;
    result.desc = desc;
    result.unit = unit;
    result.type = type;
    result.phaseId = phaseId;
    result.sampleRate = sampleRate;
    result.isTransient = transient;
    return result;
}

// Translated at each call, so the unit follows the language in force when a channel is added. The
// result is stored as plain text in the ChannelInfo, which a later language change does not reach.
QString coulomb()
{
    return ChannelHelper::tr("C", "Unit for charge (Coloumb)");
}

// Codes from the list at ChannelInfo::type. AbstractChannel refuses a chunk whose data type
// differs from its channel's code, so a definition must name the type of the chunks that will be
// put into the channel.
constexpr int FloatType = 2;
constexpr int PdEventType = 3;
constexpr int PrPdType = 10;

} // namespace

// The one place where this class hands channels to the container. channelInfo comes by value, so
// resetting the id touches only this copy; of sourceKey neither the container nor the id is used.
AbstractChannel* ChannelHelper::add(DataContainer& container, const ChannelKey& sourceKey,
                                    ChannelInfo channelInfo)
{
    // The container gives the id; the device is the raw channel's, so the channel belongs to it.
    channelInfo.id = -1;
    // The container's answer goes back through the add methods as it is, so a caller has to test
    // it for null before using the channel.
    return container.addChannel(channelInfo, ManagedDeviceUuid(sourceKey.deviceUuid));
}

// The closing true makes the channel transient. The second argument of tr() is part of the
// translation lookup, so changing it here loses an existing translation just as changing the text
// would.
AbstractChannel* ChannelHelper::addChargeChannel(DataContainer& container,
                                                 const ChannelKey& sourceKey, int phaseId,
                                                 double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::Charge, tr("Charge", "phy. Unit"), tr("Filtered charge"),
                    coulomb(), FloatType, phaseId, sampleRate, true));
}

// Takes no sample rate. The fixed 1.0 gives samplePeriod() a finite value and avoids the warning
// that AbstractChannel::initialize() prints for a rate of 0.
AbstractChannel* ChannelHelper::addPdEventsChannel(DataContainer& container,
                                                   const ChannelKey& sourceKey, int phaseId)
{
    return add(container, sourceKey,
               info(ChannelSemantic::PdEvents, tr("PD Events", "Abb. for Partial Discharge"),
                    tr("Detected PD events", "Abb. for Partial Discharge"), QString(), PdEventType,
                    phaseId, 1.0));
}

AbstractChannel* ChannelHelper::addPdChannel(DataContainer& container, const ChannelKey& sourceKey,
                                             int phaseId, double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::Pd, tr("PD", "Abb. for Partial Discharge"),
                    tr("Filtered PD", "Abb. for Partial Discharge"), coulomb(), FloatType, phaseId,
                    sampleRate, true));
}

// The voltage and current definitions in this file leave the unit empty, while the charge and PD
// ones carry the coulomb text, so code that shows a unit must cope with an empty one.
AbstractChannel* ChannelHelper::addVoltageChannel(DataContainer& container,
                                                  const ChannelKey& sourceKey, int phaseId,
                                                  double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::Voltage, tr("Voltage"), tr("Filtered voltage"), QString(),
                    FloatType, phaseId, sampleRate, true));
}

// Unlike the voltage channel itself this one is not transient, as the last argument is left at its
// default.
AbstractChannel* ChannelHelper::addVoltageAmplitudeChannel(DataContainer& container,
                                                           const ChannelKey& sourceKey, int phaseId,
                                                           double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::VoltageAmplitude, tr("Voltage Amplitude"),
                    tr("Amplitude of filtered voltage"), QString(), FloatType, phaseId,
                    sampleRate));
}

// Name and description use the same source text without a disambiguation, so one translation
// serves both.
AbstractChannel* ChannelHelper::addPhaseChannel(DataContainer& container,
                                                const ChannelKey& sourceKey, int phaseId,
                                                double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::Phase, tr("Phase"), tr("Phase"), QString(), FloatType, phaseId,
                    sampleRate));
}

// The elements are matrices (type 10) and not floats, so they cannot be read like those of the
// phase channel. The rate is the same fixed 1.0 as for PD events.
AbstractChannel* ChannelHelper::addPrPdChannel(DataContainer& container,
                                               const ChannelKey& sourceKey, int phaseId)
{
    return add(container, sourceKey,
               info(ChannelSemantic::PrPd, tr("PrPd"), tr("Phase-resolved partial discharges"),
                    QString(), PrPdType, phaseId, 1.0));
}

// Its semantic, 10009, differs from the 10000 of addChargeChannel(), so a ChannelFilter for one
// never finds the other. It is also not transient.
AbstractChannel* ChannelHelper::addChargeVwdChannel(DataContainer& container,
                                                    const ChannelKey& sourceKey, int phaseId,
                                                    double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::ChargeVwd, tr("Charge VWD", "phy. Unit"),
                    tr("Filtered charge of VWD"), coulomb(), FloatType, phaseId, sampleRate));
}

AbstractChannel* ChannelHelper::addVoltageVwdChannel(DataContainer& container,
                                                     const ChannelKey& sourceKey, int phaseId,
                                                     double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::VoltageVwd, tr("Voltage VWD"), tr("Filtered voltage of VWD"),
                    QString(), FloatType, phaseId, sampleRate));
}

AbstractChannel* ChannelHelper::addSensitivityChannel(DataContainer& container,
                                                      const ChannelKey& sourceKey, int phaseId,
                                                      double sampleRate)
{
    // Derived from the PD signal with the filters of the moment, as often as it is shown: kept
    // in memory only and released when no view shows it, like the PD signal itself. Kept in
    // files, a copy of every PD record would stay in memory for the whole measurement.
    return add(container, sourceKey,
               info(ChannelSemantic::Sensitivity, tr("Sensitivity", "Abb. for Sensitivity"),
                    tr("Filtered Sensitivity", "Abb. for Sensitivity"), coulomb(), FloatType,
                    phaseId, sampleRate, true));
}

AbstractChannel* ChannelHelper::addVoltageHvChannel(DataContainer& container,
                                                    const ChannelKey& sourceKey, int phaseId,
                                                    double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::VoltageHv, tr("Voltage HV"), tr("Voltage of HV source"),
                    QString(), FloatType, phaseId, sampleRate));
}

AbstractChannel* ChannelHelper::addCurrentHvChannel(DataContainer& container,
                                                    const ChannelKey& sourceKey, int phaseId,
                                                    double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::CurrentHv, tr("Current HV"), tr("Current of HV source"),
                    QString(), FloatType, phaseId, sampleRate));
}

// Mean values have a semantic of their own, 10014 against 10012 in addVoltageHvChannel(), so both
// channels can exist for the same device and phase and still be told apart.
AbstractChannel* ChannelHelper::addVoltageMeanHvChannel(DataContainer& container,
                                                        const ChannelKey& sourceKey, int phaseId,
                                                        double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::VoltageMeanHv, tr("Voltage (Mean) HV"),
                    tr("Voltage (Mean) of HV source"), QString(), FloatType, phaseId, sampleRate));
}

AbstractChannel* ChannelHelper::addCurrentMeanHvChannel(DataContainer& container,
                                                        const ChannelKey& sourceKey, int phaseId,
                                                        double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::CurrentMeanHv, tr("Current (Mean) HV"),
                    tr("Current (Mean) of HV source"), QString(), FloatType, phaseId, sampleRate));
}

// Shares type and unit with addChargeVwdChannel(); only the semantic and the texts tell the two
// apart.
AbstractChannel* ChannelHelper::addChargeVwdFilteredChannel(DataContainer& container,
                                                            const ChannelKey& sourceKey,
                                                            int phaseId, double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::ChargeVwdFiltered, tr("Charge VWD Filtered", "phy. Unit"),
                    tr("maximum VWD charges filtered by test voltage period"), coulomb(), FloatType,
                    phaseId, sampleRate));
}

AbstractChannel* ChannelHelper::addVoltageVwdFilteredChannel(DataContainer& container,
                                                             const ChannelKey& sourceKey,
                                                             int phaseId, double sampleRate)
{
    return add(container, sourceKey,
               info(ChannelSemantic::VoltageVwdFiltered, tr("Voltage VWD Filtered"),
                    tr("maximum Vwd Voltage filtered by test voltage period"), QString(), FloatType,
                    phaseId, sampleRate));
}
