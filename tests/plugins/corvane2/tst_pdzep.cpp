/*
 * Checks the PdZep_v2 codec byte by byte, with no link or device involved. Values placed in a
 * ParameterHandler store are composed into set payloads, and hand-built answers are decoded into
 * ordered pairs of id and value. Each test gets a fresh store and codec from init(), because the
 * codec remembers the protocol version of an Identify answer and the store remembers pending
 * changes. Failures show as an empty result, for composing also as a false ok flag, and mostly as
 * a log line that the test looks up.
 */
#include "../../core/coretestsupport.h"

#include "protocol/pdzep_v2.h"
#include "protocol/st_channelmeasstate.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Pairs = PdZep_v2::Pairs;

// Copies the bit pattern instead of converting the number, then writes it little-endian: 0.5f is
// 0x3f000000 and gives the bytes 00 00 00 3f.
QByteArray f32(float value)
{
    quint32 raw;
    std::memcpy(&raw, &value, 4);
    QByteArray bytes(4, '\0');
    qToLittleEndian(raw, bytes.data());
    return bytes;
}

// Gives the four bytes lowest first, so 20 becomes 14 00 00 00.
QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// An Identify answer: product, serial, descriptor, type, subtype, firmware, software, hardware,
// protocol.
QByteArray identify(quint8 protocol, const QByteArray& descriptor = "PD device")
{
    // The parts add up to 8 + 8 + 32 + 5 + 1 = 54 bytes. The protocol byte is the last, so cutting
    // the answer to 53 removes exactly that one.
    QByteArray payload =
        QByteArray::fromHex("0102030405060708") + QByteArray::fromHex("2a00000000000000");
    // The descriptor field always takes 32 bytes: longer text is cut and shorter text is filled
    // with NULs. Text of exactly 32 characters therefore has no terminator.
    payload += descriptor.left(32).leftJustified(32, '\0');
    payload += QByteArray::fromHex("0201070304");
    payload += char(protocol);
    return payload;
}

// Keeps the order of the pairs, so comparisons made with it also pin the order in which the codec
// returns the ids.
QList<int> ids(const Pairs& pairs)
{
    QList<int> result;
    for (const auto& pair : pairs)
        result.append(pair.first);
    return result;
}

} // namespace

class TestPdZep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_log = installRecordingEngine(); }
    void init();

    void requestsAndReadOnly();
    void timingsNeedProtocolVersion2();
    void filterAndTriggerLists();
    void gatingBlocks();
    void blockTravelsWhole();
    void otherLayouts_data();
    void otherLayouts();

    void identifyAnswer();
    void identifyDescriptorWithoutNul();
    void measurementState_data();
    void measurementState();
    void gatingAnswer();
    void filterAnswerForUnknownIndex();
    void countsBeyondThePayload_data();
    void countsBeyondThePayload();
    void gainLevels_data();
    void gainLevels();
    void setAnswersAreNotDecoded();
    void ackTable();
    void blocksAndOrder();

private:
    QString logged() const { return m_log->texts(QxtLogger::DebugLevel).join('\n'); }
    // Enters values as already confirmed by the device. Tests call m_store->setValue() instead
    // when they need a pending change on top of the confirmed value.
    void confirm(const QHash<int, QVariant>& values)
    {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            m_store->update(it.key(), it.value(), 0);
    }

    RecordingEngine* m_log = nullptr;
    // Declared ahead of m_codec, so on destruction the codec goes first and the store it was built
    // on is released after it.
    QSharedPointer<ParameterHandler> m_store;
    QScopedPointer<PdZep_v2> m_codec;
};

void TestPdZep::init()
{
    m_log->clear();
    m_store.reset(new ParameterHandler(nullptr, QStringLiteral("[KEL.devdata]:")));
    // The codec has to exist before the loop, because its translator supplies the ids that the
    // store must know.
    m_codec.reset(new PdZep_v2(m_store));
    for (int id : m_codec->translator()->parameterIds())
        m_store->add(id, QVariant());
}

