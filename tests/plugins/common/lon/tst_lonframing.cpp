// The two framings of the network-interface link, against byte fixtures written from the
// protocol's layout.

#include "common/lon/lonframing.h"

#include <QtTest>

using namespace LonFraming;

namespace {

// Spaces only group the fixture bytes for reading; they are stripped before the hex conversion.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The 12 60 08 00 buffer: an application message on the transaction queue with a three-byte
// header behind its length byte.
ExpAppBuffer smallBuffer()
{
    ExpAppBuffer buffer;
    buffer.niCmd = 0x12;
    buffer.length = 3;
    buffer.msgHdr.serviceAndTag = 0x60;
    buffer.msgHdr.completionAndAddressMode = 0x08;
    buffer.msgHdr.dataLength = 0x00;
    return buffer;
}

// Copies the command byte, the length byte and as many bytes as the length byte names, straight
// from the struct's memory. The length must therefore stay within the buffer, which holds for the
// buffers the decoders hand out here, but not for the length of 200 used in encodesFrames.
QByteArray bodyOf(const ExpAppBuffer& buffer)
{
    return QByteArray(reinterpret_cast<const char*>(&buffer), 2 + buffer.length);
}

// Feeds every byte and writes down what each completed frame meant: "M:<command, length and
// body in hex>" for a delivered message, "K" for a keep-alive, "I" for an ignored type, "D" for
// a dropped message, "A"/"N" for a lone ACK or NAK, "B" for a bad checksum, "O" for oversize.
QStringList feedRni(RniDecoder& decoder, const QByteArray& bytes)
{
    // The decoder comes in by reference and keeps its state between calls, so a frame may start in
    // one call and end in the next.
    QStringList events;
    for (char byte : bytes) {
        switch (decoder.feed(quint8(byte))) {
        case RniDecoder::Event::None:
            break;
        case RniDecoder::Event::Message:
            // The body is copied the moment the frame completes, because later bytes go into the
            // same decoder and may overwrite its buffer.
            events << "M:" + QString::fromLatin1(bodyOf(decoder.buffer()).toHex(' '));
            break;
        case RniDecoder::Event::KeepAlive:
            events << "K";
            break;
        case RniDecoder::Event::Ignored:
            events << "I";
            break;
        case RniDecoder::Event::Dropped:
            events << "D";
            break;
        }
    }
    return events;
}

// Uses the same event letters as feedRni, so the expected lists of both links read alike.
QStringList feedSlta(SltaDecoder& decoder, const QByteArray& bytes)
{
    QStringList events;
    for (char byte : bytes) {
        switch (decoder.feed(quint8(byte))) {
        case SltaDecoder::Event::None:
            break;
        case SltaDecoder::Event::Message:
            events << "M:" + QString::fromLatin1(bodyOf(decoder.buffer()).toHex(' '));
            break;
        case SltaDecoder::Event::Oversize:
            events << "O";
            break;
        case SltaDecoder::Event::BadFrame:
            events << "B";
            break;
        case SltaDecoder::Event::Ack:
            events << "A";
            break;
        case SltaDecoder::Event::Nak:
            events << "N";
            break;
        }
    }
    return events;
}

} // namespace

// Qt Test runs the private slots in this order. A slot whose name ends in _data fills the rows for
// the slot of the same name without the suffix, which then runs once per row.
class LonFramingTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesFrames();
    void rniDecoder_data();
    void rniDecoder();
    void rniReassemblesAcrossReads();
    void rniDeliversNoStaleBytes();
    void sltaDecoder_data();
    void sltaDecoder();
    void sltaSenderRetransmitsUnderNextSequence();
    void decodeStateTexts();
};

