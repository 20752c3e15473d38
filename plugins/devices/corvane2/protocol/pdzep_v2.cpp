/*
 * Translates between parameter values and the binary blocks of the device protocol. The
 * constructor registers, per command, how a set block is composed, how a get request looks and how
 * an answer is checked and decoded; the base class gets these as callbacks. Composers take values
 * ordered by sub-index, and decoders return pairs of parameter id and value, finding the id
 * through the same sub-index. The offsets of a composer and its decoder must therefore change
 * together. An Identify answer also sets the protocol version, on which the timing block depends.
 */
#include "protocol/pdzep_v2.h"

#include "device/corvanewrapper_v2.h"
#include "protocol/st_channelmeasstate.h"
#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const char Tag[] = "[KEL.PdZep]:";
using C = ZepPdCommand;
using namespace ZepPayload;

// Reads a little-endian value at any offset, aligned or not. There is no bounds check here, so the
// block's length must have been checked before.
template <typename T> T get(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

float getFloat(const QByteArray& bytes, int offset)
{
    return f32(bytes, offset);
}

quint8 byteAt(const QByteArray& bytes, int offset)
{
    return u8(bytes, offset);
}

// The buffer must already have its full size, because writing does not extend it. `data()`
// detaches the array first, so a shared copy is not changed.
template <typename T> void put(QByteArray& bytes, int offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
}

void putFloat(QByteArray& bytes, int offset, float value)
{
    putF32(bytes, offset, value);
}

} // namespace

