/*
 * Claims the command numbers of the file transfer, one of them a plain constant outside the
 * command enumeration, and merely logs each answer's command in hexadecimal; state code,
 * acknowledge and payload are ignored.
 */
#include "protocol/kelfiletransfer_v2.h"

#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

KelFileTransfer_v2::KelFileTransfer_v2(QObject* parent)
    : AbstractJobHandler_v2(parent)
{}

QList<quint16> KelFileTransfer_v2::commands() const
{
    return {zepCommandNumber(ZepPdCommand::FileTransferStart),
            zepCommandNumber(ZepPdCommand::FileTransferBlock),
            zepCommandNumber(ZepPdCommand::FileTransferChecksum), ZepFileTransferUnnamedAnswer};
}

void KelFileTransfer_v2::onZepPacket(quint16 command, quint16, quint16, const QByteArray&)
{
    qxtLog->debug("[KEL.IO.File]: ", Q_FUNC_INFO, "answer not handled",
                  QString::number(command, 16));
}
