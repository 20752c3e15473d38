/*
 * Exercises TalMessage as a frame codec, a typed writer and reader, and a value compared by id.
 * Well-formed messages are filled, encoded and compared with the same frame built independently by
 * the peer from a JSON description, then decoded or read back. A frame is '#', two hex digits of
 * command, eight of id, two of type, four of data length, the data in hex and a line feed. The
 * remaining tests use handwritten text or data to pin down what happens to incomplete, malformed,
 * oversized and truncated input.
 */
#include "core/tal/talmessage.h"
#include "vanpeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace vanpeer;

// QtTest runs each private slot as a test; a slot ending in _data runs before its namesake and
// supplies the rows that QFETCH reads by column name and type, so both must change together.
class TestTalMessage : public QObject
{
    Q_OBJECT

private slots:
    void encodeDecodeMatchesPeer_data();
    void encodeDecodeMatchesPeer();
    void typedDataMatchesPeer();
    void decodeIgnoresCaseAndTrailingText_data();
    void decodeIgnoresCaseAndTrailingText();
    void decodeIncompleteTextLeavesMessageReset();
    void malformedLineIsConsumedWhole_data();
    void malformedLineIsConsumedWhole();
    void writersRespectLengthLimits();
    void readersStayInsideTheData();
    void indexOutOfRangeLogsAndReturnsZero();
    void comparisonUsesIdsOnly();
    void clearRestartsWritingAndCopiesAreIndependent();
};

namespace {

// The response of the protocol's worked example: cmd 3, id 7, ResponseOk, data 1 and 6 as
// little-endian 32-bit integers.
const QByteArray ExampleResponse = "#03000000070100080100000006000000\n";

// Steps by 7 from 3 and keeps the low byte, so neighbouring bytes differ and a shifted or swapped
// byte shows up. With 40 bytes the sequence passes 255 at index 36 and wraps to 6 at index 37,
// which also covers bytes with the top bit set.
QByteArray pattern(int n)
{
    QByteArray data(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return data;
}

} // namespace

void TestTalMessage::encodeDecodeMatchesPeer_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<uint>("id");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    // The same data as the peer's script describes it, so that the peer builds it itself.
    QTest::addColumn<QJsonValue>("peerData");

    QTest::newRow("empty request") << 3 << 7u << 0 << QByteArray() << QJsonValue("");
    QTest::newRow("one byte") << 10 << 1u << 0 << QByteArray(1, '\x01')
                              << QJsonValue(QJsonArray{QJsonArray{"u8", 1}});
    QTest::newRow("example response")
        << 3 << 7u << 1 << QByteArray::fromHex("0100000006000000")
        << QJsonValue(QJsonArray{QJsonArray{"u32le", 1}, QJsonArray{"u32le", 6}});
    // The command is the largest a byte holds, and the id has its top bit set, so signed handling
    // of either would show in the frame.
    QTest::newRow("high id, failure type")
        << 255 << 0xfffffffeu << 8 << pattern(40) << QJsonValue(QString(pattern(40).toHex()));
    // The largest length the four-digit field can carry. The peer gets a fill instruction instead
    // of 65535 bytes written out in its script.
    QTest::newRow("65535 bytes") << 12 << 0x01020304u << 7 << QByteArray(65535, '\xab')
                                 << QJsonValue(QJsonArray{QJsonArray{"fill", 65535, 0xab}});
}

void TestTalMessage::encodeDecodeMatchesPeer()
{
    QFETCH(int, cmd);
    QFETCH(uint, id);
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(QJsonValue, peerData);

    TalMessage message(static_cast<uchar>(cmd), static_cast<TalMessage::FrameType>(type), id);
    QVERIFY(message.setData(data.constData(), static_cast<ushort>(data.size())));
    const QByteArray frame = message.encode();
    // Each data byte takes two digits; the other 18 characters are '#', 16 header digits and the
    // line feed. Eight bytes therefore give 34.
    QCOMPARE(frame.size(), 2 * data.size() + 18);

    // The id goes through double because QJsonValue has no unsigned integer type; 0xfffffffe
    // passed as an int would arrive as -2, while a double holds every 32-bit value exactly.
    const QByteArray peerFrame =
        encode(QJsonObject{{"cmd", cmd}, {"id", double(id)}, {"type", type}, {"data", peerData}});
    QCOMPARE(frame, peerFrame);

    TalMessage decoded;
    bool wellFormed = false;
    QCOMPARE(
        decoded.decode(peerFrame.constData(), static_cast<uint>(peerFrame.size()), &wellFormed),
        uint(2 * data.size() + 18));
    QVERIFY(wellFormed);
    QCOMPARE(int(decoded.cmd()), cmd);
    QCOMPARE(decoded.messageId(), id);
    QCOMPARE(int(decoded.frameType()), type);
    QCOMPARE(decoded.data(), data);
}

