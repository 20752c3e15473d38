/*
 * Builds the parameter descriptors that an imported measurement carries. Each factory starts from
 * a definition, either one shared by the program or one of the two defined here, then stamps the
 * caller's parameter id on it and clears the hidden flag. Phase-bound parameters also get a phase
 * index, and the frequency gets the id of its channel. Nothing is stored or counted here, so
 * unique ids are the caller's duty.
 */
#include "model/parameterhelper.h"

#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parametersemantic.h"

namespace OndixImporter {

namespace {

using Shared = Common::Base::Model::ParameterHelper;

// The program knows the inception voltage only by its number.
constexpr int PdInceptionVoltageSemantic = 29;

// Takes the descriptor by value, so the definition the caller started from stays unchanged.
ParameterInfo shown(ParameterInfo info, int parameterId)
{
    info.id = parameterId;
    info.isHidden = false;
    return info;
}

ParameterInfo forPhase(ParameterInfo info, int parameterId, int phaseIndex)
{
    info = shown(info, parameterId);
    info.phaseId = phaseIndex;
    return info;
}

} // namespace

ParameterInfo ParameterHelper::nominalChargeInfo()
{
    ParameterInfo info;
    info.name = tr("Nominal Charge");
    info.description = tr("Nominal charge for calibration");
    info.baseunit = tr("C", "Unit for charge (Coloumb)");
    info.semantic = ParameterSemanticNominalCharge;
    info.isReadOnly = false;
    info.decimalPlaces = 3;
    return info;
}

ParameterInfo ParameterHelper::pdInceptionVoltageInfo()
{
    ParameterInfo info;
    // This name is a fixed literal and reads the same in every language; only the description and
    // the unit are translated.
    info.name = QStringLiteral("PdInceptionVoltage");
    info.description = tr("PD Inception Voltage");
    info.baseunit = tr("V", "Unit of voltage (volts)");
    info.semantic = PdInceptionVoltageSemantic;
    info.isReadOnly = true;
    info.decimalPlaces = 1;
    return info;
}

ParameterInfo ParameterHelper::frequency(int parameterId, int channelId)
{
    // Frequency is tied to a channel and not to a phase, so phaseId keeps what the shared
    // definition gives it.
    ParameterInfo info = shown(Shared::frequencyInfo(), parameterId);
    info.channelId = channelId;
    return info;
}

ParameterInfo ParameterHelper::nominalCharge(int parameterId, int phaseIndex)
{
    return forPhase(nominalChargeInfo(), parameterId, phaseIndex);
}

ParameterInfo ParameterHelper::pdExtinctionVoltage(int parameterId, int phaseIndex)
{
    return forPhase(Shared::pdExtinctionVoltageInfo(), parameterId, phaseIndex);
}

ParameterInfo ParameterHelper::pdInceptionVoltage(int parameterId, int phaseIndex)
{
    return forPhase(pdInceptionVoltageInfo(), parameterId, phaseIndex);
}

ParameterInfo ParameterHelper::testVoltage(int parameterId, int phaseIndex)
{
    return forPhase(Shared::testVoltageInfo(), parameterId, phaseIndex);
}

ParameterInfo ParameterHelper::operationMode(int parameterId)
{
    return shown(Shared::operationModeInfo(), parameterId);
}

} // namespace OndixImporter
