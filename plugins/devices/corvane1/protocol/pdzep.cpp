/*
 * Describes the device's parameter blocks to PdZepBase: which commands exist, how their payloads
 * are built and how their answers are read. The constructor fills the base's tables with composers
 * for the set commands, request forms for the get commands and decoders with their checks. Set
 * payloads and the matching answers share one byte layout, so an offset has to change on both
 * sides. Decoders return pairs of parameter id and value, and an empty result means the answer was
 * not accepted. The identify answer also stores the protocol version, on which the trigger timings
 * depend.
 */
#include "protocol/pdzep.h"

#include <qxtlogger.h>

#include <cstring>

namespace {

const char Tag[] = "[KEL.PdZep]:";
using namespace ZepPayload;
using Pairs = PdZepBase::Pairs;

// Does no length check of its own: the caller must know that 4 * count bytes follow the offset.
// From offset 4, two values are read at 4 and 8 and need a payload of 12 bytes.
QVariantList int32List(const QByteArray& payload, int from, int count)
{
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(i32(payload, from + 4 * i));
    return values;
}

// Larger values wrap instead of saturating, so 300 becomes 44. A value that cannot be converted
// becomes 0.
quint8 lowByte(const QVariant& value)
{
    return quint8(value.toUInt() & 0xFF);
}

// Header bytes, then the list's elements as signed 32-bit values from offset 4.
QByteArray listPayload(const QByteArray& head, const QVariantList& list)
{
    // The head must hold at least 4 bytes, because that many are copied without a check. Three
    // elements give 4 + 12 = 16 bytes.
    QByteArray payload(4 + 4 * list.size(), '\0');
    std::memcpy(payload.data(), head.constData(), 4);
    for (int i = 0; i < list.size(); ++i)
        putI32(payload, 4 + 4 * i, list.at(i).toInt());
    return payload;
}

} // namespace