void TestPdZep::requestsAndReadOnly()
{
    bool ok = true;
    // An empty payload has two meanings. Here it comes with ok false, because 1010 has no set
    // command; the read request below is also empty, but valid. Callers must look at ok, not at
    // the length.
    QVERIFY(m_codec->composeSet(1010, &ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(m_codec->composeGet(1010, &ok), QByteArray());
    QVERIFY(ok);
    QCOMPARE(m_codec->getCommand(1010), quint16(0x0F41));
    // The read request of an indexed block is the index byte alone, here 1 for the second digital
    // channel.
    QCOMPARE(m_codec->composeGet(1138, &ok), QByteArray::fromHex("01"));
    QVERIFY(ok);
    QCOMPARE(m_codec->getCommand(1138), quint16(0x0F4C));
    QVERIFY(!m_codec->hasCommand(1052, false));
}

void TestPdZep::timingsNeedProtocolVersion2()
{
    confirm({{1017, 100}, {1018, 200}, {1019, 3}, {1020, -50}, {1021, 1000}});
    // ok starts out as the opposite of the expected result, so the check proves that the call has
    // written it.
    bool ok = true;
    QVERIFY(m_codec->composeSet(1017, &ok).isEmpty());
    QVERIFY(!ok);
    // Without an Identify answer the version is 0, and the timing block is refused even though all
    // five values are confirmed.
    QVERIFY(logged().contains("protocol version 0 not supported"));

    QSignalSpy versions(m_codec.data(), &PdZep_v2::protocolVersion);
    // Decoding the Identify answer is what switches the codec to version 2, and it announces this
    // through one signal.
    QCOMPARE(m_codec->parameterData(0x0100, identify(2)).size(), 9);
    QCOMPARE(versions.size(), 1);
    const QByteArray payload = m_codec->composeSet(1017, &ok);
    QVERIFY(ok);
    QCOMPARE(payload.size(), 40);
    // The fields don't follow id order: a 4-byte index and 1019 (3) come first, then 8 bytes each
    // for 1017 (100), 1020 (-50), 1021 (1000) and 1018 (200), 4 + 4 + 4 x 8 = 40 in all.
    QCOMPARE(payload.toHex(), QByteArray("00000000"
                                         "03000000"
                                         "6400000000000000"
                                         "ceffffffffffffff"
                                         "e803000000000000"
                                         "c800000000000000"));
    // The read-back decodes the same layout into the same ids.
    const Pairs pairs = m_codec->parameterData(0x0F42, payload);
    QCOMPARE(ids(pairs), (QList<int>{1017, 1018, 1019, 1020, 1021}));
    // -50 travels as ce followed by seven ff bytes; reading it as unsigned would give a huge
    // positive number.
    QCOMPARE(pairs[3].second.toLongLong(), -50LL);
}

void TestPdZep::filterAndTriggerLists()
{
    // 255 is the largest number that fits the one-byte count, and it gives 4 + 255 x 4 = 1024
    // bytes.
    QVariantList coefficients;
    for (int i = 0; i < 255; ++i)
        coefficients.append(i * 0.5);
    m_store->setValue(1053, coefficients);
    bool ok = false;
    const QByteArray filter = m_codec->composeSet(1053, &ok);
    QVERIFY(ok);
    QCOMPARE(filter.size(), 1024);
    QCOMPARE(quint8(filter[1]), quint8(255));
    // Coefficient 3 sits behind the 4-byte head and three floats, and its value is 3 x 0.5 = 1.5.
    QCOMPARE(filter.mid(4 + 4 * 3, 4), f32(1.5f));

    // The 256th coefficient would wrap the count byte to 0, so the codec has to refuse the list as
    // a whole.
    coefficients.append(1.0);
    m_store->setValue(1053, coefficients);
    QVERIFY(m_codec->composeSet(1053, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(logged().contains("too many filter parameters"));

    // An empty value list is a valid value, unlike an unknown one: the payload is the bare 16-byte
    // head with a count of 0.
    confirm({{1043, 2u}, {1044, 0.25}, {1045, 100u}, {1046, QVariantList()}});
    const QByteArray trigger = m_codec->composeSet(1043, &ok);
    QVERIFY(ok);
    QCOMPARE(trigger.toHex(), QByteArray("00000000"
                                         "02000000") +
                                  f32(0.25f).toHex() + "64000000");
    // The list is pending while the other three values of trigger 1 are confirmed afterwards; that
    // must not disturb the pending one.
    m_store->setValue(1051, QVariantList{1, -2});
    confirm({{1048, 1u}, {1049, 1.0}, {1050, 5u}});
    const QByteArray second = m_codec->composeSet(1051, &ok);
    QVERIFY(ok);
    // 16 bytes of head and two values of 4 bytes make 24. Byte 0 is the trigger index and byte 1
    // the count, and -2 is sent as fe ff ff ff.
    QCOMPARE(second.size(), 24);
    QCOMPARE(quint8(second[0]), quint8(1));
    QCOMPARE(quint8(second[1]), quint8(2));
    QCOMPARE(second.mid(16).toHex(), QByteArray("01000000feffffff"));
}

void TestPdZep::gatingBlocks()
{
    m_store->setValue(1104, 1);
    bool ok = false;
    // Gating source 0 has only an activation, so its level and hold time stay zero, but the block
    // keeps the full 12 bytes.
    QCOMPARE(m_codec->composeSet(1104, &ok), QByteArray::fromHex("000100000000000000000000"));
    QVERIFY(ok);

    // Only the level changes: the confirmed activation travels, the hold time is not known.
    confirm({{1098, 1}});
    m_store->setValue(1099, 0.5);
    // One unknown value blocks the whole set. Sending a made-up hold time would overwrite the one
    // in the device.
    QVERIFY(m_codec->composeSet(1099, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(
        logged().contains("invalid parameter value for command f26 channel id 3 parameter (1100)"));

    confirm({{1100, 20u}});
    // The level isn't set again: the pending 0.5 has outlived the failed attempt and goes out as
    // soon as the hold time is known.
    QCOMPARE(m_codec->composeSet(1099, &ok).toHex(),
             QByteArray("03010000") + f32(0.5f).toHex() + "14000000");
    QVERIFY(ok);
}

void TestPdZep::blockTravelsWhole()
{
    // Index 9 of this command has no parameters, so 0 are found where 1 is expected, and the
    // result is empty instead of a partial list.
    QCOMPARE(m_codec->newValues(0x0F26, 9, 1), QList<QVariant>());
    QVERIFY(logged().contains(
        "invalid parameter count command f26 channel id 9 expected params 1 params 0"));
    confirm({{1131, 1u}, {1132, 0u}, {1133, 1u}, {1134, 70000u}});
    m_store->setValue(1132, 1u);
    // The pending 1 for 1132 replaces its confirmed 0, while the other three come from the
    // confirmed values. The list is in id order.
    QCOMPARE(m_codec->newValues(0x0F2C, 0, 4), (QList<QVariant>{1u, 1u, 1u, 70000u}));
}

void TestPdZep::otherLayouts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariantHash>("values");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("gain 3") << 1081 << QVariantHash{{"1081", 2.0}}
                            << QByteArray::fromHex("03000000") + f32(2.0f);
    // This block has no index byte, and its fields are ordered 1113, 1114, 1111, 1112, so 5 and 6
    // come last.
    QTest::newRow("muxer, no index")
        << 1111 << QVariantHash{{"1113", 1}, {"1114", 0}, {"1111", 5}, {"1112", 6}}
        << QByteArray::fromHex("01000506");
    QTest::newRow("adc 2") << 1128 << QVariantHash{{"1128", true}} << QByteArray::fromHex("0201");
    // The hold time begins at offset 5, behind the index, a zero byte and three flags, so it can't
    // be accessed as an aligned 32-bit word.
    QTest::newRow("digital channel 1, unaligned hold time")
        << 1136 << QVariantHash{{"1136", 1}, {"1137", 0}, {"1138", 1}, {"1139", 0x01020304}}
        << QByteArray::fromHex("01000100010403020"
                               "1");
    // Byte arrays are copied behind the index without any change of byte order.
    QTest::newRow("device parameter, raw bytes")
        << 1118 << QVariantHash{{"1118", QByteArray::fromHex("c0a80001")}}
        << QByteArray::fromHex("02c0a80001");
    // Five floats without an index; the whole numbers must be converted to floats, not copied as
    // integers.
    QTest::newRow("fan control")
        << 1180 << QVariantHash{{"1180", 20}, {"1181", 60}, {"1182", 0.5}, {"1183", 1}, {"1184", 2}}
        << f32(20) + f32(60) + f32(0.5) + f32(1) + f32(2);
}

void TestPdZep::otherLayouts()
{
    QFETCH(int, id);
    QFETCH(QVariantHash, values);
    QFETCH(QByteArray, payload);
    // Only confirmed values are used here, which shows that composing a set doesn't depend on a
    // pending change.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_store->update(it.key().toInt(), it.value(), 0);
    bool ok = false;
    QCOMPARE(m_codec->composeSet(id, &ok).toHex(), payload.toHex());
    QVERIFY(ok);
}

void TestPdZep::identifyAnswer()
{
    QSignalSpy versions(m_codec.data(), &PdZep_v2::protocolVersion);
    // One byte short of 54, the answer must be dropped as a whole: the version stays 0 and no
    // signal is sent, or timings would be unlocked by a truncated answer.
    QVERIFY(m_codec->parameterData(0x0100, identify(2).left(53)).isEmpty());
    QCOMPARE(m_codec->currentProtocolVersion(), 0u);
    QCOMPARE(versions.size(), 0);

    const Pairs pairs = m_codec->parameterData(0x0100, identify(2));
    // The protocol (1009) comes ahead of the firmware (1008), although the firmware byte comes
    // earlier in the answer.
    QCOMPARE(ids(pairs), (QList<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1009, 1008}));
    QCOMPARE(pairs[0].second.toULongLong(), 0x0807060504030201ULL);
    QCOMPARE(pairs[1].second.toULongLong(), 42ULL);
    QCOMPARE(pairs[2].second.toString(), QStringLiteral("PD device"));
    QCOMPARE(pairs[5].second.toUInt(), 3u); // software
    QCOMPARE(pairs[7].second.toUInt(), 2u); // protocol
    QCOMPARE(pairs[8].second.toUInt(), 7u); // firmware
    QCOMPARE(versions.size(), 1);
    QCOMPARE(versions[0][0].toUInt(), 2u);
    QCOMPARE(m_codec->currentProtocolVersion(), 2u);
}

void TestPdZep::identifyDescriptorWithoutNul()
{
    // All 32 bytes are text here. Reading on until a NUL would pull the type and version bytes
    // behind the field into the string.
    const Pairs pairs = m_codec->parameterData(0x0100, identify(2, QByteArray(32, 'A')));
    QCOMPARE(pairs[2].second.toString(), QString(32, 'A'));
}

void TestPdZep::measurementState_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("values");

    // The first byte is the state, the second the number of channel states, and one byte for each
    // of them follows.
    QTest::newRow("two channel states")
        << QByteArray::fromHex("01021324") << QList<int>{1010, 1014, 1015}
        << QList<int>{1, 0x13, 0x24};
    // Two states are announced and one is present, so nothing is decoded, not even the state in
    // byte 0.
    QTest::newRow("count beyond the payload")
        << QByteArray::fromHex("010213") << QList<int>{} << QList<int>{};
    // An unknown channel loses only its own entry; 1010 is still delivered.
    QTest::newRow("unknown channel skipped")
        << QByteArray::fromHex("010105") << QList<int>{1010} << QList<int>{1};
    QTest::newRow("too short") << QByteArray::fromHex("01") << QList<int>{} << QList<int>{};
}

void TestPdZep::measurementState()
{
    QFETCH(QByteArray, payload);
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, values);
    const Pairs pairs = m_codec->parameterData(0x0F41, payload);
    // The :: is needed because the fetched column named ids hides the helper function of the same
    // name.
    QCOMPARE(::ids(pairs), ids);
    for (int i = 0; i < pairs.size(); ++i) {
        const QVariant value = pairs[i].second;
        // The first pair is the plain measurement state; the pairs after it hold an
        // st_ChannelMeasState.
        const int number = i == 0 ? int(value.toUInt()) : value.value<st_ChannelMeasState>().state;
        QCOMPARE(number, values[i]);
    }
}

void TestPdZep::gatingAnswer()
{
    // For source 0 only the activation is reported; the zero level and hold time in the answer
    // must not appear as parameters.
    Pairs pairs = m_codec->parameterData(0x0F46, QByteArray::fromHex("000100000000000000000000"));
    QCOMPARE(ids(pairs), QList<int>{1104});
    QCOMPARE(pairs[0].second.toUInt(), 1u);

    pairs = m_codec->parameterData(0x0F46, QByteArray::fromHex("03010000") + f32(0.5f) + u32(20));
    // The hold time is returned ahead of the level, although the level comes first in the payload.
    QCOMPARE(ids(pairs), (QList<int>{1098, 1100, 1099}));
    QCOMPARE(pairs[1].second.toUInt(), 20u);
    QCOMPARE(pairs[2].second.toDouble(), 0.5);
}

void TestPdZep::filterAnswerForUnknownIndex()
{
    QVERIFY(m_codec->parameterData(0x0F45, QByteArray::fromHex("05000000")).isEmpty());
    QVERIFY(logged().contains("invalid filter id 5"));
}

void TestPdZep::countsBeyondThePayload_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");

    // The count byte names more values than the answer carries.
    QTest::newRow("trigger, 3 values, 2 present")
        << 0x0F44
        << QByteArray::fromHex("0003000001000000") + f32(0.5f) + u32(10) + u32(1) + u32(2);
    QTest::newRow("trigger, 255 values, none present")
        << 0x0F44 << QByteArray::fromHex("00ff000001000000") + f32(0.5f) + u32(10);
    QTest::newRow("filter, 2 coefficients, 1 present")
        << 0x0F45 << QByteArray::fromHex("00020000") + f32(1.0f);
    QTest::newRow("filter, 255 coefficients, none present")
        << 0x0F45 << QByteArray::fromHex("20ff0000");
}

void TestPdZep::countsBeyondThePayload()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QVERIFY(m_codec->parameterData(quint16(command), payload).isEmpty());
    QVERIFY(logged().contains(QStringLiteral("invalid data length  %1").arg(payload.size())));
    // One value fewer in the count is decoded.
    QByteArray fitting = payload;
    // Works out the count that fits the bytes present, with a head of 16 bytes for a trigger and 4
    // for a filter: (24 - 16) / 4 = 2 in the first row and 0 in the rows without values, which
    // must still decode.
    fitting[1] = char((payload.size() - (command == 0x0F44 ? 16 : 4)) / 4);
    QVERIFY(!m_codec->parameterData(quint16(command), fitting).isEmpty());
}

