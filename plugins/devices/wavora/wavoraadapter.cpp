/*
 * Drives the HV source over one TCP connection, turning calls into ZEP requests and the source's
 * answers into Qt signals. Requests wait in m_requestManager, and processRequestManager sends the
 * next one when the manager allows it. Received bytes pass through the parser to
 * onZepPacketReceived, which releases the request in flight, stores the answer in m_device and
 * runs the handler registered for its command. A new connection first asks for control, then
 * identification, then parameters, each answer triggering the next request. m_lastServerState, the
 * state last derived from an answer, decides whether measurements are passed on, a voltage can be
 * confirmed, and closing must first send a stop.
 */
#include "wavoraadapter.h"

#include "wavoraaddress.h"
#include "zepbytes.h"
#include "zephvdevice.h"

#include "qxtlogger.h"

#include <QDebug>
#include <QMetaEnum>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

using Device = ZepHvDevice;

QString logTag()
{
    return QStringLiteral("[WavoraAdapter]");
}

QString undefinedLanguage()
{
    return QStringLiteral("undefined");
}

// Halves go upward, as the source's integer units are meant.
qint64 roundHalfUp(double value)
{
    // Unlike std::round, negative halves go up too: 2.5 becomes 3 and -2.5 becomes -2.
    return qint64(std::floor(value + 0.5));
}

// A voltage in V as the unsigned mV of a set-up; never wraps.
quint32 setupMillivolts(double volts)
{
    // Fractions of a millivolt are cut, not rounded, so a set-up never asks for more than the
    // given voltage: 5000.0 V gives 5000000, and 0.0019 V gives 1.
    const double millivolts = std::trunc(volts * 1000.0);
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // as 0 instead of reaching the cast.
    if (!(millivolts > 0.0))
        return 0;
    if (millivolts >= double(std::numeric_limits<quint32>::max()))
        return std::numeric_limits<quint32>::max();
    return quint32(millivolts);
}

QString stateName(AbstractHvDeviceAdapter::HvDeviceStates state)
{
    return AbstractHvDeviceAdapter::hvDeviceStateText(state);
}

} // namespace

// Registers the argument types and the answer handlers; no socket, parser or device model exists
// until a connection is opened.
WavoraAdapter::WavoraAdapter(QObject* parent)
    : AbstractHvDeviceAdapter(parent)
{
    // Queued signal connections can carry these types only once they are registered with the
    // meta-type system.
    qRegisterMetaType<QFileInfo>("QFileInfo");
    qRegisterMetaType<ZepPacket>("ZepPacket");
    qRegisterMetaType<ZepParser::ZEP_ReturnCode>("ZepParser::ZEP_ReturnCode");

    // Maps a command to the method that evaluates its answer. A command without an entry, such as
    // ZEP_CMD_START_TEST or ZEP_CMD_STOP_TEST, needs no evaluation of its own: its answer just
    // leads to the state poll in onZepPacketReceived.
    m_answerHandlers.insert(Device::ZEP_CMD_REQUEST_CONTROL, &WavoraAdapter::onControlAnswer);
    m_answerHandlers.insert(Device::ZEP_CMD_IDENTIFY, &WavoraAdapter::evaluateIdentify);
    m_answerHandlers.insert(Device::ZEP_CMD_PARAMS, &WavoraAdapter::onParamsAnswer);
    m_answerHandlers.insert(Device::ZEP_CMD_SAFETYCIRCUIT_STATE,
                            &WavoraAdapter::onSafetyCircuitAnswer);
    m_answerHandlers.insert(Device::ZEP_WAVORA_TEST_SETUP, &WavoraAdapter::onTestSetupAnswer);
    m_answerHandlers.insert(Device::ZEP_WAVORA_GET_STATE, &WavoraAdapter::onStateAnswer);
    m_answerHandlers.insert(Device::ZEP_WAVORA_TEST_RESULT, &WavoraAdapter::onTestResultAnswer);
    m_answerHandlers.insert(Device::ZEP_WAVORA_GET_MEASUREMENT,
                            &WavoraAdapter::onMeasurementAnswer);
    m_answerHandlers.insert(Device::ZEP_WAVORA_GET_FILES, &WavoraAdapter::onFileList);
    m_answerHandlers.insert(Device::ZEP_WAVORA_GET_FILE, &WavoraAdapter::storeReceivedFile);
    m_answerHandlers.insert(Device::ZEP_WAVORA_GET_HISTORY_DATES, &WavoraAdapter::onHistoryDates);

    // The signals feed the adapter's own slots, so an emit from another thread is queued by Qt and
    // the request is made in the adapter's thread, where the socket lives.
    connect(this, &WavoraAdapter::triggerSendEmptyCommand, this, &WavoraAdapter::sendEmptyCommand);
    connect(this, &WavoraAdapter::triggerSendZep, this, &WavoraAdapter::sendZep);
}

