#pragma once

#include "plots/axissettings.h"

#include <qwt_scale_engine.h>

#include <memory>

// The linear scale engine of every plot axis: Qwt's automatic scaling with relative padding,
// minimal bounds the scale must reach, limits it must not pass, ticks counted from an offset and,
// optionally, only ticks at whole distances from that offset.
class QwtLinearScaleEngineEx : public QwtLinearScaleEngine
{
public:
    explicit QwtLinearScaleEngineEx(uint base = 10);
    ~QwtLinearScaleEngineEx() override;

    void autoScale(int maxNumSteps, double& x1, double& x2, double& stepSize) const override;
    QwtScaleDiv divideScale(double x1, double x2, int maxMajorSteps, int maxMinorSteps,
                            double stepSize = 0.0) const override;

    // Only the minimal bounds and the limits carry a value; others are ignored.
    void setOptionValue(AxisSettings::ScaleOption option, double value);
    void setOption(AxisSettings::ScaleOption option, bool on);
    void setPadding(double lower, double upper);
    void setOffset(double offset);
    void setIntegerTicks(bool on);
    void setTimeScale(bool on);

private:
    struct PrivateData;
    std::unique_ptr<PrivateData> d;
};