void TestPdZep::gainLevels_data()
{
    QTest::addColumn<QByteArray>("payload");
    // A refused answer and an empty list are different results: decoded says whether a pair is
    // returned, levels what it contains. In the explicit rows a bad count or a NaN gives a pair
    // with an empty list.
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QVariantList>("levels");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const QByteArray range = QByteArray::fromHex("03010000");
    // From 0 to 10 in steps of 2.5 there are 4 steps and so 5 levels, with both ends included.
    QTest::newRow("range") << range + f32(0) + f32(10) + f32(2.5f) << true
                           << QVariantList{0.0f, 2.5f, 5.0f, 7.5f, 10.0f};
    QTest::newRow("range, count 0 gives the end")
        << range + f32(5) + f32(5) + f32(1) << true << QVariantList{5.0f};
    // The end lies below the start, so no step fits and the list holds the end value 1 alone.
    QTest::newRow("range, backwards gives the end")
        << range + f32(5) + f32(1) + f32(1) << true << QVariantList{1.0f};
    QTest::newRow("range, too short") << range + f32(0) + f32(10) << false << QVariantList{};
    QTest::newRow("range, step 0") << range + f32(0) + f32(10) + f32(0) << false << QVariantList{};
    QTest::newRow("range, NaN start")
        << range + f32(nan) + f32(10) + f32(1) << false << QVariantList{};
    QTest::newRow("range, infinite end")
        << range + f32(0) + f32(inf) + f32(1) << false << QVariantList{};
    // 10 / 1e-30 is about 1e31 steps, far beyond what an int can count, so the check must come
    // before any conversion or allocation.
    QTest::newRow("range, tiny step")
        << range + f32(0) + f32(10) + f32(1e-30f) << false << QVariantList{};
    // The limit is 4096 steps. A range of exactly 4096 is accepted and gives 4097 levels, because
    // the end is added to them.
    QTest::newRow("range, 4097 levels")
        << range + f32(0) + f32(4097) + f32(1) << false << QVariantList{};
    QTest::newRow("range, 4096 levels")
        << range + f32(0) + f32(4096) + f32(1) << true << QVariantList{};

    const QByteArray explicitForm = QByteArray::fromHex("03000000");
    QTest::newRow("explicit") << explicitForm + u32(2) + f32(1) + f32(2) << true
                              << QVariantList{1.0f, 2.0f};
    QTest::newRow("explicit, 3 announced, 2 present")
        << explicitForm + u32(3) + f32(1) + f32(2) << true << QVariantList{};
    // 0x40000001 x 4 is 0x100000004, which is cut to 4 in 32 bits and would then match the four
    // bytes present. The length check has to hold without that wrap.
    QTest::newRow("explicit, count overflowing 32 bits")
        << explicitForm + u32(0x40000001) + f32(1) << true << QVariantList{};
    QTest::newRow("explicit, NaN level")
        << explicitForm + u32(2) + f32(1) + f32(nan) << true << QVariantList{};
    QTest::newRow("explicit, too short") << explicitForm << false << QVariantList{};
}

