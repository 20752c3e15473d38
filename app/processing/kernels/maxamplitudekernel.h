#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <memory>

// The largest absolute sample value of a span.
class MaxAmplitudeKernel : public AbstractKernel
{
public:
    MaxAmplitudeKernel();
    ~MaxAmplitudeKernel() override;

    // 0 when no chunk gave a value above 0.
    double maxAmplitude(const FloatChannel& channel, const Timespan& span) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
