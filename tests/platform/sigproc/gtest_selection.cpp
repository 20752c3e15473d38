// The linear-time median of magnitudes against a sort, on the layouts where a radix selection
// can go wrong: ties across the middle, magnitudes one bit apart, signed zeros, wide exponents.
#include <sigproc/selection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Takes its vector by value, so taking magnitudes and sorting leave the caller's samples alone.
// The input must hold at least one value, since an empty one would index past the end.
float sortedMedianAbsolute(std::vector<float> x)
{
    for (float& v : x)
        v = std::fabs(v);
    std::sort(x.begin(), x.end());
    const size_t mid = x.size() / 2;
    // For {1, -2} the magnitudes 1 and 2 give (1 + 2) * 0.5 = 1.5. The bitwise comparison also
    // ties the result to this float rounding: add first, then halve.
    return x.size() % 2 ? x[mid] : (x[mid - 1] + x[mid]) * 0.5f;
}

float nextUp(float v)
{
    return std::nextafter(v, 1e30f);
}

struct Case
{
    const char* name;
    std::vector<float> values;
};

std::vector<Case> cases()
{
    std::vector<Case> list = {
        {"one", {-3.5f}},
        {"two", {1.0f, -2.0f}},
        {"signed zeros", {-0.0f, 0.0f, -0.0f, 1.0f}},
        {"tie across the middle", {5.0f, -5.0f, 5.0f, 5.0f, 1.0f, 9.0f}},
        {"lower middle below a tie", {1.0f, 2.0f, 3.0f, 3.0f, 3.0f, 4.0f}},
        {"one bit apart", {1.0f, nextUp(1.0f), nextUp(nextUp(1.0f)), -nextUp(1.0f)}},
        {"all equal even", std::vector<float>(10, -0.25f)},
        {"infinity", {INFINITY, 1.0f, -INFINITY, 2.0f, 3.0f}},
    };
    // One seeded generator feeds the sets below in turn, so adding or moving a draw changes the
    // data of those after it.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 1e-3f);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    Case gaussianOdd{"noise, odd", {}};
    Case gaussianEven{"noise, even", {}};
    Case wide{"wide exponents", {}};
    for (int i = 0; i < 100001; ++i)
        gaussianOdd.values.push_back(noise(random));
    // Dropping the last sample leaves 100000 values, which takes the same noise through the
    // even-count branch.
    gaussianEven.values.assign(gaussianOdd.values.begin(), gaussianOdd.values.end() - 1);
    for (int i = 0; i < 4096; ++i)
        wide.values.push_back((i % 2 ? -1.0f : 1.0f) * std::pow(10.0f, exponent(random)));
    // Quantised samples: many exact ties, as an ADC delivers them.
    Case quantised{"quantised", {}};
    // The cast cuts towards zero: 0.00123 becomes 123 / 32768.
    for (int i = 0; i < 50000; ++i)
        quantised.values.push_back(float(int(noise(random) * 1e5f)) / 32768.0f);
    list.push_back(gaussianOdd);
    list.push_back(gaussianEven);
    list.push_back(wide);
    list.push_back(quantised);
    return list;
}

} // namespace

TEST(MedianAbsolute, EqualsTheSortedMedianBitForBit)
{
    for (const Case& c : cases()) {
        const float expected = sortedMedianAbsolute(c.values);
        const float actual = sigproc::medianAbsolute(c.values.data(), int(c.values.size()));
        // Comparing bytes tells -0.0 from 0.0, which == would accept as equal.
        EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(float)), 0)
            << c.name << ": expected " << expected << ", got " << actual;
    }
}

TEST(MedianAbsolute, LeavesTheInputAsItIs)
{
    // Negative values out of order reveal both a sort and a magnitude written back in place.
    std::vector<float> values = {3.0f, -1.0f, 2.0f, -7.0f};
    const std::vector<float> copy = values;
    sigproc::medianAbsolute(values.data(), int(values.size()));
    EXPECT_EQ(values, copy);
}