// The base takes a raw pointer from `store` before the pointer is moved into `m_store`, as bases
// are initialised ahead of members. `m_store` then shares ownership of the object the base points
// to.
PdZep_v2::PdZep_v2(QSharedPointer<ParameterHandler> store, QObject* parent)
    : PdZepBase(new ZepCommandTranslator_v2(), store.data(), parent)
    , m_store(std::move(store))
{
    // The translator is created before this object is ready to be a parent, so ownership is handed
    // over here.
    translator()->setParent(this);
    // The static initialiser runs once per process, however many codecs are created. The
    // comparator lets two QVariants holding a channel state compare by the state's own equality
    // operator.
    static const bool registered = [] {
        qRegisterMetaType<st_ChannelMeasState>("st_ChannelMeasState");
        QMetaType::registerEqualsComparator<st_ChannelMeasState>();
        return true;
    }();
    Q_UNUSED(registered)

    const auto block = [this](auto builder) {
        // Wraps a member function as a callback bound to this object, so the callback must not
        // outlive the codec.
        return [this, builder](quint8 index, const QList<QVariant>& values) {
            return (this->*builder)(index, values);
        };
    };
    // The first function tells how many values a block needs for a given index, the second builds
    // the payload. The count must cover the highest position the builder reads with `at()`; here
    // that is 4, so 5 values.
    Composer timings{[](quint8) { return 5; }, block(&PdZep_v2::composeMeasurementTimings)};
    // The timing layout is known from protocol version 2 on; before, the values are not fetched.
    timings.minimumProtocolVersion = 2;
    addComposer(quint16(C::SetMeasurementTimings), timings);
    addComposer(quint16(C::SetTriggerParameters),
                {[](quint8) { return 4; }, block(&PdZep_v2::composeTriggerParameters)});
    addComposer(quint16(C::SetFilterParameters),
                {[](quint8) { return 1; }, block(&PdZep_v2::composeFilterParameters)});
    // User and system gating have level and hold time, the other sources only an activation.
    addComposer(quint16(C::SetGating),
                {[](quint8 index) { return index == 2 || index == 3 ? 3 : 1; },
                 block(&PdZep_v2::composeGating)});
    addComposer(quint16(C::SetGain), {[](quint8) { return 1; }, &PdZepBase::composeGain});
    addComposer(quint16(C::SetExtendedMuxer),
                {[](quint8) { return 4; }, &PdZepBase::composeExtendedMuxer});
    addComposer(quint16(C::SetAdcConfig), {[](quint8) { return 1; }, &PdZepBase::composeAdcConfig});
    addComposer(quint16(C::SetDigitalChannelParams),
                {[](quint8) { return 4; }, block(&PdZep_v2::composeDigitalChannelParams)});
    addComposer(quint16(C::SetDeviceParameter),
                {[](quint8) { return 1; }, block(&PdZep_v2::composeDeviceParameter)});
    addComposer(quint16(C::SetFanControlParams),
                {[](quint8) { return 5; }, block(&PdZep_v2::composeFanControlParams)});
    // Get requests: the block index as one byte, or nothing for blocks without an index.
    for (C command : {C::GetMeasurementTimings, C::GetTriggerParameters, C::GetFilterParameters,
                      C::GetGating, C::GetGain, C::GetGainParameters, C::GetAdcConfig,
                      C::GetDigitalChannelParams, C::GetDeviceParameter})
        addIndexRequest(quint16(command));
    for (C command : {C::Identify, C::GetMeasurementState, C::GetExtendedMuxer,
                      C::GetAdcStatisticsParams, C::GetFanControlParams})
        addEmptyRequest(quint16(command));

    // Answer checks: minimum length, whether byte 0 is the index, the ids the block must map
    // to, the text for a failed mapping, and where values counted by byte 1 start.
    const auto decoder = [this](C command,
                                Pairs (PdZep_v2::*decode)(const QByteArray&, quint8,
                                                          const QHash<int, int>&),
                                BlockCheck check) {
        addDecoder(
            quint16(command),
            [this, decode](const QByteArray& payload, quint8 index, const QHash<int, int>& bySub) {
                return (this->*decode)(payload, index, bySub);
            },
            check);
    };
    decoder(C::Identify, &PdZep_v2::receiveIdentify,
            {"PdZep_v2::receiveIdentify", 54, false, 9, 9, "invalid identify mapping", false});
    // This marks the two blocks whose decoders check their own input: the measurement state has an
    // exact length that depends on its content, and the timings test the protocol version first.
    BlockCheck ownChecks;
    ownChecks.selfChecked = true;
    decoder(C::GetMeasurementState, &PdZep_v2::receiveMeasurementState, ownChecks);
    decoder(C::GetMeasurementTimings, &PdZep_v2::receiveMeasurementTimings, ownChecks);
    // 16 is both the length of the fixed part and the offset of the counted values, so an answer
    // announcing 3 values needs 16 + 3 * 4 = 28 bytes.
    decoder(C::GetTriggerParameters, &PdZep_v2::receiveTriggerParameters,
            {"PdZep_v2::receiveTriggerParameters", 16, true, 4, 4, "invalid channel id", true, 16});
    decoder(C::GetFilterParameters, &PdZep_v2::receiveFilterParameters,
            {"PdZep_v2::receiveFilterParameters", 4, true, 1, 1, "invalid filter id", true, 4});
    // One to three ids are accepted because some gating sources have an activation only.
    decoder(C::GetGating, &PdZep_v2::receiveGating,
            {"PdZep_v2::receiveGating", 12, true, 1, 3, "invalid gating id", true});
    decoder(C::GetGain, &PdZep_v2::receiveGain, {nullptr, 8, true, 1, 1, "invalid gain id", true});
    // Four bytes are just enough to read the encoding; the decoder checks the longer length that
    // each encoding needs.
    decoder(C::GetGainParameters, &PdZep_v2::receiveGainParameters,
            {nullptr, 4, true, 1, 1, "invalid gain id", true});
    decoder(C::GetExtendedMuxer, &PdZep_v2::receiveExtendedMuxer,
            {"PdZep_v2::receiveExtendedMuxer", 4, false, 4, 4, "invalid muxer mapping", false});
    decoder(C::GetAdcConfig, &PdZep_v2::receiveAdcConfig,
            {"PdZep_v2::receiveAdcConfig", 2, true, 1, 1, "invalid parameter mapping", false});
    decoder(C::GetDigitalChannelParams, &PdZep_v2::receiveDigitalChannelParams,
            {"PdZep_v2::receiveDigitalChannelParams", 9, true, 4, 4, "invalid parameter mapping",
             false});
    decoder(C::GetAdcStatisticsParams, &PdZep_v2::receiveAdcStatisticsParams,
            {"PdZep_v2::receiveAdcStatisticsParams", 20, false, 4, 4, "invalid parameter mapping",
             false});
    decoder(
        C::GetDeviceParameter, &PdZep_v2::receiveDeviceParameter,
        {"PdZep_v2::receiveDeviceParameter", 1, true, 1, 1, "invalid parameter mapping", false});
    decoder(
        C::GetFanControlParams, &PdZep_v2::receiveFanControlParams,
        {"PdZep_v2::receiveFanControlParams", 20, false, 5, 5, "invalid parameter mapping", false});
}