WavoraAdapter::~WavoraAdapter()
{
    if (m_socket) {
        // A running test is ended while the socket still works. The signals are cut next, because
        // abort would otherwise call slots of an object that is being destroyed.
        switchOffBeforeClosing();
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// --- Texts and tables ----------------------------------------------------------------------------

WavoraAdapter::Endpoint WavoraAdapter::parseConnectionString(const QString& connectionString,
                                                             const QString& defaultHost)
{
    // The port comes from the last part and the host from the first part with a dot, each with its
    // own default. "a.b:4000" gives both, "4000" only the port, and "a.b" only the host. An empty
    // string gives both defaults, as does a host name without a dot. A port of 70000 exceeds
    // 0xFFFF and falls back to the default too.
    const QStringList parts = connectionString.split(QLatin1Char(':'));
    Endpoint endpoint;
    bool ok = false;
    const uint port = parts.last().toUInt(&ok, 10);
    endpoint.port = ok && port <= 0xFFFF ? quint16(port) : WavoraAddress::defaultPort;
    endpoint.host = defaultHost;
    for (const QString& part : parts) {
        if (part.contains(QLatin1Char('.'))) {
            endpoint.host = part;
            break;
        }
    }
    return endpoint;
}

// The tests run in order and the first match wins: subtype 1 gives 2 whatever the protocol
// version, while subtype 2 with version 5 gets past the second test and gives 3. The result 0
// means no known family, which evaluateIdentify reports as an error.
int WavoraAdapter::deviceFamilyOf(int subtype, int protocolVersion)
{
    if (subtype == 0 && protocolVersion == 1)
        return 1;
    if (subtype == 1 || protocolVersion == 3 || protocolVersion == 4)
        return 2;
    if (subtype >= 1 && (protocolVersion == 4 || protocolVersion == 5))
        return 3;
    return 0;
}

QString WavoraAdapter::familyName(int family)
{
    switch (family) {
    case 1:
        return QStringLiteral("Wavora28 family");
    case 2:
        return QStringLiteral("Wavora45 family");
    case 3:
        return QStringLiteral("Wavora62 family");
    default:
        return QStringLiteral("Undefined family");
    }
}

// Gives the user text for the result byte of a finished test. Codes not listed, such as 0 or 23,
// get a text that shows the number.
QString WavoraAdapter::testEndReasonText(int code)
{
    switch (code) {
    case 1:
        return tr("Test successfully finished.");
    case 2:
        return tr("Test cancelled by operator.");
    case 3:
        return tr("Communication error with the HV unit.");
    case 4:
        return tr("Test cancelled. Safety circuit not closed.");
    case 5:
        return tr("Breakdown detected.");
    case 6:
        return tr("Overcurrent reported by the HV unit. A possible cause can be a short circuit "
                  "at the HV output.");
    case 7:
        return tr("Overvoltage detected.");
    case 8:
        return tr("Overtemperature detected.");
    case 9:
        return tr("EMV error.");
    case 10:
        return tr("Load impedance unknown. HV unit can not be charged.");
    case 11:
        return tr("Illegal operation. Test object cannot be charged.");
    case 12:
        return tr("Overload. Test object cannot be charged.");
    case 13:
        return tr("Overload. Test object can only be charged with reduced frequency.");
    case 14:
        return tr("Test cancelled Internal software error.");
    case 15:
        return tr("Offset of output voltage too big. Could be caused by a short circuit at the "
                  "HV output or error of HV unit.");
    case 16:
        return tr("Test cancelled Safety circuit not closed. HV Off.");
    case 17:
        return tr("Timeout while test setup.");
    case 18:
        return tr("Timeout while waiting for acknowledgment of test parameters.");
    case 19:
        return tr("Test cancelled. Safety circuit not closed. Interlock key.");
    case 20:
        return tr("Test cancelled. Safety circuit not closed. EMERGENCY OFF switch.");
    case 21:
        return tr("Test cancelled. Safety circuit not closed. F-Ohm.");
    case 22:
        return tr("Test cancelled. Safety circuit not closed. Overtemperature.");
    case 24:
        return tr("Test cancelled. Safety circuit not closed. External EMERGENCY OFF switch.");
    case 25:
    case 26:
    case 28:
    case 29:
        return tr("Unknown error with the HV unit.");
    case 27:
        return tr("Overload Test object cannot be charged.");
    case 30:
        return tr("The voltage has been disabled. HV generation disabled.");
    case 31:
        return tr("Timeout HV generators not started.");
    case 32:
        return tr("Timeout Load detection.");
    case 33:
        return tr("Reboot of the HV unit detected.");
    case 34:
        return tr("Cannot perform frequency adaption Internal software error.");
    case 35:
        return tr("There has been a polarity error.");
    case 36:
        return tr("Communication error with the Surgepack.");
    case 37:
        return tr("Internal Surgepack power supply does not work properly.");
    case 38:
        return tr("Surgepack status error.");
    case 39:
        return tr("Test finished. Output voltage not reached.");
    case 40:
        return tr("Capacitance too low.");
    case 41:
        return tr("Ignition of thyristor switch failed.");
    // This code has no text, yet onTestResultAnswer still emits its message, so receivers must
    // cope with an empty string.
    case 42:
        return QString();
    default:
        return tr("Unknown error (code %1).").arg(code);
    }
}

void WavoraAdapter::emitInspect(int id, const QVariant& value)
{
    emit inspectEvent(id, {{QStringLiteral("text"), value}});
}

// The first argument of message marks an error; notes such as the one on a changed frequency pass
// false.
void WavoraAdapter::emitError(const QString& text)
{
    emit message(true, text, undefinedLanguage(), QString());
}

// --- Connection ----------------------------------------------------------------------------------

bool WavoraAdapter::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool WavoraAdapter::isLinkWritable() const
{
    // A source that stopped answering may still take what is written to it.
    return isConnected() && !m_socketFailed && m_linkEnd != LinkEndLost;
}

// Safe to repeat: a socket already connected only gets a state request, and one still connecting
// is left alone. A new socket is made for the first open and after each disconnect, since
// onSocketDisconnected lets the old one go.
void WavoraAdapter::open(QString connectionString)
{
    if (!m_socket) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QObject::destroyed, this, &WavoraAdapter::onSocketDestroyed);
        connect(m_socket, &QTcpSocket::connected, this, &WavoraAdapter::onSocketConnected);
        connect(m_socket, &QTcpSocket::disconnected, this, &WavoraAdapter::onSocketDisconnected);
        connect(m_socket, &QTcpSocket::readyRead, this, &WavoraAdapter::onSocketReadyRead);
        connect(m_socket, &QTcpSocket::stateChanged, this, &WavoraAdapter::onSocketStateChanged);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &WavoraAdapter::onSocketError);
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            requestDeviceState();
        return;
    }
    m_linkEnd = LinkEndNone;
    m_linkEndText.clear();
    const Endpoint endpoint =
        parseConnectionString(connectionString, WavoraAddress::factoryAddress());
    m_socket->connectToHost(endpoint.host, endpoint.port, QIODevice::ReadWrite,
                            QAbstractSocket::AnyIPProtocol);
}

