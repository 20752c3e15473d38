#include "plots/siprefixhelper.h"

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr int prefixCount = 13;

struct Prefix
{
    const char* symbol;
    const char* comment;
};

// Index 4 (micro) is shown as it is; index 6 has no symbol.
constexpr Prefix prefixes[prefixCount] = {
    {"a", "Abb. for atto"}, {"f", "Abb. for femto"}, {"p", "Abb. for pico"}, {"n", "Abb. for nano"},
    {nullptr, nullptr},     {"m", "Abb. for milli"}, {"", nullptr},          {"k", "Abb. for kilo"},
    {"M", "Abb. for mega"}, {"G", "Abb. for giga"},  {"T", "Abb. for tera"}, {"P", "Abb. for peta"},
    {"E", "Abb. for exa"},
};

} // namespace

double SiPrefixHelper::factor(int index)
{
    return std::pow(10.0, 18 - 3 * index);
}

QString SiPrefixHelper::symbol(int index)
{
    if (index < 0 || index >= prefixCount)
        return QCoreApplication::translate("SiPrefixHelper", "Unknown");
    if (index == 4)
        return QStringLiteral("µ");
    const Prefix& prefix = prefixes[index];
    return QCoreApplication::translate("SiPrefixHelper", prefix.symbol, prefix.comment);
}

int SiPrefixHelper::bestPrefix(double value, double reference, int firstIndex, int lastIndex)
{
    if (value == 0.0 || firstIndex > lastIndex)
        return NoPrefix;
    const double limit = 1000.0 * reference;
    int index = (firstIndex + lastIndex) / 2;
    double x = value * factor(index);
    if (x >= limit) {
        while (index < lastIndex) {
            ++index;
            x = value * factor(index);
            if (x < limit)
                break;
        }
        return index;
    }
    while (index > firstIndex && x * 1000.0 < limit) {
        index = std::max(index - 1, 0);
        x = value * factor(index);
        if (x >= limit)
            break;
    }
    return index;
}
