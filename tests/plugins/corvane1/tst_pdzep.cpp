/*
 * Pins down the bytes that the PdZep codec writes and reads. composeSet() and composeGet() turn
 * ids and stored values into payloads, and parameterData() turns an answer into pairs of id and
 * value, which the tests compare by order, value and type. Each test works on a fresh
 * CodecUnderTest, whose store supplies the values that go into a set payload. The codec keeps one
 * state between calls, the protocol version taken from an identify answer; the trigger timings are
 * refused while it is 0.
 */
#include "../../core/coretestsupport.h"

#include "common/parameterhandler.h"
#include "protocol/pdzep.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {

using Pairs = PdZepBase::Pairs;
using Values = QList<QPair<int, QVariant>>;

// Low byte first on any host. Negative numbers are passed as their unsigned bit pattern: -1
// becomes ff ff ff ff.
QByteArray le32(quint32 value)
{
    // The buffer needs its full size before the write, because qToLittleEndian() puts four bytes
    // at a raw address and cannot grow the array.
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Takes the bit pattern of the float, not its numeric value: 1.5f is 0x3FC00000 and gives 00 00 c0
// 3f. The copy through memcpy avoids reading a float through an integer pointer.
QByteArray f32(float value)
{
    quint32 raw;
    std::memcpy(&raw, &value, 4);
    return le32(raw);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// An identify answer as the device lays it out: product, serial, descriptor (32 bytes), type,
// subtype, firmware, software, hardware, protocol.
QByteArray identify(quint8 protocol, const QByteArray& descriptor = "PD device")
{
    // The fields add up to 8 + 8 + 32 + 2 + 4 = 54 bytes, so the row that keeps 53 is one byte
    // short. The truncating leftJustified() holds the descriptor at 32 bytes for any length passed
    // in, which keeps the later fields in place.
    return le64(4711) + le64(123456) + descriptor.leftJustified(32, '\0', true) + hex("0201") +
           char(12) + char(8) + char(1) + char(protocol);
}

QVariantList ints(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

// The codec over a store that holds every device-side id of the table.
struct CodecUnderTest
{
    CodecUnderTest()
        : store(nullptr, QStringLiteral("[KEL.data]:"))
        , codec(&store)
    {
        // The ids start without a valid value. A test has to fill every id of a block it wants to
        // compose, otherwise composeSet() refuses it, as the row "block with a value missing"
        // shows.
        for (int id : codec.translator()->parameterIds())
            store.add(id, QVariant());
    }

    // Sets the version the way the device does, through a complete identify answer. This writes to
    // the log, so callers clear the log afterwards.
    void setProtocol(quint8 version) { codec.parameterData(0x0100, identify(version)); }

    // Declared before the codec, which receives its address: members are built in this order and
    // destroyed in reverse, so the store outlives its user.
    ParameterHandler store;
    PdZep codec;
};

} // namespace

class TestPdZep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_log = installRecordingEngine(); }
    void init() { m_log->clear(); }

    void setPayloads_data();
    void setPayloads();
    void getRequests();
    void answers_data();
    void answers();
    void identifySetsTheProtocolVersion();
    void acknowledgeCodes();
    void blockHelpers();

private:
    // Joined into one string, so that a row can look for a fragment of a message instead of the
    // whole text.
    QString logged() const { return m_log->texts(QxtLogger::DebugLevel).join('\n'); }
    RecordingEngine* m_log = nullptr;
};

