/*
 * Feeds small hand-written texts in the /proc/meminfo format to MemoryStatus and checks the byte
 * counts and the ok flag that come back. The first test walks a table of contents, writing each to
 * a file in the working directory and reading it through an explicit path. The last test goes
 * through the stored source path instead, and must set it back before the real /proc/meminfo can
 * be read.
 */
#include "memorystatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string writeFile(const std::string& name, const std::string& content)
{
    // The table cases share one file name, so truncating removes the previous case's text. The
    // stream is closed when the function returns, before the caller reads the file.
    std::ofstream file(name, std::ios::trunc);
    file << content;
    return name;
}

struct Case
{
    const char* name;
    const char* content;
    bool ok;
    std::uint64_t total;
    std::uint64_t available;
};

} // namespace

TEST(MemoryStatus, ReadsTotalAndAvailableInBytes)
{
    const Case cases[] = {
        {"full",
         "MemTotal:       16303436 kB\nMemFree:         1021712 kB\n"
         "MemAvailable:    8122204 kB\nBuffers:          412804 kB\n",
         true, 16303436ull * 1024, 8122204ull * 1024},
        {"available first", "MemAvailable: 10 kB\nMemTotal: 20 kB\n", true, 20 * 1024, 10 * 1024},
        {"no available", "MemTotal: 20 kB\nMemFree: 10 kB\n", false, 0, 0},
        {"no total", "MemAvailable: 10 kB\n", false, 0, 0},
        {"no unit", "MemTotal: 20\nMemAvailable: 10 kB\n", false, 0, 0},
        {"not a number", "MemTotal: lots kB\nMemAvailable: 10 kB\n", false, 0, 0},
        {"prefix of another key", "MemTotalX: 20 kB\nMemAvailable: 10 kB\n", false, 0, 0},
        {"too large", "MemTotal: 99999999999999999999 kB\nMemAvailable: 10 kB\n", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile("meminfo-case", c.content);
        // Starts as the opposite of the expected flag, so a readFrom that leaves it untouched
        // fails the case.
        bool ok = !c.ok;
        const MemoryStatus::Status status = MemoryStatus::readFrom(path, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(status.totalPhysical, c.total);
        EXPECT_EQ(status.availablePhysical, c.available);
    }
}

TEST(MemoryStatus, MissingFileIsNotOk)
{
    bool ok = true;
    const MemoryStatus::Status status = MemoryStatus::readFrom("no-such-meminfo", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(status.totalPhysical, 0u);
}

TEST(MemoryStatus, SourcePathIsASeam)
{
    const std::string path = writeFile("meminfo-seam", "MemTotal: 4 kB\nMemAvailable: 1 kB\n");
    MemoryStatus::setSourcePath(path);
    bool ok = false;
    EXPECT_EQ(MemoryStatus::read(&ok).totalPhysical, 4096u);
    EXPECT_TRUE(ok);
    // An empty path brings back the default, which the next line checks.
    MemoryStatus::setSourcePath(std::string());
    EXPECT_EQ(MemoryStatus::sourcePath(), "/proc/meminfo");
    // The machine running the tests has a /proc/meminfo with both fields.
    const MemoryStatus::Status real = MemoryStatus::read(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(real.totalPhysical, real.availablePhysical);
}
