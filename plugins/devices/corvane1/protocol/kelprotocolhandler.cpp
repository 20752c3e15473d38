/*
 * Connects the job handlers to the frame converter and routes traffic both ways. A job emits
 * sendZepCommand, which passes through sendCommand to the converter, and the finished frame
 * returns by frameToTransmit to be written with sendFrame. Received bytes go into the converter,
 * whose receivedResponse is looked up by command id in m_handlers and handed to the job registered
 * there. Firmware update states also pause and resume the alive timer on their way out.
 */
#include "protocol/kelprotocolhandler.h"

#include "common/zep/kelfiletransfer_v2.h"
#include "common/zep/logfilereader_v2.h"
#include "common/zep/zepcodec.h"
#include "common/zep/zepconverter_v2.h"
#include "protocol/kelmeasurementhandler.h"
#include "protocol/kelparameterhandler.h"
#include "protocol/kelupdatefirmware.h"

#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL.PH]:";
} // namespace

// Members are initialised in the order the class declares them, so m_fileTransfer has to stay
// declared ahead of m_firmwareUpdate, which is built from it.
KelProtocolHandler::KelProtocolHandler(AbstractParameterContainer* parameters, QObject* parent)
    : KelAbstractProtocolHandler(parameters, parent)
    , m_converter(new ZepConverter_v2())
    , m_measurementHandler(new KelMeasurementHandler(this))
    , m_fileTransfer(new KelFileTransfer_v2(this))
    , m_logFileReader(new LogFileReader_v2(this))
    , m_parameterHandler(new KelParameterHandler(parameters, this))
    , m_firmwareUpdate(new KelUpdateFirmware(m_fileTransfer, this))
{
    initCommandHandler(m_fileTransfer);
    initCommandHandler(m_logFileReader);
    initCommandHandler(m_measurementHandler);
    initCommandHandler(m_parameterHandler);
    initCommandHandler(m_firmwareUpdate);

    connect(m_measurementHandler, &KelMeasurementHandler::measurementState, this,
            &KelProtocolHandler::measurementState);
    connect(m_measurementHandler, &KelMeasurementHandler::channelData, this,
            &KelProtocolHandler::channelData);
    connect(m_measurementHandler, &KelMeasurementHandler::channelDataTermination, this,
            &KelProtocolHandler::channelDataTermination);
    connect(m_parameterHandler, &KelParameterHandler::parameterChanged, this,
            &KelProtocolHandler::parameterChanged);

    connect(this, &KelProtocolHandler::updateFirmware, m_firmwareUpdate,
            &KelUpdateFirmware::onUpdateFirmware);
    // A lost link releases the transfers and ends a running update as failed.
    connect(this, &KelProtocolHandler::connectionChanged, m_fileTransfer,
            &KelFileTransfer_v2::onConnectionChanged);
    // Connected after the file transfer, and slots run in connection order, so the transfer hears
    // of a link change before the update does.
    connect(this, &KelProtocolHandler::connectionChanged, m_firmwareUpdate,
            &KelUpdateFirmware::onConnectionChanged);
    // This connection comes before the forwarding one, so the alive timer is already paused or
    // resumed when outside listeners learn of the state.
    connect(m_firmwareUpdate, &KelUpdateFirmware::processState, this,
            &KelProtocolHandler::onFirmwareUpdateState);
    connect(m_firmwareUpdate, &KelUpdateFirmware::processState, this,
            &KelProtocolHandler::firmwareUpdateState);

    // An automatic connection compares the emitting thread with the receiver's thread, not with
    // the sender's own. Calls into the converter from the protocol thread therefore reach these
    // slots directly, although the converter is not moved there.
    connect(m_converter.get(), &ZepConverter_v2::frameToTransmit, this,
            &KelProtocolHandler::onFrameToSend);
    connect(m_converter.get(), &ZepConverter_v2::receivedResponse, this,
            &KelProtocolHandler::onReceivedResponse);
}

// Defined here because destroying the unique_ptr needs the complete ZepConverter_v2, which the
// header only declares.
KelProtocolHandler::~KelProtocolHandler() = default;