void LonFramingTest::encodesFrames()
{
    const ExpAppBuffer buffer = smallBuffer();
    // Type 0x0010 and payload length 5 both go low byte first. The payload counts the command, the
    // length byte and the three header bytes.
    QCOMPARE(rniFrame(buffer), hex("10 00 05 00 12 03 60 08 00"));
    // The serial frame leaves out the buffer's length byte and sends 4 instead, for the command
    // plus three bytes, followed by its complement FB. The checksum brings the sum of command and
    // data to zero: 12 + 60 + 08 + 00 = 7A, and 100 - 7A = 86.
    QCOMPARE(sltaFrame(buffer, 0), hex("01 00 04 FB 12 60 08 00 86"));
    // With the last argument true the frame stops after the command byte, yet its length still
    // announces the full 4.
    QCOMPARE(sltaFrame(buffer, 7, true), hex("01 07 04 FB 12"));
    QCOMPARE(rniKeepAlive(), hex("00 00 00 00"));

    // A no-queue command has no bytes behind its length byte.
    ExpAppBuffer reset;
    // Only the command is set, so both expected frames also rely on a new buffer having length 0.
    reset.niCmd = 0x50;
    QCOMPARE(rniFrame(reset), hex("10 00 02 00 50 00"));
    QCOMPARE(sltaFrame(reset, 0xFF), hex("01 FF 01 FE 50 B0"));

    // A length byte beyond the buffer never reads past it.
    ExpAppBuffer overlong = smallBuffer();
    overlong.length = 200;
    // Four header bytes and at most 49 from the buffer: command, length byte and 47 more. The
    // serial frame drops the length byte and adds a checksum, hence 48 + 1 below.
    QCOMPARE(rniFrame(overlong).size(), 4 + 49);
    QCOMPARE(sltaFrame(overlong, 0).size(), 4 + 48 + 1);
}

void LonFramingTest::rniDecoder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("events");

    // Most rows end with this valid message, to show that the decoder finds the next frame start
    // after whatever came before.
    const QByteArray next = hex("10 00 05 00 16 03 2F 00 01");
    const QString nextEvent = "M:16 03 2f 00 01";
    QTest::newRow("message") << next << QStringList{nextEvent};
    QTest::newRow("keep-alive then message")
        << hex("00 00 00 00") + next << QStringList{"K", nextEvent};
    QTest::newRow("type 0x0005 consumed")
        << hex("05 00 03 00 16 03 2F") + next << QStringList{"I", nextEvent};
    // E8 03 is 0x03E8, or 1000. The decoder has to count off the whole payload although it cannot
    // store it, or the 0x16 bytes would be taken for frame headers.
    QTest::newRow("1000 payload bytes consumed")
        << hex("10 00 E8 03") + QByteArray(1000, '\x16') + next << QStringList{"D", nextEvent};
    // 0x32 is 50 bytes, one more than the 49 the buffer holds; the "whole buffer" row below is the
    // largest that fits.
    QTest::newRow("50 payload bytes exceed the buffer")
        << hex("10 00 32 00 16 30") + QByteArray(48, '\x01') + next << QStringList{"D", nextEvent};
    QTest::newRow("one payload byte")
        << hex("10 00 01 00 16") + next << QStringList{"D", nextEvent};
    QTest::newRow("no payload") << hex("10 00 00 00") + next << QStringList{"D", nextEvent};
    // The length byte claims 5 bytes but the payload has 2 left after it, so the message is
    // dropped rather than delivered with bytes that did not arrive.
    QTest::newRow("length byte beyond payload")
        << hex("10 00 04 00 16 05 2F 00") + next << QStringList{"D", nextEvent};
    QTest::newRow("whole buffer")
        << hex("10 00 31 00 16 2F") + QByteArray(47, '\x07')
        << QStringList{"M:16 2f " + QString::fromLatin1(QByteArray(47, '\x07').toHex(' '))};
}

void LonFramingTest::rniDecoder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, events);
    RniDecoder decoder;
    QCOMPARE(feedRni(decoder, bytes), events);
    // State 0 means the decoder is back at a frame start, with no half-read frame left over.
    QCOMPARE(decoder.state(), 0);
}

void LonFramingTest::rniReassemblesAcrossReads()
{
    const QByteArray stream = hex("10 00 05 00 16 03 2F 00 01 00 00 00 00 10 00 03 00 18 01 81");
    // Every split of the stream into two reads gives the same frames as one read.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        RniDecoder decoder;
        QStringList events = feedRni(decoder, stream.left(cut));
        events += feedRni(decoder, stream.mid(cut));
        QCOMPARE(events, QStringList({"M:16 03 2f 00 01", "K", "M:18 01 81"}));
    }
}

void LonFramingTest::rniDeliversNoStaleBytes()
{
    RniDecoder decoder;
    // This longer frame leaves 03 in dataLength and 21 22 23 behind it. The next one carries a
    // single byte after its length byte, so these fields must read 0 again and not the old values.
    QCOMPARE(feedRni(decoder, hex("10 00 08 00 16 06 2F 00 03 21 22 23")).size(), 1);
    QCOMPARE(feedRni(decoder, hex("10 00 03 00 16 01 2F")), QStringList{"M:16 01 2f"});
    const ExpAppBuffer& buffer = decoder.buffer();
    QCOMPARE(int(buffer.msgHdr.completionAndAddressMode), 0);
    QCOMPARE(int(buffer.msgHdr.dataLength), 0);
    QCOMPARE(int(buffer.address[0]), 0);
}

