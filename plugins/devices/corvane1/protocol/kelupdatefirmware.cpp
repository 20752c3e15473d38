#include "protocol/kelupdatefirmware.h"

namespace {
constexpr quint16 DoFirmwareUpdate = 0x0F03;
} // namespace

KelUpdateFirmware::KelUpdateFirmware(KelFileTransfer_v2* transfer, QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_transfer(transfer)
{}

QList<quint16> KelUpdateFirmware::commands() const
{
    return {DoFirmwareUpdate};
}

// The update itself comes with the firmware update job.
void KelUpdateFirmware::onUpdateFirmware(const QByteArray&) {}

void KelUpdateFirmware::onZepPacket(quint16, quint16, quint16, const QByteArray&) {}
