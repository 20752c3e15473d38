#pragma once

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/pdlocstatus.h"

#include <QDebug>

namespace PdKernelSupport {

// Doubles beyond the float range cannot reach the single-precision library; the operation then
// leaves the output channel with the copied input.
inline bool checkFloat(const char* tag, double value, const char* text)
{
    if (value > PdLoc::MaxFloat) {
        qWarning() << tag << text;
        return false;
    }
    return true;
}

inline bool checkBandArguments(const char* tag, double lowerFrequency, double higherFrequency,
                               double sampleRate)
{
    return checkFloat(tag, lowerFrequency,
                      "Float overflow of lowerFrequency. Input channel is copied to output "
                      "channel!") &&
           checkFloat(tag, higherFrequency,
                      "Float overflow of higherFrequency. Input channel is copied to output "
                      "channel!") &&
           checkFloat(tag, sampleRate, "Float overflow of sampleRate.");
}

// The band-pass kernels: the band's checks, then filterPd (chunk, lower, higher, sample rate, all
// as floats) on every cached chunk of the span.
template <typename FilterPd>
void filterBand(const char* tag, FloatChannel& channel, const Timespan& span, double lowerFrequency,
                double higherFrequency, FilterPd filterPd)
{
    if (!checkBandArguments(tag, lowerFrequency, higherFrequency, channel.sampleRate()))
        return;
    const float rate = float(channel.sampleRate());
    KernelSupport::filterChunks(tag, channel, span, [&](FloatChunk& chunk) {
        return filterPd(chunk, float(lowerFrequency), float(higherFrequency), rate);
    });
}

} // namespace PdKernelSupport