void TestTalMessage::typedDataMatchesPeer()
{
    // Strings are UTF-16 code units; a character outside the basic plane takes two.
    const QString text = QString::fromUtf8("Grüße ✓ \xF0\x9F\x9A\x90");
    TalMessage message(19, TalMessage::Request, 5);
    // The explicit size of 3 is needed because the array begins with a zero byte, which would
    // otherwise end the literal at length 0.
    message << text << QByteArray("\x00\x01\x02", 3);
    message.writeValue<quint8>(200);
    message.writeValue<qint32>(-2, QDataStream::LittleEndian);
    message.writeValue<quint32>(0x01020304u);
    QCOMPARE(message.resetStatus(), TalMessage::StatusOk);

    const QJsonArray items{QJsonArray{"str", text},       QJsonArray{"u16", 3},
                           QJsonArray{"bytes", "000102"}, QJsonArray{"u8", 200},
                           QJsonArray{"i32le", -2},       QJsonArray{"u32", 0x01020304}};
    QCOMPARE(message.encode(), encode(QJsonObject{{"cmd", 19}, {"id", 5}, {"data", items}}));

    TalMessage read(message);
    QString readText;
    QByteArray readBytes;
    quint8 byte = 0;
    qint32 little = 0;
    quint32 big = 0;
    // The data carries no type tags, so the reads must follow the order, widths and byte orders of
    // the writes above.
    read >> readText >> readBytes;
    QVERIFY(read.readValue(byte));
    QVERIFY(read.readValue(little, QDataStream::LittleEndian));
    QVERIFY(read.readValue(big));
    QCOMPARE(readText, text);
    QCOMPARE(readBytes, QByteArray("\x00\x01\x02", 3));
    QCOMPARE(byte, quint8(200));
    QCOMPARE(little, -2);
    QCOMPARE(big, 0x01020304u);
}

void TestTalMessage::decodeIgnoresCaseAndTrailingText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("lower case") << ExampleResponse;
    QTest::newRow("upper case") << ExampleResponse.toUpper();
    QTest::newRow("second frame behind") << ExampleResponse + "#0a0000000900000100ff\n";
    QTest::newRow("start of a frame behind") << ExampleResponse + "#0a00";
    QTest::newRow("garbage behind") << ExampleResponse + "zz\n\n#";
}

void TestTalMessage::decodeIgnoresCaseAndTrailingText()
{
    QFETCH(QByteArray, text);
    TalMessage message;
    bool wellFormed = false;
    QCOMPARE(message.decode(text.constData(), static_cast<uint>(text.size()), &wellFormed), 34u);
    QVERIFY(wellFormed);
    QCOMPARE(message.cmd(), uchar(3));
    QCOMPARE(message.messageId(), 7u);
    QCOMPARE(message.frameType(), TalMessage::ResponseOk);
    QCOMPARE(message.data(), QByteArray::fromHex("0100000006000000"));
}

void TestTalMessage::decodeIncompleteTextLeavesMessageReset()
{
    // Filled beforehand so that the checks at the end prove decode cleared the old command, id,
    // type and data rather than finding them empty.
    TalMessage message(12, TalMessage::ResponseOk, 99);
    message << QString("left over");
    // 33 of the 34 characters: only the closing line feed is missing, yet nothing is consumed, so
    // a caller can wait for more text.
    const QByteArray partial = ExampleResponse.left(33);
    QCOMPARE(message.decode(partial.constData(), static_cast<uint>(partial.size())), 0u);
    QCOMPARE(message.decode(nullptr, 10), 0u);
    QCOMPARE(message.cmd(), uchar(0));
    QCOMPARE(message.messageId(), 0u);
    QCOMPARE(message.frameType(), TalMessage::Request);
    QCOMPARE(message.size(), ushort(0));
}

void TestTalMessage::malformedLineIsConsumedWhole_data()
{
    QTest::addColumn<QByteArray>("line");
    // Read literally, a line announcing more data than it holds would swallow the frames behind
    // it, and one holding more would leave its tail to be read as a frame.
    QTest::newRow("length field too large") << QByteArray("#0a000000010000050102\n");
    QTest::newRow("length field too small") << QByteArray("#0a00000001000001010203\n");
    QTest::newRow("shorter than the header") << QByteArray("#0a0000\n");
    QTest::newRow("odd digit count") << QByteArray("#0a0000000100000101f\n");
    // A bare line feed without '#' also counts as a line, and exactly one character is consumed.
    QTest::newRow("no digits") << QByteArray("\n");
    QTest::newRow("length field of 65535, no data") << QByteArray("#0a0000000100ffff\n");
}

void TestTalMessage::malformedLineIsConsumedWhole()
{
    QFETCH(QByteArray, line);
    const QByteArray text = line + ExampleResponse;
    TalMessage message;
    // Starts as true so that the check below proves decode sets it to false.
    bool wellFormed = true;
    const uint used = message.decode(text.constData(), static_cast<uint>(text.size()), &wellFormed);
    QCOMPARE(used, uint(line.size()));
    QVERIFY(!wellFormed);
    QCOMPARE(message.cmd(), uchar(0));
    QCOMPARE(message.size(), ushort(0));

    // The frame behind the bad line is still read whole.
    QCOMPARE(
        message.decode(text.constData() + used, static_cast<uint>(text.size()) - used, &wellFormed),
        34u);
    QVERIFY(wellFormed);
    QCOMPARE(message.messageId(), 7u);
}

