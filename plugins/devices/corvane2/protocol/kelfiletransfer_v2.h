#pragma once

#include "protocol/abstractjobhandler_v2.h"

// Copies a file into the device in acknowledged blocks. For now it only claims the answers of
// the transfer commands.
class KelFileTransfer_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelFileTransfer_v2(QObject* parent = nullptr);

    QList<quint16> commands() const override;

signals:
    void transferState(qint32 status, quint32 transferId, double progress);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 acknowledge,
                     const QByteArray& datagram) override;
};
