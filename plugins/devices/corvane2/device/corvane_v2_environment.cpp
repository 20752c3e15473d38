/*
 * Carries values between the measurement environment, the settings hash and the two stores, and
 * derives gain, trigger level and channel mapping from them. A change of charge runs
 * onPdGainLevelUpdateTimer, which writes gain 1081 to the device store and charge level 2007 to
 * the data store. Updates of either lead to updateTriggerLevel, which computes the level the
 * device is given as 1049. Many ids may still be unset right after connecting, so the methods test
 * validity before they calculate.
 */
#include "device/corvane_v2.h"

#include "data/abstractqueryobject.h"

#include <QTimer>
#include <qxtlogger.h>

#include <cmath>

namespace {
const char Tag[] = "[KEL2]:";

// Settings published by settings(), in key order of the device settings file.
struct PublishedSetting
{
    const char* key;
    int parameterId;
};
// Used for reading only. setSettings names its keys itself, so a setting that is to be both read
// and written needs an entry in both places.
constexpr PublishedSetting publishedSettings[] = {
    {CorvaneSettingsKeys::NetworkAddress, 1171},
    {CorvaneSettingsKeys::AliveTimeout, 1172},
    {CorvaneSettingsKeys::HoldTimeDG0, 1173},
    {CorvaneSettingsKeys::SystemGatingLevel, 1174},
    {CorvaneSettingsKeys::SystemGatingHoldTime, 1175},
    {CorvaneSettingsKeys::PdLogFile, 1177},
};

// Single-precision 1e-9, as the device computes with it.
const double NanoAsFloat = double(1e-9f);

} // namespace

void Corvane_v2::setEnvironment(const AbstractQueryObject& environment)
{
    const int measurementMode = environment.measurementMode();
    const int maxShots = environment.maxShots();
    const QVariant operationMode = environment.parameterValue(3, -1, -1);
    const QVariant nominalCharge = environment.parameterValue(14, -1, -1);
    const QVariant hvSourceType = environment.parameterValue(25, -1, -1);
    const QVariant chargeToVoltage = environment.parameterValue(27, -1, -1);
    const QVariant calibration = environment.parameterValue(4, -1, 1018);
    qxtLog->debug(Tag, Q_FUNC_INFO, "MeasMode", measurementMode, "opMode", operationMode, "charge",
                  nominalCharge.toDouble(), "MaxShots", maxShots);

    // The order matters for the user charge 2000: the handler in onParameterStatusChanged may
    // reset it for a new measurement or operation mode and copies the nominal charge 2003 into it.
    // The nominal charge is therefore written after both modes, or a reset would overwrite it.
    setParameterValue(2002, measurementMode);
    setParameterValue(2011, uint(maxShots));
    // A value the environment does not supply leaves the earlier one in place.
    if (operationMode.isValid())
        setParameterValue(2001, operationMode);
    if (nominalCharge.isValid())
        setParameterValue(2003, nominalCharge);
    if (hvSourceType.isValid()) {
        qxtLog->debug(Tag, "HV source type:", hvSourceType.toInt());
        setParameterValue(1178, hvSourceType);
    }
    if (chargeToVoltage.isValid()) {
        qxtLog->debug(Tag, "Charge voltage faktor:", chargeToVoltage);
        setParameterValue(2005, chargeToVoltage);
    }
    if (calibration.isValid()) {
        qxtLog->debug(Tag, "Charge calibration faktor:", calibration);
        setParameterValue(2006, calibration);
    }
    // Without force, the timings are left alone while expert mode is on.
    if (isOpen())
        applyStartParameters(false);
}

QVariantHash Corvane_v2::settings() const
{
    QVariantHash result;
    for (const auto& setting : publishedSettings) {
        const QVariant value = m_dataStore->value(setting.parameterId);
        // Settings that were never given a value are left out of the hash, so a caller can tell
        // them from empty ones.
        if (value.isValid())
            result.insert(QString::fromLatin1(setting.key), value);
    }
    return result;
}

