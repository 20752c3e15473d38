#include "data/parameters/model/parameterhelper.h"

#include "data/parameters/parametersemantic.h"

namespace Common {
namespace Base {
namespace Model {

namespace {

ParameterInfo make(int semantic, const QString& name, const QString& description,
                   const QString& unit = QString(), int decimals = 3, int policy = 0,
                   bool readOnly = false)
{
    ParameterInfo info;
    info.semantic = semantic;
    info.name = name;
    info.description = description;
    info.baseunit = unit;
    info.decimalPlaces = decimals;
    info.unitSemantic = policy;
    info.isReadOnly = readOnly;
    return info;
}

} // namespace

ParameterInfo ParameterHelper::amplitudeInfo(int decimalPlaces)
{
    ParameterInfo info =
        make(ParameterSemanticAmplitude, tr("Amplitude"), QString(), QString(), 3, 0, true);
    if (decimalPlaces >= 0)
        info.decimalPlaces = decimalPlaces;
    return info;
}

ParameterInfo ParameterHelper::cableLengthInfo()
{
    return make(ParameterSemanticCableLength, tr("Length"), tr("Length of a cable"),
                tr("m", "Unit of length/distance (meter)"), 1, 1);
}

ParameterInfo ParameterHelper::cableOperatingVoltageInfo()
{
    return make(ParameterSemanticCableOperatingVoltage, tr("Cable Operating Voltage"),
                tr("Operating voltage of a cable"), tr("V", "Unit of voltage (volts)"), 2, 0);
}

ParameterInfo ParameterHelper::cableVelocityInfo()
{
    return make(ParameterSemanticCableVelocity, tr("v/2"),
                tr("Signal propagation velocity of a cable"),
                tr("m/s", "Unit of veloctiy (meter per second)"), 1, 4);
}

ParameterInfo ParameterHelper::frequencyInfo()
{
    return make(ParameterSemanticFrequency, tr("Frequency"), tr("Frequency"), tr("Hz"), 0, 0, true);
}

ParameterInfo ParameterHelper::hvSourceTypeInfo()
{
    return make(ParameterSemanticHvSourceType, tr("HV source type"), tr("Type of HV source"),
                QString(), 3, 0, true);
}

ParameterInfo ParameterHelper::iecFactorListInfo()
{
    return make(ParameterSemanticIecFactorList, tr("IEC Factor List"),
                tr("Factor List for IEC Table"));
}

ParameterInfo ParameterHelper::leakCurrentFlagInfo()
{
    return make(ParameterSemanticLeakCurrentFlag, tr("LeakCurrent Flag"),
                tr("Flag to define a measurment as leak current measurment"));
}

ParameterInfo ParameterHelper::operationModeInfo()
{
    return make(ParameterSemanticOperatingMode, tr("Operating Mode"),
                tr("Operating mode of source"), QString(), 3, 0, true);
}

ParameterInfo ParameterHelper::pdExtinctionVoltageInfo()
{
    return make(ParameterSemanticPdExtinctionVoltage, QStringLiteral("PdExtinctionVoltage"),
                tr("PD Extinction Voltage"), tr("V", "Unit of voltage (volts)"), 1, 0);
}

ParameterInfo ParameterHelper::testRoutineStepListInfo()
{
    return make(ParameterSemanticTestRoutineStepList, tr("TestRoutineStepList"),
                tr("Value List for test routine steps, empty is no test routine was set"));
}

ParameterInfo ParameterHelper::routineStateInfo()
{
    return make(ParameterSemanticRoutineState, tr("Routinestate"), tr("State of test routine"));
}

ParameterInfo ParameterHelper::testVoltageInfo()
{
    return make(ParameterSemanticTestVoltageSet, QStringLiteral("TestVoltageSet"),
                tr("Current Test Voltage"), tr("V", "Unit of voltage (volts)"), 1, 0, true);
}

ParameterInfo ParameterHelper::vwdFlagInfo()
{
    return make(ParameterSemanticVwdFlag, tr("VWD Flag"),
                tr("Flag to define a measurment as VWD measurment"));
}

} // namespace Model
} // namespace Base
} // namespace Common
