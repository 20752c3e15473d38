/*
 * Separates packed sample words into one byte array per channel; the arguments are checked before
 * the first write, so a refused call leaves the outputs untouched.
 */
#include "device/rawsampleroutines.h"

namespace {
constexpr int StatusSuccess = 0;
constexpr int StatusBadArgument = 2;
} // namespace

// The loops index plainly and shift through unsigned types, so GCC vectorises them.

int extractBit16(const int16_t* src, uint8_t* dst, int count, unsigned bit)
{
    // A count of 0 is refused like a null pointer, so callers have to skip empty blocks
    // themselves.
    if (!src || !dst || count <= 0 || bit > 15)
        return StatusBadArgument;
    for (int i = 0; i < count; ++i)
        dst[i] = uint8_t((uint16_t(src[i]) >> bit) & 1u);
    return StatusSuccess;
}

int extractBit32(const int32_t* src, uint8_t* dst, int count, unsigned bit)
{
    if (!src || !dst || count <= 0 || bit > 31)
        return StatusBadArgument;
    for (int i = 0; i < count; ++i)
        dst[i] = uint8_t((uint32_t(src[i]) >> bit) & 1u);
    return StatusSuccess;
}

int splitBytePairs(const uint8_t* src, uint8_t* first, uint8_t* second, int count)
{
    if (!src || !first || !second || count <= 0)
        return StatusBadArgument;
    // Bytes 1 2 3 4 with count 2 give first = 1 3 and second = 2 4.
    for (int i = 0; i < count; ++i) {
        first[i] = src[2 * i];
        second[i] = src[2 * i + 1];
    }
    return StatusSuccess;
}
