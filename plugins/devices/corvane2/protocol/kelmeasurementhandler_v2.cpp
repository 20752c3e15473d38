/*
 * Sends measurement commands and routes each answer to a member function through a table keyed by
 * command number. Data answers leave as unpackData towards the unpacker's thread, and the unpacked
 * channel data returns through signals that this handler passes on. The answers to start and stop
 * switch m_inRun, which decides whether a data answer is forwarded or counted as dropped.
 */
#include "protocol/kelmeasurementhandler_v2.h"

#include "protocol/rawdataunpacker_v2.h"
#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

#include <QThread>

namespace {
const char Tag[] = "[KEL.MH]:";
}

KelMeasurementHandler_v2::KelMeasurementHandler_v2(QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_unpackerThread(new QThread(this))
    , m_unpacker(new RawDataUnpacker_v2)
{
    // The keys of this table are also the list that commands() returns, so an entry both claims a
    // command and names its routine.
    m_answers.insert(zepCommandNumber(ZepPdCommand::StartMeasurement),
                     &KelMeasurementHandler_v2::onStartAnswer);
    m_answers.insert(zepCommandNumber(ZepPdCommand::StopMeasurement),
                     &KelMeasurementHandler_v2::onStopAnswer);
    m_answers.insert(zepCommandNumber(ZepPdCommand::TransferData),
                     &KelMeasurementHandler_v2::onTransferAnswer);
    m_answers.insert(zepCommandNumber(ZepPdCommand::DiscardData),
                     &KelMeasurementHandler_v2::onDiscardAnswer);

    m_unpackerThread->setObjectName(QStringLiteral("KelRawDataUnpackerThread"));
    // Qt moves only objects without a parent, so the unpacker has none and the destructor deletes
    // it. With the two objects in different threads, the connections below are queued.
    m_unpacker->moveToThread(m_unpackerThread);
    connect(m_unpacker, &RawDataUnpacker_v2::channelData, this,
            &KelMeasurementHandler_v2::channelData);
    connect(m_unpacker, &RawDataUnpacker_v2::channelDataTermination, this,
            &KelMeasurementHandler_v2::channelDataTermination);
    connect(this, &KelMeasurementHandler_v2::unpackData, m_unpacker,
            &RawDataUnpacker_v2::onUnpackData);
    connect(this, &KelMeasurementHandler_v2::setUnpackerGainCompensation, m_unpacker,
            &RawDataUnpacker_v2::onSetGainCompensation);
    m_unpackerThread->start(QThread::InheritPriority);
}

KelMeasurementHandler_v2::~KelMeasurementHandler_v2()
{
    m_unpackerThread->quit();
    // The join also covers the lambda in onStopAnswer, which uses this handler from the unpacker
    // thread and must not run once the handler is gone.
    m_unpackerThread->wait();
    // The thread has finished, so nothing runs in the unpacker any more.
    delete m_unpacker;
}

QList<quint16> KelMeasurementHandler_v2::commands() const
{
    return m_answers.keys();
}

void KelMeasurementHandler_v2::sendCommand(MeasurementCommands command, int data)
{
    // Only the low byte is sent: 258 goes out as 2. Start and Stop carry no payload.
    const QByteArray channel(1, char(data & 0xFF));
    switch (command) {
    case MeasurementCommands::Start:
        emit sendZepCommand(zepCommandNumber(ZepPdCommand::StartMeasurement), QByteArray());
        break;
    case MeasurementCommands::Stop:
        emit sendZepCommand(zepCommandNumber(ZepPdCommand::StopMeasurement), QByteArray());
        break;
    case MeasurementCommands::Transfer:
        emit sendZepCommand(zepCommandNumber(ZepPdCommand::TransferData), channel);
        break;
    case MeasurementCommands::Discard:
        emit sendZepCommand(zepCommandNumber(ZepPdCommand::DiscardData), channel);
        break;
    }
}

void KelMeasurementHandler_v2::setValidChannels(const QList<int>&) {}

void KelMeasurementHandler_v2::onZepPacket(quint16 command, quint16, quint16 ackCode,
                                           const QByteArray& cmdData)
{
    const AnswerRoutine routine = m_answers.value(command, nullptr);
    if (!routine) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no handler for command", command);
        return;
    }
    (this->*routine)(ackCode, cmdData);
}

void KelMeasurementHandler_v2::onStartAnswer(quint16 ackCode, const QByteArray&)
{
    qxtLog->debug(Tag, "processed command StartMeasurement");
    if (m_droppedOutsideRun > 0) {
        qxtLog->info(Tag,
                     "data packets asked for outside a measurement dropped:", m_droppedOutsideRun);
        m_droppedOutsideRun = 0;
    }
    // A refused start leaves the flag as it was; only the stop's answer clears it.
    if (ackCode == 0)
        m_inRun = true;
    emit measurementCommandResult(MeasurementCommands::Start, ackCode == 0);
}

void KelMeasurementHandler_v2::onStopAnswer(quint16 ackCode, const QByteArray&)
{
    qxtLog->debug(Tag, "processed command StopMeasurement");
    m_inRun = false;
    // Packets answered before the stop may still wait in the unpacker's queue: the result takes
    // their road (unpacker thread, then this thread), so it reaches the device after them.
    const bool success = ackCode == 0;
    // With two data packets still queued, the unpacker thread handles both before the outer
    // lambda, so the inner call lines up behind any channel data they emitted.
    QMetaObject::invokeMethod(
        m_unpacker,
        [this, success] {
            QMetaObject::invokeMethod(
                this,
                [this, success] {
                    emit measurementCommandResult(MeasurementCommands::Stop, success);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void KelMeasurementHandler_v2::onTransferAnswer(quint16, const QByteArray& cmdData)
{
    if (!m_inRun) {
        ++m_droppedOutsideRun;
        return;
    }
    emit unpackData(cmdData);
}

// Needs no action, but its table entry keeps onZepPacket from warning about a command without a
// handler.
void KelMeasurementHandler_v2::onDiscardAnswer(quint16, const QByteArray&) {}
