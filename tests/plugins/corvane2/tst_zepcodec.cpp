/*
 * Tests the framing layer at two levels: the C-style ZEP functions working in a caller-supplied
 * block, and the converter class that wraps sending and receiving in Qt signals. Commands go out
 * as id, payload length and payload; responses come in as id with the top bit set, state,
 * acknowledge code, length and payload, with all words low byte first. Receiving is a stream:
 * input may be cut anywhere, and the converter keeps the unfinished part for the next call. Its
 * result is 0 when the input ends on a frame boundary, 7 when a frame is still incomplete and 9
 * when a command frame was dropped.
 */
#include "common/zep/zepcodec.h"
#include "common/zep/zepconverter_v2.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

namespace {

// One decoded response. It is filled by brace initialisation throughout, so the member order must
// stay group, command, state, acknowledge, payload.
struct Frame
{
    quint16 group;
    quint16 command;
    quint16 stateCode;
    quint16 ackCode;
    QByteArray payload;

    bool operator==(const Frame& other) const
    {
        return group == other.group && command == other.command && stateCode == other.stateCode &&
               ackCode == other.ackCode && payload == other.payload;
    }
};

// Collects what a converter delivers.
struct Receiver
{
    // The connection captures this, so a receiver must stay at its address and outlive any
    // delivery by the converter. The tests declare it after the converter and let both end with
    // the same scope.
    explicit Receiver(ZepConverter_v2& converter)
    {
        QObject::connect(&converter, &ZepConverter_v2::receivedResponse,
                         [this](quint16 group, quint16 command, quint16 state, quint16 ack,
                                const QByteArray& payload) {
                             frames.push_back({group, command, state, ack, payload});
                         });
    }
    std::vector<Frame> frames;
};

// Builds the eight header bytes plus payload as a device would send them. For id 0x0F41 the header
// word is 0x8F41, sent as 41 8F; the converter reports it as group 0x0F and command 0x41, without
// the top bit. The length field is 16 bits wide, so payloads may have at most 65535 bytes.
QByteArray response(quint16 id, quint16 state, quint16 ack, const QByteArray& payload)
{
    QByteArray frame;
    const quint16 header = quint16(0x8000 | id);
    for (quint16 word : {header, state, ack, quint16(payload.size())}) {
        frame.append(char(word & 0xFF));
        frame.append(char(word >> 8));
    }
    return frame + payload;
}

} // namespace

class TestZepCodec : public QObject
{
    Q_OBJECT

private slots:
    void initNeedsWholeBlock();
    void transmitEncodesCommandFrames_data();
    void transmitEncodesCommandFrames();
    void transmitRefusesMissingPayload();
    void responseWithEmptyPayload();
    void oneBytePerCall();
    void twoResponsesInOneCall();
    void splitAfterStateCode();
    void commandFrameIsDroppedAlone_data();
    void commandFrameIsDroppedAlone();
    void randomSplitsYieldTheSameFrames();
    void badArguments();
};

void TestZepCodec::initNeedsWholeBlock()
{
    // Elements of max_align_t give the block the strictest fundamental alignment, and the extra
    // one makes up for the division rounding down.
    std::vector<std::max_align_t> storage(ZEP_MIN_BLOCK_SIZE / sizeof(std::max_align_t) + 1);
    QVERIFY(!ZEP_init(storage.data(), ZEP_MIN_BLOCK_SIZE - 1));
    QVERIFY(!ZEP_init(nullptr, ZEP_MIN_BLOCK_SIZE));
    // The handle is the start of the caller's block itself, so the storage must live as long as
    // the handle is used.
    QCOMPARE(static_cast<void*>(ZEP_init(storage.data(), ZEP_MIN_BLOCK_SIZE)),
             static_cast<void*>(storage.data()));
    QCOMPARE(ZEP_MIN_BLOCK_SIZE, 131152);
}

void TestZepCodec::transmitEncodesCommandFrames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("start, empty") << 0x0F00 << QByteArray() << QByteArray::fromHex("000f0000");
    // Id 0x0F5B becomes 5b 0f, the length 1 becomes 01 00, then the payload byte 02 follows.
    QTest::newRow("transfer data")
        << 0x0F5B << QByteArray::fromHex("02") << QByteArray::fromHex("5b0f010002");
    QTest::newRow("identify") << 0x0100 << QByteArray() << QByteArray::fromHex("00010000");
}

void TestZepCodec::transmitEncodesCommandFrames()
{
    QFETCH(int, id);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);

    ZepConverter_v2 converter;
    QList<QByteArray> sent;
    connect(&converter, &ZepConverter_v2::frameToTransmit,
            [&](const QByteArray& bytes) { sent.append(bytes); });
    QCOMPARE(converter.transmitCommand(quint16(id), payload), 0);
    // Comparing the whole list also proves that header and payload leave in a single signal.
    QCOMPARE(sent, QList<QByteArray>{frame});
}

