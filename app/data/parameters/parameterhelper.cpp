/*
 * Turns stored values into display text. The public variants differ in how they fill scale,
 * prefix, decimals or rounding, and they all end in formatValue, which deals with empty, list,
 * time and text values and hands finite numbers to formatNumber. There the configured unit system
 * is applied first, then the SI prefix, and formatDecimal rounds and trims last, so that the
 * decimals count in the unit shown.
 */
#include "data/parameters/parameterhelper.h"

#include "core/globalconfiguration.h"
#include "data/displaytexts.h"
#include "plots/siprefixhelper.h"

#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

// The numbers are those that descriptors carry in unitSemantic; the factories pass them as plain
// integers, such as 1 for the cable length, so they must not be renumbered here alone.
enum UnitPolicy
{
    AutomaticPrefix = 0,
    NoPrefixUnlessForced = 1,
    PrefixUpToNone = 2,
    LengthPrefix = 3,
    PerMicrosecond = 4,
    ForcedPrefixOnly = 5
};

// Semantics whose values follow the configured length unit instead of the descriptor's base unit.
enum Semantic
{
    AdditionalLength = 8,
    CableLength = 9,
    PropagationVelocity = 10
};

} // namespace

QString ParameterHelper::formatValue(const QVariant& value, const ParameterInfo& info,
                                     QString& unit, double scale, const int* prefix)
{
    QString text = noValueText();
    // Cleared up front so that the early returns below cannot leave the unit of an earlier call in
    // the caller's string.
    unit.clear();
    // A value not measured yet (or never) is empty; it reads as no value, not as an empty text.
    if (!value.isValid())
        return text;
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(';'));
    if (value.userType() == QMetaType::QTime)
        return value.toTime().toString(QStringLiteral("H:mm:ss"));
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok) {
        // Infinity and NaN keep the no-value text and an empty unit. Text that reads as a number
        // is formatted as one too.
        if (std::isfinite(number))
            formatNumber(number * scale, info, prefix, text, unit);
        return text;
    }
    return value.toString();
}

QString ParameterHelper::formatValueWithUnit(const QVariant& value, const ParameterInfo& info,
                                             QString& unit, int prefix)
{
    return formatValue(value, info, unit, 1.0, &prefix);
}

QString ParameterHelper::formatValueScaled(const QVariant& value, const ParameterInfo& info,
                                           double scale)
{
    QString unit;
    return formatValue(value, info, unit, scale, nullptr);
}

QString ParameterHelper::formatValueScaledWithDecimals(const QVariant& value,
                                                       const ParameterInfo& info, double scale,
                                                       int decimals)
{
    ParameterInfo withDecimals = info;
    withDecimals.decimalPlaces = decimals;
    QString unit;
    return formatValue(value, withDecimals, unit, scale, nullptr);
}

QString ParameterHelper::formatValueScaledWithPrefix(const QVariant& value,
                                                     const ParameterInfo& info, double scale,
                                                     int prefix)
{
    QString unit;
    return formatValue(value, info, unit, scale, &prefix);
}

QString ParameterHelper::formatValueWithPrefix(const QVariant& value, const ParameterInfo& info,
                                               int prefix)
{
    QString unit;
    return formatValue(value, info, unit, 1.0, &prefix);
}

QString ParameterHelper::formatValueRounded(const QVariant& value, const ParameterInfo& info,
                                            QString& unit, double scale, double step)
{
    QVariant rounded = value;
    if (step != 0.0) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Rounds to the nearest multiple, halves upwards, before the scale applies: with step 5,
        // 12 gives floor(2.4 + 0.5) * 5 = 10 and 13 gives 15.
        if (ok)
            rounded = std::floor(number / step + 0.5) * step;
    }
    return formatValue(rounded, info, unit, scale, nullptr);
}

double ParameterHelper::formatNumber(double x, const ParameterInfo& info, const int* prefix,
                                     QString& text, QString& unit)
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const bool imperial = configuration->unitSystem() != 0;
    if (info.semantic == AdditionalLength || info.semantic == CableLength) {
        unit = configuration->lengthUnitText();
        x = configuration->metersToDisplayLength(x);
    } else if (info.semantic == PropagationVelocity) {
        unit = configuration->velocityUnitText();
        x = configuration->metersToDisplayLength(x);
    } else {
        unit = info.baseunit;
    }

    text = formatDecimal(x, info.decimalPlaces);
    // Without a base unit no prefix applies and decimalPlaces is ignored: 1234567 becomes
    // 1.23457e+06.
    if (info.baseunit.isEmpty()) {
        text = QString::number(x, 'g', 6);
        return x;
    }

    // A null pointer and a pointer to NoPrefix mean the same: the policy decides.
    const bool forced = prefix && *prefix != SiPrefixHelper::NoPrefix;
    const int forcedIndex = forced ? *prefix : SiPrefixHelper::NoPrefix;
    int index = SiPrefixHelper::NoPrefix;
    // The prefix is chosen from the magnitude and applied to the signed value: the helper
    // would take every negative number to the smallest prefix of the range.
    if (forced || info.unitSemantic == NoPrefixUnlessForced) {
        // Equal bounds leave a range of one index, either the forced prefix or none.
        index = SiPrefixHelper::bestPrefix(std::fabs(x), 1.0, forcedIndex, forcedIndex);
    } else {
        switch (info.unitSemantic) {
        case PrefixUpToNone:
            index = SiPrefixHelper::bestPrefix(std::fabs(x), 1.1, 2, 6);
            break;
        case LengthPrefix:
            index = SiPrefixHelper::bestPrefix(std::fabs(x), 1.1, 2, 7);
            break;
        case PerMicrosecond:
        case ForcedPrefixOnly:
            index = SiPrefixHelper::NoPrefix;
            break;
        default:
            index = SiPrefixHelper::bestPrefix(std::fabs(x), 1.1, 2, 9);
            break;
        }
    }

    switch (info.unitSemantic) {
    case LengthPrefix:
        // Imperial lengths take no SI prefix, so both number and unit stay as converted above.
        if (!imperial) {
            x *= SiPrefixHelper::factor(index);
            unit = SiPrefixHelper::symbol(index) + unit;
        }
        break;
    case PerMicrosecond:
        // The fixed factor replaces the prefix factor: 160000000 per second becomes 160 per
        // microsecond.
        x *= 1.0 / 1e6;
        if (!imperial)
            unit = SiPrefixHelper::symbol(index) + unit;
        break;
    default:
        x *= SiPrefixHelper::factor(index);
        unit = SiPrefixHelper::symbol(index) + unit;
        break;
    }

    text = formatDecimal(x, info.decimalPlaces);
    return x;
}

QString ParameterHelper::formatDecimal(double x, int decimals)
{
    const double p = std::pow(10.0, decimals);
    // Halves go towards positive infinity: with 0 decimals 2.5 gives 3 and -2.5 gives -2.
    const double rounded = std::floor(p * x + 0.5) / p;
    const QLocale locale;
    QString text = locale.toString(rounded, 'f', decimals);
    const QChar point = locale.decimalPoint();
    // Zeros are cut only behind a decimal point, so 1.50 becomes 1.5 and 3.00 becomes 3, while 100
    // with 0 decimals stays whole.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}