PdZep::PdZep(const AbstractParameterContainer* parameters, QObject* parent)
    : PdZepBase(new ZepCommandTranslator(), parameters, parent)
{
    // The translator is created without a parent because this object does not exist yet while the
    // base's arguments are evaluated. Adopting it here ties its lifetime to the codec and lets it
    // follow the codec into another thread.
    translator()->setParent(this);

    // Gives the number of values a composer takes, as a function of the index. The unary plus
    // turns each lambda into a plain function pointer; without it the branches would return
    // different types and not compile. Numbers other than 1 to 3 give 4.
    const auto count = [](int n) {
        switch (n) {
        case 1:
            return +[](quint8) { return 1; };
        case 2:
            return +[](quint8) { return 2; };
        case 3:
            return +[](quint8) { return 3; };
        default:
            return +[](quint8) { return 4; };
        }
    };
    // The composers in this file read v.at() without checking the list's size, so the count given
    // here must cover the highest position they use. composeMeasurementMode reads positions 0 and
    // 1 and therefore needs 2.
    addComposer(0x0F20, {count(2), &PdZep::composeMeasurementMode});
    // The minimum version mirrors the check in receiveTriggerTimings_v2, so timings are neither
    // written nor decoded below protocol version 2.
    Composer timings{count(3), &PdZep::composeTriggerTimings_v2};
    timings.minimumProtocolVersion = 2;
    addComposer(0x0F22, timings);
    addComposer(0x0F24, {count(3), &PdZep::composeTriggerParameters});
    addComposer(0x0F25, {count(1), &PdZep::composeFilterParameters});
    addComposer(0x0F26, {count(2), &PdZep::composeGating});
    addComposer(0x0F27, {count(1), &PdZepBase::composeGain});
    addComposer(0x0F2A, {count(4), &PdZepBase::composeExtendedMuxer});
    addComposer(0x0F2B, {count(1), &PdZepBase::composeAdcConfig});
    addComposer(0x0F2C, {count(4), &PdZep::composeDigitalChannelParams});
    addComposer(0x0F63, {count(1), &PdZep::composeDeviceParameter});
    // Answers to these commands carry the index of their block in byte 0, and the request names
    // that index. The commands in the next loop have a single block and need none. A get command
    // listed here also needs a decoder below.
    for (quint16 command :
         {0x0F42, 0x0F44, 0x0F45, 0x0F46, 0x0F47, 0x0F48, 0x0F4B, 0x0F4C, 0x0F5C, 0x0F83})
        addIndexRequest(command);
    for (quint16 command : {0x0F40, 0x0F41, 0x0F4A, 0x0100})
        addEmptyRequest(command);

    // These four receive methods check the length themselves, and the two trigger ones also look
    // up their own parameters, so their lambdas ignore the prepared mapping.
    BlockCheck own;
    own.selfChecked = true;
    addDecoder(
        0x0F40,
        [this](const QByteArray& p, quint8, const QHash<int, int>&) {
            return receiveMeasurementMode(p);
        },
        own);
    addDecoder(
        0x0F41,
        [this](const QByteArray& p, quint8, const QHash<int, int>&) {
            return receiveMeasurementState(p);
        },
        own);
    addDecoder(
        0x0F42,
        [this](const QByteArray& p, quint8, const QHash<int, int>&) {
            return receiveTriggerTimings_v2(p);
        },
        own);
    addDecoder(
        0x0F5C,
        [this](const QByteArray& p, quint8, const QHash<int, int>&) {
            return receiveTriggerTimestamp(p);
        },
        own);

    // A list answer must hold every value its count byte promises.
    BlockCheck trigger{
        "PdZep::receiveTriggerParameters", 4, true, 3, 3, "invalid channel id", true, 4};
    // The count position must match the head built by the composer: byte 3 for the trigger, 1 for
    // the filter and 2 for the gating. A trigger answer with count 2 needs 4 + 2 * 4 = 12 bytes.
    trigger.countAt = 3;
    addDecoder(
        0x0F44,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), uint(u8(p, 1))},
                         {bySub.value(1), uint(u8(p, 2))},
                         {bySub.value(2), int32List(p, 4, u8(p, 3))}};
        },
        trigger);
    BlockCheck filter{
        "PdZep::receiveFilterParameters", 4, true, 1, 1, "invalid filter id", true, 4};
    filter.countAt = 1;
    addDecoder(
        0x0F45,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), int32List(p, 4, u8(p, 1))}};
        },
        filter);
    BlockCheck gating{"PdZep::receiveGating", 4, true, 2, 2, "invalid gating id", true, 4};
    gating.countAt = 2;
    addDecoder(
        0x0F46,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), uint(u8(p, 1))},
                         {bySub.value(1), int32List(p, 4, u8(p, 2))}};
        },
        gating);
    BlockCheck gain{"PdZep::receiveGain", 8, true, 1, 1, "invalid gain id", true};
    gain.lengthWithoutSignature = true;
    addDecoder(
        0x0F47,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), f32(p, 4)}};
        },
        gain);
    BlockCheck gainParameters{
        "PdZep::receiveGainParameters", 16, true, 3, 3, "invalid gain id", true};
    gainParameters.lengthWithoutSignature = true;
    addDecoder(
        0x0F48,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), f32(p, 4)},
                         {bySub.value(1), f32(p, 8)},
                         {bySub.value(2), f32(p, 12)}};
        },
        gainParameters);
    // There is no index byte here: the position of each of the four bytes is itself the sub-index
    // of its parameter.
    addDecoder(0x0F4A,
               [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
                   Pairs pairs;
                   for (int position = 0; position < 4; ++position)
                       pairs.append({bySub.value(position), uint(u8(p, position))});
                   return pairs;
               },
               {"PdZep::receiveExtendedMuxer", 4, false, 4, 4, "invalid muxer mapping", false});
    addDecoder(0x0F4B,
               [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
                   return Pairs{{bySub.value(0), u8(p, 1) != 0}};
               },
               {"PdZep::receiveAdcConfig", 2, true, 1, 1, "invalid parameter mapping", false});
    addDecoder(
        0x0F4C,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), uint(u8(p, 1))},
                         {bySub.value(1), uint(u8(p, 2))},
                         {bySub.value(2), uint(u8(p, 3))},
                         {bySub.value(3), u32(p, 4)}};
        },
        {"PdZep::receiveDigitalChannelParams", 8, true, 4, 4, "invalid parameter mapping", false});
    // What follows the index byte is passed on as raw bytes. An answer of just 1 byte is valid and
    // gives an empty value.
    addDecoder(
        0x0F83,
        [](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
            return Pairs{{bySub.value(0), p.mid(1)}};
        },
        {"PdZep::receiveDeviceParameter", 1, true, 1, 1, "invalid parameter mapping", false});
    // The last byte read is the version at offset 53, hence the minimum of 54 bytes.
    addDecoder(0x0100,
               [this](const QByteArray& p, quint8, const QHash<int, int>& bySub) {
                   return receiveIdentify(p, bySub);
               },
               {"PdZep::receiveIdentify", 54, false, 9, 9, "invalid identify mapping", false});
}