// --- composing ---

QByteArray PdZep_v2::composeMeasurementTimings(quint8 index, const QList<QVariant>& v)
{
    QByteArray payload(40, '\0');
    payload[0] = char(index);
    // The values are not stored in sub-index order: sub-index 2 sits at offset 4 and sub-index 1
    // at the end, at offset 32. `receiveMeasurementTimings` reads the same offsets. Bytes 1 to 3
    // stay 0.
    put<quint32>(payload, 4, v.at(2).toUInt());
    put<quint64>(payload, 8, v.at(0).toULongLong());
    put<qint64>(payload, 16, v.at(3).toLongLong());
    put<quint64>(payload, 24, v.at(4).toULongLong());
    put<quint64>(payload, 32, v.at(1).toULongLong());
    return payload;
}

QByteArray PdZep_v2::composeTriggerParameters(quint8 index, const QList<QVariant>& v)
{
    const QVariantList list = v.at(3).toList();
    const int n = list.size();
    // The count travels in one byte, so 255 is the largest list; 256 would be sent as 0. A longer
    // list yields an empty payload.
    if (n >= 256) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many trigger parameters trigger", "id", index,
                      "param count", n);
        return {};
    }
    // The fixed part takes 16 bytes and each list entry 4 more. With 3 entries the block has 28
    // bytes, and the entries start at 16, 20 and 24.
    QByteArray payload(16 + 4 * n, '\0');
    payload[0] = char(index);
    payload[1] = char(n);
    put<quint32>(payload, 4, v.at(0).toUInt());
    putFloat(payload, 8, float(v.at(1).toDouble()));
    put<quint32>(payload, 12, v.at(2).toUInt());
    for (int i = 0; i < n; ++i)
        put<qint32>(payload, 16 + 4 * i, list.at(i).toInt());
    return payload;
}

QByteArray PdZep_v2::composeFilterParameters(quint8 index, const QList<QVariant>& v)
{
    const QVariantList list = v.at(0).toList();
    const int n = list.size();
    if (n >= 256) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many filter parameters", "id", index, "param count",
                      n);
        return {};
    }
    // The header here is only 4 bytes: index, count and two zero bytes. The full 255 coefficients
    // give 4 + 4 * 255 = 1024 bytes.
    QByteArray payload(4 + 4 * n, '\0');
    payload[0] = char(index);
    payload[1] = char(n);
    for (int i = 0; i < n; ++i)
        putFloat(payload, 4 + 4 * i, float(list.at(i).toDouble()));
    return payload;
}

QByteArray PdZep_v2::composeGating(quint8 index, const QList<QVariant>& v)
{
    // Digital and overflow gating carry only their activation; level and hold time stay 0.
    QByteArray payload(12, '\0');
    payload[0] = char(index);
    payload[1] = char(v.at(0).toUInt());
    // The size tests keep `at()` within the list, which has one value or three depending on the
    // gating index.
    if (v.size() >= 2)
        putFloat(payload, 4, float(v.at(1).toDouble()));
    if (v.size() >= 3)
        put<quint32>(payload, 8, v.at(2).toUInt());
    return payload;
}

