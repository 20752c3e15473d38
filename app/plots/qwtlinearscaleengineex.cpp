/*
 * Computes the range and the ticks of a linear axis on top of Qwt's own engine. The setters only
 * store values in PrivateData, which the next autoScale() or divideScale() reads. autoScale()
 * settles range and step from the padding, minimal bounds and limits; divideScale() places the
 * ticks using the offset and the integer switch.
 */
#include "plots/qwtlinearscaleengineex.h"

#include <qwt_interval.h>
#include <qwt_scale_div.h>

#include <algorithm>
#include <cmath>

struct QwtLinearScaleEngineEx::PrivateData
{
    double lowerPadding = 0.0;
    double upperPadding = 0.0;
    int options = AxisSettings::DefaultOption;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    double minimalLowerBound = 0.0;
    double minimalUpperBound = 0.0;
    double offset = 0.0;
    bool integerTicks = false;
    bool timeScale = false;

    bool has(AxisSettings::ScaleOption option) const { return options & option; }
};

QwtLinearScaleEngineEx::QwtLinearScaleEngineEx(uint base)
    : QwtLinearScaleEngine(base)
    , d(new PrivateData)
{}

// Defined here because unique_ptr needs the complete PrivateData to delete it.
QwtLinearScaleEngineEx::~QwtLinearScaleEngineEx() = default;

void QwtLinearScaleEngineEx::autoScale(int maxNumSteps, double& x1, double& x2,
                                       double& stepSize) const
{
    const double width = QwtInterval(x1, x2).width();
    // Padding is a share of the width: 0..10 with 0.1 on both sides becomes -1..11.
    if (x1 < x2) {
        x1 -= width * d->lowerPadding;
        x2 += width * d->upperPadding;
    }
    // Qwt would widen a single value to an interval, so it meets the bounds below unwidened first.
    if (x1 != x2)
        QwtLinearScaleEngine::autoScale(maxNumSteps, x1, x2, stepSize);

    if (d->has(AxisSettings::MinimalLowerBound))
        x1 = std::min(x1, d->minimalLowerBound);
    if (d->has(AxisSettings::MinimalUpperBound))
        x2 = std::max(x2, d->minimalUpperBound);

    // The minimal bounds win over the limits: a limit never cuts into them.
    if (d->has(AxisSettings::LowerLimit)) {
        double limit = d->lowerLimit;
        // With a limit of 0 and a minimal bound of -5, the scale may still start at -5.
        if (d->has(AxisSettings::MinimalLowerBound))
            limit = std::min(limit, d->minimalLowerBound);
        x1 = std::max(x1, limit);
    }
    if (d->has(AxisSettings::UpperLimit)) {
        double limit = d->upperLimit;
        if (d->has(AxisSettings::MinimalUpperBound))
            limit = std::max(limit, d->minimalUpperBound);
        x2 = std::min(x2, limit);
    }
    // The ends may have moved since the first pass, so the step size is computed anew.
    QwtLinearScaleEngine::autoScale(maxNumSteps, x1, x2, stepSize);
}

QwtScaleDiv QwtLinearScaleEngineEx::divideScale(double x1, double x2, int maxMajorSteps,
                                                int maxMinorSteps, double stepSize) const
{
    // With offset 3 and step 5, the range 3..13 is divided as 0..10, and ticks 0, 5, 10 return as
    // 3, 8, 13.
    const double o = d->offset;
    const QwtScaleDiv shifted =
        QwtLinearScaleEngine::divideScale(x1 - o, x2 - o, maxMajorSteps, maxMinorSteps, stepSize);
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    for (int type = 0; type < QwtScaleDiv::NTickTypes; ++type) {
        for (double t : shifted.ticks(type)) {
            // Tested before the offset is added back: with offset 0.5, distance 2 passes and gives
            // a tick at 2.5.
            if (!d->integerTicks || std::ceil(t) == std::floor(t))
                ticks[type].append(t + o);
        }
    }
    return QwtScaleDiv(x1, x2, ticks);
}

// Stores the value without switching the option on; setOption() does that, in either order.
void QwtLinearScaleEngineEx::setOptionValue(AxisSettings::ScaleOption option, double value)
{
    switch (option) {
    case AxisSettings::MinimalLowerBound:
        d->minimalLowerBound = value;
        break;
    case AxisSettings::MinimalUpperBound:
        d->minimalUpperBound = value;
        break;
    case AxisSettings::LowerLimit:
        d->lowerLimit = value;
        break;
    case AxisSettings::UpperLimit:
        d->upperLimit = value;
        break;
    default:
        break;
    }
}

void QwtLinearScaleEngineEx::setOption(AxisSettings::ScaleOption option, bool on)
{
    if (on)
        d->options |= option;
    else
        d->options &= ~int(option);
}

void QwtLinearScaleEngineEx::setPadding(double lower, double upper)
{
    d->lowerPadding = lower;
    d->upperPadding = upper;
}

void QwtLinearScaleEngineEx::setOffset(double offset)
{
    d->offset = offset;
}

void QwtLinearScaleEngineEx::setIntegerTicks(bool on)
{
    d->integerTicks = on;
}

void QwtLinearScaleEngineEx::setTimeScale(bool on)
{
    d->timeScale = on;
}