void Corvane_v2::setSettings(const QVariantHash& settings)
{
    using namespace CorvaneSettingsKeys;
    applySettingAsString(1171, QString::fromLatin1(NetworkAddress), settings);
    applySettingAsString(1172, QString::fromLatin1(AliveTimeout), settings);
    applySettingAsUInt(1173, QString::fromLatin1(HoldTimeDG0), settings);
    // The level is fractional (0.1585 by default), so it is taken as any finite number.
    applySettingAsDouble(1174, QString::fromLatin1(SystemGatingLevel), settings);
    applySettingAsUInt(1175, QString::fromLatin1(SystemGatingHoldTime), settings);
    applySettingAsString(1177, QString::fromLatin1(PdLogFile), settings);
    applySettingAsUInt(2011, QString::fromLatin1(MaxShotsWavorLocalization), settings);

    // A missing key reads as false, so each call replaces all three flags instead of adding to
    // them. Develop mode switches on the service and production flags as well.
    const bool service = settings.value(QString::fromLatin1(ServiceMode), false).toBool();
    const bool production = settings.value(QString::fromLatin1(ProductionMode), false).toBool();
    const bool develop = settings.value(QString::fromLatin1(DevelopMode), false).toBool();
    m_serviceFlag = service || develop;
    m_productionFlag = production || develop;
    m_developFlag = develop;
}

void Corvane_v2::resetSettings()
{
    qxtLog->debug(Tag, "Reset settings");
}

int Corvane_v2::maximumVoltage() const
{
    const QVariant type = m_deviceStore->value(1124);
    if (!type.isValid())
        return 0;
    // A device type that is unknown or not read yet gives 0, so callers must not take 0 for a real
    // limit.
    switch (type.toInt()) {
    case 0:
    case 1:
    case 2:
        return 62000;
    case 3:
        return 30000;
    case 4:
        return 300000;
    default:
        return 0;
    }
}

QString Corvane_v2::phaseName(int phaseIndex) const
{
    return QStringLiteral("L%1").arg(phaseIndex + 1);
}

void Corvane_v2::onReadLogFile()
{
    const QVariant name = m_dataStore->value(1177);
    if (!name.isValid() || !name.canConvert<QString>()) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no settings entry");
        return;
    }
    const QString fileName = name.toString();
    if (fileName.isEmpty()) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no filename given");
        return;
    }
    emit readLogFile(fileName);
}

// Recomputes the gain and the charge trigger level from the user charge. It is also called
// directly when 2000, 2005 or 2008 changes and when expert mode is left. In expert mode both
// values stay as the user set them.
void Corvane_v2::onPdGainLevelUpdateTimer()
{
    if (!isOpen())
        return;
    const double charge = m_dataStore->value(2000).toDouble();
    const bool expert = m_dataStore->value(2010).toBool();
    setGainValues(!expert, charge);
    if (expert)
        return;
    // 2008 is a percentage of the charge, and the result is in units of 1e-9. With 50 percent and
    // a charge of 1e-9 this gives 0.5; updateTriggerLevel scales it back.
    const double level = m_dataStore->value(2008).toDouble() / 100.0 * charge * 1e9;
    if (!qIsFinite(level)) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "trigger level by charge not finite, not set");
        return;
    }
    setParameterValue(2007, level);
}

// Chooses from the device's list 1080 the highest level that does not exceed the target in
// decibels. With charge 1e-9 and factor 0.39 the target is about 8.2, so levels -10, 0, 6 and 12
// give 6. With charge 1e-8 the target is about -11.8, no level is low enough, and the lowest, -10,
// is returned.
double Corvane_v2::gainForCharge(double charge) const
{
    double factor = m_deviceStore->value(1084).toFloat() > 0.5f ? 1.41 : 0.39;
    bool ok = false;
    const double chargeToVoltage = m_dataStore->value(2005).toDouble(&ok);
    // A usable charge to voltage factor replaces the fixed one except in measurement mode 1.
    // Scaling it by 1e-9 cancels the 1e9 in the target formula, so the logarithm is taken of
    // charge times chargeToVoltage.
    if (m_dataStore->value(2002).toInt() != 1 && ok && chargeToVoltage > 0.0 &&
        qIsFinite(chargeToVoltage)) {
        factor = chargeToVoltage * NanoAsFloat;
        qxtLog->debug(Tag, "Charge to Voltage factor used for setting gains", factor);
    }
    QList<float> levels;
    for (const QVariant& item : m_deviceStore->value(1080).toList()) {
        const float level = item.toFloat();
        // A level that is not finite would spoil the distance comparison, so it is dropped; if
        // nothing is left, the gain is 0.
        if (qIsFinite(level))
            levels.append(level);
    }
    if (levels.isEmpty())
        return 0.0;
    const double target = -20.0 * std::log10(charge * 1e9 * factor);
    bool found = false;
    double best = 0.0;
    double bestDistance = 0.0;
    for (float level : qAsConst(levels)) {
        const double distance = target - double(level);
        // Levels above the target have a negative distance and are passed over; of the others the
        // nearest wins.
        if (distance >= 0.0 && (!found || distance < bestDistance)) {
            found = true;
            best = double(level);
            bestDistance = distance;
        }
    }
    if (found)
        return best;
    return double(*std::min_element(levels.constBegin(), levels.constEnd()));
}