void TestPdZep::gainLevels()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, decoded);
    QFETCH(QVariantList, levels);

    const Pairs pairs = m_codec->parameterData(0x0F48, payload);
    QCOMPARE(!pairs.isEmpty(), decoded);
    if (!decoded) {
        QVERIFY(logged().contains("invalid data length for gain id 3"));
        return;
    }
    QCOMPARE(ids(pairs), QList<int>{1080});
    const QVariantList list = pairs[0].second.toList();
    // This row is recognised by its tag, as 4097 levels aren't spelled out in the table. The tag
    // must match the one in gainLevels_data(), or the list is compared with the row's empty one
    // and the test fails.
    if (QByteArray(QTest::currentDataTag()) == "range, 4096 levels") {
        QCOMPARE(list.size(), 4097);
        QCOMPARE(list.last().toFloat(), 4096.0f);
        return;
    }
    QCOMPARE(list, levels);
}

void TestPdZep::setAnswersAreNotDecoded()
{
    // The payload would be a valid gain of 2.0 for index 3, but it belongs to the set command.
    // Only read answers carry data; 3879 in the log is 0x0F27 in decimal.
    QVERIFY(m_codec->parameterData(0x0F27, QByteArray::fromHex("0300000000000040")).isEmpty());
    QVERIFY(
        logged().contains("no data processing function for command 3879 data 0300000000000040"));
}