void TestZepCodec::transmitRefusesMissingPayload()
{
    std::vector<std::max_align_t> storage(ZEP_MIN_BLOCK_SIZE / sizeof(std::max_align_t) + 1);
    ZepHandle handle = ZEP_init(storage.data(), ZEP_MIN_BLOCK_SIZE);
    QCOMPARE(ZEP_transmit(handle, 0x0F, 0x00, nullptr, 0, nullptr), ZEP_NO_CALLBACK);
    // This callback reports failure with 1. A ZEP_TRANSMIT_FAILED below therefore proves that the
    // frame passed the argument checks and reached the callback.
    ZEP_setTransmitCallback(handle, [](const quint8*, int, void*) { return 1; });
    // A null payload is refused when the length is 1 but accepted when it is 0, as the next call
    // shows.
    QCOMPARE(ZEP_transmit(handle, 0x0F, 0x5B, nullptr, 1, nullptr), ZEP_BAD_ARGUMENT);
    QCOMPARE(ZEP_transmit(handle, 0x0F, 0x00, nullptr, 0, nullptr), ZEP_TRANSMIT_FAILED);
    // The length is taken modulo 65536: a 65536-byte request is an empty frame.
    QCOMPARE(ZEP_transmit(handle, 0x0F, 0x00, nullptr, 65536, nullptr), ZEP_TRANSMIT_FAILED);
}

void TestZepCodec::responseWithEmptyPayload()
{
    ZepConverter_v2 converter;
    Receiver receiver(converter);
    // Eight bytes are a complete response: a length of zero must deliver at once rather than wait
    // for a payload.
    QCOMPARE(converter.processReceivedData(QByteArray::fromHex("008f000000000000")), 0);
    QCOMPARE(receiver.frames.size(), size_t(1));
    const Frame& frame = receiver.frames.front();
    QCOMPARE(frame.group, quint16(0x0F));
    QCOMPARE(frame.command, quint16(0x00));
    QVERIFY(frame.payload.isEmpty());
}

void TestZepCodec::oneBytePerCall()
{
    ZepConverter_v2 converter;
    Receiver receiver(converter);
    const QByteArray bytes = QByteArray::fromHex("008f000000000000");
    QList<int> results;
    for (char byte : bytes)
        results.append(converter.processReceivedData(QByteArray(1, byte)));
    // The first seven bytes leave the header unfinished; the eighth completes the length field,
    // and with length 0 also the frame.
    QCOMPARE(results, (QList<int>{7, 7, 7, 7, 7, 7, 7, 0}));
    QCOMPARE(receiver.frames.size(), size_t(1));
}

void TestZepCodec::twoResponsesInOneCall()
{
    ZepConverter_v2 converter;
    Receiver receiver(converter);
    const QByteArray first = response(0x0F41, 1, 0, QByteArray::fromHex("01021324"));
    // The acknowledge code 5 is handed on as data; the call still returns 0, because the framing
    // is correct.
    const QByteArray second = response(0x0100, 0, 5, QByteArray());
    QCOMPARE(converter.processReceivedData(first + second), 0);
    QCOMPARE(receiver.frames.size(), size_t(2));
    QCOMPARE(receiver.frames[0], (Frame{0x0F, 0x41, 1, 0, QByteArray::fromHex("01021324")}));
    QCOMPARE(receiver.frames[1], (Frame{0x01, 0x00, 0, 5, QByteArray()}));
}

void TestZepCodec::splitAfterStateCode()
{
    ZepConverter_v2 converter;
    Receiver receiver(converter);
    const QByteArray frame = response(0x0F47, 0x1234, 0, QByteArray::fromHex("0300000000002040"));
    // The cut falls after id and state, so both must be kept across calls. The state 0x1234 has
    // two different bytes, which would reveal a swapped or lost one.
    QCOMPARE(converter.processReceivedData(frame.left(4)), 7);
    QVERIFY(receiver.frames.empty());
    QCOMPARE(converter.processReceivedData(frame.mid(4)), 0);
    QCOMPARE(receiver.frames.size(), size_t(1));
    QCOMPARE(receiver.frames[0], (Frame{0x0F, 0x47, 0x1234, 0, frame.mid(8)}));
}

