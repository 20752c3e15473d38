#pragma once

// The rising edges of a PD record's magnitude above a threshold, for the pulse search of the PD
// device wrappers' calibration.

#include <vector>

// Every rising edge of |x| > threshold: the indices i >= 1 whose sample is above the threshold
// while the one before is not, in order. A record's pieces are searched on several cores.
std::vector<int> risingEdges(const float* x, int n, float threshold);