QByteArray PdZep_v2::composeDigitalChannelParams(quint8 index, const QList<QVariant>& v)
{
    QByteArray payload(9, '\0');
    payload[0] = char(index);
    payload[2] = char(v.at(0).toUInt());
    payload[3] = char(v.at(1).toUInt());
    payload[4] = char(v.at(2).toUInt());
    // This field starts at the odd offset 5, directly after the three single bytes, so the block
    // is packed and could not be copied from an ordinarily aligned struct. Byte 1 stays 0.
    put<quint32>(payload, 5, v.at(3).toUInt());
    return payload;
}

QByteArray PdZep_v2::composeDeviceParameter(quint8 index, const QList<QVariant>& v)
{
    // The value goes out as the device reported it.
    QByteArray payload(1, char(index));
    payload += v.at(0).toByteArray();
    qxtLog->debug(Tag, Q_FUNC_INFO, QString::fromLatin1(payload.toHex(' ')));
    return payload;
}

QByteArray PdZep_v2::composeFanControlParams(quint8, const QList<QVariant>& v)
{
    QByteArray payload(20, '\0');
    // This block has no index byte: five floats fill the 20 bytes from offset 0 to 19.
    for (int i = 0; i < 5; ++i)
        putFloat(payload, 4 * i, float(v.at(i).toDouble()));
    return payload;
}

// --- decoding ---

