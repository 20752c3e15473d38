/*
 * Runs a firmware update as a small state machine driven by three sources: transfer states,
 * answers to the write command, and a silence timer. onUpdateFirmware starts the transfer, a
 * finished transfer sends the write command with the transfer id, and the answers to it report
 * progress or the end. m_running and m_writing record the phase, and a lost link or a silence uses
 * them to choose between a failed transfer and a failed write. Once an update runs, its end goes
 * through endUpdate.
 */
#include "protocol/kelupdatefirmware.h"

#include "common/zep/kelfiletransfer_v2.h"

#include <qxtlogger.h>

#include <QTimer>
#include <QtEndian>

#include <atomic>

namespace {
const char Tag[] = "[KEL.IO.FwUpdate]";
constexpr quint16 DoFirmwareUpdate = 0x0F03;
// The byte count is read from offset 8 and is 4 bytes long, so a progress answer needs at least 8
// + 4 = 12 bytes.
constexpr int ProgressAnswerMinimum = 12;
// Shared by all jobs and read once in the constructor, so a change does not reach a job that
// already exists. It is atomic because the setter may run in another thread than the constructor.
std::atomic<int> silenceLimitForNewJobs{KelUpdateFirmware::DefaultSilenceLimit};
} // namespace

KelUpdateFirmware::KelUpdateFirmware(KelFileTransfer_v2* transfer, QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_fileTransfer(transfer)
    , m_silenceTimer(new QTimer(this))
{
    m_stateTexts.insert(0, tr("Transfer started"));
    m_stateTexts.insert(1, tr("Transfering") + QStringLiteral(" ..."));
    m_stateTexts.insert(2, tr("Transfer successful"));
    m_stateTexts.insert(3, tr("Transfer failed"));
    m_stateTexts.insert(4, tr("Writing started"));
    m_stateTexts.insert(5, tr("Writing") + QStringLiteral(" ..."));
    m_stateTexts.insert(6, tr("Writing successful"));
    m_stateTexts.insert(7, tr("Writing failed"));
    if (m_fileTransfer) {
        // Connected by signature strings, which are matched only at run time: a changed parameter
        // list still compiles, and the connection then fails with a warning.
        connect(m_fileTransfer, SIGNAL(transferState(qint32, quint32, double)), this,
                SLOT(onTransferState(qint32, quint32, double)));
    }
    m_responseHandlers.insert(DoFirmwareUpdate,
                              &KelUpdateFirmware::processCmdResponse_DoFirmwareUpdate);
    m_silenceTimer->setSingleShot(true);
    m_silenceTimer->setInterval(silenceLimitForNewJobs.load());
    connect(m_silenceTimer, &QTimer::timeout, this, &KelUpdateFirmware::onSilence);
}

QList<quint16> KelUpdateFirmware::commands() const
{
    // Taken from the dispatch table, so the registered commands and the ones onZepPacket can serve
    // stay the same set.
    return m_responseHandlers.keys();
}

void KelUpdateFirmware::setSilenceLimitForNewJobs(int milliseconds)
{
    silenceLimitForNewJobs.store(milliseconds);
}

QString KelUpdateFirmware::stateText(int state) const
{
    const auto it = m_stateTexts.constFind(state);
    return it != m_stateTexts.constEnd() ? *it : tr("state ") + QString::number(state);
}

void KelUpdateFirmware::setProcessState(int state, double progress)
{
    emit processState(state, progress, stateText(state));
}

void KelUpdateFirmware::endUpdate(int state, double progress)
{
    // The flags are cleared and the timer is stopped before the state goes out. A listener may
    // then start a new update from within the signal, without being refused or having its new
    // timer stopped.
    m_running = false;
    m_writing = false;
    m_silenceTimer->stop();
    setProcessState(state, progress);
}

void KelUpdateFirmware::onUpdateFirmware(const QByteArray& bitstream)
{
    if (m_running) {
        // The running update, its progress and the paused keep-alive stay as they are.
        qxtLog->warning(Tag, Q_FUNC_INFO, "update is running, not restarting");
        return;
    }
    // An empty image has nothing to write, and its progress would divide by its size.
    if (bitstream.isEmpty() || !m_fileTransfer) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "unable to transfer firmware file");
        setProcessState(3, 0.0);
        return;
    }
    m_imageSize = quint32(bitstream.size());
    // The start state is emitted inside this call and onTransferState compares ids, so
    // m_transferId has to be filled in before that signal for the start to be passed on.
    if (!m_fileTransfer->startTransfer(QByteArray(bitstream), m_transferId)) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "unable to transfer firmware file");
        setProcessState(3, 0.0);
        return;
    }
    m_running = true;
    m_writing = false;
    m_silenceTimer->start();
}

void KelUpdateFirmware::onTransferState(qint32 status, quint32 transferId, double progress)
{
    if (transferId != m_transferId)
        return;
    // Late states of an update that has already ended, for instance through silence, are dropped
    // here as well.
    if (!m_running) {
        // The transfer announces its start inside startTransfer, before running is set.
        if (status == 0)
            setProcessState(0, progress);
        return;
    }
    switch (status) {
    case 0:
    case 1:
        m_silenceTimer->start();
        setProcessState(status, progress);
        break;
    case 2: {
        QByteArray payload(4, Qt::Uninitialized);
        qToLittleEndian(m_transferId, payload.data());
        // Set before the command is sent, so a link lost from here on is reported as a failed
        // write (7), not a failed transfer (3).
        m_writing = true;
        m_silenceTimer->start();
        emit sendZepCommand(DoFirmwareUpdate, payload);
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

void KelUpdateFirmware::onConnectionChanged(bool open)
{
    if (open || !m_running)
        return;
    // After state 6 nothing runs: a drop then is the device restarting with its new firmware.
    qxtLog->warning(Tag, Q_FUNC_INFO, "connection lost, update ended");
    endUpdate(m_writing ? 7 : 3, 0.0);
}

void KelUpdateFirmware::onSilence()
{
    if (!m_running)
        return;
    qxtLog->warning(Tag, Q_FUNC_INFO, "no answer from the device, update ended");
    endUpdate(m_writing ? 7 : 3, 0.0);
}

void KelUpdateFirmware::onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                                    const QByteArray& cmdData)
{
    const Routine routine = m_responseHandlers.value(command, nullptr);
    if (!routine) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no handler for command", command);
        return;
    }
    (this->*routine)(command, stateCode, ackCode, cmdData);
}

void KelUpdateFirmware::processCmdResponse_DoFirmwareUpdate(quint16, quint16, quint16 ackCode,
                                                            const QByteArray& cmdData)
{
    if (ackCode != 0) {
        endUpdate(7, 0.0);
        qxtLog->warning(Tag, "update failed, ack code: ", ackCode);
        return;
    }
    // An acknowledged answer too short to hold a byte count marks the end of the write. An empty
    // answer therefore gives state 6 with progress 1.0.
    if (cmdData.size() < ProgressAnswerMinimum) {
        endUpdate(6, 1.0);
        qxtLog->debug(Tag, "update successful");
        return;
    }
    // Progress keeps the update running until the device says the write has ended.
    const quint32 written = qFromLittleEndian<quint32>(cmdData.constData() + 8);
    // A late progress answer must not start the timer again when no update is running.
    if (m_running)
        m_silenceTimer->start();
    // With an image of 1000 bytes and 250 written, the progress is 0.25.
    setProcessState(5, m_imageSize > 0 ? double(written) / double(m_imageSize) : 0.0);
}
