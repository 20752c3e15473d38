/*
 * Connects the frame converter with the jobs that speak the device protocol. Received bytes go
 * through the converter, come back as a decoded response, and are handed to the job registered for
 * its command number; a job's command signal takes the opposite way through the converter and
 * leaves as a frame. `initHandlers` must run before any response can be routed, since it fills the
 * dispatch table and makes the converter connections. Firmware states also pass through here, to
 * switch the alive timer off during an update and on again afterwards.
 */
#include "protocol/kelprotocolhandler_v2.h"

#include "common/zep/kelfiletransfer_v2.h"
#include "common/zep/logfilereader_v2.h"
#include "common/zep/zepcodec.h"
#include "common/zep/zepconverter_v2.h"
#include "protocol/kelmeasurementhandler_v2.h"
#include "protocol/kelparameterhandler_v2.h"
#include "protocol/kelupdatefirmware_v2.h"

#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL.PH]:";
}

// Members are initialised in the order the header declares them, so `m_fileTransfer` must stay
// declared before `m_firmwareUpdate`, which receives the pointer here.
KelProtocolHandler_v2::KelProtocolHandler_v2(QSharedPointer<ParameterHandler> dataStore,
                                             QSharedPointer<ParameterHandler> deviceStore,
                                             QObject* parent)
    : KelAbstractProtocolHandler_v2(std::move(dataStore), parent)
    , m_converter(new ZepConverter_v2(this))
    , m_measurementHandler(new KelMeasurementHandler_v2(this))
    , m_fileTransfer(new KelFileTransfer_v2(this))
    , m_logFileReader(new LogFileReader_v2(this))
    , m_firmwareUpdate(new KelUpdateFirmware_v2(m_fileTransfer, this))
    , m_deviceStore(std::move(deviceStore))
{}

void KelProtocolHandler_v2::initHandlers()
{
    // The job is created here, in the caller's thread, and pushed to the handler's thread before
    // it gets its parent: Qt refuses a parent in another thread. So set payloads are composed in
    // the protocol thread and the store's status signal reaches the job queued.
    m_parameterJob = new KelParameterHandler_v2(m_deviceStore);
    m_parameterJob->moveToThread(thread());
    m_parameterJob->setParent(this);

    initCommandHandler(m_fileTransfer);
    connect(this, &KelProtocolHandler_v2::connectionChanged, m_fileTransfer,
            &KelFileTransfer_v2::onConnectionChanged);
    initCommandHandler(m_logFileReader);
    initCommandHandler(m_measurementHandler);
    connect(m_measurementHandler, &KelMeasurementHandler_v2::measurementCommandResult, this,
            &KelProtocolHandler_v2::measurementCommandResponse);
    connect(m_measurementHandler, &KelMeasurementHandler_v2::channelData, this,
            &KelProtocolHandler_v2::channelData);
    connect(m_measurementHandler, &KelMeasurementHandler_v2::channelDataTermination, this,
            &KelProtocolHandler_v2::channelDataTermination);
    initCommandHandler(m_parameterJob);
    initCommandHandler(m_firmwareUpdate);
    connect(this, &KelProtocolHandler_v2::updateFirmware, m_firmwareUpdate,
            &KelUpdateFirmware_v2::onUpdateFirmware);
    connect(this, &KelProtocolHandler_v2::connectionChanged, m_firmwareUpdate,
            &KelUpdateFirmware_v2::onConnectionChanged);
    // Direct connections run in the order they were made, so the alive timer is switched before
    // outside listeners hear of the same state through the forwarded signal.
    connect(m_firmwareUpdate, &KelUpdateFirmware_v2::processState, this,
            &KelProtocolHandler_v2::onFirmwareUpdateState);
    connect(m_firmwareUpdate, &KelUpdateFirmware_v2::processState, this,
            &KelProtocolHandler_v2::firmwareUpdateState);

    connect(m_converter, &ZepConverter_v2::frameToTransmit, this,
            &KelProtocolHandler_v2::onFrameToSend);
    connect(m_converter, &ZepConverter_v2::receivedResponse, this,
            &KelProtocolHandler_v2::onReceivedResponse);
}

