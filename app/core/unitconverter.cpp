/*
 * Scales SI values and turns them into rounded display texts. The physical quantities each fill a
 * ParameterInfo with unit and decimals and finish in formatWithUnit, while byte counts are scaled
 * and formatted without it.
 */
#include "core/unitconverter.h"

#include "core/globalconfiguration.h"
#include "data/parameters/parameterhelper.h"

#include <cmath>

namespace {

constexpr double sqrtTwo = 1.4142135623730951;

// NaN is not above 0 either.
double positiveOrZero(double value)
{
    return value > 0.0 ? value : 0.0;
}

} // namespace

QString UnitConverter::formatWithUnit(double value, const ParameterInfo& info, bool withUnit,
                                      double factor)
{
    QString unit;
    QString text =
        ParameterHelper::formatValueRounded(QVariant(value * factor), info, unit, 1.0, 0.0);
    // An empty text stays empty, so a unit never stands alone.
    if (!text.isEmpty() && withUnit)
        text += QLatin1Char(' ') + unit;
    return text;
}

QString UnitConverter::chargeText(double coulomb, bool withUnit)
{
    ParameterInfo info;
    info.baseunit = tr("p", "Abb. for pico") + tr("C", "Unit of Charge: Coulomb");
    info.unitSemantic = 1;
    info.decimalPlaces = 0;
    // Coulombs become picocoulombs: 2.5e-10 gives 250. Negative charges and NaN show as 0.
    return formatWithUnit(positiveOrZero(coulomb), info, withUnit, 1e12);
}

QString UnitConverter::byteSizeText(qint64 bytes, bool withUnit)
{
    const QString templates[] = {tr("%1 Bytes"),
                                 tr("%1 KB", "Abb. for kilo Bytes"),
                                 tr("%1 MB", "Abb. for mega Bytes"),
                                 tr("%1 GB", "Abb. for giga Bytes"),
                                 tr("%1 TB", "Abb. for terra Bytes"),
                                 tr("%1 PB", "Abb. for peta Bytes")};
    double x = double(bytes);
    int index = 0;
    // 1536 is divided once and reads 1.50 KB. The index stops at 5, the last template, so larger
    // counts stay in PB; negative counts stay in bytes.
    while (x >= 1024.0 && index < 5) {
        x *= 1.0 / 1024.0;
        ++index;
    }
    if (withUnit)
        return templates[index].arg(x, 0, 'f', 2);
    return QStringLiteral("%0").arg(x, 0, 'f', 2);
}

QString UnitConverter::frequencyText(double hertz, bool withUnit)
{
    const double value = positiveOrZero(hertz);
    ParameterInfo info;
    info.baseunit = tr("Hz");
    info.unitSemantic = 1;
    // Smaller values get more decimals. The limits are exclusive: 1.0 has one decimal, 0.05 has
    // two, and 0 has three.
    if (value > 1.0)
        info.decimalPlaces = 0;
    else if (value > 0.1)
        info.decimalPlaces = 1;
    else if (value > 0.01)
        info.decimalPlaces = 2;
    else
        info.decimalPlaces = 3;
    return formatWithUnit(value, info, withUnit, 1.0);
}

QString UnitConverter::lengthText(double meters, bool withUnit)
{
    ParameterInfo info;
    info.baseunit = GlobalConfiguration::instance()->lengthUnitText();
    info.unitSemantic = 1;
    info.decimalPlaces = 1;
    info.semantic = 9;
    return formatWithUnit(meters, info, withUnit, 1.0);
}

QString UnitConverter::velocityText(double metersPerSecond, bool withUnit)
{
    // As an example, 160000000 m/s is shown as 80.
    ParameterInfo info;
    info.baseunit = GlobalConfiguration::instance()->velocityUnitText();
    info.unitSemantic = 1;
    info.decimalPlaces = 1;
    info.semantic = 10;
    // Screens show half the propagation velocity, in metres per microsecond.
    return formatWithUnit(metersPerSecond, info, withUnit, 0.0000005);
}

double UnitConverter::rmsToPeak(double value)
{
    // Holds for a sine only: 230 RMS has a peak of about 325.3.
    return value * sqrtTwo;
}

double UnitConverter::peakToRms(double value)
{
    return value / sqrtTwo;
}