void LonFramingTest::sltaDecoder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("events");

    // The 03 in the event is not on the wire: the decoder rebuilds the length byte as the frame
    // length less one for the command.
    QTest::newRow("good frame") << hex("01 00 04 FB 12 60 08 00 86")
                                << QStringList{"M:12 03 60 08 00"};
    QTest::newRow("bad checksum") << hex("01 00 04 FB 12 60 08 00 87") << QStringList{"B"};
    QTest::newRow("sequence and complement are not compared")
        << hex("01 9A 04 00 12 60 08 00 86") << QStringList{"M:12 03 60 08 00"};
    QTest::newRow("no data bytes") << hex("01 05 01 FE 50 B0") << QStringList{"M:50 00"};
    // Even with length 0 a command byte and a checksum follow, and the rebuilt length byte is 0
    // instead of wrapping below zero.
    QTest::newRow("length 0") << hex("01 05 00 FF 60 A0") << QStringList{"M:60 00"};
    QTest::newRow("lone ACK, NAK and noise") << hex("06 33 15 00") << QStringList{"A", "N"};
    // 16 + 06 + 15 = 31, so the checksum is CF.
    QTest::newRow("ACK and NAK bytes inside a frame are data")
        << hex("01 00 03 FC 16 06 15 CF") << QStringList{"M:16 02 06 15"};
    // Length 0x31 is the command plus 48 data bytes, one more than the buffer takes. The checksum
    // is computed to be right (0x16 + 48 = 0x46, so 0xBA), which leaves the size as the sole
    // reason for the "O".
    QByteArray oversize = hex("01 00 31 CE 16") + QByteArray(48, '\x01');
    oversize.append(char(quint8(0x100 - ((0x16 + 48) & 0xFF))));
    QTest::newRow("48 data bytes with a good checksum")
        << oversize + hex("01 00 01 FE 50 B0") << QStringList{"O", "M:50 00"};
}

void LonFramingTest::sltaDecoder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, events);
    SltaDecoder decoder;
    QCOMPARE(feedSlta(decoder, bytes), events);
    QCOMPARE(decoder.state(), DS_None);
}

void LonFramingTest::sltaSenderRetransmitsUnderNextSequence()
{
    SltaSender sender;
    // An ACK while nothing awaits one changes nothing.
    sender.acknowledged();
    QVERIFY(!sender.awaitingAck());
    QVERIFY(sender.retransmission().isEmpty());
    QCOMPARE(int(sender.sequence()), 0);

    QCOMPARE(sender.send(smallBuffer()), hex("01 00 04 FB 12 60 08 00 86"));
    QVERIFY(sender.awaitingAck());
    // A NAK while the frame awaits its ACK: the same frame under the next number.
    QCOMPARE(sender.retransmission(), hex("01 01 04 FB 12 60 08 00 86"));
    QVERIFY(sender.awaitingAck());
    sender.acknowledged();
    QVERIFY(!sender.awaitingAck());
    QVERIFY(sender.retransmission().isEmpty());
    // The first send used 0 and the retransmission 1, so 2 is the number for the next frame.
    QCOMPARE(int(sender.sequence()), 2);

    // The number wraps after 255.
    for (int i = 2; i < 256; ++i)
        sender.send(smallBuffer());
    // The loop uses up 2 to 255 without an ACK in between, so this send carries 0 again. Byte 1 of
    // the frame is the sequence number.
    QCOMPARE(sender.send(smallBuffer()).at(1), '\0');
}

void LonFramingTest::decodeStateTexts()
{
    // The known names are padded with spaces to eight characters, while a number outside the
    // states yields the short "UKN".
    QCOMPARE(QByteArray(DecodeStateSLTtoStr(DS_None)), QByteArray("DS_None "));
    QCOMPARE(QByteArray(DecodeStateSLTtoStr(DS_Frame)), QByteArray("DS_Frame"));
    QCOMPARE(QByteArray(DecodeStateSLTtoStr(DS_CRC)), QByteArray("DS_CRC  "));
    QCOMPARE(QByteArray(DecodeStateSLTtoStr(8)), QByteArray("UKN"));
}

QTEST_APPLESS_MAIN(LonFramingTest)
#include "tst_lonframing.moc"