// Each row fills the store, then asks for the set payload of one id. The payload covers the whole
// block of that id, with its other members taken from the store. Protocol 0 means that no identify
// answer is fed in beforehand.
void TestPdZep::setPayloads_data()
{
    QTest::addColumn<QVariantHash>("confirmed"); // id -> value the device reported
    QTest::addColumn<QVariantHash>("pending");   // id -> value waiting to be written
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("payload"); // empty: refused
    QTest::addColumn<QString>("log");

    // Runs from -100 to 154, so both signs are covered at the largest count that one byte can
    // hold.
    QVariantList gating255;
    for (int i = 0; i < 255; ++i)
        gating255.append(i - 100);
    QVariantList gating256 = gating255;
    gating256.append(7);
    // Gating id 2, the value of 1066, the count 255 as ff and a zero byte; the values follow with
    // four bytes each.
    QByteArray gating255Payload = hex("0201ff00");
    for (int i = 0; i < 255; ++i)
        gating255Payload += le32(quint32(i - 100));

    // The pending 70000 replaces the confirmed 5, and the mode comes from its confirmed value 3.
    // The mode is padded to four bytes, and 70000 is 0x11170, written as 70 11 01 00.
    QTest::newRow("duration alone sends the mode too")
        << QVariantHash{{"1011", 3u}, {"1012", 5u}} << QVariantHash{{"1012", 70000u}} << 0 << 1012
        << hex("0300000070110100") << QString();
    QTest::newRow("trigger timings before identify")
        << QVariantHash{{"1015", 1u}, {"1016", 2}, {"1017", 3u}} << QVariantHash() << 0 << 1015
        << QByteArray() << "protocol version 0 not supported";
    // Four fields of eight bytes: index 1 with its padding, 50000000 (0x02FAF080), -1000 in two's
    // complement and 7. Index 1 stands for ids 1015 to 1017; the answer row with index 0 yields
    // 1018 to 1020.
    QTest::newRow("trigger timings after identify") << QVariantHash{{"1015", Q_UINT64_C(50000000)},
                                                                    {"1016", Q_INT64_C(-1000)},
                                                                    {"1017", Q_UINT64_C(7)}}
                                                    << QVariantHash() << 2 << 1016
                                                    << hex("010000000000000080f0fa0200000000"
                                                           "18fcffffffffffff0700000000000000")
                                                    << QString();
    // Index 0, the values of 1022 and 1023, the count 2, then the two values as signed 32-bit
    // numbers.
    QTest::newRow("trigger list") << QVariantHash{{"1022", 1u},
                                                  {"1023", 2u},
                                                  {"1024", ints({5, -1})}}
                                  << QVariantHash() << 0 << 1024 << hex("0001020205000000ffffffff")
                                  << QString();
    // An empty list is a valid value and is sent as count 0, unlike an id that has no value at
    // all.
    QTest::newRow("empty filter list") << QVariantHash{{"1028", QVariantList()}} << QVariantHash()
                                       << 0 << 1028 << hex("01000000") << QString();
    QTest::newRow("gating of 255 values")
        << QVariantHash{{"1066", 1u}, {"1067", gating255}} << QVariantHash() << 0 << 1066
        << gating255Payload << QString();
    // 256 no longer fits the count byte. The block is refused and not sent with a count wrapped to
    // 0.
    QTest::newRow("gating of 256 values")
        << QVariantHash{{"1066", 1u}, {"1067", gating256}} << QVariantHash() << 0 << 1067
        << QByteArray() << "too many gating parameters trigger: id 2  param count:  256";
    // The wire order does not follow the ids. The value of 1076 comes first, then the count and
    // the list of 1075, whereas for 1066 and 1067 the list has the higher id.
    QTest::newRow("ADC1 overflow gating, values at the lower id")
        << QVariantHash{{"1075", ints({9})}, {"1076", 1u}} << QVariantHash() << 0 << 1075
        << hex("0501010009000000") << QString();
    // The pending value is a double and still goes out as a four-byte float.
    QTest::newRow("gain") << QVariantHash{{"1048", 1.0f}} << QVariantHash{{"1048", 2.5}} << 0
                          << 1048 << (hex("03000000") + f32(2.5f)) << QString();
    // The bytes are 1086, 1087, 1084 and 1085 in this order. No index precedes them, just as the
    // get request for 1084 is empty.
    QTest::newRow("muxer without index byte")
        << QVariantHash{{"1084", 4u}, {"1085", 3u}, {"1086", 1u}, {"1087", 0u}} << QVariantHash()
        << 0 << 1084 << hex("01000403") << QString();
    // The stored 2 is sent as 1, since the inversion is a flag. The leading 01 selects the
    // converter.
    QTest::newRow("ADC inversion of any true value")
        << QVariantHash{{"1107", 2}} << QVariantHash() << 0 << 1107 << hex("0101") << QString();
    // Index 0, then one byte each for 1111 to 1113 and four bytes for 1114. Of the 256 only the
    // low byte 00 is expected, while the wider hold time keeps 70000 whole.
    QTest::newRow("hold time above 255, inversion 256")
        << QVariantHash{{"1111", 256u}, {"1112", 1u}, {"1113", 0u}, {"1114", 70000u}}
        << QVariantHash() << 0 << 1113 << hex("0000010070110100") << QString();
    // The leading 03 is the index of the text, not its length, although "abc" happens to have
    // three characters. The next row makes the difference visible: 04 stands before five
    // characters.
    QTest::newRow("device text") << QVariantHash{{"1098", QStringLiteral("abc")}} << QVariantHash()
                                 << 0 << 1098 << hex("03616263") << QString();
    // The literal is split because a hex escape takes in every hex digit that follows it; written
    // in one piece, the digits of 52922 would become part of the escape.
    QTest::newRow("device number as its text")
        << QVariantHash{{"1095", 52922}} << QVariantHash() << 0 << 1095
        << QByteArray("\x04"
                      "52922")
        << QString();
    // 1023 was never given a value. The message names the command in hex and the id by its table
    // name.
    QTest::newRow("block with a value missing")
        << QVariantHash{{"1022", 1u}, {"1024", ints({})}} << QVariantHash() << 0 << 1024
        << QByteArray()
        << "invalid parameter value for command f24 channel id 0 parameter "
           "(1023)Trigger0Type";
    // An empty log column means here that the log is not checked at all, whereas answers() demands
    // an empty log in that case.
    QTest::newRow("read only") << QVariantHash{{"1045", 1.0f}} << QVariantHash() << 0 << 1045
                               << QByteArray() << QString();
}

