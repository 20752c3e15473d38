#pragma once

#include "data/parameterinfo.h"

// A descriptor of the program's own parameter definitions; every other field keeps its default.
inline ParameterInfo makeParameterInfo(int semantic, const QString& name,
                                       const QString& description = QString(),
                                       const QString& unit = QString(), int decimals = 3,
                                       int policy = 0, bool readOnly = false)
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