// Order matters: the stop is written while the socket is connected, then the socket is aborted,
// then the disconnect is reported. Without a socket the unconnected state is still emitted, so a
// caller gets its answer either way.
void WavoraAdapter::close()
{
    if (!m_socket) {
        emit serverState(HvDeviceUnconnected);
        return;
    }
    // Writing the stop lets the socket report what happened meanwhile, which may close again.
    if (m_closing)
        return;
    m_closing = true;
    switchOffBeforeClosing();
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Needed for a socket that was already unconnected, where abort reports nothing. If abort did
    // report, m_socket is null by now and this call returns at once.
    onSocketDisconnected();
    m_closing = false;
}

void WavoraAdapter::noteLinkEnd(LinkEnd end, const QString& text)
{
    // The first cause found is the one: a time-out's close may make the socket fail after it.
    if (m_linkEnd != LinkEndNone || !m_socket)
        return;
    m_linkEnd = end;
    m_linkEndText = text;
}

// Ends a test that may still have high voltage on before the connection goes. The range check
// relies on the order of HvDeviceStates: each value from HvDevicePrepare to HvDeviceShotPause
// counts as a state that needs the stop, so a state added to the enum must be placed accordingly.
void WavoraAdapter::switchOffBeforeClosing()
{
    if (!isConnected() || m_socketFailed || m_lastServerState < HvDevicePrepare ||
        m_lastServerState > HvDeviceShotPause)
        return;
    qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO), QStringLiteral("closing in state"),
                    stateName(m_lastServerState), QStringLiteral("sending the stop request first"));
    ZepPacket stop;
    stop.command = Device::ZEP_CMD_STOP_TEST;
    stop.data = QByteArray(1, '\0');
    // Written straight to the socket, because a queued stop would wait behind the request in
    // flight and abort would come first.
    m_socket->write(stop.toByteArray());
    // abort discards what is still buffered, so the call blocks for up to stopWriteWaitMs to let
    // the stop leave.
    m_socket->waitForBytesWritten(stopWriteWaitMs);
}

void WavoraAdapter::onSocketConnected()
{
    // Signals of a socket already let go are ignored; a direct call has no sender and passes.
    if (sender() && sender() != m_socket)
        return;
    qxtLog->trace(logTag(), QLatin1String(Q_FUNC_INFO));
    // The device model and the parser are created once and reused by later connections, which is
    // why they are emptied below.
    if (!m_device) {
        m_device = new ZepHvDevice(this);
        connect(m_device, &ZepHvDevice::testBoostChanged, this, &WavoraAdapter::testboostChanged);
    }
    if (!m_parser) {
        m_parser = new ZepParser(this);
        connect(m_parser, &ZepParser::zepPacket, this, &WavoraAdapter::onZepPacketReceived);
        connect(m_parser, &ZepParser::parseError, this, &WavoraAdapter::onZepError);
    }
    // Nothing of an earlier connection, perhaps to another unit, is taken for this one.
    m_socketFailed = false;
    m_linkEnd = LinkEndNone;
    m_linkEndText.clear();
    m_parser->reset();
    m_device->clear();
    m_deferredAnswers.clear();
    m_setupPending = false;
    m_lastServerState = HvDeviceUndefined;
    m_requestManager.clear();
    // Must come after the request manager is cleared, or this request would be dropped too. Its
    // answer starts the chain of onControlAnswer, evaluateIdentify and onParamsAnswer.
    sendZep(Device::ZEP_CMD_REQUEST_CONTROL);
    emitInspect(InspectSocketState, QString::number(int(m_socket->state())));
}