void TestPdZep::setPayloads()
{
    QFETCH(QVariantHash, confirmed);
    QFETCH(QVariantHash, pending);
    QFETCH(int, protocol);
    QFETCH(int, id);
    QFETCH(QByteArray, payload);
    QFETCH(QString, log);
    CodecUnderTest t;
    // Confirmed values go in first through update(), then setValue() lays the waiting ones over
    // them. That is how one id can carry both.
    for (auto it = confirmed.constBegin(); it != confirmed.constEnd(); ++it)
        t.store.update(it.key().toInt(), it.value(), 0);
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        t.store.setValue(it.key().toInt(), it.value());
    if (protocol)
        t.setProtocol(quint8(protocol));
    m_log->clear();

    bool ok = false;
    const QByteArray composed = t.codec.composeSet(id, &ok);
    QCOMPARE(composed.toHex(), payload.toHex());
    // A refusal is reported twice, as an empty payload and as a cleared flag, and the two must
    // agree.
    QCOMPARE(ok, !payload.isEmpty());
    if (!log.isEmpty())
        QVERIFY2(logged().contains(log), qPrintable(logged()));
}

void TestPdZep::getRequests()
{
    CodecUnderTest t;
    // A get request carries the index byte of its block, or nothing where the command has only one
    // block. 1045 asks with 03 and 1011 with an empty payload.
    const QList<QPair<int, QByteArray>> requests{
        {1013, QByteArray()}, {1001, QByteArray()}, {1011, QByteArray()},
        {1084, QByteArray()}, {1089, hex("01")},    {1017, hex("01")},
        {1045, hex("03")},    {1146, hex("07")},    {1099, hex("07")},
    };
    for (const auto& request : requests) {
        bool ok = false;
        QCOMPARE(t.codec.composeGet(request.first, &ok).toHex(), request.second.toHex());
        QVERIFY(ok);
    }
    // The flag starts out true, so composeGet() has to clear it. An empty payload alone proves
    // nothing, since several valid requests above are empty too.
    bool ok = true;
    QVERIFY(t.codec.composeGet(1010, &ok).isEmpty());
    QVERIFY(!ok);
}

