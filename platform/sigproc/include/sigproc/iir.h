#pragma once

#include "sigproc/status.h"

#include <vector>

namespace sigproc {

enum class FilterKind
{
    LowPass = 1,
    HighPass = 2
};

// Butterworth design of order 1 to 12 with the cut-off as a fraction of the sample rate in
// (0, 0.5): analogue prototype, frequency prewarping and bilinear transform, all in double.
// Writes b0 .. bN followed by a0 .. aN with a0 = 1.
Status butterworth(FilterKind kind, double cutoff, int order, std::vector<double>& taps);

// An IIR filter either in direct form (b0 .. bN, a0 .. aN) or as a cascade of second-order
// sections (b0, b1, b2, a0, a1, a2 each). It computes in double and keeps its state between
// calls until clearState().
class Iir
{
public:
    // count even and at least 2, a0 non-zero.
    Status setDirect(const double* taps, int count);
    // count a positive multiple of 6, every section's a0 non-zero.
    Status setSections(const double* taps, int count);
    bool isSet() const { return !m_b.empty(); }
    void clearState();
    // in and out may be the same array.
    void filter(const float* in, float* out, int n);

private:
    int m_sections = 0; // 0: direct form
    std::vector<double> m_b;
    std::vector<double> m_a;
    std::vector<double> m_state;
};

} // namespace sigproc
