#pragma once

#include <QString>

// The SI prefixes from atto (index 0) to exa (index 12); index 6 is no prefix. A value times the
// factor of an index is the value expressed with that prefix (0.002 V x factor(5) = 2 mV).
class SiPrefixHelper
{
public:
    static constexpr int NoPrefix = 6;

    static double factor(int index);
    static QString symbol(int index);
    // The index in [firstIndex, lastIndex] at which the value lies in
    // [reference, 1000 x reference), or the end of the range nearest to it.
    static int bestPrefix(double value, double reference, int firstIndex, int lastIndex);
};
