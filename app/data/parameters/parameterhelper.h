#pragma once

#include "data/parameterinfo.h"

#include <QCoreApplication>
#include <QString>
#include <QVariant>

// Turns parameter values (and numbers that share a parameter's descriptor) into a number text
// and a unit text, choosing the SI prefix by the descriptor's unit policy and converting lengths
// and velocities to the configured unit system.
class ParameterHelper
{
    Q_DECLARE_TR_FUNCTIONS(ParameterHelper)

public:
    // The core: prefix is null or points to a forced SI prefix index (6 lets the policy decide).
    static QString formatValue(const QVariant& value, const ParameterInfo& info, QString& unit,
                               double scale, const int* prefix);
    // Rounds the value to a multiple of step (when step is not 0) before formatting.
    static QString formatValueRounded(const QVariant& value, const ParameterInfo& info,
                                      QString& unit, double scale, double step);
    static double formatNumber(double x, const ParameterInfo& info, const int* prefix,
                               QString& text, QString& unit);
    // Text in the default locale with at most the given decimals; trailing zeros are dropped.
    static QString formatDecimal(double x, int decimals);
};
