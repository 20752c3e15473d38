#pragma once

#include "data/parameterinfo.h"

#include <QCoreApplication>

namespace Common {
namespace Base {
namespace Model {

// Descriptor factories of the parameters that the program and the importer plugins define
// alike; compiled once into corvanecore, which the plugins link. Texts are translated when a
// descriptor is built.
class Q_DECL_EXPORT ParameterHelper
{
    Q_DECLARE_TR_FUNCTIONS(Common::Base::Model::ParameterHelper)

public:
    // decimalPlaces below 0 keeps the default of 3.
    static ParameterInfo amplitudeInfo(int decimalPlaces = -1);
    static ParameterInfo cableLengthInfo();
    static ParameterInfo cableOperatingVoltageInfo();
    static ParameterInfo cableVelocityInfo();
    static ParameterInfo frequencyInfo();
    static ParameterInfo hvSourceTypeInfo();
    static ParameterInfo iecFactorListInfo();
    static ParameterInfo leakCurrentFlagInfo();
    static ParameterInfo operationModeInfo();
    static ParameterInfo pdExtinctionVoltageInfo();
    static ParameterInfo testRoutineStepListInfo();
    static ParameterInfo routineStateInfo();
    static ParameterInfo testVoltageInfo();
    static ParameterInfo vwdFlagInfo();
};

} // namespace Model
} // namespace Base
} // namespace Common