PdZep_v2::Pairs PdZep_v2::receiveIdentify(const QByteArray& payload, quint8,
                                          const QHash<int, int>& bySub)
{
    // The descriptor ends at its first NUL or at the end of its 32 bytes.
    const char* descriptor = payload.constData() + 16;
    // The search is limited to 32 bytes, since a descriptor that fills its field has no NUL and
    // the bytes after it belong to other fields.
    const void* nul = std::memchr(descriptor, 0, 32);
    const int descriptorLength = nul ? int(static_cast<const char*>(nul) - descriptor) : 32;
    const quint32 version = byteAt(payload, 53);
    Pairs pairs;
    // `value` would return id 0 for a missing sub-index; the requirement of exactly nine ids in
    // the block check keeps that from happening. The sub-indexes do not follow the byte order: 8
    // is read from byte 50, 5 from byte 51.
    pairs.append({bySub.value(0), QVariant::fromValue(get<quint64>(payload, 0))});
    pairs.append({bySub.value(1), QVariant::fromValue(get<quint64>(payload, 8))});
    pairs.append({bySub.value(2), QString::fromLatin1(descriptor, descriptorLength)});
    pairs.append({bySub.value(3), uint(byteAt(payload, 48))});
    pairs.append({bySub.value(4), uint(byteAt(payload, 49))});
    pairs.append({bySub.value(5), uint(byteAt(payload, 51))});
    pairs.append({bySub.value(6), uint(byteAt(payload, 52))});
    pairs.append({bySub.value(7), uint(version)});
    pairs.append({bySub.value(8), uint(byteAt(payload, 50))});
    // The version has to be stored before timing answers arrive, because
    // `receiveMeasurementTimings` drops them while the version is below 2.
    setProtocolVersion(version);
    qxtLog->debug(Tag, Q_FUNC_INFO, "set protocol version", version);
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveMeasurementState(const QByteArray& payload, quint8,
                                                  const QHash<int, int>&)
{
    if (payload.size() < 2) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    const int n = byteAt(payload, 1);
    // The length must match exactly: two leading bytes plus one state byte per channel, so a count
    // of 5 needs 7 bytes. Any other length yields no values at all.
    if (payload.size() != n + 2)
        return {};
    // The parameter ids are fixed here and not looked up by sub-index, so a change of these ids in
    // the store must be repeated in this table and for 1010 below.
    static const int channelIds[] = {1011, 1012, 1013, 1014, 1015};
    Pairs pairs;
    pairs.append({1010, uint(byteAt(payload, 0))});
    for (int i = 0; i < n; ++i) {
        const st_ChannelMeasState state{byteAt(payload, 2 + i)};
        // A state byte carries its own channel number, so the order of the bytes does not matter.
        // Numbers from 5 on are skipped, which also keeps the table access in range.
        if (state.channel() < 5)
            pairs.append({channelIds[state.channel()], QVariant::fromValue(state)});
    }
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveMeasurementTimings(const QByteArray& payload, quint8,
                                                    const QHash<int, int>&)
{
    // The layout is known from protocol version 2 on; checked before anything else.
    const quint32 version = currentProtocolVersion();
    if (version < 2) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "protocol version", version, "not supported");
        return {};
    }
    if (payload.size() < 40) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    const BlockCheck check{Q_FUNC_INFO, 40, true, 5, 5, "invalid channel id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    // This decoder is registered as self-checked, so it ignores the mapping passed to it and has
    // `checkBlock` fill in its own index and ids.
    if (!checkBlock(quint16(C::GetMeasurementTimings), payload, check, index, bySub))
        return {};
    Pairs pairs;
    pairs.append({bySub.value(0), QVariant::fromValue(get<quint64>(payload, 8))});
    pairs.append({bySub.value(1), QVariant::fromValue(get<quint64>(payload, 32))});
    pairs.append({bySub.value(2), uint(get<quint32>(payload, 4))});
    pairs.append({bySub.value(3), QVariant::fromValue(get<qint64>(payload, 16))});
    pairs.append({bySub.value(4), QVariant::fromValue(get<quint64>(payload, 24))});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveTriggerParameters(const QByteArray& payload, quint8,
                                                   const QHash<int, int>& bySub)
{
    const int n = byteAt(payload, 1);
    QVariantList values;
    // The loop does not test the length itself; it relies on the counted-values check registered
    // with offset 16.
    for (int i = 0; i < n; ++i)
        values.append(uint(get<quint32>(payload, 16 + 4 * i)));
    Pairs pairs;
    pairs.append({bySub.value(0), uint(get<quint32>(payload, 4))});
    pairs.append({bySub.value(2), uint(get<quint32>(payload, 12))});
    pairs.append({bySub.value(1), double(getFloat(payload, 8))});
    pairs.append({bySub.value(3), values});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveFilterParameters(const QByteArray& payload, quint8,
                                                  const QHash<int, int>& bySub)
{
    const int n = byteAt(payload, 1);
    QVariantList coefficients;
    for (int i = 0; i < n; ++i)
        coefficients.append(getFloat(payload, 4 + 4 * i));
    return {{bySub.value(0), coefficients}};
}

PdZep_v2::Pairs PdZep_v2::receiveGating(const QByteArray& payload, quint8,
                                        const QHash<int, int>& bySub)
{
    Pairs pairs;
    pairs.append({bySub.value(0), QVariant::fromValue(uchar(byteAt(payload, 1)))});
    // Level and hold time are reported only if the block maps to all three ids; otherwise only the
    // activation is, although the answer has the full 12 bytes either way.
    if (bySub.size() == 3) {
        pairs.append({bySub.value(2), uint(get<quint32>(payload, 8))});
        pairs.append({bySub.value(1), double(getFloat(payload, 4))});
    }
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveGain(const QByteArray& payload, quint8,
                                      const QHash<int, int>& bySub)
{
    return {{bySub.value(0), getFloat(payload, 4)}};
}

PdZep_v2::Pairs PdZep_v2::receiveGainParameters(const QByteArray& payload, quint8 index,
                                                const QHash<int, int>& bySub)
{
    const quint8 encoding = byteAt(payload, 1);
    auto invalid = [&] {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length for gain id", index, encoding,
                      "length", payload.size());
    };
    QVariantList levels;
    // A nonzero encoding describes the levels as a range with start, end and step; 0 means an
    // explicit list with a count in front.
    if (encoding != 0) {
        if (payload.size() < 16) {
            invalid();
            return {};
        }
        const float start = getFloat(payload, 4);
        const float end = getFloat(payload, 8);
        const float step = getFloat(payload, 12);
        // A step of 0, a non-finite field or a count beyond the bound would divide by zero,
        // round an infinity or allocate without end.
        const double steps = (double(end) - double(start)) / double(step);
        // The step count is computed in double, where the difference of two floats cannot
        // overflow. Refusing counts from the maximum plus a half on means the rounded count stays
        // within `MaximumGainLevels`.
        if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step == 0.0f ||
            !std::isfinite(steps) || steps >= MaximumGainLevels + 0.5) {
            invalid();
            return {};
        }
        // Halves round upwards; a count of 0 or less leaves only the end.
        const int count = steps < 0.5 ? 0 : qRound(steps);
        // Each level is calculated from the start, so rounding errors do not add up. From 0 to 10
        // with step 2.5 the count is 4, giving 0, 2.5, 5 and 7.5, and the end is appended as the
        // fifth level.
        for (int i = 0; i < count; ++i)
            levels.append(start + float(i) * step);
        // The end is taken as sent and need not lie on the grid: 0 to 9 with step 4 gives 0, 4 and
        // 9.
        levels.append(end);
    } else {
        if (payload.size() < 8) {
            invalid();
            return {};
        }
        // The 32-bit count is widened before the multiplication. In 32 bits a count of 0x40000000
        // times 4 would wrap to 0 and pass the length test with an 8-byte answer.
        const quint64 n = get<quint32>(payload, 4);
        const quint64 needed = 8 + 4 * n;
        if (n > 0 && n <= quint64(MaximumGainLevels) && needed <= quint64(payload.size())) {
            for (quint64 i = 0; i < n; ++i) {
                const float level = getFloat(payload, int(8 + 4 * i));
                // No non-finite level may later go to the device as a gain.
                if (!std::isfinite(level)) {
                    invalid();
                    levels.clear();
                    break;
                }
                levels.append(level);
            }
        } else if (n > quint64(MaximumGainLevels)) {
            invalid();
        }
    }
    // For the list encoding, a zero, excessive or unreadable list still reports the parameter,
    // with no levels; the early returns above report nothing.
    return {{bySub.value(0), levels}};
}

PdZep_v2::Pairs PdZep_v2::receiveExtendedMuxer(const QByteArray& payload, quint8,
                                               const QHash<int, int>& bySub)
{
    Pairs pairs;
    for (int sub = 0; sub < 4; ++sub)
        pairs.append({bySub.value(sub), uint(byteAt(payload, sub))});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveAdcConfig(const QByteArray& payload, quint8,
                                           const QHash<int, int>& bySub)
{
    return {{bySub.value(0), byteAt(payload, 1) != 0}};
}

PdZep_v2::Pairs PdZep_v2::receiveDigitalChannelParams(const QByteArray& payload, quint8,
                                                      const QHash<int, int>& bySub)
{
    Pairs pairs;
    for (int sub = 0; sub < 3; ++sub)
        pairs.append({bySub.value(sub), uint(byteAt(payload, 2 + sub))});
    pairs.append({bySub.value(3), uint(get<quint32>(payload, 5))});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveAdcStatisticsParams(const QByteArray& payload, quint8,
                                                     const QHash<int, int>& bySub)
{
    Pairs pairs;
    // The floats start at offset 4 and the last one ends at byte 19, which is why this block
    // requires 20 bytes. The first four bytes are not read.
    for (int sub = 0; sub < 4; ++sub)
        pairs.append({bySub.value(sub), getFloat(payload, 4 + 4 * sub)});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveDeviceParameter(const QByteArray& payload, quint8,
                                                 const QHash<int, int>& bySub)
{
    // Everything after the index byte is kept as raw bytes, the form `composeDeviceParameter`
    // sends back. An answer with only the index gives an empty array.
    return {{bySub.value(0), payload.mid(1)}};
}

PdZep_v2::Pairs PdZep_v2::receiveFanControlParams(const QByteArray& payload, quint8,
                                                  const QHash<int, int>& bySub)
{
    Pairs pairs;
    // These are the offsets `composeFanControlParams` writes: sub-index 4 is at byte 16.
    for (int sub = 0; sub < 5; ++sub)
        pairs.append({bySub.value(sub), getFloat(payload, 4 * sub)});
    return pairs;
}