void TestPdZep::answers_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<Values>("values"); // empty: refused
    QTest::addColumn<QString>("log");

    // Unsigned on purpose: answers() compares the type of each value as well, and a plain int
    // would fail.
    const auto u = [](uint v) { return QVariant(v); };
    // The three aa bytes are padding and must be ignored; 10 27 00 00 is 10000.
    QTest::newRow("measurement mode") << 0x0F40 << hex("02aaaaaa10270000") << 0
                                      << Values{{1011, u(2)}, {1012, u(10000)}} << QString();
    QTest::newRow("measurement mode short")
        << 0x0F40 << hex("02000000102700") << 0 << Values{}
        << "PdZep::receiveMeasurementMode(const QByteArray&) invalid data length";
    QTest::newRow("measurement state")
        << 0x0F41 << hex("0307") << 0 << Values{{1013, u(3)}} << QString();
    QTest::newRow("measurement state empty")
        << 0x0F41 << QByteArray() << 0 << Values{} << " invalid data length";
    // The layout of the set payload with index 0. The middle value is read back as signed, the
    // other two as unsigned.
    QTest::newRow("trigger timings")
        << 0x0F42 << (hex("0000000000000000") + le64(200000000) + le64(quint64(-5)) + le64(9)) << 2
        << Values{{1018, QVariant::fromValue(Q_UINT64_C(200000000))},
                  {1019, QVariant::fromValue(Q_INT64_C(-5))},
                  {1020, QVariant::fromValue(Q_UINT64_C(9))}}
        << QString();
    QTest::newRow("trigger timings before identify")
        << 0x0F42 << QByteArray(32, '\0') << 0 << Values{} << "protocol version 0 not supported";
    QTest::newRow("trigger timings short")
        << 0x0F42 << QByteArray(31, '\0') << 2 << Values{} << " invalid data length";
    QTest::newRow("trigger without values")
        << 0x0F44 << hex("00010200") << 0
        << Values{{1022, u(1)}, {1023, u(2)}, {1024, QVariantList()}} << QString();
    QTest::newRow("trigger values")
        << 0x0F44 << hex("0001020203000000feffffff") << 0
        << Values{{1022, u(1)}, {1023, u(2)}, {1024, ints({3, -2})}} << QString();
    QTest::newRow("trigger short")
        << 0x0F44 << hex("000102") << 0 << Values{} << " invalid data length  3";
    // Three values are announced, which takes 4 + 3 * 4 = 16 bytes, but only 8 are there. The
    // answer is refused as a whole, without the one value that did arrive.
    QTest::newRow("trigger count beyond the payload")
        << 0x0F44 << hex("0001020303000000") << 0 << Values{} << " invalid data length  8";
    QTest::newRow("trigger of another index")
        << 0x0F44 << hex("01010200") << 0 << Values{} << " invalid channel id 1";
    QTest::newRow("filter") << 0x0F45 << hex("0101000005000000") << 0 << Values{{1028, ints({5})}}
                            << QString();
    QTest::newRow("filter short") << 0x0F45 << hex("010100") << 0 << Values{}
                                  << " invalid data length  3";
    QTest::newRow("filter count beyond the payload")
        << 0x0F45 << hex("0002000005000000") << 0 << Values{} << " invalid data length  8";
    QTest::newRow("filter of no filter")
        << 0x0F45 << hex("02000000") << 0 << Values{} << " invalid filter id 2";
    // The pairs come in wire order, 1079 before 1078, and answers() compares them position by
    // position.
    QTest::newRow("gating ADC2 overflow") << 0x0F46 << hex("0601010004000000") << 0
                                          << Values{{1079, u(1)}, {1078, ints({4})}} << QString();
    QTest::newRow("gating short") << 0x0F46 << hex("060100") << 0 << Values{}
                                  << " invalid data length  3";
    QTest::newRow("gating count beyond the payload")
        << 0x0F46 << hex("0601020004000000") << 0 << Values{} << " invalid data length  8";
    QTest::newRow("gating of no source")
        << 0x0F46 << hex("08000000") << 0 << Values{} << " invalid gating id 8";
    QTest::newRow("gain") << 0x0F47 << (hex("02000000") + f32(1.5f)) << 0
                          << Values{{1043, QVariant(1.5f)}} << QString();
    // Bytes beyond the expected length are ignored. Only an answer that is too short is refused.
    QTest::newRow("gain with trailing bytes")
        << 0x0F47 << (hex("02000000") + f32(1.5f) + hex("ffffffff")) << 0
        << Values{{1043, QVariant(1.5f)}} << QString();
    QTest::newRow("gain short") << 0x0F47 << hex("02000000000000") << 0 << Values{}
                                << "[KEL.PdZep]: invalid data length  7";
    QTest::newRow("gain of no stage")
        << 0x0F47 << (hex("06000000") + f32(1.0f)) << 0 << Values{} << " invalid gain id 6";
    QTest::newRow("gain parameters")
        << 0x0F48 << (hex("05000000") + f32(-1.0f) + f32(20.0f) + f32(0.5f)) << 0
        << Values{{1055, QVariant(-1.0f)}, {1056, QVariant(20.0f)}, {1057, QVariant(0.5f)}}
        << QString();
    QTest::newRow("gain parameters short") << 0x0F48 << QByteArray(15, '\0') << 0 << Values{}
                                           << "[KEL.PdZep]: invalid data length  15";
    // The same byte order as in the set row for the muxer: 1086, 1087, 1084, 1085.
    QTest::newRow("muxer") << 0x0F4A << hex("01000403") << 0
                           << Values{{1086, u(1)}, {1087, u(0)}, {1084, u(4)}, {1085, u(3)}}
                           << QString();
    QTest::newRow("muxer short") << 0x0F4A << hex("010004") << 0 << Values{}
                                 << " invalid data length  3";
    // The 05 is read as a flag and yields a bool, not a number.
    QTest::newRow("ADC") << 0x0F4B << hex("0205") << 0 << Values{{1108, true}} << QString();
    QTest::newRow("ADC short") << 0x0F4B << hex("02") << 0 << Values{} << " invalid data length  1";
    QTest::newRow("ADC of no converter")
        << 0x0F4B << hex("0401") << 0 << Values{} << " invalid parameter mapping";
    QTest::newRow("digital channel")
        << 0x0F4C << hex("0701000170110100") << 0
        << Values{{1146, u(1)}, {1147, u(0)}, {1148, u(1)}, {1149, u(70000)}} << QString();
    QTest::newRow("digital channel short")
        << 0x0F4C << hex("07010001701101") << 0 << Values{} << " invalid data length  7";
    // The index takes four bytes including padding and the time eight, hence the 12 bytes that the
    // next row misses by one.
    QTest::newRow("time stamp") << 0x0F5C << (hex("01000000") + le64(1000000)) << 0
                                << Values{{1089, QVariant::fromValue(Q_UINT64_C(1000000))}}
                                << QString();
    QTest::newRow("time stamp short") << 0x0F5C << (hex("01000000") + le64(1).left(7)) << 0
                                      << Values{} << " invalid data length: needed 12 got 11";
    // The index alone is a complete answer with an empty value; only a payload without an index is
    // refused.
    QTest::newRow("device configuration, index alone")
        << 0x0F83 << hex("00") << 0 << Values{{1092, QByteArray()}} << QString();
    // What follows the index is handed on as raw bytes, without any conversion to text or number.
    QTest::newRow("device configuration")
        << 0x0F83 << hex("0403bace") << 0 << Values{{1095, hex("03bace")}} << QString();
    QTest::newRow("device configuration empty")
        << 0x0F83 << QByteArray() << 0 << Values{} << " invalid data length  0";
    QTest::newRow("identify short")
        << 0x0100 << identify(2).left(53) << 0 << Values{} << " invalid data length  53";
    // The message prints the command in decimal: 0x0F20 is 3872.
    QTest::newRow("set answer has no decoder")
        << 0x0F20 << hex("00") << 0 << Values{} << "no data processing function for command 3872";
}

