#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <memory>

// Removes narrow-band interference from PD chunks in place with the running-median denoiser.
class DenoiserKernel : public AbstractKernel
{
public:
    DenoiserKernel();
    ~DenoiserKernel() override;

    // width: the denoiser's median band in Hz; weight: its gain factor; gain: its largest gain.
    // A value or sample rate beyond the float range leaves every chunk as it is.
    void filter(FloatChannel& channel, const Timespan& span, double width, double weight,
                double gain);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
