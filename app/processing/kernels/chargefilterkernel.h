#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <memory>

// Runs the charge-meter filter in place over the charge chunks of a channel; its filter state
// carries from one processing step to the next, so consecutive chunks form one signal.
class ChargeFilterKernel : public AbstractKernel
{
public:
    ChargeFilterKernel();
    ~ChargeFilterKernel() override;

    // Filters every cached chunk in the span and returns the mean of the last filtered chunk:
    // -infinity when none was filtered, +infinity when its mean could not be formed. Mode 1 uses
    // the time constants of the charge processor (0.0001 s decay, no smoothing), any other mode
    // those of the IEC reading (0.44 s and 2.5 s).
    double filter(const Timespan& span, FloatChannel& channel, int mode);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
