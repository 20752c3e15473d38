#pragma once

#include <QRectF>

// Statistics of the samples a channel view shows, folded window by window while the curve is
// reduced. The sums and the count run over every folded sample; the invalid record has all of
// them 0.
struct CurveStatistics
{
    // False until the first window was folded in.
    bool valid = false;
    // Left the earliest and right the latest visible time, top the minimum and bottom the
    // maximum value.
    QRectF bounds;
    double minimumTime = 0.0;
    double minimum = 0.0;
    double maximumTime = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    // Root of the mean square.
    double rms = 0.0;
    double standardDeviation = 0.0;
    double sumOfSquares = 0.0;
    double sum = 0.0;
    qint32 count = 0;

    bool operator==(const CurveStatistics& other) const
    {
        return valid == other.valid && bounds == other.bounds && minimumTime == other.minimumTime &&
               minimum == other.minimum && maximumTime == other.maximumTime &&
               maximum == other.maximum && mean == other.mean && rms == other.rms &&
               standardDeviation == other.standardDeviation && sumOfSquares == other.sumOfSquares &&
               sum == other.sum && count == other.count;
    }
    bool operator!=(const CurveStatistics& other) const { return !(*this == other); }
};
