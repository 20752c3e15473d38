#pragma once

#include "common/zep/zepcodec.h"

#include <QByteArray>
#include <QObject>

#include <memory>

// The Qt face of the frame codec: bytes in, responses out as a signal; commands in, frames out
// as a signal. Both signals are emitted synchronously on the caller's thread.
class ZepConverter_v2 : public QObject
{
    Q_OBJECT
public:
    static constexpr int BlockSize = 132000;

    explicit ZepConverter_v2(QObject* parent = nullptr);
    ~ZepConverter_v2() override;

    // The codec's result (0 and 7 are good reads); -1 without a codec handle.
    int processReceivedData(const QByteArray& bytes);
    int transmitCommand(quint16 command, const QByteArray& payload);

signals:
    void frameToTransmit(const QByteArray& frame);
    void receivedResponse(quint16 cmdGroup, quint16 command, quint16 stateCode, quint16 ackCode,
                          const QByteArray& cmdData);

private:
    static int transmitFrame(const quint8* frame, int length, void* user);
    static int receiveFrame(ZepHandle handle, quint8 group, quint8 command, quint16 stateCode,
                            quint16 ackCode, const quint8* payload, quint16 length, void* user);

    std::unique_ptr<unsigned char[]> m_block;
    ZepHandle m_handle = nullptr;
};
