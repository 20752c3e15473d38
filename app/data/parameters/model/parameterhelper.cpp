/*
 * Builds the descriptors of shared parameters: each factory fills a fresh ParameterInfo through
 * makeParameterInfo. The trailing arguments are positional, decimals first, then the unit policy,
 * then the read-only flag; what is left out becomes 3 decimals, policy 0 and not read-only. The
 * policy lands in unitSemantic, which formatNumber of the program's own ParameterHelper reads to
 * choose the SI prefix. No state is kept, so the factories can be called in any order.
 */
#include "data/parameters/model/parameterhelper.h"

#include "data/parameters/parameterdescriptor.h"
#include "data/parameters/parametersemantic.h"

namespace Common {
namespace Base {
namespace Model {

ParameterInfo ParameterHelper::amplitudeInfo(int decimalPlaces)
{
    ParameterInfo info = makeParameterInfo(ParameterSemanticAmplitude, tr("Amplitude"), QString(),
                                           QString(), 3, 0, true);
    // Zero is a real request for whole numbers; only a negative argument leaves the 3 from the
    // call above.
    if (decimalPlaces >= 0)
        info.decimalPlaces = decimalPlaces;
    return info;
}

ParameterInfo ParameterHelper::cableLengthInfo()
{
    // Policy 1 keeps the value free of an SI prefix unless the caller forces one, so 1500 m stays
    // 1500 m.
    return makeParameterInfo(ParameterSemanticCableLength, tr("Length"), tr("Length of a cable"),
                             tr("m", "Unit of length/distance (meter)"), 1, 1);
}

ParameterInfo ParameterHelper::cableOperatingVoltageInfo()
{
    return makeParameterInfo(ParameterSemanticCableOperatingVoltage, tr("Cable Operating Voltage"),
                             tr("Operating voltage of a cable"), tr("V", "Unit of voltage (volts)"),
                             2, 0);
}

ParameterInfo ParameterHelper::cableVelocityInfo()
{
    // Policy 4 makes formatNumber multiply by 1e-6, so a stored 80000000 is shown as 80, apart
    // from any conversion to the display length unit.
    return makeParameterInfo(ParameterSemanticCableVelocity, tr("v/2"),
                             tr("Signal propagation velocity of a cable"),
                             tr("m/s", "Unit of veloctiy (meter per second)"), 1, 4);
}

ParameterInfo ParameterHelper::frequencyInfo()
{
    // The decimals apply after the prefix, so with 0 decimals a frequency shown in kHz is rounded
    // to whole kHz.
    return makeParameterInfo(ParameterSemanticFrequency, tr("Frequency"), tr("Frequency"), tr("Hz"),
                             0, 0, true);
}

ParameterInfo ParameterHelper::hvSourceTypeInfo()
{
    // Without a unit the formatter takes its six-digit path and ignores the 3; it stands here only
    // to reach the read-only flag.
    return makeParameterInfo(ParameterSemanticHvSourceType, tr("HV source type"),
                             tr("Type of HV source"), QString(), 3, 0, true);
}

ParameterInfo ParameterHelper::iecFactorListInfo()
{
    return makeParameterInfo(ParameterSemanticIecFactorList, tr("IEC Factor List"),
                             tr("Factor List for IEC Table"));
}

ParameterInfo ParameterHelper::leakCurrentFlagInfo()
{
    return makeParameterInfo(ParameterSemanticLeakCurrentFlag, tr("LeakCurrent Flag"),
                             tr("Flag to define a measurment as leak current measurment"));
}

ParameterInfo ParameterHelper::operationModeInfo()
{
    return makeParameterInfo(ParameterSemanticOperatingMode, tr("Operating Mode"),
                             tr("Operating mode of source"), QString(), 3, 0, true);
}

ParameterInfo ParameterHelper::pdExtinctionVoltageInfo()
{
    // The name is a fixed literal and stays the same in every language; only the description and
    // the unit are translated.
    return makeParameterInfo(ParameterSemanticPdExtinctionVoltage,
                             QStringLiteral("PdExtinctionVoltage"), tr("PD Extinction Voltage"),
                             tr("V", "Unit of voltage (volts)"), 1, 0);
}

ParameterInfo ParameterHelper::testRoutineStepListInfo()
{
    return makeParameterInfo(
        ParameterSemanticTestRoutineStepList, tr("TestRoutineStepList"),
        tr("Value List for test routine steps, empty is no test routine was set"));
}

ParameterInfo ParameterHelper::routineStateInfo()
{
    return makeParameterInfo(ParameterSemanticRoutineState, tr("Routinestate"),
                             tr("State of test routine"));
}

ParameterInfo ParameterHelper::testVoltageInfo()
{
    return makeParameterInfo(ParameterSemanticTestVoltageSet, QStringLiteral("TestVoltageSet"),
                             tr("Current Test Voltage"), tr("V", "Unit of voltage (volts)"), 1, 0,
                             true);
}

ParameterInfo ParameterHelper::vwdFlagInfo()
{
    return makeParameterInfo(ParameterSemanticVwdFlag, tr("VWD Flag"),
                             tr("Flag to define a measurment as VWD measurment"));
}

} // namespace Model
} // namespace Base
} // namespace Common
