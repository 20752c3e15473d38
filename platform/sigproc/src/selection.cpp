#include "sigproc/selection.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace sigproc {

namespace {

inline uint32_t magnitudeBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits & 0x7FFFFFFFu;
}

inline float fromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

constexpr int TopShift = 20;
constexpr int TopBuckets = 1 << 11;

// The bucket holding rank k of a histogram, and k within it.
uint32_t findBucket(const uint32_t* histogram, int* k)
{
    uint32_t bucket = 0;
    uint32_t below = 0;
    while (below + histogram[bucket] <= uint32_t(*k))
        below += histogram[bucket++];
    *k -= int(below);
    return bucket;
}

// Copies the keys whose bits above shift equal high to out; returns how many. When other is
// given, also the largest key whose bits above shift equal otherHigh. The two arrays are apart,
// so the copy need not wait for the stores before it.
int keepMatching(const uint32_t* __restrict keys, int count, int shift, uint32_t high,
                 uint32_t otherHigh, uint32_t* other, uint32_t* __restrict out)
{
    int kept = 0;
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t key = keys[i];
        out[kept] = key;
        kept += (key >> shift) == high ? 1 : 0;
        const uint32_t candidate = (key >> shift) == otherHigh ? key : 0u;
        largest = candidate > largest ? candidate : largest;
    }
    if (other)
        *other = largest;
    return kept;
}

} // namespace

float medianAbsolute(const float* x, int n)
{
    // Reused per thread, so repeated calls on records of one length allocate nothing.
    thread_local std::vector<uint32_t> keys;
    thread_local std::vector<uint32_t> kept;
    keys.resize(size_t(n));
    kept.resize(size_t(n));
    // Four histograms of the top digit, summed after: noise magnitudes crowd into a few
    // buckets, and one histogram would make every count wait for the one before.
    uint32_t tops[4][TopBuckets] = {};
    uint32_t* key = keys.data();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; ++j) {
            key[i + j] = magnitudeBits(x[i + j]);
            ++tops[j][key[i + j] >> TopShift];
        }
    }
    for (; i < n; ++i) {
        key[i] = magnitudeBits(x[i]);
        ++tops[0][key[i] >> TopShift];
    }
    for (int b = 0; b < TopBuckets; ++b)
        tops[0][b] += tops[1][b] + tops[2][b] + tops[3][b];

    // Digits of 11, 10 and 10 bits from the top (the sign bit is always clear). Rank mid is
    // the upper middle; for an even n rank mid - 1 is the same key unless rank mid is the
    // first key of its bucket at some digit: then it is the largest key of the nearest
    // non-empty bucket below, found in the same pass.
    const int mid = n / 2;
    int k = mid;
    bool lowerKnown = n % 2 != 0;
    bool split = false;
    uint32_t lower = 0;
    uint32_t prefix = 0;
    int count = n;
    uint32_t low[1 << 10];
    const uint32_t* histogram = tops[0];
    uint32_t* next = kept.data();
    for (int shift : {TopShift, 10, 0}) {
        if (shift != TopShift) {
            std::memset(low, 0, sizeof(low));
            for (int j = 0; j < count; ++j)
                ++low[(key[j] >> shift) & 0x3FFu];
            histogram = low;
        }
        const uint32_t bucket = findBucket(histogram, &k);
        const uint32_t high = (prefix >> shift) | bucket;
        prefix |= bucket << shift;
        if (!lowerKnown && k == 0) {
            uint32_t below = bucket - 1;
            while (histogram[below] == 0)
                --below;
            count = keepMatching(key, count, shift, high, high - (bucket - below), &lower, next);
            lowerKnown = true;
            split = true;
        } else {
            count = keepMatching(key, count, shift, high, ~0u, nullptr, next);
        }
        std::swap(key, next);
    }
    const uint32_t upper = prefix;
    if (n % 2 != 0)
        return fromBits(upper);
    if (!split)
        lower = upper;
    return (fromBits(lower) + fromBits(upper)) * 0.5f;
}

} // namespace sigproc
