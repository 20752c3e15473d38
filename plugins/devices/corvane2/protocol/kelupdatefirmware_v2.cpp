/*
 * Runs a firmware update as a small state machine fed by three sources: reports of the file
 * transfer, answers to the write command, and a timer that watches for silence. A successful
 * transfer triggers the write command, whose answers then carry progress until one without
 * progress data or with a nonzero ack code ends the update. `m_running` guards against a second
 * start, and `m_transferId` ties transfer reports to this update. Final states of a running update
 * go through `endUpdate`, which also stops the timer.
 */
#include "protocol/kelupdatefirmware_v2.h"

#include "common/zep/kelfiletransfer_v2.h"
#include "protocol/zeppdcommand.h"

#include <QTimer>
#include <QtEndian>

#include <qxtlogger.h>

namespace {
const char* const Tag = "[KEL.IO.FwUpdate]";
// A progress answer needs 12 bytes, because its 4-byte count of written bytes starts at offset 8.
constexpr int WriteAnswerMinimum = 12;
} // namespace

KelUpdateFirmware_v2::KelUpdateFirmware_v2(KelFileTransfer_v2* fileTransfer, QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_fileTransfer(fileTransfer)
    , m_silenceTimer(new QTimer(this))
{
    m_commands.insert(zepCommandNumber(ZepPdCommand::DoFirmwareUpdate),
                      &KelUpdateFirmware_v2::processCmdResponse_DoFirmwareUpdate);
    m_stateTexts.insert(0, tr("Transfer started"));
    m_stateTexts.insert(1, tr("Transfering") + QStringLiteral(" ..."));
    m_stateTexts.insert(2, tr("Transfer successful"));
    m_stateTexts.insert(3, tr("Transfer failed"));
    m_stateTexts.insert(4, tr("Writing started"));
    m_stateTexts.insert(5, tr("Writing") + QStringLiteral(" ..."));
    m_stateTexts.insert(6, tr("Writing successful"));
    m_stateTexts.insert(7, tr("Writing failed"));
    //: Update could not finish due to lost device connection.
    m_stateTexts.insert(8, tr("Update failed."));

    m_silenceTimer->setSingleShot(true);
    m_silenceTimer->setInterval(DefaultSilenceLimit);
    connect(m_silenceTimer, &QTimer::timeout, this, &KelUpdateFirmware_v2::onSilence);
    if (m_fileTransfer)
        connect(m_fileTransfer, &KelFileTransfer_v2::transferState, this,
                &KelUpdateFirmware_v2::onTransferState);
}

QList<quint16> KelUpdateFirmware_v2::commands() const
{
    return {zepCommandNumber(ZepPdCommand::DoFirmwareUpdate)};
}

void KelUpdateFirmware_v2::setSilenceLimit(int milliseconds)
{
    // If the timer is already running, Qt restarts it with the new interval, so the countdown
    // begins again.
    m_silenceTimer->setInterval(milliseconds);
}

QString KelUpdateFirmware_v2::stateText(int state) const
{
    const auto it = m_stateTexts.constFind(state);
    return it != m_stateTexts.constEnd() ? *it : tr("state ") + QString::number(state);
}

void KelUpdateFirmware_v2::setProcessState(int state, double progress)
{
    emit processState(state, progress, stateText(state));
}

void KelUpdateFirmware_v2::endUpdate(int state, double progress)
{
    // The flag is cleared before the state is emitted, so a directly connected listener may start
    // the next update from its slot without being refused.
    m_running = false;
    m_silenceTimer->stop();
    setProcessState(state, progress);
}

void KelUpdateFirmware_v2::onUpdateFirmware(const QByteArray& bitstream, quint8 mode)
{
    if (m_running) {
        // The refusal leaves the running update's state and supervision alone.
        qxtLog->warning(Tag, Q_FUNC_INFO, "update is running, not restarting");
        return;
    }
    if (bitstream.isEmpty() || !m_fileTransfer) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "unable to transfer firmware file");
        setProcessState(3, 0);
        return;
    }
    m_firmwareSize = bitstream.size();
    // `onTransferState` can already be called inside this call and compares against
    // `m_transferId`, so the id has to be set before the transfer announces its start.
    if (!m_fileTransfer->startTransfer(bitstream, m_transferId)) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "unable to transfer firmware file");
        setProcessState(3, 0);
        return;
    }
    m_running = true;
    m_mode = mode;
    m_silenceTimer->start();
}

void KelUpdateFirmware_v2::onTransferState(qint32 status, quint32 transferId, double progress)
{
    // Other users of the shared file transfer job report through the same signal; their ids are
    // filtered out here.
    if (transferId != m_transferId)
        return;
    if (!m_running) {
        // The start announcement comes before `startTransfer` returns.
        if (status == 0)
            setProcessState(0, progress);
        // Without a running update only the start announcement is passed on, so a late report
        // cannot revive an update that has ended.
        return;
    }
    switch (status) {
    case 0:
    case 1:
        m_silenceTimer->start();
        setProcessState(status, progress);
        break;
    case 2: {
        // The write command carries the transfer id in little-endian order and then the mode: id
        // 0x01020304 goes out as 04 03 02 01, followed by the mode byte.
        QByteArray payload(5, '\0');
        qToLittleEndian(m_transferId, payload.data());
        payload[4] = char(m_mode);
        m_silenceTimer->start();
        emit sendZepCommand(zepCommandNumber(ZepPdCommand::DoFirmwareUpdate), payload);
        setProcessState(2, progress);
        break;
    }
    case 3:
        endUpdate(3, progress);
        break;
    default:
        break;
    }
}

void KelUpdateFirmware_v2::onConnectionChanged(bool newState)
{
    // Only a lost connection matters, and only during an update; otherwise state 8 would be
    // reported for an update that does not exist.
    if (m_running && !newState)
        endUpdate(8, 0);
}

void KelUpdateFirmware_v2::onSilence()
{
    if (!m_running)
        return;
    qxtLog->warning(Tag, Q_FUNC_INFO, "no answer from the device, update ended");
    endUpdate(8, 0);
}

void KelUpdateFirmware_v2::onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                                       const QByteArray& cmdData)
{
    const CommandRoutine routine = m_commands.value(command, nullptr);
    if (!routine) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no handler for command", command);
        return;
    }
    (this->*routine)(command, stateCode, ackCode, cmdData);
}

void KelUpdateFirmware_v2::processCmdResponse_DoFirmwareUpdate(quint16, quint16, quint16 ackCode,
                                                               const QByteArray& cmdData)
{
    // The update runs until the device says the write ended: a progress answer keeps it running.
    if (ackCode != 0) {
        endUpdate(7, 0);
        qxtLog->warning(Tag, "update failed, ack code: ", ackCode);
        return;
    }
    // An accepted answer too short to hold a progress count is the device's final one.
    if (cmdData.size() < WriteAnswerMinimum) {
        endUpdate(6, 1.0);
        qxtLog->debug(Tag, "update successful");
        return;
    }
    const quint32 written = qFromLittleEndian<quint32>(cmdData.constData() + 8);
    qxtLog->debug(Tag, Q_FUNC_INFO, written, "/", m_firmwareSize);
    if (m_running)
        m_silenceTimer->start();
    // Progress is the written share of the image, for example 250000 of 1000000 bytes gives 0.25.
    // The size test avoids a division by zero when no image was started.
    setProcessState(5, m_firmwareSize > 0 ? double(written) / double(m_firmwareSize) : 0.0);
}
