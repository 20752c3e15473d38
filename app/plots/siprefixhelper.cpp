/*
 * Converts between prefix indexes, powers of ten and translated symbols, and searches for the
 * index that gives a value a readable size. The search relies on one index step being a factor of
 * 1000.
 */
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
// The markers let the translation tools pick up each symbol with its comment.
constexpr Prefix prefixes[prefixCount] = {
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "a", "Abb. for atto"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "f", "Abb. for femto"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "p", "Abb. for pico"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "n", "Abb. for nano"),
    {nullptr, nullptr},
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "m", "Abb. for milli"),
    {"", nullptr},
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "k", "Abb. for kilo"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "M", "Abb. for mega"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "G", "Abb. for giga"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "T", "Abb. for tera"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "P", "Abb. for peta"),
    QT_TRANSLATE_NOOP3("SiPrefixHelper", "E", "Abb. for exa"),
};

} // namespace

// The exponent falls by 3 per index: factor(5) is 1000, factor(6) is 1 and factor(7) is 0.001.
double SiPrefixHelper::factor(int index)
{
    return std::pow(10.0, 18 - 3 * index);
}

QString SiPrefixHelper::symbol(int index)
{
    if (index < 0 || index >= prefixCount)
        return QCoreApplication::translate("SiPrefixHelper", "Unknown");
    // This entry holds null pointers in the table, so it has to be answered before the translation
    // call.
    if (index == 4)
        return QStringLiteral("µ");
    const Prefix& prefix = prefixes[index];
    return QCoreApplication::translate("SiPrefixHelper", prefix.symbol, prefix.comment);
}

// Starts mid-range and walks one way. With reference 1 and range 0 to 12, 25000 starts at index 6,
// exceeds the limit of 1000 and stops at 7 as 25.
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
    // Steps down while the scaled value is below the reference: 0.002 becomes 2 at index 5.
    while (index > firstIndex && x * 1000.0 < limit) {
        index = std::max(index - 1, 0);
        x = value * factor(index);
        if (x >= limit)
            break;
    }
    return index;
}