void Corvane_v2::setGainValues(bool enabled, double charge)
{
    if (!enabled)
        return;
    const double gain = gainForCharge(charge);
    qxtLog->debug(Tag, "set gain values:", gain, "depending on charge:", charge);
    // Both values go to the store in one call. 1087 is raised to 1 only if it is below 0.5, and
    // its update makes onDeviceParameterStatusChanged request 1080 and 1081 again.
    QHash<int, QVariant> values;
    if (m_deviceStore->value(1087).toFloat() < 0.5f)
        values.insert(1087, 1.0f);
    values.insert(1081, gain);
    m_deviceStore->setValue(values);
}

void Corvane_v2::updateTriggerLevel()
{
    // The level follows the charge only in measurement mode 0. An unset mode also reads as 0 and
    // passes here, so the checks on the inputs below have to catch that case.
    if (m_dataStore->value(2002).toInt() != 0)
        return;
    bool chargeOk = false;
    bool calibrationOk = false;
    const double charge = m_dataStore->value(2007).toDouble(&chargeOk);
    const double calibration = m_dataStore->value(2006).toDouble(&calibrationOk);
    // Turns decibels into a linear divisor: a gain of 20 gives 0.1, a gain of 0 gives 1.
    const double gainFactor = std::pow(10.0, -m_deviceStore->value(1081).toDouble() / 20.0);
    // Right after connecting, or for an environment without a calibration, the inputs are not
    // usable; a level computed from them would be infinite or NaN.
    if (!chargeOk || !calibrationOk || !qIsFinite(charge) || !qIsFinite(calibration) ||
        calibration == 0.0 || !qIsFinite(gainFactor) || gainFactor == 0.0) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "trigger level not set: charge", charge, "gain", gainFactor,
                      "calfactor", calibration);
        return;
    }
    // With charge 1, gain 20 and calibration 2 this is 1e-9 / 0.1 / 2 = 5e-9. The absolute value
    // keeps the level positive for a negative calibration.
    const double level = std::fabs(charge * NanoAsFloat / gainFactor / calibration);
    // Tested after narrowing, because a finite double can still become infinite as the float that
    // is sent.
    if (!qIsFinite(float(level))) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "trigger level not set: not finite", level);
        return;
    }
    qxtLog->debug(Tag, "charge", charge, "gain", gainFactor, "calfactor", calibration,
                  "triggerLevel", level);
    setParameterValue(1049, float(level));
}

bool Corvane_v2::isHvSourceProfile(int profile) const
{
    bool ok = false;
    const QVariant value = m_dataStore->value(1178);
    const int setting = value.toInt(&ok);
    // An unset or non-numeric 1178 matches no profile. Without these checks it would read as 0 and
    // pass for profile 0.
    return value.isValid() && ok && setting == profile;
}

bool Corvane_v2::isOperationModeSupported(int operationMode) const
{
    // These modes are accepted for each device type, even before the type is known.
    if (operationMode == 4 || operationMode == 10 || operationMode == -1)
        return true;
    const QVariant type = m_deviceStore->value(1124);
    if (!type.isValid())
        return true;
    static const QList<int> type1{0, 1, 2, 3, 5, 7, 8, 9, 11};
    static const QList<int> type2{3, 7, 11};
    static const QList<int> type34{1, 9, 11};
    switch (type.toInt()) {
    case 1:
        return type1.contains(operationMode);
    case 2:
        return type2.contains(operationMode);
    case 3:
    case 4:
        return type34.contains(operationMode);
    // Type 0 and unlisted types are not restricted.
    default:
        return true;
    }
}

void Corvane_v2::refreshAllParameters(bool withoutIdentification)
{
    QList<int> ids = m_deviceStore->parameterIds();
    std::sort(ids.begin(), ids.end());
    if (withoutIdentification) {
        // The bounds are inclusive. The range holds 1006, 1008 and 1009, whose updates run the
        // version check.
        ids.erase(
            std::remove_if(ids.begin(), ids.end(), [](int id) { return id >= 1001 && id <= 1009; }),
            ids.end());
    }
    emit requestParameter(ids);
}

