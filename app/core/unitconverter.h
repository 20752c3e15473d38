#pragma once

#include "data/parameterinfo.h"

#include <QCoreApplication>
#include <QString>

// Texts of charges, byte counts, frequencies, lengths and velocities as screens and reports
// show them, and the peak/RMS conversion of a sine. Stateless.
class UnitConverter
{
    Q_DECLARE_TR_FUNCTIONS(UnitConverter)

public:
    static QString chargeText(double coulomb, bool withUnit = true);
    static QString byteSizeText(qint64 bytes, bool withUnit = true);
    static QString frequencyText(double hertz, bool withUnit = true);
    static QString lengthText(double meters, bool withUnit = true);
    static QString velocityText(double metersPerSecond, bool withUnit = true);
    static double rmsToPeak(double value);
    static double peakToRms(double value);
    static QString formatWithUnit(double value, const ParameterInfo& info, bool withUnit,
                                  double factor);
};
