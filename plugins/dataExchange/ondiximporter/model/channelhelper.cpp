/*
 * Builds the channel descriptions for imported PD, charge and voltage data in two layers. The Info
 * functions give the fixed part, a name, a semantic and, for charge and voltage, a unit. The other
 * three pass that template through describe, which adds the values of one measurement.
 */
#include "model/channelhelper.h"

#include "data/channelhelper.h"

namespace OndixImporter {

namespace {

constexpr int FloatType = 2;

// Takes the template by value and overwrites only these four fields, so name, unit and semantic
// arrive unchanged.
ChannelInfo describe(ChannelInfo info, double sampleRate, int phaseIndex, int channelId)
{
    info.id = channelId;
    info.phaseId = phaseIndex;
    info.sampleRate = sampleRate;
    info.type = FloatType;
    return info;
}

} // namespace

ChannelInfo ChannelHelper::pdRawInfo()
{
    ChannelInfo info;
    info.name = QStringLiteral("PdRaw");
    info.semantic = ChannelSemantic::PdRaw;
    return info;
}

ChannelInfo ChannelHelper::chargeRawInfo()
{
    ChannelInfo info;
    info.name = QStringLiteral("ChargeRaw");
    // The second argument takes part in the translation lookup, so editing it can lose an existing
    // translation.
    info.unit = tr("C", "Unit for charge (Coloumb)");
    info.semantic = ChannelSemantic::ChargeRaw;
    return info;
}

ChannelInfo ChannelHelper::voltageRawInfo()
{
    ChannelInfo info;
    info.name = QStringLiteral("VoltageRaw");
    info.unit = tr("V", "Unit of voltage (volts)");
    info.semantic = ChannelSemantic::VoltageRaw;
    return info;
}

ChannelInfo ChannelHelper::pdRaw(double sampleRate, int phaseIndex, int channelId)
{
    return describe(pdRawInfo(), sampleRate, phaseIndex, channelId);
}

ChannelInfo ChannelHelper::voltageRaw(double sampleRate, int phaseIndex, int channelId)
{
    return describe(voltageRawInfo(), sampleRate, phaseIndex, channelId);
}

ChannelInfo ChannelHelper::chargeRaw(double sampleRate, int phaseIndex, int channelId)
{
    return describe(chargeRawInfo(), sampleRate, phaseIndex, channelId);
}

} // namespace OndixImporter