void TestPdZep::answers()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, protocol);
    QFETCH(Values, values);
    QFETCH(QString, log);
    CodecUnderTest t;
    if (protocol)
        t.setProtocol(quint8(protocol));
    // Drops what setProtocol() has logged. Without this, the check for an empty log below would
    // fail in every row that uses a protocol version.
    m_log->clear();

    const Pairs pairs = t.codec.parameterData(quint16(command), payload);
    // A failed QCOMPARE leaves the function, so the loop below cannot read past the end of the
    // shorter list.
    QCOMPARE(pairs.size(), values.size());
    for (int i = 0; i < pairs.size(); ++i) {
        QCOMPARE(pairs.at(i).first, values.at(i).first);
        QCOMPARE(pairs.at(i).second, values.at(i).second);
        // Compared separately, because QVariant can treat numbers of different types as equal.
        QCOMPARE(pairs.at(i).second.userType(), values.at(i).second.userType());
    }
    if (log.isEmpty())
        QVERIFY2(logged().isEmpty(), qPrintable(logged()));
    else
        QVERIFY2(logged().contains(log), qPrintable(logged()));
}

void TestPdZep::identifySetsTheProtocolVersion()
{
    CodecUnderTest t;
    QSignalSpy versions(&t.codec, &PdZep::protocolVersion);
    QCOMPARE(t.codec.currentProtocolVersion(), 0u);

    // 31 characters and their zero are read whole; what follows does not belong to them.
    const QByteArray name("A descriptor of 31 characters..");
    QCOMPARE(name.size(), 31);
    Pairs pairs = t.codec.parameterData(0x0100, identify(2, name + '\0'));
    QCOMPARE(pairs.size(), 9);
    // 1009, the protocol version, comes before 1008. The firmware byte 12 is the first of the last
    // four bytes on the wire but is reported last.
    const QList<int> order{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1009, 1008};
    QVariantList read;
    for (int i = 0; i < pairs.size(); ++i) {
        QCOMPARE(pairs.at(i).first, order.at(i));
        read.append(pairs.at(i).second);
    }
    QCOMPARE(read, (QVariantList{QVariant::fromValue(Q_UINT64_C(4711)),
                                 QVariant::fromValue(Q_UINT64_C(123456)), QString::fromLatin1(name),
                                 2u, 1u, 8u, 1u, 2u, 12u}));
    QCOMPARE(t.codec.currentProtocolVersion(), 2u);
    QCOMPARE(versions.size(), 1);
    QVERIFY(logged().contains("set protocol version 2"));

    // A descriptor filling its field without a zero byte ends with the field.
    pairs = t.codec.parameterData(0x0100, identify(1, QByteArray(32, 'Z')));
    QCOMPARE(pairs.at(2).second.toString(), QString(32, QLatin1Char('Z')));
    // Version 1 draws a warning, yet it is taken over and announced like any other.
    QCOMPARE(t.codec.currentProtocolVersion(), 1u);
    QCOMPARE(versions.size(), 2);
    QVERIFY(
        m_log->texts(QxtLogger::WarningLevel).join('\n').contains("invalid protocol version 1"));

    // A refused answer changes nothing.
    QVERIFY(t.codec.parameterData(0x0100, identify(3).left(40)).isEmpty());
    QCOMPARE(t.codec.currentProtocolVersion(), 1u);
    QCOMPARE(versions.size(), 2);
}

