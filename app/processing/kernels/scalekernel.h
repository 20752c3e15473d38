#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

// Multiplies every sample of the cached chunks a span touches, whole chunks included.
class ScaleKernel : public AbstractKernel
{
public:
    ScaleKernel() = default;
    ~ScaleKernel() override;
    void scale(FloatChannel& channel, const Timespan& span, double factor);
};
