#pragma once

#include "processing/kernels/abstractkernel.h"

// Derives the phase angle of the test voltage; reset starts its analysis anew.
class PhaseKernel : public AbstractKernel
{
public:
    PhaseKernel() = default;
    void reset() override { m_operationMode = -1; }

    int operationMode() const { return m_operationMode; }
    void setOperationMode(int mode) { m_operationMode = mode; }

private:
    int m_operationMode = -1;
};