QList<QPair<int, QString>> Corvane_v2::triggerSourceList(const QVariant& firmwareVersion) const
{
    // Only the low byte counts: 0x0217 gives 23 and gets the list, 0x010B gives 11 and gets none.
    // An unset version reads as 0 and also gets none.
    if (int(firmwareVersion.toUInt() & 0xFF) < 12)
        return {};
    // The numbers are the trigger sources that measurementTiming uses, for instance 13 and 68. The
    // entries are grouped by kind and not sorted by number.
    return {
        {0, QStringLiteral("PD raw")},
        {4, QStringLiteral("PD filtered")},
        {3, QStringLiteral("Test voltage raw")},
        {7, QStringLiteral("Charge 0 filtered")},
        {8, QStringLiteral("Charge 1 filtered")},
        {9, QStringLiteral("Charge 2 filtered")},
        {10, QStringLiteral("Charge 0 peak")},
        {11, QStringLiteral("Charge 1 peak")},
        {12, QStringLiteral("Charge 2 peak")},
        {13, QStringLiteral("Charge 0 with gating")},
        {14, QStringLiteral("Charge 1 with gating")},
        {15, QStringLiteral("Charge 2 with gating")},
        {1, QStringLiteral("User gating raw")},
        {5, QStringLiteral("User gating filtered")},
        {2, QStringLiteral("System gating raw")},
        {6, QStringLiteral("System gating filtered")},
        {64, QStringLiteral("Digital gating ch 0")},
        {65, QStringLiteral("Digital gating ch 1")},
        {66, QStringLiteral("External trigger 0")},
        {67, QStringLiteral("External trigger 1")},
        {68, QStringLiteral("Software trigger")},
    };
}

void Corvane_v2::emitTriggerSources()
{
    emit setTriggerSources(triggerSourceList(m_deviceStore->value(1008)));
}

void Corvane_v2::buildMuxerSources()
{
    // The position is the muxer input and the value the logical channel, so input 5 leads to 1006.
    // Reordering the entries changes the wiring.
    static const int logical[] = {1000, 1005, 1002, 1008, 1001, 1006, 1003, 1009,
                                  1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017};
    m_muxerSources.clear();
    for (int source = 0; source < 16; ++source)
        m_muxerSources.insert(source, logical[source]);
}

void Corvane_v2::applyHwChannelMappingFromDevice()
{
    setHwChannelMapping(
        m_deviceStore->value(1113).toInt() != 0, m_deviceStore->value(1114).toInt() != 0,
        quint8(m_deviceStore->value(1111).toUInt()), quint8(m_deviceStore->value(1112).toUInt()));
}

void Corvane_v2::setHwChannelMapping(bool dualChannelMode, bool gatingInfo, quint8 muxerChannel0,
                                     quint8 muxerChannel1)
{
    // Cleared before the firmware test, so unsupported firmware leaves no mapping at all instead
    // of an outdated one. start() turns the map into packet routes through buildHardwareRouting.
    m_hwChannelMapping.clear();
    qxtLog->debug(Tag, "muxer: firmware version", m_deviceStore->value(1008));
    if (!firmwareTest(23)) {
        qxtLog->debug(Tag, "unsupported firmware version", m_deviceStore->value(1008));
        return;
    }
    QHash<int, int>& map = m_hwChannelMapping;
    map.insert(8, 1021);
    map.insert(19, 1022);
    map.insert(20, 1023);
    map.insert(17, 1026);
    map.insert(18, 1027);
    for (int i = 0; i < 4; ++i)
        map.insert(21 + i, 1028 + i);
    // Profile 3 swaps the logical channels of hardware channels 5 and 6.
    if (isHvSourceProfile(3)) {
        qxtLog->debug(Tag, "switch phase 1 => 0");
        map.insert(5, 1019);
        map.insert(6, 1018);
    } else {
        map.insert(5, 1018);
        map.insert(6, 1019);
    }
    map.insert(7, 1020);
    // Three blocks of eight: 9 to 16 go to 1032 to 1039, 25 to 32 to 1040 to 1047, and 33 to 40 to
    // 1048 to 1055.
    for (int i = 0; i < 8; ++i) {
        map.insert(9 + i, 1032 + i);
        map.insert(25 + i, 1040 + i);
        map.insert(33 + i, 1048 + i);
    }
    // Dual mode delivers the muxer on hardware channels 3 and 4; returning here leaves 0 to 2
    // unmapped.
    if (dualChannelMode) {
        map.insert(3, muxerSource(muxerChannel0));
        map.insert(4, muxerSource(muxerChannel1));
        return;
    }
    map.insert(0, muxerSource(muxerChannel0));
    if (gatingInfo) {
        map.insert(1, 1004);
        map.insert(2, 1007);
    }
    // Replaces the entry made above, so under profile 3 input 5 is reported as 1001 instead of
    // 1006. It must come after the general insert.
    if (isHvSourceProfile(3) && muxerChannel0 == 5)
        map.insert(0, 1001);
}
