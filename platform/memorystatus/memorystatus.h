#pragma once

#if defined(CORVANE_MEMORYSTATUS_LIBRARY)
#define CORVANE_MEMORYSTATUS_EXPORT __attribute__((visibility("default")))
#else
#define CORVANE_MEMORYSTATUS_EXPORT
#endif

#include <cstdint>
#include <string>

// The machine's physical memory as the kernel reports it.
namespace MemoryStatus {

struct Status
{
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
};

// Reads "MemTotal" and "MemAvailable" (kB) from the source file, /proc/meminfo unless another
// was set. ok (when given) is false, and both figures 0, when the file or either field cannot be
// read.
CORVANE_MEMORYSTATUS_EXPORT Status read(bool* ok = nullptr);

// Points read() at another file in the same format; an empty path returns to /proc/meminfo.
CORVANE_MEMORYSTATUS_EXPORT void setSourcePath(const std::string& path);
CORVANE_MEMORYSTATUS_EXPORT std::string sourcePath();

// The same from another file in the format of /proc/meminfo.
CORVANE_MEMORYSTATUS_EXPORT Status readFrom(const std::string& path, bool* ok = nullptr);

} // namespace MemoryStatus
