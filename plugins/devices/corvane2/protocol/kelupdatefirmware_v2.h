#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include <QHash>
#include <QString>

class KelFileTransfer_v2;
class QTimer;

// Installs new firmware: copies the image into the device with the file transfer job and, once
// the device confirmed its checksum, tells it to write the image, following its progress
// answers. Every step is reported through `processState`. Lives in the protocol thread.
class KelUpdateFirmware_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    // The alive supervision is off for the whole update, so silence this long ends it.
    static constexpr int DefaultSilenceLimit = 60000;

    KelUpdateFirmware_v2(KelFileTransfer_v2* fileTransfer, QObject* parent = nullptr);

    QList<quint16> commands() const override;
    bool isRunning() const { return m_running; }
    void setSilenceLimit(int milliseconds);
    QString stateText(int state) const;

signals:
    void processState(qint32 state, double progress, const QString& description);

public slots:
    void onUpdateFirmware(const QByteArray& bitstream, quint8 mode);
    void onTransferState(qint32 status, quint32 transferId, double progress);
    void onConnectionChanged(bool newState);
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    using CommandRoutine = void (KelUpdateFirmware_v2::*)(quint16, quint16, quint16,
                                                          const QByteArray&);

    void processCmdResponse_DoFirmwareUpdate(quint16 command, quint16 stateCode, quint16 ackCode,
                                             const QByteArray& cmdData);
    void setProcessState(int state, double progress);
    // Ends the running update with a final state.
    void endUpdate(int state, double progress);
    void onSilence();

    KelFileTransfer_v2* m_fileTransfer;
    quint32 m_transferId = 0;
    quint8 m_mode = 0;
    bool m_running = false;
    int m_firmwareSize = 0;
    QHash<quint16, CommandRoutine> m_commands;
    QHash<int, QString> m_stateTexts;
    QTimer* m_silenceTimer;
};
