/*
 * Allocates, copies and frees the arrays of a pulse list. allocate drops the old contents, gets
 * one block for each element type and lays the arrays out in it one after another, so element
 * pointers taken earlier no longer hold. copyFrom goes through allocate, and a failed allocation
 * leaves the target empty.
 */
#include "processing/pdanalysis/pdlocpeaklist.h"

#include <algorithm>
#include <new>

PdLocStatus PdLocPeakList::allocate(int32_t n)
{
    free();
    if (n < 0)
        return PdLocStatus::Ok;
    if (n >= MaxCount)
        return PdLocStatus::OutOfMemory;
    if (n == 0)
        return PdLocStatus::Ok;
    const size_t size = size_t(n);
    m_intBlock = new (std::nothrow) int32_t[3 * size];
    m_floatBlock = new (std::nothrow) float[7 * size];
    // One block may have been obtained while the other failed; free releases whichever exists,
    // since delete[] accepts null.
    if (!m_intBlock || !m_floatBlock) {
        free();
        return PdLocStatus::OutOfMemory;
    }
    count = n;
    // With n = 4, startIndex begins at element 4 of the int32 block and endIndex at element 8. The
    // elements are not initialised.
    peakIndex = m_intBlock;
    startIndex = m_intBlock + size;
    endIndex = m_intBlock + 2 * size;
    float* f = m_floatBlock;
    peakValue = f;
    width = f + size;
    level = f + 2 * size;
    lowerCutoff = f + 3 * size;
    upperCutoff = f + 4 * size;
    preLevel = f + 5 * size;
    postLevel = f + 6 * size;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocPeakList::copyFrom(const PdLocPeakList& other)
{
    // Copying onto itself must stop here, because allocate would free the source arrays first.
    if (&other == this)
        return PdLocStatus::Ok;
    const PdLocStatus status = allocate(other.count);
    if (status != PdLocStatus::Ok || count == 0)
        return status;
    const auto copyArray = [this](const auto* from, auto* to) {
        if (from && to)
            std::copy(from, from + count, to);
    };
    copyArray(other.peakIndex, peakIndex);
    copyArray(other.startIndex, startIndex);
    copyArray(other.endIndex, endIndex);
    copyArray(other.peakValue, peakValue);
    copyArray(other.width, width);
    copyArray(other.level, level);
    copyArray(other.lowerCutoff, lowerCutoff);
    copyArray(other.upperCutoff, upperCutoff);
    copyArray(other.preLevel, preLevel);
    copyArray(other.postLevel, postLevel);
    return PdLocStatus::Ok;
}

void PdLocPeakList::free()
{
    delete[] m_intBlock;
    delete[] m_floatBlock;
    m_intBlock = nullptr;
    m_floatBlock = nullptr;
    count = 0;
    peakIndex = startIndex = endIndex = nullptr;
    peakValue = width = level = lowerCutoff = upperCutoff = preLevel = postLevel = nullptr;
}