// Reached from the disconnected signal, from a state change and from close, so one end of a
// connection can call it more than once. Clearing m_socket makes the first call the only one that
// reports.
void WavoraAdapter::onSocketDisconnected()
{
    if (!m_socket)
        return;
    qxtLog->trace(logTag(), QLatin1String(Q_FUNC_INFO));
    // The socket is let go at once, so an open that follows makes a new one instead of
    // reusing one about to be deleted. Its error, if one follows, is still reported.
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, &QTcpSocket::connected, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    disconnect(socket, &QTcpSocket::stateChanged, this, nullptr);
    socket->deleteLater();
    m_lastServerState = HvDeviceUnconnected;
    emit serverState(HvDeviceUnconnected);
}

void WavoraAdapter::onSocketReadyRead()
{
    if (!m_socket || !m_parser)
        return;
    const QByteArray data = m_socket->readAll();
    if (!data.isEmpty())
        m_parser->onParseData(data);
}

// Reports the socket's error text and closes the connection. The sender is used because the error
// may come from a socket that m_socket no longer points to.
void WavoraAdapter::onSocketError(QAbstractSocket::SocketError error)
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        socket = m_socket;
    const QString text = socket ? socket->errorString() : QString();
    qxtLog->trace(logTag(), QLatin1String(Q_FUNC_INFO), int(error), text);
    if (socket == m_socket) {
        noteLinkEnd(LinkEndLost, text);
        // Set before close, so that switchOffBeforeClosing does not try to write a stop to a
        // socket that has failed.
        m_socketFailed = true;
    }
    emitError(text);
    close();
}

// A connection attempt that fails never emits disconnected, since it was never connected; the
// change to UnconnectedState covers that case.
void WavoraAdapter::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    if (sender() && sender() != m_socket)
        return;
    if (state == QAbstractSocket::UnconnectedState)
        onSocketDisconnected();
}

void WavoraAdapter::onSocketDestroyed(QObject* object)
{
    // Only the address is compared: when destroyed is emitted, the QTcpSocket part of the object
    // is already gone.
    if (object == m_socket)
        m_socket = nullptr;
}

// A frame that cannot be parsed is logged and reported, but the connection stays open. A request
// whose answer was lost this way stays in flight until the time-out in processRequestManager.
void WavoraAdapter::onZepError(ZepParser::ZEP_ReturnCode code, QString description)
{
    qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO), QStringLiteral("ZEP error"), int(code),
                    description);
    emitError(description);
}

// --- Requests ------------------------------------------------------------------------------------

bool WavoraAdapter::sendZep(quint16 command, QByteArray data, int priority)
{
    // The result true means the request was queued, not that it was sent or answered.
    queueRequest(command, data, priority);
    return true;
}

bool WavoraAdapter::sendEmptyCommand(quint16 command, int priority)
{
    return sendZep(command, QByteArray(), priority);
}

void WavoraAdapter::queueRequest(quint16 command, const QByteArray& data, int priority)
{
    // A poll already waiting answers for a second one: on a slow link the polls that follow
    // every answer would otherwise pile up and stretch the measurement period.
    const bool poll = command == Device::ZEP_WAVORA_GET_STATE ||
                      command == Device::ZEP_CMD_SAFETYCIRCUIT_STATE ||
                      command == Device::ZEP_WAVORA_GET_MEASUREMENT;
    if (poll && data.isEmpty() && m_requestManager.isWaiting(command, data)) {
        // Still called although nothing was added, so that a time-out is noticed and a waiting
        // request can go out.
        processRequestManager();
        return;
    }
    ZepPacket packet;
    packet.command = command;
    packet.data = data;
    m_requestManager.addRequest(packet, priority);
    processRequestManager();
}

// Checks the time-out, then sends at most one request. There is no timer here: a silent source is
// noticed only when a later request or answer brings control here again.
void WavoraAdapter::processRequestManager()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (m_requestManager.isTimedOut(now, requestTimeoutMs)) {
        qWarning().noquote() << logTag() << Q_FUNC_INFO << "request timeout";
        // Noted before the signal, so that a stopTest called in response returns early instead of
        // queuing a request and running into the same time-out again. After close, m_socket is
        // null and the connection check below ends the call.
        noteLinkEnd(LinkEndNoAnswer);
        emit requestTimedOut();
        close();
    }
    // Requests made while there is no connection wait; the next connection clears them.
    if (!isConnected() || !m_requestManager.canSendNext())
        return;
    const ZepPacket request = m_requestManager.takeAndPrepareNextRequest(now);
    const QByteArray frame = request.toByteArray();
    // A short write would leave half a frame in the stream, so it counts as a lost connection.
    // m_socketFailed is set before close to keep it from writing a stop.
    if (m_socket->write(frame) != frame.size()) {
        qWarning().noquote() << logTag() << Q_FUNC_INFO << "error writing data"
                             << Device::commandName(request.command);
        noteLinkEnd(LinkEndLost, m_socket->errorString());
        m_socketFailed = true;
        close();
    }
}

// Without a socket no answer could come, so the unconnected state is emitted at once.
void WavoraAdapter::requestState()
{
    if (!m_socket) {
        emit serverState(HvDeviceUnconnected);
        return;
    }
    sendZep(Device::ZEP_WAVORA_GET_STATE);
}

