#pragma once

#include "sigproc/status.h"

namespace sigproc {

// out[i] = in[i] (0.54 - 0.46 cos(2 pi i / (n - 1))); n below 3 is refused with BadArgument.
Status hamming(const float* in, float* out, int n);

} // namespace sigproc