void TestPdZep::ackTable()
{
    // Codes 1 to 7 are refusals. 0 counts as accepted, and so do 8 and 9, so a test for "not zero"
    // would be wrong.
    QCOMPARE(m_codec->ackStatus(0), 0);
    for (quint16 code = 1; code <= 7; ++code)
        QCOMPARE(m_codec->ackStatus(code), -1);
    QCOMPARE(m_codec->ackStatus(8), 0);
    QCOMPARE(m_codec->ackStatus(9), 0);
}

void TestPdZep::blocksAndOrder()
{
    // The first id named stands for its block: 1043 is dropped because 1044 already covers trigger
    // 0, and 4711 because it has no command.
    QList<int> reps = m_codec->blockRepresentatives({1049, 1044, 1043, 1099, 1017, 4711}, true);
    QCOMPARE(reps, (QList<int>{1049, 1044, 1099, 1017}));
    // Sorted by command and then by index: 0f22 for 1017, 0f24 with index 0 and 1 for 1044 and
    // 1049, and 0f26 for 1099.
    m_codec->sortByCommand(reps);
    QCOMPARE(reps, (QList<int>{1017, 1044, 1049, 1099}));
    // 1043 has another command, and 1104 shares the command but not the index, so neither counts
    // as part of the block of 1099.
    QCOMPARE(m_codec->sameBlockParameters(1099, true, {1098, 1043, 1100, 1104}),
             (QList<int>{1098, 1100}));
    // The payload announces two channel states and carries none, yet all six ids of the command
    // are named: the answer doesn't have to be decodable for this.
    QList<int> packet = m_codec->parametersOfPacket(0x0F41, QByteArray::fromHex("0302"));
    // Sorted here because the order of the returned ids isn't part of what is checked.
    std::sort(packet.begin(), packet.end());
    QCOMPARE(packet, (QList<int>{1010, 1011, 1012, 1013, 1014, 1015}));
}

// Each of the test programs has its own main(); this one needs an application object but no window
// system.
QTEST_GUILESS_MAIN(TestPdZep)
#include "tst_pdzep.moc"
