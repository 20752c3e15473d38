// Charge-dependent gain stages of the PD path and the scaling of the analogue channels by the
// linear gain of the stages in use and the test-voltage calibration.

#include "device/corvane.h"

#include "device/corvanechunkcreator.h"

#include <qxtlogger.h>

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {
const char Tag[] = "[KEL1]:";
} // namespace

// Each key is the lowest level in decibels at which its pair applies; the pair holds the remote
// stage first and the local stage second. QMap iterates in ascending key order, which the search
// in gainForCharge depends on.
const QMap<int, QPair<float, float>>& Corvane::chargeGainTable()
{
    static const QMap<int, QPair<float, float>> table = {
        {-24, {0.0f, 0.0f}}, {-18, {0.0f, 1.0f}}, {-12, {2.0f, 0.0f}}, {-6, {2.0f, 1.0f}},
        {20, {1.0f, 0.0f}},  {26, {1.0f, 1.0f}},  {32, {3.0f, 0.0f}},  {38, {3.0f, 1.0f}},
    };
    return table;
}

// Turns the charge into a level and takes the highest table key not above it. For 1e-10 and remote
// stage 0 the level is -20*log10(0.034), about 29.4, so key 26 gives stages 1 and 1. With remote
// stage 5 the factor 0.82 gives about 21.7, key 20 and, after the offset, stages 5 and 0.
QPair<float, float> Corvane::gainForCharge(float charge, float currentRemoteStage)
{
    const bool powered = currentRemoteStage > 3.5f;
    const double factor = powered ? 0.82 : 0.34;
    const float offset = powered ? 4.0f : 0.0f;
    const double level = -20.0 * std::log10(factor * double(charge) * 1e9);
    const QMap<int, QPair<float, float>>& table = chargeGainTable();
    int key = table.firstKey();
    // A negative charge makes the logarithm NaN, and the first key stays. A charge of 0 gives an
    // infinite level and so the last key.
    if (!std::isnan(level)) {
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            if (double(it.key()) <= level)
                key = it.key();
        }
    }
    QPair<float, float> result = table.value(key);
    // The offset keeps the remote stage in 4 to 7, so the next call again sees a value above 3.5
    // and uses the same factor.
    result.first += offset;
    return result;
}

void Corvane::setGainValues(bool automatic, double charge)
{
    if (!automatic)
        return;
    bool ok = false;
    // Without a readable remote stage the factor cannot be chosen, and both stages fall back to 0.
    const float remoteStage = m_store->value(1053).toFloat(&ok);
    const QPair<float, float> stages =
        ok ? gainForCharge(float(charge), remoteStage) : qMakePair(0.0f, 0.0f);
    qxtLog->debug(Tag, "set gain values (remote/local):", stages.first, stages.second,
                  "depending on charge:", charge);
    writeBatch({{1058, 1.0f}, {1053, stages.first}, {1048, stages.second}});
}

// Uses the stored stage as an index into a list of decibel values and returns the linear factor:
// an entry of 20 gives 10, one of 40 gives 100. The fallback of 1 is neutral when factors are
// multiplied.
float Corvane::gainFactor(int stageParameter, int listParameter) const
{
    bool ok = false;
    const float stage = m_store->value(stageParameter).toFloat(&ok);
    // A stage that is no number or lies outside its list gains nothing.
    if (!ok || !std::isfinite(stage))
        return 1.0f;
    // Rounds to the nearest index, so 1.9999 means entry 2. The range is checked while the value
    // is still a double, because converting an oversized one to int would be undefined.
    const double rounded = std::floor(double(stage) + 0.5);
    const QVariantList gains = m_store->value(listParameter).toList();
    if (rounded < 0.0 || rounded >= double(gains.size()))
        return 1.0f;
    const QVariant entry = gains.at(int(rounded));
    const float decibel = entry.toFloat(&ok);
    if (!ok)
        return 1.0f;
    return float(std::pow(10.0, double(decibel) / 20.0));
}

void Corvane::updateChannelGains()
{
    const QVariant compensation = m_store->value(1104);
    // A missing setting counts as switched on. When it is off, the factors of 1 are still written
    // below, which clears gains set earlier.
    const bool compensate = compensation.isValid() ? compensation.toBool() : true;
    float pd = 1.0f;
    float user = 1.0f;
    float system = 1.0f;
    float tv = 1.0f;
    if (compensate) {
        pd = gainFactor(1048, 1158);
        // The remote stage counts only while 1058 is on; stages in series multiply their linear
        // factors.
        if (m_store->value(1058).toFloat() > 0.5f)
            pd *= gainFactor(1053, 1157);
        tv = gainFactor(1043, 1156);
        const QByteArray calibrationBytes = m_store->value(1099).toByteArray();
        if (calibrationBytes.size() == 8) {
            const double calibration = qFromLittleEndian<double>(calibrationBytes.constData());
            if (std::isfinite(calibration) && calibration > 0.0) {
                qxtLog->debug(Tag, "test voltage gain:", tv, calibration, tv / calibration);
                // Samples are later divided by this gain, so dividing it by the calibration
                // multiplies them: gain 10 and calibration 2 give 5, and a sample of 1 becomes
                // 0.2.
                tv = float(tv / calibration);
            } else {
                // A factor of 0 or no number would turn every test voltage into 0 V or nonsense.
                qxtLog->warning(Tag, "test voltage calibration not used:", calibration);
            }
        }
        user = gainFactor(1038, 1154);
        system = gainFactor(1033, 1155);
    }
    const QList<QPair<int, float>> gains = {
        {1000, pd},     {1001, pd}, {1005, user}, {1006, user}, {1002, system},
        {1003, system}, {1009, pd}, {1010, pd},   {1008, tv},   {1011, tv}};
    for (const auto& gain : gains)
        setChannelGain(gain.first, gain.second);
}

void Corvane::setChannelGain(int channelId, float gain)
{
    // The cast also yields null for a creator of signed char samples, so such a channel is left
    // alone.
    if (auto* creator = dynamic_cast<CorvaneChunkCreator<float>*>(m_chunkCreators.value(channelId)))
        creator->setGain(gain);
}