void WavoraAdapter::requestSafetyCircuit()
{
    if (m_socket)
        sendZep(Device::ZEP_CMD_SAFETYCIRCUIT_STATE);
}

void WavoraAdapter::requestMeasurement()
{
    if (m_socket)
        sendZep(Device::ZEP_WAVORA_GET_MEASUREMENT);
}

void WavoraAdapter::setupTest(OperationModeInfo mode, double maximalVoltage, double voltage,
                              double current, TestDuration duration, double frequency)
{
    Q_UNUSED(maximalVoltage)
    Q_UNUSED(current)
    Q_UNUSED(duration)
    if (!m_socket)
        return;
    // First step of a test: the answer to this set-up makes onTestSetupAnswer send the start, and
    // once the source waits for confirmation, confirmTestVoltage sends the final voltage.
    queueSetUp(mode, voltage, frequency, SetUpForTest);
}

// Both the plain and the Test variant of a mode map to the same source mode. An unsupported mode
// returns before anything is changed or sent, so a start pending from an earlier set-up stays
// pending.
void WavoraAdapter::queueSetUp(const OperationModeInfo& mode, double voltage, double frequency,
                               SetUpPurpose purpose)
{
    quint16 modeCode = 0;
    switch (mode.operationMode()) {
    case OperationModeDacPos:
    case OperationModeDacPosTest:
        modeCode = ZepTestSettings::ModeDacPositive;
        break;
    case OperationModeDacNeg:
    case OperationModeDacNegTest:
        modeCode = ZepTestSettings::ModeDacNegative;
        break;
    case OperationModeCosRect:
    case OperationModeCosRectTest:
        modeCode = ZepTestSettings::ModeVlfCosRect;
        break;
    case OperationModeSinus:
    case OperationModeSinusTest:
        modeCode = ZepTestSettings::ModeVlfSine;
        break;
    default:
        return;
    }
    // Kept in mHz for the comparison in confirmTestVoltage. Rounding matters because a product
    // such as 0.1 * 1000 need not be exact in floating point; it becomes 100. A negative value is
    // sent as 0.
    m_frequency = int(roundHalfUp(frequency * 1000.0));
    ZepTestSettings settings;
    settings.voltage = setupMillivolts(voltage);
    settings.frequency = quint32(std::max(m_frequency, 0));
    settings.modeCode = modeCode;
    ZepPacket packet;
    packet.command = Device::ZEP_WAVORA_TEST_SETUP;
    packet.data = settings.toByteArray();
    // The purpose travels with the queued packet and is copied to the answer on arrival;
    // onTestSetupAnswer tells a test, a preparation and a confirmation apart by it alone.
    packet.purpose = purpose;
    m_requestManager.addRequest(packet, normalPriority);
    processRequestManager();
    // A new mode cancels a start still wanted.
    m_setupPending = purpose == SetUpForTest;
}

void WavoraAdapter::prepareMode(const OperationModeInfo& mode)
{
    // Sends a set-up of 5000000 mV and 100 mHz to switch the mode without testing. Its answer
    // leads to a stop and, if the source is idle, to a new parameter request, which ends in
    // deviceParametersChanged.
    if (m_socket)
        queueSetUp(mode, 5000.0, 0.1, SetUpForModePreparation);
}

void WavoraAdapter::setFrequency(double hertz)
{
    // The test frequency goes to this source with the test set-up.
    Q_UNUSED(hertz)
}

// Takes effect only while the source waits for confirmation; in other states the call does
// nothing.
void WavoraAdapter::confirmTestVoltage(double voltage)
{
    if (!m_socket || !m_device || m_lastServerState != HvDeviceParameterConfirmation)
        return;
    bool ok = false;
    // Starts from the settings held in the device model and replaces only the voltage, so a
    // frequency the source changed is confirmed as it stands.
    ZepTestSettings settings = m_device->testSettings(ok);
    if (!ok)
        return;
    settings.voltage = setupMillivolts(voltage);
    // If 100 mHz was asked for and the source settled on 50, the user is told of the change from
    // 100 to 50, as a note and not as an error.
    if (int(settings.frequency) != m_frequency) {
        emit message(false,
                     tr("Frequency has been changed from %1 mHz to %2 mHz")
                         .arg(m_frequency)
                         .arg(settings.frequency),
                     undefinedLanguage(), QString());
    }
    ZepPacket packet;
    packet.command = Device::ZEP_WAVORA_TEST_SETUP;
    packet.data = settings.toByteArray();
    packet.purpose = SetUpForConfirmation;
    m_requestManager.addRequest(packet, normalPriority);
    processRequestManager();
}

void WavoraAdapter::triggerShot()
{
    if (m_socket)
        sendZep(Device::ZEP_WAVORA_DAC_SHOT);
}

void WavoraAdapter::stopTest()
{
    if (!m_socket)
        return;
    // Cleared before anything is sent: a set-up answer that arrives later then leads to a stop
    // instead of a start.
    m_setupPending = false;
    // The close under way writes the stop itself, past the request still in flight.
    if (m_linkEnd != LinkEndNone)
        return;
    sendZep(Device::ZEP_CMD_STOP_TEST, QByteArray(1, '\0'), stopPriority);
}

