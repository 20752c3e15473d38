#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

// A running-median handle: the odd window W (0 until set).
struct PdLocMedian
{
    int32_t window = 0;
};

namespace PdSignal {

PdLocMedian* createMedian();
void destroyMedian(PdLocMedian* handle);
// The window becomes n, or n - 1 when n is even.
PdLocStatus setWindow(PdLocMedian* handle, int n);
// out[i] = median of in[i - W / 2] .. in[i + W / 2], positions outside the input counting as 0.
// O(log W) per sample.
PdLocStatus runningMedian(PdLocMedian* handle, const float* in, float* out, int len);

} // namespace PdSignal
