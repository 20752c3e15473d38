/*
 * Turns axis values into label texts with a unit. On ordinary scales updatePrefix picks a factor
 * and unit from the width of the scale division, and label applies them after subtracting the
 * offset. On time scales label hands over to timeLabel, which goes by the base unit alone and
 * ignores the factor. Qwt caches finished labels, so a change to offset, colour or time mode shows
 * on cached ticks only after invalidateLabels or a prefix change.
 */
#include "plots/qwtsiscaledraw.h"

#include "plots/siprefixhelper.h"

#include <QLocale>
#include <QtDebug>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <cmath>
#include <limits>

struct QwtSiScaleDraw::PrivateData
{
    // Zero until a prefix has been chosen; updatePrefix compares against it.
    double lastRange = 0.0;
    double factor = 1.0;
    QString unit;
    QString baseUnit;
    int prefixRangeBegin = 3;
    int prefixRangeEnd = 9;
    bool timeScale = false;
    // Subtracted in axis units, before the factor is applied.
    double offset = 0.0;
    QColor labelColor = QColor(Qt::red);
    bool negativeLabelsVisible = false;
};

namespace {

// Whole values are shown without decimals.
QString fixed(double v, int decimals)
{
    return QLocale().toString(v, 'f', v == std::round(v) ? 0 : decimals);
}

} // namespace

QwtSiScaleDraw::QwtSiScaleDraw()
    : d(new PrivateData)
{}

// Defined here because the unique_ptr needs the complete PrivateData to delete it.
QwtSiScaleDraw::~QwtSiScaleDraw() = default;

void QwtSiScaleDraw::setBaseUnit(const QString& unit, int prefixRangeBegin, int prefixRangeEnd)
{
    if (unit == d->baseUnit)
        return;
    // Forgetting the range makes the next updatePrefix choose again even if the axis has not
    // moved.
    d->lastRange = 0.0;
    d->baseUnit = unit;
    d->prefixRangeBegin = prefixRangeBegin;
    d->prefixRangeEnd = prefixRangeEnd;
}

QString QwtSiScaleDraw::baseUnit() const
{
    return d->baseUnit;
}

void QwtSiScaleDraw::setOffset(double offset)
{
    if (std::fabs(offset) > 0.95 * std::numeric_limits<double>::max())
        offset = 0.0;
    if (d->offset != offset)
        d->offset = offset;
}

double QwtSiScaleDraw::timeOrigin(double firstTime)
{
    static const double smallestOrigin = std::ldexp(1.0, -59);
    static_assert(NoTimeOrigin < 1.8e-18 && NoTimeOrigin > 8.7e-19,
                  "the smallest origin must be the first power of two above NoTimeOrigin");
    // Zero and tiny positive times are raised to 2^-59, about 1.73e-18, which passes the offset
    // test in timeLabel; negative times go through as they are.
    if (firstTime >= 0.0 && firstTime < smallestOrigin)
        return smallestOrigin;
    return firstTime;
}

double QwtSiScaleDraw::offset() const
{
    return d->offset;
}

void QwtSiScaleDraw::setTimeScale(bool on)
{
    d->timeScale = on;
}

bool QwtSiScaleDraw::isTimeScale() const
{
    return d->timeScale;
}

void QwtSiScaleDraw::setNegativeLabelsVisible(bool visible)
{
    d->negativeLabelsVisible = visible;
}

void QwtSiScaleDraw::setLabelColor(const QColor& color)
{
    d->labelColor = color;
}

QColor QwtSiScaleDraw::labelColor() const
{
    return d->labelColor;
}

double QwtSiScaleDraw::factor() const
{
    return d->factor;
}

QString QwtSiScaleDraw::unit() const
{
    return d->unit;
}

QString QwtSiScaleDraw::formatValue(double value, int precision) const
{
    // The offset is not subtracted here, unlike in label.
    return QLocale().toString(value * d->factor, 'f', precision) + d->unit;
}

