#pragma once

#include "processing/kernels/abstractkernel.h"

// Derives the test-voltage amplitude of a channel from its raw voltage.
class VoltageAmplitudeKernel : public AbstractKernel
{
public:
    VoltageAmplitudeKernel() = default;
};
