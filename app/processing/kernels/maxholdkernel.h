#pragma once

#include "processing/kernels/abstractkernel.h"

#include <QMap>

// Keeps the largest value seen per time; reset forgets them.
class MaxHoldKernel : public AbstractKernel
{
public:
    MaxHoldKernel() = default;
    void reset() override { m_values.clear(); }

    QMap<double, double>& values() { return m_values; }

private:
    QMap<double, double> m_values;
};
