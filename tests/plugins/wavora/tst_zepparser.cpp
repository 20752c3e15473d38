/*
 * Tests the wire format of ZEP packets in both directions: toByteArray() writes a frame and
 * onParseData() reads a byte stream back into packets. A request is command, length and payload;
 * an answer sets the top bit of the command word and puts acknowledge code and state word before
 * the length. The parser keeps an unfinished frame between calls and emits zepPacket for each
 * completed one, so a single call may yield no packet or several. Collector gathers them in a list
 * for comparison, and reset() throws a partial frame away.
 */
#include "zeppacket.h"
#include "zepparser.h"

#include <QtTest>

namespace {

ZepPacket answer(quint16 command, quint16 ack, quint16 state, const QByteArray& data)
{
    ZepPacket packet;
    packet.command = command;
    packet.response = 1;
    packet.ackCode = ack;
    packet.stateCode = state;
    packet.data = data;
    return packet;
}

// Compares field by field, including the response flag, so a request is not mistaken for an answer
// with the same command and data.
bool same(const ZepPacket& a, const ZepPacket& b)
{
    return a.command == b.command && a.response == b.response && a.ackCode == b.ackCode &&
           a.stateCode == b.stateCode && a.data == b.data;
}

// Collects the packets a parser completes.
struct Collector
{
    // The lambda holds this object's address, so a Collector must stay in place and outlive any
    // parsing. Parser and collector share a thread, so the list is up to date as soon as
    // onParseData() returns.
    explicit Collector(ZepParser& parser)
    {
        QObject::connect(&parser, &ZepParser::zepPacket,
                         [this](const ZepPacket& packet) { packets.append(packet); });
    }
    QList<ZepPacket> packets;
};

// An answer frame written byte by byte from the layout: header word with the response flag,
// acknowledge code, state word, length, payload; all little-endian.
const QByteArray answerFrame = QByteArray::fromHex("018100000180010003");

} // namespace

class TestZepParser : public QObject
{
    Q_OBJECT

private slots:
    void framesOfPackets_data();
    void framesOfPackets();
    void payloadLimit();
    void splitAtEveryOffset();
    void byteByByte();
    void severalFramesInOneChunk();
    void responseFlagOfTheHeaderWord_data();
    void responseFlagOfTheHeaderWord();
    void resetDropsAPartialFrame();
    void texts_data();
    void texts();
};

void TestZepParser::framesOfPackets_data()
{
    QTest::addColumn<ZepPacket>("packet");
    QTest::addColumn<QByteArray>("frame");

    ZepPacket request;
    request.command = 0x0303;
    QTest::newRow("request without data") << request << QByteArray::fromHex("03030000");
    // The earlier row holds its own copy, so the same packet can be changed and used again.
    request.command = 0x030A;
    request.data = QByteArray::fromHex("e8030000");
    QTest::newRow("request with data") << request << QByteArray::fromHex("0a030400e8030000");
    QTest::newRow("answer") << answer(0x0101, 0, 0x8001, QByteArray::fromHex("03"))
                            << answerFrame;
    // 15 83 is 0x8315, command 0x0315 with the response bit. Then come acknowledge code 5, state
    // word 0xC00B and length 0.
    QTest::newRow("answer without data")
        << answer(0x0315, 5, 0xC00B, QByteArray()) << QByteArray::fromHex("158305000bc00000");
}

// Runs each row both ways, so writer and parser are checked against the same fixed bytes and not
// merely against each other.
void TestZepParser::framesOfPackets()
{
    QFETCH(ZepPacket, packet);
    QFETCH(QByteArray, frame);
    QCOMPARE(packet.toByteArray().toHex(), frame.toHex());

    ZepParser parser;
    Collector got(parser);
    parser.onParseData(frame);
    QCOMPARE(got.packets.size(), 1);
    QVERIFY(same(got.packets.first(), packet));
}

void TestZepParser::payloadLimit()
{
    ZepPacket packet;
    packet.command = 0x031B;
    // The length field has 16 bits, which makes 65535 the largest payload; it is written as ff ff.
    packet.data = QByteArray(65535, 'x');
    const QByteArray frame = packet.toByteArray();
    QCOMPARE(frame.size(), 4 + 65535);
    QCOMPARE(frame.mid(2, 2).toHex(), QByteArray("ffff"));

    ZepParser parser;
    Collector got(parser);
    parser.onParseData(frame);
    QCOMPARE(got.packets.size(), 1);
    QCOMPARE(got.packets.first().data.size(), 65535);

    // One byte more no longer fits the length field. The packet then gives an empty array, so
    // callers have to check for that instead of sending a frame with a wrapped length.
    packet.data.append('y');
    QVERIFY(packet.toByteArray().isEmpty());
}

void TestZepParser::splitAtEveryOffset()
{
    const ZepPacket expected = answer(0x0101, 0, 0x8001, QByteArray::fromHex("03"));
    // Both ends are included: at 0 and at 9 one of the two chunks is empty, which must neither
    // complete nor disturb a frame.
    for (int at = 0; at <= answerFrame.size(); ++at) {
        ZepParser parser;
        Collector got(parser);
        parser.onParseData(answerFrame.left(at));
        parser.onParseData(answerFrame.mid(at));
        QVERIFY2(got.packets.size() == 1, qPrintable(QString::number(at)));
        QVERIFY2(same(got.packets.first(), expected), qPrintable(QString::number(at)));
    }
}

