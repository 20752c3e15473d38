#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

// The largest value of a channel of signed 8-bit samples (the charge-overflow flags).
class MaxElementKernel : public AbstractKernel
{
public:
    MaxElementKernel() = default;

    // Whole chunks count, the span does not clip them; -128 when there is no sample.
    signed char maxElement(const CharChannel& channel, const Timespan& span) const;
};
