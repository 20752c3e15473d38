#include "protocol/kelupdatefirmware_v2.h"

#include "protocol/kelfiletransfer_v2.h"
#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

KelUpdateFirmware_v2::KelUpdateFirmware_v2(KelFileTransfer_v2* fileTransfer, QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_fileTransfer(fileTransfer)
{}

QList<quint16> KelUpdateFirmware_v2::commands() const
{
    return {zepCommandNumber(ZepPdCommand::DoFirmwareUpdate)};
}

void KelUpdateFirmware_v2::onUpdateFirmware(const QByteArray&, quint8) {}

void KelUpdateFirmware_v2::onConnectionChanged(bool) {}

void KelUpdateFirmware_v2::onZepPacket(quint16 command, quint16, quint16, const QByteArray&)
{
    qxtLog->debug("[KEL.IO.FwUpdate]", Q_FUNC_INFO, "answer not handled",
                  QString::number(command, 16));
}
