#pragma once

#include <QVector>

// The two bin axes of every PRPD: 361 phase edges from 0 to 360 degrees and the logarithmic
// charge edges of the configured range (501 by default, 100 per decade).
struct PrPdAxes
{
    QVector<float> chargeEdges;
    QVector<float> phaseEdges;

    // The axes from the configured charge range.
    static PrPdAxes standard();
};
