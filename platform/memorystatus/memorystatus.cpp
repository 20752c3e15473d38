/*
 * Scans a text file line by line until the total and the available figure are both found, turning
 * kB into bytes. read() copies the current path under the mutex and opens the file after the lock
 * is released, so a slow read does not hold up a path change. The result is all or nothing.
 */
#include "memorystatus.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>

namespace MemoryStatus {

namespace {

const char* const DefaultPath = "/proc/meminfo";
std::mutex pathMutex;
std::string currentPath = DefaultPath;

// The value of a line "<key>: <number> kB" in bytes; false for anything else.
bool parseKiloBytes(const std::string& line, const char* key, std::uint64_t* bytes)
{
    const std::size_t keyLength = std::strlen(key);
    // The colon must follow the key directly, so a longer field name that merely begins with the
    // key is not taken for it.
    if (line.compare(0, keyLength, key) != 0 || line.size() <= keyLength || line[keyLength] != ':')
        return false;
    const char* begin = line.c_str() + keyLength + 1;
    char* end = nullptr;
    // strtoull leaves errno alone on success, so an ERANGE left by an earlier call would otherwise
    // reject a good number.
    errno = 0;
    const unsigned long long kiloBytes = std::strtoull(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (std::strncmp(end, "kB", 2) != 0)
        return false;
    // Keeps the multiplication from wrapping round; "MemTotal: 2048 kB" passes and gives 2097152
    // bytes.
    if (kiloBytes > std::numeric_limits<std::uint64_t>::max() / 1024)
        return false;
    *bytes = static_cast<std::uint64_t>(kiloBytes) * 1024;
    return true;
}

} // namespace

Status readFrom(const std::string& path, bool* ok)
{
    Status status;
    bool haveTotal = false;
    bool haveAvailable = false;
    std::ifstream file(path);
    std::string line;
    // The file is a few dozen lines; the bound keeps a wrong path (a device, say) from running on.
    for (int lines = 0; file && lines < 4096 && !(haveTotal && haveAvailable); ++lines) {
        if (!std::getline(file, line))
            break;
        if (!haveTotal)
            haveTotal = parseKiloBytes(line, "MemTotal", &status.totalPhysical);
        if (!haveAvailable)
            haveAvailable = parseKiloBytes(line, "MemAvailable", &status.availablePhysical);
    }
    const bool complete = haveTotal && haveAvailable;
    // Drops a figure that was found alone.
    if (!complete)
        status = Status();
    if (ok)
        *ok = complete;
    return status;
}

Status read(bool* ok)
{
    return readFrom(sourcePath(), ok);
}

void setSourcePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(pathMutex);
    currentPath = path.empty() ? std::string(DefaultPath) : path;
}

std::string sourcePath()
{
    std::lock_guard<std::mutex> lock(pathMutex);
    return currentPath;
}

} // namespace MemoryStatus