void KelProtocolHandler::initCommandHandler(AbstractJobHandler_v2* handler)
{
    if (!handler) {
        qxtLog->error(Tag, Q_FUNC_INFO, "invalid handler given");
        return;
    }
    // The ids are read once, at registration, so a command a handler adds later would not be
    // routed to it.
    const QList<quint16> commands = handler->commands();
    if (commands.isEmpty()) {
        qxtLog->error(Tag, Q_FUNC_INFO, "command handler without any command");
        return;
    }
    // Register a handler only once: a second call would add a second connection, and each of its
    // commands would be sent twice.
    connect(handler, &AbstractJobHandler_v2::sendZepCommand, this,
            &KelProtocolHandler::onSendZepCommand);
    for (quint16 command : commands)
        m_handlers.insert(command, handler);
}

void KelProtocolHandler::onRequestParameter(int parameterId)
{
    m_parameterHandler->requestParameter(parameterId);
}

void KelProtocolHandler::onRequestParameter(const QList<int>& parameterIds)
{
    m_parameterHandler->requestParameters(parameterIds);
}

void KelProtocolHandler::onReceivedResponse(quint16 cmdGroup, quint16 command, quint16 stateCode,
                                            quint16 ackCode, const QByteArray& cmdData)
{
    // Joins group and command into the key used in m_handlers and drops the top bit of the group.
    // Group 0x8F with command 0x42 gives 0x8F00 & 0x7FFF = 0x0F00, then 0x0F42, the same id as
    // group 0x0F would give.
    const quint16 id = quint16(((cmdGroup << 8) & 0x7FFF) | (command & 0xFF));
    AbstractJobHandler_v2* handler = m_handlers.value(id);
    if (!handler) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "unknown command", QString::number(id, 16));
        return;
    }
    handler->onZepPacket(id, stateCode, ackCode, cmdData);
}

void KelProtocolHandler::onFirmwareUpdateState(int state, double, const QString&)
{
    // States 3, 6 and 7 end an update and resume the timer; the states in between leave it paused.
    // State 3 can also arrive without a preceding 0, when an image is refused before its transfer
    // starts.
    switch (state) {
    case 0:
        pauseAliveTimer(true);
        break;
    case 3:
    case 6:
    case 7:
        pauseAliveTimer(false);
        break;
    default:
        break;
    }
}

void KelProtocolHandler::onSendZepCommand(quint16 command, const QByteArray& cmdData)
{
    sendCommand(command, cmdData);
}

void KelProtocolHandler::onFrameToSend(const QByteArray& frame)
{
    sendFrame(frame);
}

void KelProtocolHandler::processMeasurementCommandIntern(MeasurementCommands command)
{
    logDebug(QStringLiteral("%1 %2").arg(Q_FUNC_INFO).arg(int(command)));
    switch (command) {
    case MeasurementCommands::Start:
        m_measurementHandler->start();
        break;
    case MeasurementCommands::Stop:
        m_measurementHandler->stop();
        break;
    case MeasurementCommands::Transfer:
        m_measurementHandler->transfer();
        break;
    case MeasurementCommands::Discard:
        m_measurementHandler->discard();
        break;
    default:
        break;
    }
}

void KelProtocolHandler::readLogFileIntern(const QString& fileName)
{
    m_logFileReader->setFileName(fileName);
}

void KelProtocolHandler::validChannelsIntern(const QList<int>& channels)
{
    m_measurementHandler->setValidChannels(channels);
}

void KelProtocolHandler::changeParametersIntern(const QList<int>& parameterIds)
{
    m_parameterHandler->changeParameters(parameterIds);
}

bool KelProtocolHandler::processReceivedData(const QByteArray& data)
{
    const int result = m_converter->processReceivedData(data);
    // An incomplete frame counts as success, since a frame may be spread over several reads.
    if (result == ZEP_OK || result == ZEP_INCOMPLETE)
        return true;
    qxtLog->debug(Tag, "ZEP frame error", result);
    return false;
}

int KelProtocolHandler::sendCommand(quint16 command, const QByteArray& payload)
{
    return m_converter->transmitCommand(command, payload);
}