// A command frame lacks the top bit in its id. Here it is 41 0f, length 1 and one payload byte,
// and it shares its id with the response so that nothing but that bit and the layout tells them
// apart.
void TestZepCodec::commandFrameIsDroppedAlone_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("delivered");

    const QByteArray command = QByteArray::fromHex("410f010000");
    const QByteArray answer = response(0x0F41, 0, 0, QByteArray::fromHex("0000"));
    // The frame boundary is known, so what follows a command frame is still parsed.
    QTest::newRow("command, then response") << command + answer << QByteArray() << 9 << 1;
    QTest::newRow("response, command, response")
        << answer + command + answer << QByteArray() << 9 << 2;
    // The first five bytes of the answer end in the middle of the acknowledge word. The result is
    // 9 although a frame is also unfinished, so a dropped command outranks 7, and the kept half
    // must still join up with the rest.
    QTest::newRow("command, then half a response; the rest next")
        << command + answer.left(5) << answer.mid(5) << 9 << 1;
}

void TestZepCodec::commandFrameIsDroppedAlone()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, result);
    QFETCH(int, delivered);

    ZepConverter_v2 converter;
    Receiver receiver(converter);
    QCOMPARE(converter.processReceivedData(before), result);
    if (!after.isEmpty())
        QCOMPARE(converter.processReceivedData(after), 0);
    // The count is what exposes a command frame passed on by mistake, as its command code would
    // also be 0x41.
    QCOMPARE(int(receiver.frames.size()), delivered);
    for (const Frame& frame : receiver.frames)
        QCOMPARE(frame.command, quint16(0x41));
}

void TestZepCodec::randomSplitsYieldTheSameFrames()
{
    // A recorded stream: answers of every size class, including an empty one and a long one.
    QByteArray stream;
    std::vector<Frame> expected;
    // The fixed seed makes stream and cuts repeatable, so a failing round can be reproduced.
    QRandomGenerator random(2026);
    for (int i = 0; i < 60; ++i) {
        // Among the 60 frames, the multiples of 7 are empty (9 of them), and 11, 22, 33, 44 and 55
        // carry the longest payload the length field can express. The others have 0 to 299 bytes.
        const int size = i % 7 == 0 ? 0 : (i % 11 == 0 ? 65535 : int(random.bounded(300)));
        QByteArray payload(size, '\0');
        for (char& byte : payload)
            byte = char(random.bounded(256));
        const quint16 id = quint16(0x0F00 | random.bounded(256));
        const quint16 state = quint16(random.bounded(65536));
        const quint16 ack = quint16(random.bounded(9));
        stream += response(id, state, ack, payload);
        expected.push_back({0x0F, quint16(id & 0xFF), state, ack, payload});
    }

    for (int round = 0; round < 40; ++round) {
        ZepConverter_v2 converter;
        Receiver receiver(converter);
        int position = 0;
        while (position < stream.size()) {
            // Even rounds use pieces of 1 to 40 bytes, which often cut headers; odd rounds go up
            // to 9000, which can span many short frames. The long payloads need several calls
            // either way.
            const int piece = 1 + int(random.bounded(round % 2 ? 9000 : 40));
            const int result = converter.processReceivedData(stream.mid(position, piece));
            // Either result is right, depending on whether the piece happens to end on a frame
            // boundary. A 9 would mean that the parser lost its place and took payload for a
            // command header.
            QVERIFY2(result == 0 || result == 7, qPrintable(QString::number(result)));
            // This may run past the end in the last step; mid() has then returned just the bytes
            // that were left.
            position += piece;
        }
        // Comparing sizes first gives a readable failure message before the full comparison.
        QCOMPARE(receiver.frames.size(), expected.size());
        QVERIFY(receiver.frames == expected);
    }
}

void TestZepCodec::badArguments()
{
    std::vector<std::max_align_t> storage(ZEP_MIN_BLOCK_SIZE / sizeof(std::max_align_t) + 1);
    ZepHandle handle = ZEP_init(storage.data(), ZEP_MIN_BLOCK_SIZE);
    const quint8 byte = 0;
    QCOMPARE(ZEP_receive(nullptr, &byte, 1, nullptr), ZEP_BAD_ARGUMENT);
    QCOMPARE(ZEP_receive(handle, nullptr, 1, nullptr), ZEP_BAD_ARGUMENT);
    QCOMPARE(ZEP_receive(handle, &byte, 0, nullptr), ZEP_BAD_ARGUMENT);
    // The arguments are valid now, so the missing receive callback is what gets reported. The
    // calls above show that bad arguments are reported ahead of it.
    QCOMPARE(ZEP_receive(handle, &byte, 1, nullptr), ZEP_NO_CALLBACK);
    QCOMPARE(ZEP_setUserData(nullptr, nullptr), ZEP_BAD_ARGUMENT);
}

QTEST_GUILESS_MAIN(TestZepCodec)
#include "tst_zepcodec.moc"
