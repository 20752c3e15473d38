#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

// Replaces every sample below a level (NaN included) in the cached chunks a span touches.
class SetValueKernel : public AbstractKernel
{
public:
    SetValueKernel() = default;
    ~SetValueKernel() override;
    void setValue(FloatChannel& channel, const Timespan& span, float level, float value);
};