void WavoraAdapter::modifyVoltage(const ModifyVoltageData& data)
{
    if (!m_socket)
        return;
    // Rounded, while a set-up cuts: 1.0006 V is sent as 1001 here and as 1000 there. The value is
    // signed and limited to the qint32 range, so 3000000 V becomes 2147483647 mV instead of
    // wrapping to a negative number.
    const qint64 millivolts = roundHalfUp(data.voltage * 1000.0);
    QByteArray payload;
    ZepBytes::append<qint32>(
        payload, qint32(std::clamp<qint64>(millivolts, std::numeric_limits<qint32>::min(),
                                           std::numeric_limits<qint32>::max())));
    ZepPacket packet;
    packet.command = Device::ZEP_WAVORA_MODIFY_VOLTAGE;
    packet.data = payload;
    m_requestManager.addRequest(packet, normalPriority);
    processRequestManager();
}

void WavoraAdapter::requestDeviceState()
{
    requestState();
}

void WavoraAdapter::prepareOperationMode(OperationModeInfo mode)
{
    prepareMode(mode);
}

void WavoraAdapter::requestTestResult()
{
    sendZep(Device::ZEP_WAVORA_TEST_RESULT);
}

// Reads what the device model holds. If that is incomplete, ok is false and a new identification
// is requested; its answer requests the parameters, and deviceParametersChanged then tells the
// caller to ask again.
AbstractHvDeviceAdapter::DeviceParameters WavoraAdapter::deviceParameters(bool* ok)
{
    DeviceParameters parameters;
    const bool complete = m_device && m_device->deviceParameters(parameters);
    if (ok)
        *ok = complete;
    if (!complete) {
        if (m_device)
            sendZep(Device::ZEP_CMD_IDENTIFY);
        return parameters;
    }
    if (!parameters.modes.contains(parameters.currentMode))
        parameters.currentMode = currentModeOf(parameters);
    emitInspect(InspectVersion, parameters.version);
    emitInspect(InspectParametersRead, 0);
    return parameters;
}

// Needs m_device to exist, which deviceParameters has checked before calling.
OperationModeInfo WavoraAdapter::currentModeOf(const DeviceParameters& parameters) const
{
    // The source knows no mode beyond its kept set-up, and every mode it offers has the same
    // limits: the current mode is the kept set-up's, else the first offered. Without one, the
    // panel and the debug page read the source's ranges as 0 .. 0.
    OperationMode kept = OperationModeUndefined;
    bool ok = false;
    const ZepTestSettings settings = m_device->testSettings(ok);
    if (ok) {
        switch (settings.modeCode) {
        case ZepTestSettings::ModeVlfSine:
            kept = OperationModeSinus;
            break;
        case ZepTestSettings::ModeVlfCosRect:
            kept = OperationModeCosRect;
            break;
        case ZepTestSettings::ModeDacPositive:
            kept = OperationModeDacPos;
            break;
        case ZepTestSettings::ModeDacNegative:
            kept = OperationModeDacNeg;
            break;
        default:
            break;
        }
    }
    OperationModeInfo first;
    // The kept mode wins as soon as it is found. Otherwise the mode with the lowest operationMode
    // value is taken, so the choice does not depend on the order of the container. With no modes
    // the result is an invalid OperationModeInfo.
    for (auto it = parameters.modes.constBegin(); it != parameters.modes.constEnd(); ++it) {
        if (it.key().operationMode() == kept)
            return it.key();
        if (!first.isValid() || it.key().operationMode() < first.operationMode())
            first = it.key();
    }
    return first;
}

// Answers from the device model without asking the source; before the first connection there is no
// model and ok is false.
AbstractHvDeviceAdapter::SafetyCircuit WavoraAdapter::safetyCircuitState(bool* ok)
{
    bool valid = false;
    const SafetyCircuit state = m_device ? m_device->safetyCircuit(valid) : SafetyCircuitUndefined;
    if (ok)
        *ok = valid;
    return state;
}

QString WavoraAdapter::safetyCircuitUserText(bool* ok)
{
    bool valid = false;
    const QString text = m_device ? m_device->safetyCircuitText(valid) : QString();
    if (ok)
        *ok = valid;
    return text;
}

void WavoraAdapter::inspectRequest(int requestId, const QVariantHash& hash)
{
    Q_UNUSED(requestId)
    Q_UNUSED(hash)
}

// --- Answers -------------------------------------------------------------------------------------

