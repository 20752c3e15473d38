#pragma once

#include <QtGlobal>

#include <cmath>

// Shared helpers of the plot settings values: store-if-different and the clamps of their setters.
namespace PlotSettingsDetail {

template <typename T> bool store(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

inline int clampSize(int value)
{
    return value < 0 ? 0 : value;
}

// Relative comparison at the double's precision; exact zero equals itself.
inline bool fuzzyEqual(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= qMin(std::fabs(a), std::fabs(b));
}

} // namespace PlotSettingsDetail
