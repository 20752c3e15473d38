/*
 * Weights a block of samples with a symmetric Hamming window that falls to 0.08 at both ends.
 */
#include "sigproc/window.h"

#include <cmath>

namespace sigproc {

Status hamming(const float* in, float* out, int n)
{
    if (!in || !out || n < 3)
        return Status::BadArgument;
    const double step = 2.0 * M_PI / (n - 1);
    for (int i = 0; i < n; ++i)
        out[i] = float(in[i] * (0.54 - 0.46 * std::cos(step * i)));
    return Status::Ok;
}

} // namespace sigproc
