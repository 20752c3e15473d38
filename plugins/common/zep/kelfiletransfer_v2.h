#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include <QHash>

// Copies a file into the device: announces it with its length and checksum, sends it in blocks
// that the device acknowledges one by one, then compares the device's checksum with its own.
// Several transfers may run at once, each under its own id. Lives in the protocol thread.
class KelFileTransfer_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    static constexpr int BlockSize = 65000;

    explicit KelFileTransfer_v2(QObject* parent = nullptr);

    QList<quint16> commands() const override;

    // Registers the transfer and sends its announcement; the id is set before the first
    // `transferState` is emitted.
    bool startTransfer(const QByteArray& data, quint32& transferId);
    int transferCount() const { return m_transfers.size(); }

    static quint32 crc32(const char* data, int length);

signals:
    // 0 started, 1 block acknowledged, 2 finished with matching checksums, 3 failed.
    void transferState(qint32 status, quint32 transferId, double progress);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 acknowledge,
                     const QByteArray& datagram) override;
    // A dropped link ends every transfer: the device forgets them with the connection.
    void onConnectionChanged(bool newState);

private:
    struct Transfer
    {
        QByteArray data;
        int offset = 0;
        int blockSize = BlockSize;
    };
    using AnswerRoutine = void (KelFileTransfer_v2::*)(quint16, quint16, const QByteArray&);

    void beginTransfer(quint32 id);
    void sendNextBlock(quint32 id);
    void finish(quint32 id, qint32 status);
    bool checkLength(const char* routine, const QByteArray& datagram, int minimum) const;
    void processStartAnswer(quint16 stateCode, quint16 acknowledge, const QByteArray& datagram);
    void processBlockAnswer(quint16 stateCode, quint16 acknowledge, const QByteArray& datagram);
    void processChecksumAnswer(quint16 stateCode, quint16 acknowledge, const QByteArray& datagram);

    QHash<quint32, Transfer> m_transfers;
    QHash<quint16, AnswerRoutine> m_answers;
};
