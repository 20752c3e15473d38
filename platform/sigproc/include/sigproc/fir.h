#pragma once

#include "sigproc/status.h"

#include <vector>

namespace sigproc {

// Single-rate FIR filter in direct form. It keeps the last order() input samples as its delay
// line between calls, so a stream filtered in pieces gives the same output as in one piece.
class Fir
{
public:
    Status setTaps(const float* taps, int count);
    bool isSet() const { return !m_taps.empty(); }
    int order() const { return m_taps.empty() ? 0 : int(m_taps.size()) - 1; }
    // order() values, oldest first; null zeroes the delay line.
    void setDelayLine(const float* values);
    // in and out may be the same array.
    Status filter(const float* in, float* out, int n);

private:
    std::vector<float> m_taps;
    std::vector<float> m_delay;
    std::vector<float> m_work;
};

} // namespace sigproc
