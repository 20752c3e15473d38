#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <memory>

// Band-pass filters PD chunks in place (the chunks are copies of the raw PD data).
class PdFilterKernel : public AbstractKernel
{
public:
    PdFilterKernel();
    ~PdFilterKernel() override;

    // A frequency or sample rate beyond the float range leaves every chunk as it is.
    void filter(FloatChannel& channel, const Timespan& span, double lowerFrequency,
                double higherFrequency);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
