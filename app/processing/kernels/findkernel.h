#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <QList>

// Finds the first or last sample of a span that meets a threshold condition, and the stretches in
// which a signal stays inside a window of values. Reads samples only.
class FindKernel : public AbstractKernel
{
public:
    // a and b are the thresholds; "first" modes look for the earliest sample, "last" modes for
    // the latest. All comparisons are strict.
    enum SearchMode
    {
        GreaterFirst = 0,    // x > a
        LessFirst = 1,       // x < a
        GreaterLast = 2,     // x > a
        LessLast = 3,        // x < a
        AbsGreaterFirst = 4, // |x| > a
        AbsLessFirst = 5,    // |x| < a
        AbsGreaterLast = 6,  // |x| > a
        AbsLessLast = 7,     // |x| < a
        InsideFirst = 8,     // a < x < b
        OutsideFirst = 9,    // x < a or x > b
        AbsInsideFirst = 10, // a < |x| < b
        AbsOutsideFirst = 11 // |x| < a or |x| > b
    };
    enum IntervalMode
    {
        ValueWindow = 0,    // search modes 8 and 9
        MagnitudeWindow = 1 // search modes 10 and 11
    };

    FindKernel() = default;

    // Time in seconds of the matching sample, NaN when there is none. A sample that lies exactly
    // at the span's end is only searched when it is its chunk's last.
    double find(const FloatChannel& channel, const Timespan& span, int mode, float a,
                float b) const;
    // The stretches in which the samples stay inside [lower, upper] (strictly); the last one is
    // closed at the span's end when the signal is still inside there.
    QList<Timespan> findIntervals(const FloatChannel& channel, const Timespan& span,
                                  int intervalMode, float lower, float upper) const;
};
