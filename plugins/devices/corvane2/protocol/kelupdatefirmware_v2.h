#pragma once

#include "protocol/abstractjobhandler_v2.h"

#include <QString>

class KelFileTransfer_v2;

// Installs new firmware through the file transfer job. For now it only claims the answers of the
// write command and takes the requests that will drive it.
class KelUpdateFirmware_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    KelUpdateFirmware_v2(KelFileTransfer_v2* fileTransfer, QObject* parent = nullptr);

    QList<quint16> commands() const override;

signals:
    void processState(qint32 state, double progress, const QString& description);

public slots:
    void onUpdateFirmware(const QByteArray& bitstream, quint8 mode);
    void onConnectionChanged(bool newState);
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    KelFileTransfer_v2* m_fileTransfer;
};