void WavoraAdapter::onZepPacketReceived(ZepPacket packet)
{
    if (!m_device)
        return;
    emitInspect(InspectAnswerState, Device::stateText(packet.stateCode));
    // Copied before the release, since afterwards the manager no longer has it as the current
    // request. The copy supplies the purpose and, for a busy source, the request to repeat.
    const ZepPacket inFlight = m_requestManager.currentRequest();
    const bool released = m_requestManager.acknowledgeRequest(packet.command);
    if (released)
        packet.purpose = inFlight.purpose;
    bool pollState = true;
    switch (packet.ackCode) {
    case ZepParser::ZEP_ACK_OK:
        // Stored before the handlers run, because onMeasurementAnswer and the receivers of
        // deviceParametersChanged read the values from m_device, not from the packet.
        m_device->setPacket(packet.command, packet);
        dispatchAnswer(packet);
        // Other accepted answers are followed by a state poll. A state answer must not be, or the
        // polls would never end; control and identification already send their own next request.
        pollState = packet.command != Device::ZEP_CMD_REQUEST_CONTROL &&
                    packet.command != Device::ZEP_CMD_IDENTIFY &&
                    packet.command != Device::ZEP_CMD_PARAMS &&
                    packet.command != Device::ZEP_WAVORA_GET_STATE;
        break;
    case ZepParser::ZEP_ACK_ILLEGAL:
        // A measurement poll can arrive when the source is in no state to measure; this is not
        // reported as an error, and the state poll below still follows.
        if (packet.command == Device::ZEP_WAVORA_GET_MEASUREMENT)
            break;
        qWarning().noquote() << logTag() << Q_FUNC_INFO << "illegal command"
                             << Device::commandName(packet.command) << "for state"
                             << Device::stateText(packet.stateCode);
        emitError(tr("Failure while remote control. Aborting.") +
                  QStringLiteral(" Command %1").arg(Device::commandName(packet.command)));
        break;
    case ZepParser::ZEP_ACK_BUSY:
        // The answer released the request it belongs to; that request goes out again.
        if (released && inFlight.command != ZepRequestManager::noCommand)
            m_requestManager.addRequest(inFlight, normalPriority);
        break;
    case ZepParser::ZEP_ACK_FUNCTION_ERROR:
        emitError(tr("Failure while remote control. Aborting."));
        stopTest();
        break;
    default:
        qDebug().noquote() << logTag() << Q_FUNC_INFO << "command could not be processed by device"
                           << "cmd" << Device::commandName(packet.command) << "ack"
                           << ZepParser::ackText(packet.ackCode) << "state"
                           << Device::stateText(packet.stateCode);
        emitError(tr("Failure while remote control. Aborting."));
        break;
    }
    if (pollState)
        requestState();
    // Releasing the request made room for the next one, which must go out even when no state poll
    // was added.
    processRequestManager();
}

// While the source reports busy, only the commands listed here are evaluated at once. Other
// answers are held and run, oldest first, before the first answer that is no longer busy.
void WavoraAdapter::dispatchAnswer(const ZepPacket& packet)
{
    if (Device::stateNumber(packet.stateCode) != Device::ZEP_STATE_DEVICE_BUSY) {
        // The list is emptied before the handlers run, so an answer deferred meanwhile goes into a
        // fresh list and does not disturb the loop.
        const QList<ZepPacket> deferred = std::exchange(m_deferredAnswers, {});
        // Allows one overflow warning per busy spell instead of one for each dropped answer.
        m_deferredOverflowLogged = false;
        for (const ZepPacket& answer : deferred)
            runHandler(answer);
        runHandler(packet);
        return;
    }
    switch (packet.command) {
    case Device::ZEP_CMD_STATE:
    case Device::ZEP_CMD_SAFETYCIRCUIT_STATE:
    case Device::ZEP_CMD_STOP_TEST:
    case Device::ZEP_WAVORA_GET_CALIBRATION:
    case Device::ZEP_WAVORA_GET_CALIBRATIONVALUES:
    case Device::ZEP_WAVORA_GET_DEVSETTINGS:
    case Device::ZEP_WAVORA_GET_LOG:
    case Device::ZEP_WAVORA_GET_TESTSETTINGS:
    case Device::ZEP_WAVORA_GET_UPDATESTATE:
        runHandler(packet);
        return;
    default:
        break;
    }
    // A source that stays busy for long must not make the held answers grow without end.
    if (m_deferredAnswers.size() >= maxDeferredAnswers) {
        m_deferredAnswers.removeFirst();
        if (!m_deferredOverflowLogged) {
            qWarning().noquote() << logTag() << Q_FUNC_INFO
                                 << "source busy for long, dropping the oldest held answers";
            m_deferredOverflowLogged = true;
        }
    }
    m_deferredAnswers.append(packet);
}

void WavoraAdapter::runHandler(const ZepPacket& packet)
{
    const auto handler = m_answerHandlers.constFind(packet.command);
    if (handler != m_answerHandlers.constEnd())
        (this->*handler.value())(packet);
}

void WavoraAdapter::onControlAnswer(const ZepPacket&)
{
    sendZep(Device::ZEP_CMD_IDENTIFY);
}

void WavoraAdapter::onParamsAnswer(const ZepPacket&)
{
    emit deviceParametersChanged();
}

// Works out the family and reports an unknown one, but requests the parameters in both cases.
void WavoraAdapter::evaluateIdentify(const ZepPacket& packet)
{
    const ZepHvDevice::Identification id = ZepHvDevice::readIdentification(packet.data);
    m_deviceFamily = deviceFamilyOf(id.subtype, id.protocolVersion);
    emitInspect(InspectFamily, familyName(m_deviceFamily));
    if (m_deviceFamily == 0) {
        emitError(tr("HV device not supported. Protocol version is %1, Subtype is %2.")
                      .arg(id.protocolVersion)
                      .arg(id.subtype));
    }
    sendZep(Device::ZEP_CMD_PARAMS);
}