void QwtSiScaleDraw::invalidateLabels()
{
    invalidateCache();
}

bool QwtSiScaleDraw::updatePrefix()
{
    // Without a base unit no prefix applies: values are shown unscaled, and only the first call
    // after a unit was dropped reports a change.
    if (d->baseUnit.isEmpty()) {
        const bool changed = d->factor != 1.0 || !d->unit.isEmpty();
        d->factor = 1.0;
        d->unit.clear();
        if (changed)
            invalidateCache();
        return changed;
    }
    // Panning keeps the width and thus the prefix; the absolute value lets inverted axes work
    // alike.
    const double range = std::fabs(scaleDiv().range());
    if (range == d->lastRange)
        return false;
    d->lastRange = range;
    const int index =
        SiPrefixHelper::bestPrefix(range, 1.1, d->prefixRangeBegin, d->prefixRangeEnd);
    d->factor = SiPrefixHelper::factor(index);
    d->unit = SiPrefixHelper::symbol(index) + d->baseUnit;
    // A new width counts as a change even when it leads to the same prefix.
    invalidateCache();
    return true;
}

QwtSiScaleDraw::PrefixState QwtSiScaleDraw::prefixState() const
{
    return {d->lastRange, d->factor, d->unit};
}

void QwtSiScaleDraw::setPrefixState(const PrefixState& state)
{
    if (d->lastRange == state.lastRange && d->factor == state.factor && d->unit == state.unit)
        return;
    // Taking the range over too keeps the next updatePrefix from choosing anew for that same
    // width.
    d->lastRange = state.lastRange;
    d->factor = state.factor;
    d->unit = state.unit;
    invalidateCache();
}

QwtText QwtSiScaleDraw::label(double value) const
{
    QColor color = d->labelColor;
    double v = value - d->offset;
    // A tiny negative remainder would otherwise make a time label count as negative and be hidden.
    if (std::fabs(v) < 1e-18)
        v = 0.0;
    QwtText text;
    // With offset 500, factor 0.001 and unit kV, a value of 1500 reads 1kV.
    if (!d->timeScale)
        text.setText(QwtAbstractScaleDraw::label(v * d->factor).text() + d->unit);
    else
        text.setText(timeLabel(v, color));
    text.setColor(color);
    return text;
}

QString QwtSiScaleDraw::timeLabel(double v, QColor& color) const
{
    // Without an offset the axis has no time origin yet; the labels keep their room unseen.
    if ((!d->negativeLabelsVisible && v < 0.0) || d->offset <= NoTimeOrigin)
        color = Qt::transparent;
    const QString& unit = d->baseUnit;
    QString text;
    // 5400 s gives 1 hour and 1800 s left, so 1:30h.
    if (unit == QLatin1String("h")) {
        const qint64 hours = qint64(std::floor(v / 3600.0));
        const qint64 minutes = qint64(std::floor((v - hours * 3600.0) / 60.0));
        text = QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    } else if (unit == QLatin1String("min")) {
        // 725 s gives 12 whole minutes and 5 s, so 12:05min.
        const qint64 minutes = qint64(std::floor(v / 60.0));
        const qint64 seconds = qint64(std::fmod(v, 60.0));
        text = QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
    } else if (unit == QLatin1String("s")) {
        text = fixed(v, 3);
    } else if (unit == SiPrefixHelper::symbol(5) + QLatin1Char('s')) {
        // 0.25 s becomes 250 and, being whole, gets no decimals.
        text = fixed(v * 1000.0, 3);
    } else if (unit == SiPrefixHelper::symbol(4) + QLatin1Char('s')) {
        text = fixed(v * 1000000.0, 2);
    } else {
        qWarning() << "[QwtSiScaleDraw]:"
                   << "unkown time format";
        // The text is still returned, so the label keeps its room but is not seen.
        color = Qt::transparent;
        return QString::number(v, 'g', 6) + unit;
    }
    return text + unit;
}
