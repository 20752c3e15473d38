/*
 * Fills the base class's catalogue with the channels, settings, parameters and groups of this
 * device. Channels and device parameters come from the rows in CorvaneCatalogue_v2, while the
 * settings are written out here, partly as single calls and partly as a local table. The ids are
 * the keys under which the rest of the class reads and writes values, so changing one here breaks
 * each place that uses the number.
 */
#include "device/corvane_v2.h"

#include "device/corvanecatalogue_v2.h"

#include <QCoreApplication>

void Corvane_v2::registerChannels(int phaseId)
{
    // A refused row (repeated id) is logged by the base and skipped.
    for (const auto& row : CorvaneCatalogue_v2::channelRows) {
        // Names and units are taken as Latin-1 straight from the row and are not translated, and
        // every channel gets the same phaseId.
        registerChannel(row.id, QString::fromLatin1(row.name), phaseId, row.semantic, row.type,
                        QString::fromLatin1(row.unit), row.sampleRate, QString(), false);
    }
}

void Corvane_v2::registerSettings()
{
    const QString none;
    registerParameter(2009, tr("Serial number"), 1, none, -1, -1, 0, none, 6, false, false, false);
    registerParameter(2000, tr("Charge"), 18, none, -1, -1, 0, none, 6, false, false, false);
    registerSetting(2001, QStringLiteral("Operation mode"), 0, none, -1, -1, 0, none, 6, false,
                    false);
    registerSetting(2002, QStringLiteral("Measurement mode"), 0, none, -1, -1, 0, none, 6, false,
                    false);
    registerSetting(2003, QStringLiteral("Nominal charge"), 0, none, -1, -1, 0, none, 6, false,
                    false);
    registerSetting(2004, QStringLiteral("Enable gain compensation"), 0, none, -1, -1, 0, none, 6,
                    false, false);
    registerParameter(2005, tr("Charge to voltage factor"), 27, none, -1, -1, 0, none, 6, false,
                      false, false);
    registerSetting(2006, tr("Calibration factor"), 0, none, -1, -1, 0, none, 6, false, false);
    registerSetting(2007, tr("Trigger level by charge"), 0, none, -1, -1, 0, none, 6, false, false);
    registerParameterGroup(1170, QStringLiteral("Settings"));

    struct Setting
    {
        int id;
        const char* name;
    };
    // These entries differ only in id and name, so the loop supplies the other arguments. The
    // names are char pointers so that the table can be constexpr, which a QString member would
    // prevent.
    static constexpr Setting plainSettings[] = {
        {1171, "Connection config"},
        {1172, "Alive timeout"},
        {1173, "Hold time digital channel 0"},
        {1174, "Level of system gating channel"},
        {1175, "Hold time of system gating channel"},
        {1176, "Service mode"},
        {1177, "Log file name"},
        {2010, "ExpertMode"},
        {1178, "HvSourceProfile"},
        {2008, "relative trigger level"},
        {2011, "maximum shots of muxer data while in vlf sin mode"},
    };
    for (const auto& setting : plainSettings) {
        registerSetting(setting.id, QString::fromLatin1(setting.name), 0, none, -1, -1, 0, none, 6,
                        false, false);
    }
}

void Corvane_v2::registerParameters()
{
    for (const auto& row : CorvaneCatalogue_v2::deviceParameterRows) {
        // The context is spelled out and must match the one in the translation file. A text that
        // is not found there comes back unchanged.
        const QString name = row.translated ? QCoreApplication::translate("Corvane_v2", row.name)
                                            : QString::fromLatin1(row.name);
        if (row.isGroup)
            registerParameterGroup(row.id, name);
        else
            registerDeviceParameter(row.id, name, QString(), -1, -1, 0, QString(), 6);
    }
}
