#pragma once

#include "common/zep/abstractjobhandler_v2.h"

class KelFileTransfer_v2;

// Updates the device's firmware: copies the image with the file transfer, then has the device
// write it. Lives in the protocol thread.
class KelUpdateFirmware : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelUpdateFirmware(KelFileTransfer_v2* transfer, QObject* parent = nullptr);

    QList<quint16> commands() const override;

signals:
    void processState(int state, double progress, const QString& description);

public slots:
    void onUpdateFirmware(const QByteArray& bitstream);
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    KelFileTransfer_v2* m_transfer;
};
