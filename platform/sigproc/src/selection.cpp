#include "sigproc/selection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SIGPROC_WIDE_GATHER 1
#endif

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

float radixMedianAbsolute(const float* x, int n)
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

// Below this many keys a selection among them costs less than another narrowing pass.
constexpr int SmallSet = 2048;
// The keys sampled to bracket a rank, and how far the bracket reaches to either side of the
// rank's place in the sample: four standard deviations of that place, so that the rank almost
// always falls inside and about an eighth of the keys pass.
constexpr int SampleSize = 1024;
constexpr int Margin = 64;

inline uint32_t keyOf(float value)
{
    return magnitudeBits(value);
}

inline uint32_t keyOf(uint32_t key)
{
    return key;
}

// Copies the keys within [lo, hi] to out and counts those below lo. One pass without branches;
// out must hold count keys.
template <typename T>
int gather(const T* values, int count, uint32_t lo, uint32_t hi, uint32_t* __restrict out,
           int* below)
{
    const uint32_t span = hi - lo;
    int kept = 0;
    int less = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t key = keyOf(values[i]);
        out[kept] = key;
        kept += key - lo <= span ? 1 : 0;
        less += key < lo ? 1 : 0;
    }
    *below = less;
    return kept;
}

#ifdef SIGPROC_WIDE_GATHER
// gather of float magnitudes sixteen at a time, for processors with 512-bit vectors.
__attribute__((target("avx512f"))) int gatherWide(const float* values, int count, uint32_t lo,
                                                  uint32_t hi, uint32_t* out, int* below)
{
    const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF);
    const __m512i low = _mm512_set1_epi32(int(lo));
    const __m512i span = _mm512_set1_epi32(int(hi - lo));
    int kept = 0;
    int less = 0;
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i key = _mm512_and_si512(_mm512_loadu_si512(values + i), magnitude);
        const __mmask16 inside = _mm512_cmple_epu32_mask(_mm512_sub_epi32(key, low), span);
        const __mmask16 lower = _mm512_cmplt_epu32_mask(key, low);
        // Compressed in a register and stored whole: a compressing store to memory is microcode
        // on some processors and costs ten times as much. The lanes past the kept ones are
        // overwritten by the next store or lie within the count keys out holds.
        _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi32(inside, key));
        kept += __builtin_popcount(inside);
        less += __builtin_popcount(lower);
    }
    int tailBelow = 0;
    kept += gather(values + i, count - i, lo, hi, out + kept, &tailBelow);
    *below = less + tailBelow;
    return kept;
}

bool hasWideVectors()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
#endif

// Bounds around rank `rank` of the keys of values[0..count) from an evenly spread sample.
template <typename T>
void sampleBounds(const T* values, int count, int rank, uint32_t* lo, uint32_t* hi)
{
    uint32_t sample[SampleSize];
    const int64_t step = count / SampleSize;
    for (int s = 0; s < SampleSize; ++s)
        sample[s] = keyOf(values[int64_t(s) * step + step / 2]);
    const int place = int(int64_t(rank) * SampleSize / count);
    const int first = std::max(0, place - Margin);
    const int last = std::min(SampleSize - 1, place + Margin);
    std::nth_element(sample, sample + first, sample + SampleSize);
    *lo = sample[first];
    std::nth_element(sample + first, sample + last, sample + SampleSize);
    *hi = sample[last];
}

// The keys that may hold rank `rank`, to out: their count, and in below how many keys are
// smaller than all of them; -1 when the sample's bounds missed the rank.
template <typename T> int narrow(const T* values, int count, int rank, uint32_t* out, int* below)
{
    uint32_t lo = 0;
    uint32_t hi = 0;
    sampleBounds(values, count, rank, &lo, &hi);
    int kept = 0;
#ifdef SIGPROC_WIDE_GATHER
    if (std::is_same<T, float>::value && hasWideVectors())
        kept = gatherWide(reinterpret_cast<const float*>(values), count, lo, hi, out, below);
    else
#endif
        kept = gather(values, count, lo, hi, out, below);
    return *below <= rank && rank < *below + kept ? kept : -1;
}

} // namespace

float medianAbsolute(const float* x, int n)
{
    if (n <= SmallSet)
        return radixMedianAbsolute(x, n);
    // The middle rank lies among a few keys that a sample brackets: one pass keeps those, and
    // the kept keys are narrowed again the same way until few are left to select from.
    thread_local std::vector<uint32_t> keys;
    thread_local std::vector<uint32_t> spare;
    keys.resize(size_t(n));
    spare.resize(size_t(n));
    const int mid = n / 2;
    int below = 0;
    int count = narrow(x, n, mid, keys.data(), &below);
    if (count < 0)
        return radixMedianAbsolute(x, n);
    int rank = mid - below;
    uint32_t* set = keys.data();
    uint32_t* next = spare.data();
    while (count > SmallSet) {
        const int kept = narrow(set, count, rank, next, &below);
        // Ties can keep most keys in the bracket; selecting among them is then cheaper.
        if (kept < 0 || kept > count / 2)
            break;
        std::swap(set, next);
        count = kept;
        rank -= below;
    }
    std::nth_element(set, set + rank, set + count);
    const uint32_t upper = set[rank];
    if (n % 2 != 0)
        return fromBits(upper);
    // Rank mid - 1 is the largest key before rank mid: in the set when rank mid is not its
    // smallest, otherwise the largest key below it of all.
    uint32_t lower = 0;
    if (rank > 0) {
        lower = *std::max_element(set, set + rank);
    } else {
        for (int i = 0; i < n; ++i) {
            const uint32_t key = magnitudeBits(x[i]);
            lower = key < upper && key > lower ? key : lower;
        }
    }
    return (fromBits(lower) + fromBits(upper)) * 0.5f;
}

} // namespace sigproc