void TestZepParser::byteByByte()
{
    // 300 is 0x012C, so both length bytes matter. Reading only the low one would end the payload
    // after 44 bytes.
    const QByteArray payload(300, 'p');
    const QByteArray frame = answer(0x031B, 0, 0x8001, payload).toByteArray();
    ZepParser parser;
    Collector got(parser);
    for (char byte : frame) {
        // Checked before each byte goes in, so the packet may appear with the last of the 308
        // bytes and no sooner.
        QVERIFY(got.packets.isEmpty());
        parser.onParseData(QByteArray(1, byte));
    }
    QCOMPARE(got.packets.size(), 1);
    QCOMPARE(got.packets.first().data, payload);
}

void TestZepParser::severalFramesInOneChunk()
{
    // A request without data is complete after 4 bytes, an answer without data after 8.
    ZepPacket request;
    request.command = 0x0107;
    const ZepPacket empty = answer(0x0301, 0, 0x8008, QByteArray());
    const ZepPacket full = answer(0x0101, 0, 0x8001, QByteArray::fromHex("03"));
    // 4 + 8 + 9 bytes of whole frames and 3 of a fourth, which stops inside the acknowledge code.
    const QByteArray stream =
        request.toByteArray() + empty.toByteArray() + full.toByteArray() + answerFrame.left(3);

    ZepParser parser;
    Collector got(parser);
    parser.onParseData(stream);
    QCOMPARE(got.packets.size(), 3);
    QVERIFY(same(got.packets.at(0), request));
    QVERIFY(got.packets.at(0).data.isEmpty());
    QVERIFY(same(got.packets.at(1), empty));
    QVERIFY(same(got.packets.at(2), full));
    // The three bytes of the next frame wait for the rest.
    parser.onParseData(answerFrame.mid(3));
    QCOMPARE(got.packets.size(), 4);
    QVERIFY(same(got.packets.at(3), full));
}

void TestZepParser::responseFlagOfTheHeaderWord_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("ack");
    QTest::addColumn<int>("state");

    // The header word 0x8301 splits into command 0x0301 and response 1; the flag must not remain
    // in the command.
    QTest::newRow("0x8301") << QByteArray::fromHex("018304000b800000") << 0x0301 << 1 << 4
                            << 0x800B;
    // A request has no acknowledge code or state word, so both read as zero.
    QTest::newRow("0x0301") << QByteArray::fromHex("01030000") << 0x0301 << 0 << 0 << 0;
}

void TestZepParser::responseFlagOfTheHeaderWord()
{
    QFETCH(QByteArray, frame);
    ZepParser parser;
    Collector got(parser);
    parser.onParseData(frame);
    QCOMPARE(got.packets.size(), 1);
    const ZepPacket packet = got.packets.first();
    QTEST(int(packet.command), "command");
    QTEST(int(packet.response), "response");
    QTEST(int(packet.ackCode), "ack");
    QTEST(int(packet.stateCode), "state");
    QVERIFY(packet.data.isEmpty());
}

void TestZepParser::resetDropsAPartialFrame()
{
    const ZepPacket expected = answer(0x0101, 0, 0x8001, QByteArray::fromHex("03"));
    ZepParser parser;
    Collector got(parser);
    // Half of a frame, then a new start: what was half is dropped, nothing shifts.
    parser.onParseData(QByteArray::fromHex("0081000001800a00aabb"));
    // The partial frame announced 10 payload bytes and brought 2. Without the reset, the first 8
    // bytes of the next frame would complete it, giving one packet as well but with the wrong
    // content, which is why the fields are compared and not just the count.
    parser.reset();
    parser.onParseData(answerFrame);
    QCOMPARE(got.packets.size(), 1);
    QVERIFY(same(got.packets.first(), expected));
}

// The ack column picks the function under test. Both tables are probed at their last known code
// and one past it: 7 and 8 for acknowledge codes, 10 and 11 for return codes.
void TestZepParser::texts_data()
{
    QTest::addColumn<bool>("ack");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("ack 0") << true << 0 << "ZEP_ACK_OK";
    QTest::newRow("ack 5") << true << 5 << "ZEP_ACK_BUSY";
    QTest::newRow("ack 7") << true << 7 << "ZEP_ACK_TIMEOUT";
    QTest::newRow("ack 8") << true << 8 << "unknown 8";
    QTest::newRow("return 0") << false << 0 << "ZEP_OK";
    QTest::newRow("return 6") << false << 6 << "ZEP_FRAME_TO_LONG";
    QTest::newRow("return 10") << false << 10 << "ZEP_COM_ERROR";
    QTest::newRow("return 11") << false << 11 << "unknown 11";
}

void TestZepParser::texts()
{
    QFETCH(bool, ack);
    QFETCH(int, code);
    QTEST(ack ? ZepParser::ackText(quint16(code))
              : ZepParser::returnCodeText(ZepParser::ZEP_ReturnCode(code)),
          "text");
}

QTEST_GUILESS_MAIN(TestZepParser)
#include "tst_zepparser.moc"
