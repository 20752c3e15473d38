#include "common/zep/zepconverter_v2.h"

#include <qxtlogger.h>

ZepConverter_v2::ZepConverter_v2(QObject* parent)
    : QObject(parent)
    , m_block(new unsigned char[BlockSize])
{
    m_handle = ZEP_init(m_block.get(), BlockSize);
    ZEP_setTransmitCallback(m_handle, &ZepConverter_v2::transmitFrame);
    ZEP_setReceiveCallback(m_handle, &ZepConverter_v2::receiveFrame);
}

ZepConverter_v2::~ZepConverter_v2() = default;

int ZepConverter_v2::processReceivedData(const QByteArray& bytes)
{
    if (!m_handle)
        return -1;
    return ZEP_receive(m_handle, reinterpret_cast<const quint8*>(bytes.constData()), bytes.size(),
                       this);
}

int ZepConverter_v2::transmitCommand(quint16 command, const QByteArray& payload)
{
    if (!m_handle) {
        qxtLog->warning("[KEL::ZepConverter]", Q_FUNC_INFO, "invalid ZEP handle");
        return -1;
    }
    return ZEP_transmit(m_handle, quint8(command >> 8), quint8(command & 0xFF),
                        reinterpret_cast<const quint8*>(payload.constData()), payload.size(), this);
}

int ZepConverter_v2::transmitFrame(const quint8* frame, int length, void* user)
{
    auto* self = static_cast<ZepConverter_v2*>(user);
    emit self->frameToTransmit(QByteArray(reinterpret_cast<const char*>(frame), length));
    return 0;
}

int ZepConverter_v2::receiveFrame(ZepHandle, quint8 group, quint8 command, quint16 stateCode,
                                  quint16 ackCode, const quint8* payload, quint16 length,
                                  void* user)
{
    auto* self = static_cast<ZepConverter_v2*>(user);
    emit self->receivedResponse(group, command, stateCode, ackCode,
                                QByteArray(reinterpret_cast<const char*>(payload), length));
    return 0;
}
