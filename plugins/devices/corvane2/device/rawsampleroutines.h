#pragma once

#include <cstdint>

// Routines that split the device's packed sample words into channels. They return the status of
// the PD signal routines: 0 success, 2 bad argument (then nothing is written).

// dst[i] = 1 when bit `bit` (0..15) of src[i] is set, else 0.
int extractBit16(const int16_t* src, uint8_t* dst, int count, unsigned bit);
// The same for 32-bit words, bit 0..31.
int extractBit32(const int32_t* src, uint8_t* dst, int count, unsigned bit);
// Deinterleaves count byte pairs of src: first[i] = src[2i], second[i] = src[2i+1].
int splitBytePairs(const uint8_t* src, uint8_t* first, uint8_t* second, int count);
