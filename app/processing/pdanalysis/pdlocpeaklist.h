#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

#include <cstdint>

// The pulses of one signal: ten arrays of count elements held in two blocks, three int32 arrays
// in one and seven float arrays in the other. An empty list has count 0 and no blocks.
class PdLocPeakList
{
public:
    // Lists of this many pulses or more are refused: the int32 block size of the original
    // record would overflow.
    static constexpr int32_t MaxCount = 238609294;

    PdLocPeakList() = default;
    ~PdLocPeakList() { free(); }
    PdLocPeakList(const PdLocPeakList&) = delete;
    PdLocPeakList& operator=(const PdLocPeakList&) = delete;

    void reset() { free(); }
    // n < 0 leaves the list empty with Ok; MaxCount or more gives OutOfMemory.
    PdLocStatus allocate(int32_t n);
    PdLocStatus copyFrom(const PdLocPeakList& other);
    void free();

    int32_t count = 0;
    int32_t* peakIndex = nullptr;
    int32_t* startIndex = nullptr;
    int32_t* endIndex = nullptr;
    float* peakValue = nullptr;
    float* width = nullptr;
    float* level = nullptr;
    float* lowerCutoff = nullptr;
    float* upperCutoff = nullptr;
    float* preLevel = nullptr;
    float* postLevel = nullptr;

private:
    int32_t* m_intBlock = nullptr;
    float* m_floatBlock = nullptr;
};