// Registers a job in both directions. A null handler or one without commands is logged and left
// unconnected, so it can neither send nor receive.
void KelProtocolHandler_v2::initCommandHandler(AbstractJobHandler_v2* handler)
{
    if (!handler) {
        qxtLog->error(Tag, Q_FUNC_INFO, "invalid handler given");
        return;
    }
    const QList<quint16> commands = handler->commands();
    if (commands.isEmpty()) {
        qxtLog->error(Tag, Q_FUNC_INFO, "command handler without any command");
        return;
    }
    connect(handler, &AbstractJobHandler_v2::sendZepCommand, this,
            &KelProtocolHandler_v2::onSendZepCommand);
    // A command number has one handler: if two jobs claim the same number, the later registration
    // replaces the earlier one in the hash.
    for (quint16 command : commands)
        m_dispatch.insert(command, handler);
}

void KelProtocolHandler_v2::onRequestParameter(int parameterId)
{
    // The job is null until `initHandlers` has run; a request made earlier is dropped without a
    // message.
    if (m_parameterJob)
        m_parameterJob->requestParameter(parameterId);
}

void KelProtocolHandler_v2::onRequestParameter(const QList<int>& parameterIds)
{
    if (m_parameterJob)
        m_parameterJob->requestParameters(parameterIds);
}

void KelProtocolHandler_v2::onReceivedResponse(quint16 cmdGroup, quint16 command, quint16 stateCode,
                                               quint16 ackCode, const QByteArray& cmdData)
{
    // Joins group and command into the key used by `m_dispatch` and clears the top bit. Group 0x81
    // with command 0x02 gives 0x8100, masked to 0x0100, and so the number 0x0102.
    const quint16 number = quint16(((cmdGroup << 8) & 0x7FFF) | (command & 0xFF));
    AbstractJobHandler_v2* handler = m_dispatch.value(number);
    // `value` yields a null pointer for an unregistered number, so an unknown answer ends in a
    // warning.
    if (!handler) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "unknown command", QString::number(number, 16));
        return;
    }
    handler->onZepPacket(number, stateCode, ackCode, cmdData);
}

void KelProtocolHandler_v2::onFirmwareUpdateState(int state, double, const QString&)
{
    switch (state) {
    case 0:
        suspendAliveTimer(true);
        break;
    // These states end an update. State 2 is not among them, because the device still has to write
    // the transferred image.
    case 3:
    case 6:
    case 7:
    case 8:
        suspendAliveTimer(false);
        break;
    default:
        break;
    }
}

void KelProtocolHandler_v2::onSendZepCommand(quint16 command, const QByteArray& cmdData)
{
    sendCommandIntern(command, cmdData);
}

void KelProtocolHandler_v2::onFrameToSend(const QByteArray& frame)
{
    sendFrame(frame);
}

void KelProtocolHandler_v2::processMeasurementCommandIntern(MeasurementCommands command, int data)
{
    if (command != MeasurementCommands::Transfer)
        information(QStringLiteral("%1 %2").arg(Q_FUNC_INFO).arg(int(command)));
    m_measurementHandler->sendCommand(command, data);
}

void KelProtocolHandler_v2::readLogFileIntern(const QString& filename)
{
    m_logFileReader->setFileName(filename);
}

void KelProtocolHandler_v2::validChannelsIntern(const QList<int>& channels)
{
    m_measurementHandler->setValidChannels(channels);
}

bool KelProtocolHandler_v2::processReceivedData(const QByteArray& bytes)
{
    const int result = m_converter->processReceivedData(bytes);
    // An incomplete frame counts as success, so data that arrives in several pieces is not
    // reported as an error.
    if (result == ZEP_OK || result == ZEP_INCOMPLETE)
        return true;
    qxtLog->debug(Tag, "ZEP frame error", result);
    return false;
}

int KelProtocolHandler_v2::sendCommandIntern(quint16 command, const QByteArray& payload)
{
    return m_converter->transmitCommand(command, payload);
}

void KelProtocolHandler_v2::setGainCompensationIntern(bool enabled)
{
    // This emits a signal that belongs to the measurement handler; the setting reaches whatever is
    // connected to it there.
    emit m_measurementHandler->setUnpackerGainCompensation(enabled);
}
