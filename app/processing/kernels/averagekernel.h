#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <QList>

#include <memory>

// Finds pulses of the same shape that recur within a PD chunk and overwrites each with the
// noise-weighted running average of its group, which lowers the noise of recurring pulses.
class AverageKernel : public AbstractKernel
{
public:
    // Timing of the pulse segments, in samples at a sample rate.
    struct Timing
    {
        int deadTime;   // after a detected pulse this many samples are not looked at
        int segment;    // length of a segment
        int preTrigger; // a segment starts this many samples before the rising edge
        int windowLead; // the shape window starts this many samples before the edge
        int windowTail; // and ends this many samples after it
    };

    AverageKernel();
    ~AverageKernel() override;

    // A frequency or sample rate beyond the float range leaves every chunk as it is.
    void filter(FloatChannel& channel, const Timespan& span, double lowerFrequency,
                double higherFrequency);

    // Each constant is the whole number of samples in its duration; products a hair below a whole
    // number (1.25e8 x 4.8e-7 is 59.99999... in binary) count as that number.
    static Timing timing(double sampleRate);
    // Starts of the segments the pulses of the filtered samples open (the detection step).
    static QList<int> segmentStarts(const float* filtered, int n, float threshold,
                                    const Timing& timing);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
