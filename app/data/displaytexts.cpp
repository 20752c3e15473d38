/*
 * Turns numeric codes into the words shown on the display. Mode texts sit in a table as plain
 * literals and are translated at the moment of the call, so a newly installed translator takes
 * effect the next time a text is asked for. Cable designs and the placeholder are fixed strings
 * that do not go through translation. No state is kept, and a code outside the known ranges still
 * gives a defined result.
 */
#include "data/displaytexts.h"

#include <QObject>

namespace {

// The disambiguations are part of the key under which tr finds a translation, so editing one
// detaches the translations made for it.
struct ModeText
{
    const char* longText;
    const char* longDisambiguation;
    const char* shortText;
    const char* shortDisambiguation;
};

// Indexed by mode; mode -1 is handled apart because its short text is not translated.
constexpr ModeText ModeTexts[] = {
    {"DAC positive", "Operation mode DAC+", "DAC+", "Operation mode DAC+ (short version)"},
    {"DAC negative", "Operation mode DAC-", "DAC-", "Operation mode DAC- (short version)"},
    {"VLF CR Slope", "Operation mode VLF CR Slope", "Slope",
     "Operation mode VLF CR Slope (short version)"},
    {"Wavora", "Operation mode Wavora", "Sinus", "Operation mode Wavora (short version)"},
    {"Disturbance Level", "Operation mode disturbance level", "Noise",
     "Operation mode disturbance level (short version)"},
    {"VLF CR Test", "Operation mode cable testing", "CR Test",
     "Operation mode cable testing (short version)"},
    {"Sinus AC", "Operation mode Sinus", "Sin AC", "Operation mode Sinus (short version)"},
    {"Wavora Withstand", "Operation mode Wavora cable testing", "Sin Test",
     "Operation mode Wavora cable testing (short version)"},
    {"DAC positive Withstand", "Operation mode DAC+ cable testing", "DAC+ Test",
     "Operation mode DAC+ cable testing (short version)"},
    {"DAC negative Withstand", "Operation mode DAC- cable testing", "DAC- Test",
     "Operation mode DAC- cable testing (short version)"},
    {"Sensitivity check", "Operation mode sensitivity check", "Sensitivity",
     "Operation mode sensitivity check (short version)"},
    {"Pinpointing ", "Operation mode Pinpointing", "Pinpointing",
     "Operation mode Pinpointing (short version)"},
};

// Follows the table, so a new row widens the accepted range by itself; with the twelve rows above,
// modes 0 to 11 are valid.
constexpr int ModeCount = int(sizeof(ModeTexts) / sizeof(ModeTexts[0]));

} // namespace

QString operationModeText(int mode, bool shortVersion)
{
    if (mode == -1) {
        if (shortVersion)
            return QStringLiteral("-");
        return QObject::tr("Undefined", "Undefined Operation mode");
    }
    // Keeps the table index in range. Mode 12 in the short form gives "unk. 12", and -2 in the
    // long form gives "Unknown -2".
    if (mode < 0 || mode >= ModeCount) {
        const QString prefix = shortVersion ? QObject::tr("unk.") : QObject::tr("Unknown");
        return prefix + QLatin1Char(' ') + QString::number(mode);
    }
    const ModeText& text = ModeTexts[mode];
    if (shortVersion)
        return QObject::tr(text.shortText, text.shortDisambiguation);
    return QObject::tr(text.longText, text.longDisambiguation);
}

QString operationModeShortText(int mode)
{
    return operationModeText(mode, true);
}

QString cableTypeText(int cableType)
{
    switch (cableType) {
    case 1:
        return QStringLiteral("Single-core");
    case 2:
        return QStringLiteral("Three-core");
    case 3:
        return QStringLiteral("Three single-core");
    default:
        return QString();
    }
}

QString noValueText()
{
    return QStringLiteral("-");
}