void TestTalMessage::writersRespectLengthLimits()
{
    TalMessage message;
    // The limit applies to the string's byte count, not its characters: 32767 units make 65534
    // bytes and fit a 16-bit count, 32768 make 65536 and do not. The two-byte prefix comes on top.
    message << QString(32767, QChar('x'));
    QCOMPARE(message.status(), TalMessage::StatusOk);
    QCOMPARE(message.data().size(), 2 + 65534);

    message.clear();
    message << QString(32768, QChar('x'));
    QCOMPARE(message.resetStatus(), TalMessage::StatusDataTooLong);
    QCOMPARE(message.status(), TalMessage::StatusOk);
    // The refused string left nothing behind, not even its length prefix, so the byte array below
    // starts in an empty message.
    QCOMPARE(int(message.size()), 0);

    message << QByteArray(65535, 'y');
    QCOMPARE(message.status(), TalMessage::StatusOk);
    QCOMPARE(message.data().size(), 2 + 65535);

    TalMessage other;
    other << QByteArray(65536, 'y');
    QCOMPARE(other.status(), TalMessage::StatusDataTooLong);
    QCOMPARE(int(other.size()), 0);

    // An empty JSON text adds nothing; a document is written raw and read back whole.
    TalMessage json;
    json << QJsonDocument();
    QCOMPARE(int(json.size()), 0);
    const QJsonDocument document(QJsonObject{{"mode", 4}});
    json << document;
    QCOMPARE(json.data(), document.toJson(QJsonDocument::Compact));
    TalMessage readBack(json);
    QJsonDocument target;
    readBack >> target;
    QCOMPARE(target, document);
}

void TestTalMessage::readersStayInsideTheData()
{
    // Reading a string appends to the target, whereas reading a byte array further down replaces
    // what the target held.
    TalMessage message;
    message << QString("ab");
    TalMessage read(message);
    QString target("pre-");
    read >> target;
    QCOMPARE(target, QString("pre-ab"));

    // A string announcing 5 units with 2 present: the target gets those 2, the cursor the end.
    const char shortString[] = {0, 5, 0, 'h', 0, 'i'};
    TalMessage truncated;
    truncated.setData(shortString, sizeof(shortString));
    TalMessage readShort(truncated);
    QString partial;
    readShort >> partial;
    QCOMPARE(partial, QString("hi"));
    quint8 byte = 42;
    QVERIFY(!readShort.readValue(byte));
    // A failed read leaves the caller's variable untouched.
    QCOMPARE(byte, quint8(42));

    // A byte array announcing 300 bytes with 3 present.
    const char shortBytes[] = {1, 44, 'a', 'b', 'c'};
    TalMessage bytes;
    bytes.setData(shortBytes, sizeof(shortBytes));
    // Reading starts at the start of a copy; the original's cursor stays behind what it wrote.
    TalMessage readBytesFrom(bytes);
    QByteArray readBytes("old");
    readBytesFrom >> readBytes;
    QCOMPARE(readBytes, QByteArray("abc"));

    char block[4] = {};
    TalMessage oneByte;
    oneByte.setData("z", 1);
    TalMessage readOneByte(oneByte);
    // Unlike readValue, a readBlock that comes up short still copies the bytes present before it
    // returns false.
    QVERIFY(!readOneByte.readBlock(block, 4));
    QCOMPARE(block[0], 'z');
}

void TestTalMessage::indexOutOfRangeLogsAndReturnsZero()
{
    TalMessage message;
    message.setData("abc", 3);
    QCOMPARE(message[2], 'c');
    // Must precede the access that logs; QtTest also fails the test if the announced warning never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, "Index out of range");
    QCOMPARE(int(message[3]), 0);
}

void TestTalMessage::comparisonUsesIdsOnly()
{
    const TalMessage a(3, TalMessage::Request, 12);
    const TalMessage b(15, TalMessage::ResponseOk, 12);
    // As a signed number this id would be negative and sort below 12, so the two order checks
    // require an unsigned comparison.
    const TalMessage high(3, TalMessage::Request, 0x80000000u);
    QVERIFY(a == b);
    QVERIFY(!(a != b));
    QVERIFY(a < high);
    QVERIFY(high > a);
}

void TestTalMessage::clearRestartsWritingAndCopiesAreIndependent()
{
    TalMessage message(12, TalMessage::Request, 4);
    message.writeValue<quint32>(0xdeadbeefu);
    const TalMessage copy(message);
    // Drops the data and moves writing back to the start but keeps command and id; the single byte
    // written next is then the whole content.
    message.clear();
    message.writeValue<quint8>(9);
    QCOMPARE(message.data(), QByteArray(1, '\x09'));
    QCOMPARE(message.cmd(), uchar(12));
    QCOMPARE(message.messageId(), 4u);
    QCOMPARE(copy.data(), QByteArray::fromHex("deadbeef"));

    // The empty default message encodes to '#', sixteen zeros and a line feed.
    QCOMPARE(TalMessage().encode(), QByteArray("#0000000000000000\n"));
}

// Needs only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTalMessage)
#include "tst_talmessage.moc"
