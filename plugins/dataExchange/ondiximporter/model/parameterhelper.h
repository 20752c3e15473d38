#pragma once

#include "data/parameterinfo.h"

#include <QCoreApplication>

namespace OndixImporter {

// The parameters of an imported measurement. Frequency, operating mode, extinction and test
// voltage are the program's shared definitions; nominal charge and inception voltage exist only
// here and share the translations of the program's parameter descriptions.
class ParameterHelper
{
    Q_DECLARE_TR_FUNCTIONS(Common::Base::Model::ParameterHelper)

public:
    static ParameterInfo nominalChargeInfo();
    static ParameterInfo pdInceptionVoltageInfo();

    // Descriptors with the session's parameter id, shown (not hidden).
    static ParameterInfo frequency(int parameterId, int channelId);
    static ParameterInfo nominalCharge(int parameterId, int phaseIndex);
    static ParameterInfo pdExtinctionVoltage(int parameterId, int phaseIndex);
    static ParameterInfo pdInceptionVoltage(int parameterId, int phaseIndex);
    static ParameterInfo testVoltage(int parameterId, int phaseIndex);
    static ParameterInfo operationMode(int parameterId);
};

} // namespace OndixImporter