// --- set payloads ---

QByteArray PdZep::composeMeasurementMode(quint8, const QList<QVariant>& v)
{
    // This block exists once, so no index is written. Bytes 1 to 3 stay zero and the second value
    // starts at offset 4.
    QByteArray payload(8, '\0');
    putU8(payload, 0, lowByte(v.at(0)));
    putU32(payload, 4, v.at(1).toUInt());
    return payload;
}

QByteArray PdZep::composeTriggerTimings_v2(quint8 index, const QList<QVariant>& v)
{
    // The index takes byte 0, bytes 1 to 7 stay zero, and three 64-bit values follow at 8, 16 and
    // 24. Only the middle one is signed, as in receiveTriggerTimings_v2.
    QByteArray payload(32, '\0');
    putU8(payload, 0, index);
    putU64(payload, 8, v.at(0).toULongLong());
    putI64(payload, 16, v.at(1).toLongLong());
    putU64(payload, 24, v.at(2).toULongLong());
    return payload;
}

QByteArray PdZep::composeTriggerParameters(quint8 index, const QList<QVariant>& v)
{
    const QVariantList list = v.at(2).toList();
    const int n = list.size();
    // A list that is too long gives an empty payload rather than a shortened list. The count
    // travels in a single byte, so MaximumListLength must not exceed 255.
    if (n > MaximumListLength) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many trigger parameters trigger", "id", index,
                      "param count", n);
        return {};
    }
    // Index 1 with the values 2 and 3 and a list of one element gives the head 01 02 03 01 and a
    // payload of 8 bytes.
    const char head[4] = {char(index), char(lowByte(v.at(0))), char(lowByte(v.at(1))), char(n)};
    return listPayload(QByteArray(head, 4), list);
}

QByteArray PdZep::composeFilterParameters(quint8 index, const QList<QVariant>& v)
{
    const QVariantList list = v.at(0).toList();
    const int n = list.size();
    if (n > MaximumListLength) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many filter parameters", "id", index, "param count",
                      n);
        return {};
    }
    // The two zero bytes fill the head up to 4 bytes, because listPayload places the elements from
    // offset 4.
    const char head[4] = {char(index), char(n), 0, 0};
    return listPayload(QByteArray(head, 4), list);
}

QByteArray PdZep::composeGating(quint8 index, const QList<QVariant>& v)
{
    const QVariantList list = v.at(1).toList();
    const int n = list.size();
    if (n > MaximumListLength) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many gating parameters trigger:", "id", index,
                      " param count: ", n);
        return {};
    }
    // The count sits in byte 2 here, after the single value, which is where the decoder's countAt
    // expects it.
    const char head[4] = {char(index), char(lowByte(v.at(0))), char(n), 0};
    return listPayload(QByteArray(head, 4), list);
}

QByteArray PdZep::composeDigitalChannelParams(quint8 index, const QList<QVariant>& v)
{
    QByteArray payload(8, '\0');
    putU8(payload, 0, index);
    putU8(payload, 1, lowByte(v.at(0)));
    putU8(payload, 2, lowByte(v.at(1)));
    putU8(payload, 3, lowByte(v.at(2)));
    putU32(payload, 4, v.at(3).toUInt());
    return payload;
}