// Only the codes 1 to 7 count as failure. Code 0 and the values tried beyond that range, 8 and
// 0xFFFF, are reported as 0.
void TestPdZep::acknowledgeCodes()
{
    CodecUnderTest t;
    QCOMPARE(t.codec.ackStatus(0), 0);
    for (quint16 code = 1; code <= 7; ++code)
        QCOMPARE(t.codec.ackStatus(code), -1);
    QCOMPARE(t.codec.ackStatus(8), 0);
    QCOMPARE(t.codec.ackStatus(0xFFFF), 0);
}

void TestPdZep::blockHelpers()
{
    CodecUnderTest t;
    // Inversion and hold time of digital channel 0 are one block, written once.
    QCOMPARE(t.codec.blockRepresentatives({1111, 1114, 1010}, true), QList<int>{1111});
    // 1010, which has no get request either, goes behind all ids that belong to a command. The
    // list is sorted in place.
    QList<int> order{1106, 1086, 1010, 1033, 1022};
    t.codec.sortByCommand(order);
    QCOMPARE(order, (QList<int>{1022, 1033, 1086, 1106, 1010}));
    // An answer without payload belongs to the block of index 0.
    QCOMPARE(t.codec.parametersOfPacket(0x0F4A, QByteArray()).size(), 4);
    QVERIFY(t.codec.isSetCommand(0x0F63));
    QVERIFY(!t.codec.isSetCommand(0x0F83));
}

// The tests run on a QCoreApplication, without a GUI. The moc output of the class above is
// included in the next line.
QTEST_GUILESS_MAIN(TestPdZep)
#include "tst_pdzep.moc"
