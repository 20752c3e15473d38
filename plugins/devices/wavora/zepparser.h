#pragma once

#include "zeppacket.h"

#include <QObject>
#include <QString>

#include <memory>

class QDataStream;

// Turns the byte stream received from the source back into packets. The frames carry no
// marker and no checksum, so the parser finds them by counting; it resumes a frame across any
// number of chunks, split at any byte.
class ZepParser : public QObject
{
    Q_OBJECT
public:
    enum ZEP_ReturnCode
    {
        ZEP_OK = 0,
        ZEP_INIT_ERROR = 1,
        ZEP_ERROR_MEMORY = 2,
        ZEP_ERROR_PARAMETER = 3,
        ZEP_ERROR_NO_FUNCTIONPOINTER = 4,
        ZEP_FRAME_READY = 5,
        ZEP_FRAME_TO_LONG = 6,
        ZEP_FRAME_NOT_READY = 7,
        ZEP_FRAME_ERROR = 8,
        ZEP_FRAME_ERROR_DIR = 9,
        ZEP_COM_ERROR = 10,
    };
    Q_ENUM(ZEP_ReturnCode)

    // Acknowledge codes of the source's answers.
    enum ZEP_AckCode
    {
        ZEP_ACK_OK = 0,
        ZEP_ACK_NOT_SUPPORTED = 1,
        ZEP_ACK_SIZE_ERROR = 2,
        ZEP_ACK_OUT_OF_RANGE = 3,
        ZEP_ACK_ILLEGAL = 4,
        ZEP_ACK_BUSY = 5,
        ZEP_ACK_FUNCTION_ERROR = 6,
        ZEP_ACK_TIMEOUT = 7,
    };
    Q_ENUM(ZEP_AckCode)

    explicit ZepParser(QObject* parent = nullptr);
    ~ZepParser() override;

    // Advances the frame as far as the stream allows: ZEP_FRAME_READY when a frame is complete
    // (the rest of the stream stays unread), ZEP_FRAME_NOT_READY when the stream ran out first.
    ZEP_ReturnCode parse(QDataStream& stream);
    // Drops a partly received frame: the next byte starts a new one.
    void reset();

    static QString ackText(quint16 code);
    static QString returnCodeText(ZEP_ReturnCode code);

public slots:
    // One received chunk: emits zepPacket for every frame it completes, in stream order.
    void onParseData(QByteArray data);

signals:
    void zepPacket(ZepPacket packet);
    void parseError(ZepParser::ZEP_ReturnCode code, QString description);

private:
    struct State;
    ZepPacket takePacket();

    std::unique_ptr<State> m_state;
};
