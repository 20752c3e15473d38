#pragma once

#include "processing/kernels/abstractkernel.h"

// Filters the charge samples of a channel; its PD-charge state lives as long as the channel's
// processing.
class ChargeFilterKernel : public AbstractKernel
{
public:
    ChargeFilterKernel() = default;
};
