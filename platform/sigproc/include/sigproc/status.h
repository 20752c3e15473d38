#pragma once

namespace sigproc {

// Outcome of a primitive that can fail; primitives that cannot fail return nothing.
enum class Status
{
    Ok,
    BadArgument,
    NoMemory,
    Failed
};

} // namespace sigproc
