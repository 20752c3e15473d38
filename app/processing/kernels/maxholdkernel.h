#pragma once

#include "processing/kernels/abstractkernel.h"

#include <QMap>

// Holds the values of the last time window and returns the largest of them: the maximum-hold
// reading of the raw charge. reset forgets them.
class MaxHoldKernel : public AbstractKernel
{
public:
    MaxHoldKernel() = default;

    void reset() override;
    // Stores value at time and returns the largest value from time - window (inclusive) on;
    // older values are dropped.
    double maxHold(double value, double time, double window);

private:
    QMap<double, double> m_values;
};