QByteArray PdZep::composeDeviceParameter(quint8 index, const QList<QVariant>& v)
{
    // The value is appended as it is, without a length field, so the receiver can tell its size
    // only from the payload length.
    return QByteArray(1, char(index)) + v.at(0).toByteArray();
}

// --- answers ---

Pairs PdZep::receiveMeasurementMode(const QByteArray& payload)
{
    if (payload.size() < 8) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    // The ids are written out instead of being looked up, so a renumbering of these parameters has
    // to be repeated here and in receiveMeasurementState.
    return {{1011, uint(u8(payload, 0))}, {1012, u32(payload, 4)}};
}

Pairs PdZep::receiveMeasurementState(const QByteArray& payload)
{
    if (payload.size() < 1) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    return {{1013, uint(u8(payload, 0))}};
}

Pairs PdZep::receiveTriggerTimings_v2(const QByteArray& payload)
{
    const quint32 version = currentProtocolVersion();
    if (version < 2) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "protocol version", version, "not supported");
        return {};
    }
    if (payload.size() < 32) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    const quint8 index = u8(payload, 0);
    const QHash<int, int> bySub = parametersBySubIndex(0x0F42, index);
    // A missing sub-index would make value() return 0 and report the timing under parameter 0, so
    // an incomplete mapping rejects the whole answer.
    if (bySub.size() != 3) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid channel id", index);
        return {};
    }
    return {{bySub.value(0), QVariant::fromValue(u64(payload, 8))},
            {bySub.value(1), QVariant::fromValue(i64(payload, 16))},
            {bySub.value(2), QVariant::fromValue(u64(payload, 24))}};
}

Pairs PdZep::receiveTriggerTimestamp(const QByteArray& payload)
{
    // Byte 0 holds the index and the 64-bit timestamp takes bytes 4 to 11, which makes 12 bytes.
    if (payload.size() < 12) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length: needed", 12, "got", payload.size());
        return {};
    }
    const QHash<int, int> bySub = parametersBySubIndex(0x0F5C, u8(payload, 0));
    if (bySub.size() != 1) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid parameter mapping");
        return {};
    }
    return {{bySub.value(0), QVariant::fromValue(u64(payload, 4))}};
}

Pairs PdZep::receiveIdentify(const QByteArray& payload, const QHash<int, int>& bySub)
{
    // The descriptor ends at its first zero byte, or with its 32-byte field when it has none.
    const char* descriptor = payload.constData() + 16;
    // The search is limited to the field at bytes 16 to 47, so it cannot run on into the numbers
    // behind it. A zero at byte 19 gives a length of 3.
    const void* zero = std::memchr(descriptor, 0, 32);
    const int length = zero ? int(static_cast<const char*>(zero) - descriptor) : 32;
    const quint32 version = u8(payload, 53);
    // The sub-indexes do not follow the byte order throughout: sub-index 8 is read from byte 50,
    // between those of 4 and 5. Each pair has to keep its own offset.
    const Pairs pairs{{bySub.value(0), QVariant::fromValue(u64(payload, 0))},
                      {bySub.value(1), QVariant::fromValue(u64(payload, 8))},
                      {bySub.value(2), QString::fromLatin1(descriptor, length)},
                      {bySub.value(3), uint(u8(payload, 48))},
                      {bySub.value(4), uint(u8(payload, 49))},
                      {bySub.value(5), uint(u8(payload, 51))},
                      {bySub.value(6), uint(u8(payload, 52))},
                      {bySub.value(7), uint(version)},
                      {bySub.value(8), uint(u8(payload, 50))}};
    // Decides how later timing answers are treated: a 1 in byte 53 makes receiveTriggerTimings_v2
    // reject them, a 2 lets them through. The identify answer therefore has to be handled before
    // the timings are read.
    setProtocolVersion(version);
    qxtLog->debug(Tag, Q_FUNC_INFO, "set protocol version", version);
    return pairs;
}
