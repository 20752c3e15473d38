#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>

#include <cmath>

// One paired charge/voltage sample of a voltage-withstand test. A negative time means "no point".
struct VwdDataPoint
{
    double time = -1.0;
    double charge = 0.0;
    double voltage = 0.0;

    // Values near zero are compared after shifting by one, so 0 and 1e-15 count as equal.
    static bool fuzzyEqual(double a, double b)
    {
        const double x = 1.0 + a;
        const double y = 1.0 + b;
        return std::abs(x - y) * 1000000000000.0 <= std::min(std::abs(x), std::abs(y));
    }

    bool operator==(const VwdDataPoint& other) const
    {
        return fuzzyEqual(time, other.time) && fuzzyEqual(charge, other.charge) &&
               fuzzyEqual(voltage, other.voltage);
    }
    bool operator!=(const VwdDataPoint& other) const { return !(*this == other); }
};

// The points of the test-voltage view: x is the time in seconds, y the test voltage.
using TestVoltageChunk = QList<QPointF>;

Q_DECLARE_METATYPE(VwdDataPoint)
