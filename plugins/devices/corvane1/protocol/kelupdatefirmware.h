#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include <QHash>
#include <QString>

class KelFileTransfer_v2;
class QTimer;

// Updates the device's firmware in two phases: the file transfer copies the image into the
// device and has its checksum confirmed, then the write command makes the device write it into
// its firmware memory. Every step is a numbered state with a progress and a text. An update runs
// until the write has ended (6 or 7) or the transfer failed (3); a lost link or a silent device
// ends it as failed, so it can be tried again. Lives in the protocol thread.
class KelUpdateFirmware : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    // The keep-alive is paused during an update, so silence this long ends it.
    static constexpr int DefaultSilenceLimit = 60000;

    explicit KelUpdateFirmware(KelFileTransfer_v2* transfer, QObject* parent = nullptr);

    QList<quint16> commands() const override;
    bool isRunning() const { return m_running; }
    // The silence limit of the jobs made from now on (tests shorten it).
    static void setSilenceLimitForNewJobs(int milliseconds);
    QString stateText(int state) const;

signals:
    void processState(int state, double progress, const QString& description);

public slots:
    void onUpdateFirmware(const QByteArray& bitstream);
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;
    void onTransferState(qint32 status, quint32 transferId, double progress);
    void onConnectionChanged(bool open);

private:
    using Routine = void (KelUpdateFirmware::*)(quint16, quint16, quint16, const QByteArray&);

    void processCmdResponse_DoFirmwareUpdate(quint16 command, quint16 stateCode, quint16 ackCode,
                                             const QByteArray& cmdData);
    void setProcessState(int state, double progress);
    void endUpdate(int state, double progress);
    void onSilence();

    QHash<quint16, Routine> m_responseHandlers;
    KelFileTransfer_v2* m_fileTransfer;
    quint32 m_transferId = 0;
    bool m_running = false;
    // The write command went out: the update is in its second phase.
    bool m_writing = false;
    quint32 m_imageSize = 0;
    QHash<int, QString> m_stateTexts;
    QTimer* m_silenceTimer;
};
