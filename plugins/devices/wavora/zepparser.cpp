/*
 * Rebuilds packets from chunks of any size with a state machine whose position survives between
 * calls. onParseData wraps a chunk in a stream and calls parse until the chunk is used up. parse
 * walks through command, acknowledge, state, length and data, going straight from command to
 * length for requests. Once it reports a ready frame, takePacket copies the result out and resets
 * the machine; without that reset, parse would report the same frame again and read nothing
 * further.
 */
#include "zepparser.h"

#include <QDataStream>
#include <QDebug>

namespace {

enum Step
{
    StepCommand = 0,
    StepAck = 1,
    StepState = 2,
    StepLength = 3,
    StepData = 4,
    StepReady = 5,
};

} // namespace

// Every header field is gathered in a buffer of its own, so a field split between two chunks
// completes where it was left.
struct ZepParser::State
{
    struct Field
    {
        char bytes[2] = {0, 0};
        int count = 0;
        quint16 value = 0;

        // Reads the bytes the field still lacks; true once it is complete.
        bool read(QDataStream& stream)
        {
            // Asking only for the missing bytes keeps count from passing 2. readRawData returns -1
            // on an error, which must not be added.
            const int got = stream.readRawData(bytes + count, 2 - count);
            if (got > 0)
                count += got;
            if (count < 2)
                return false;
            // Low byte first: 06 81 gives 0x8106. The casts through quint8 prevent sign extension
            // of bytes above 0x7F where char is signed.
            value = quint16(quint8(bytes[0]) | (quint16(quint8(bytes[1])) << 8));
            return true;
        }
    };

    int step = StepCommand;
    Field command;
    Field ack;
    Field state;
    Field length;
    quint16 response = 0;
    quint16 group = 0;
    quint16 number = 0;
    qint32 dataCount = 0;
    // One byte more than the largest 16-bit length, so a payload of 65535 bytes fits without a
    // further bounds check.
    char data[0x10000];
};

ZepParser::ZepParser(QObject* parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
    // Queued connections need the type registered under the name used in the signal's signature.
    qRegisterMetaType<ZepPacket>("ZepPacket");
}

// Defined here because unique_ptr needs the complete State type to delete it.
ZepParser::~ZepParser() = default;

// Old values and payload bytes may stay: with the counts at zero, each field is read anew before
// its value is used, and takePacket looks at the acknowledge and state words only for an answer.
void ZepParser::reset()
{
    State& s = *m_state;
    s.step = StepCommand;
    s.command.count = 0;
    s.ack.count = 0;
    s.state.count = 0;
    s.length.count = 0;
    s.dataCount = 0;
}

ZepParser::ZEP_ReturnCode ZepParser::parse(QDataStream& stream)
{
    State& s = *m_state;
    // The step decides, not the stream: a frame whose last byte is also the last of the chunk is
    // ready although the stream is at its end.
    const auto endResult = [&s] {
        return s.step == StepReady ? ZEP_FRAME_READY : ZEP_FRAME_NOT_READY;
    };
    if (stream.atEnd())
        return endResult();
    for (;;) {
        switch (s.step) {
        case StepReady:
            return ZEP_FRAME_READY;
        case StepCommand:
            if (s.command.read(stream)) {
                // For 0x8106 this gives response 1, group 1 and number 6.
                s.response = s.command.value >> 15;
                s.group = (s.command.value >> 8) & 0x7F;
                s.number = s.command.value & 0xFF;
                s.step = s.response == 1 ? StepAck : StepLength;
            }
            break;
        case StepAck:
            if (s.ack.read(stream))
                s.step = StepState;
            break;
        case StepState:
            if (s.state.read(stream))
                s.step = StepLength;
            break;
        case StepLength:
            // A frame without payload is complete here. In StepData, a count of 0 against a length
            // of 0 would meet the overrun condition.
            if (s.length.read(stream))
                s.step = s.length.value != 0 ? StepData : StepReady;
            break;
        case StepData: {
            if (s.dataCount >= s.length.value) {
                const QString text = QStringLiteral("%1: data length %2 size %3")
                                         .arg(returnCodeText(ZEP_FRAME_TO_LONG))
                                         .arg(s.dataCount)
                                         .arg(s.length.value);
                qDebug().noquote() << Q_FUNC_INFO << text;
                emit parseError(ZEP_FRAME_TO_LONG, text);
                return ZEP_FRAME_TO_LONG;
            }
            const int read =
                stream.readRawData(s.data + s.dataCount, int(s.length.value) - s.dataCount);
            if (read > 0)
                s.dataCount += read;
            if (s.dataCount == s.length.value)
                s.step = StepReady;
            break;
        }
        }
        if (stream.atEnd())
            return endResult();
    }
}

// Call this only after parse has returned ZEP_FRAME_READY. The payload is copied, so the next
// frame can overwrite the buffer.
ZepPacket ZepParser::takePacket()
{
    const State& s = *m_state;
    ZepPacket packet;
    packet.command = s.command.value & 0x7FFF;
    if (s.response == 1) {
        packet.response = 1;
        packet.ackCode = s.ack.value;
        packet.stateCode = s.state.value;
    }
    packet.data = QByteArray(s.data, s.dataCount);
    reset();
    return packet;
}

void ZepParser::onParseData(QByteArray data)
{
    QDataStream stream(data);
    do {
        const ZEP_ReturnCode result = parse(stream);
        if (result == ZEP_FRAME_READY) {
            // takePacket has already reset the parser when the signal goes out, so a directly
            // connected handler finds it ready for a new frame.
            emit zepPacket(takePacket());
        } else if (result != ZEP_FRAME_NOT_READY) {
            qDebug().noquote() << Q_FUNC_INFO << returnCodeText(result);
            // A frame that cannot be completed is dropped; the parse goes on with the next byte
            // instead of meeting the same condition at every later call.
            reset();
        }
    } while (!stream.atEnd());
}

QString ZepParser::ackText(quint16 code)
{
    static const char* const names[] = {
        "ZEP_ACK_OK",      "ZEP_ACK_NOT_SUPPORTED", "ZEP_ACK_SIZE_ERROR",
        "ZEP_ACK_OUT_OF_RANGE", "ZEP_ACK_ILLEGAL",  "ZEP_ACK_BUSY",
        "ZEP_ACK_FUNCTION_ERROR", "ZEP_ACK_TIMEOUT",
    };
    // The code is unsigned, so only the upper bound needs checking; 8 yields "unknown 8".
    if (code < sizeof(names) / sizeof(names[0]))
        return QLatin1String(names[code]);
    return QStringLiteral("unknown %1").arg(code);
}

QString ZepParser::returnCodeText(ZEP_ReturnCode code)
{
    static const char* const names[] = {
        "ZEP_OK",
        "ZEP_INIT_ERROR",
        "ZEP_ERROR_MEMORY",
        "ZEP_ERROR_PARAMETER",
        "ZEP_ERROR_NO_FUNCTIONPOINTER",
        "ZEP_FRAME_READY",
        "ZEP_FRAME_TO_LONG",
        "ZEP_FRAME_NOT_READY",
        "ZEP_FRAME_ERROR",
        "ZEP_FRAME_ERROR_DIR",
        "ZEP_COM_ERROR",
    };
    const int value = int(code);
    if (value >= 0 && value < int(sizeof(names) / sizeof(names[0])))
        return QLatin1String(names[value]);
    return QStringLiteral("unknown %1").arg(value);
}