void WavoraAdapter::onStateAnswer(const ZepPacket& packet)
{
    // The busy state is judged by its state number, whatever the booster bit says.
    if (Device::stateNumber(packet.stateCode) == Device::ZEP_STATE_DEVICE_BUSY)
        return;
    m_device->setStateCode(packet.stateCode);
    HvDeviceStates state = HvDeviceUndefined;
    if (m_socket) {
        bool valid = false;
        state = computeServerState(valid);
    }
    // Set before the signal, because a slot may call confirmTestVoltage or close at once, and both
    // decide by this value.
    m_lastServerState = state;
    emit serverState(state);
}

// Without a connection the state is unconnected and counts as valid. With one, the device model
// decides from the stored state code, and if it cannot, the state is requested again. The inspect
// events show how the decision came about.
AbstractHvDeviceAdapter::HvDeviceStates WavoraAdapter::computeServerState(bool& valid)
{
    QString decidedBy = QStringLiteral("socket");
    valid = true;
    HvDeviceStates result = HvDeviceUnconnected;
    if (isConnected()) {
        valid = false;
        HvDeviceStates derived = HvDeviceUndefined;
        if (m_device) {
            bool ok = false;
            const HvDeviceStates state = m_device->hvDeviceState(ok);
            if (ok) {
                derived = state;
                result = state;
                valid = true;
                decidedBy = QStringLiteral("module");
            }
        }
        if (!valid)
            requestState();
        emitInspect(InspectDerivedState, stateName(derived));
    }
    emitInspect(InspectSocketState,
                m_socket ? QString::number(int(m_socket->state())) : QStringLiteral("0"));
    emitInspect(InspectServerState, stateName(result));
    emitInspect(InspectStateDecidedBy,
                QStringLiteral("state decided by %1 state machine").arg(decidedBy));
    return result;
}

void WavoraAdapter::onMeasurementAnswer(const ZepPacket&)
{
    // An answer that arrives after the high voltage has ended is dropped, so it is not taken for a
    // value of the test.
    if (!isHvActiveState(m_lastServerState))
        return;
    bool ok = false;
    const MeasurementData data = m_device->measurementData(ok);
    if (ok) {
        emit measuredData(data);
        return;
    }
    qxtLog->debug(logTag(), QStringLiteral("invalid measurement data event"));
}

void WavoraAdapter::onSafetyCircuitAnswer(const ZepPacket& packet)
{
    bool ok = false;
    const SafetyCircuit state = m_device->safetyCircuit(packet.data, packet.stateCode, ok);
    if (!ok)
        return;
    bool textOk = false;
    const QString text = m_device->safetyElementUserText(packet.data, textOk);
    // The state is reported even when no text for the open element can be read; the text is then
    // empty.
    emit safetyCircuit(state, textOk ? text : QString());
}

void WavoraAdapter::onTestResultAnswer(const ZepPacket& packet)
{
    if (packet.data.isEmpty())
        return;
    // Read as unsigned, so a byte of 0xC8 gives code 200 and not a negative number.
    const int code = quint8(packet.data.at(0));
    emit testResult(code);
    // Codes 1 and 2, a finished test and one cancelled by the operator, are notes; the others are
    // marked as errors.
    emit message(code != 1 && code != 2, testEndReasonText(code), undefinedLanguage(), QString());
}

// Decides what follows a set-up from the source's state, the purpose of the set-up and
// m_setupPending. If stopTest is called after setupTest but before the answer, m_setupPending is
// false here and the answer leads to a stop. Without that call the start is sent, unless the
// source already waits for confirmation, where confirmTestVoltage is the next step.
void WavoraAdapter::onTestSetupAnswer(const ZepPacket& packet)
{
    const int state = Device::stateNumber(packet.stateCode);
    switch (state) {
    case Device::ZEP_STATE_IDLE:
    case Device::ZEP_STATE_TESTSETUP:
    case Device::ZEP_STATE_WAIT_FOR_CONFIRMATION:
    case Device::ZEP_STATE_TEST_RUNNING:
        // A confirmation's answer asks for nothing more.
        if (packet.purpose == SetUpForConfirmation)
            return;
        if (packet.purpose != SetUpForTest || !m_setupPending) {
            // A set-up no test waits for (a mode preparation, or one whose start was
            // cancelled) does not start a test, even while a test's set-up waits behind it.
            sendZep(Device::ZEP_CMD_STOP_TEST, QByteArray(1, '\0'), stopPriority);
            // An idle source has taken over the prepared mode, so its parameters are read again.
            if (state == Device::ZEP_STATE_IDLE)
                sendEmptyCommand(Device::ZEP_CMD_PARAMS);
        } else if (state != Device::ZEP_STATE_WAIT_FOR_CONFIRMATION) {
            sendEmptyCommand(Device::ZEP_CMD_START_TEST);
        }
        return;
    case Device::ZEP_STATE_DEVICE_BUSY:
        return;
    default:
        // In a state that does not fit a set-up, the test is given up: the pending start is
        // cancelled, a stop is queued and the failure is reported.
        stopTest();
        emitError(tr("Failed to start measurement."));
        return;
    }
}
