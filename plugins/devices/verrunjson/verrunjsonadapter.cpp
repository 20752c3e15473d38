/*
 * Links the program to the van over one TCP socket and JSON texts in both directions. Received
 * bytes are split into texts, each text is merged into m_deviceContext, and then its members are
 * dispatched by key to handlers, which mostly read the merged context and emit the base adapter's
 * signals. Commands go the other way through sendJson. The state reported last, m_evaluatedState,
 * steers both directions: it filters measurements and decides whether close() must switch the van
 * off. The socket is made by open() and given up in every teardown, so each new connection starts
 * with a fresh one.
 */
#include "verrunjsonadapter.h"

#include "jsonhvsourceinterface.h"
#include "rawtcpsocket.h"
#include "talsocketwrapper.h"

#include "core/tal/talsocket.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonParseError>
#include <QStringList>

namespace {

using J = JsonHvSourceInterface;

const QString logTag = QStringLiteral("[VrAdapter]");
const QString rawPrefix = QStringLiteral("raw:");

// Ids of inspectEvent. The payload depends on the id: the state ids and InspectText carry "text"
// (for the socket state a plain number), the JSON ids carry "json". InspectSent is also the one id
// that inspectRequest accepts. Receivers get a bare int, so keep the explicit values when adding
// an entry.
enum InspectId
{
    InspectSocketState = 0,
    InspectText = 2,
    InspectVersion = 1002,
    InspectSent = 1003,
    InspectModuleState = 1004,
    InspectDacState = 1006,
    InspectDecidedState = 1007,
    InspectReceived = 1008,
    InspectContext = 1009,
};

QString stateName(AbstractHvDeviceAdapter::HvDeviceStates state)
{
    return AbstractHvDeviceAdapter::hvDeviceStateText(int(state));
}

} // namespace

VerrunJsonAdapter::VerrunJsonAdapter(QObject* parent)
    : AbstractHvDeviceAdapter(parent)
{
    // Maps the key of a message member to its handler. A key without an entry here is still merged
    // into the context, but nothing reacts to it.
    m_infoHandlers.insert(J::InfoDeviceInfo, &VerrunJsonAdapter::processDeviceInfo);
    m_infoHandlers.insert(J::InfoDeviceState, &VerrunJsonAdapter::processDeviceState);
    m_infoHandlers.insert(J::InfoModeInfo, &VerrunJsonAdapter::processModeInfo);
    m_infoHandlers.insert(J::InfoMeasuring, &VerrunJsonAdapter::processMeasuring);
    m_infoHandlers.insert(J::InfoSafetyCircuit, &VerrunJsonAdapter::processSafetyCircuit);
    m_infoHandlers.insert(J::InfoError, &VerrunJsonAdapter::processVerrunError);
    m_infoHandlers.insert(J::InfoTestResult, &VerrunJsonAdapter::processTestResult);
    connect(&m_validator, &AbstractJsonInterfaceValidator::error, this,
            &VerrunJsonAdapter::onJsonError);
}

VerrunJsonAdapter::~VerrunJsonAdapter()
{
    // The socket goes here and not in ~QObject, which would delete the child only after this
    // class's members are gone. It is disconnected before the abort, so its last signals cannot
    // call into an adapter that is being destroyed.
    if (m_socket) {
        HvSourceSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

// Splits at colons: "raw:a.b:4000" gives the raw transport, host a.b and port 4000. The last part
// is the port if it is a number up to 65535; "a.b" or "a.b:70000" falls back to DefaultPort. The
// host is the first part with a dot in it, so a name without one, as in "van:4000", leaves the
// local host in place.
VerrunJsonAdapter::Address VerrunJsonAdapter::parseConnectionString(const QString& connectionString)
{
    Address address;
    address.raw = connectionString.startsWith(rawPrefix);
    const QStringList parts = connectionString.split(QLatin1Char(':'));
    bool ok = false;
    const uint port = parts.last().toUInt(&ok);
    address.port = ok && port <= 0xFFFF ? quint16(port) : DefaultPort;
    address.host = QStringLiteral("127.0.0.1");
    for (const QString& part : parts) {
        if (part.contains(QLatin1Char('.'))) {
            address.host = part;
            break;
        }
    }
    return address;
}

// --- connection ------------------------------------------------------------------------------

void VerrunJsonAdapter::open(QString connectionString)
{
    // The transport is chosen only when a socket is created. While one is held, a call with
    // another prefix does not change its kind.
    const Address address = parseConnectionString(connectionString);
    if (!m_socket) {
        qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("create client"));
        if (address.raw) {
            m_socket = new RawTcpSocket(this);
        } else {
            auto* framed = new TalSocketWrapper(this);
            connect(framed, &TalSocketWrapper::clientError, this,
                    &VerrunJsonAdapter::onClientError);
            m_socket = framed;
        }
        connect(m_socket, &QObject::destroyed, this, &VerrunJsonAdapter::onSocketDestroyed);
        connect(m_socket, &HvSourceSocket::connected, this, &VerrunJsonAdapter::onSocketConnected);
        connect(m_socket, &HvSourceSocket::disconnected, this,
                &VerrunJsonAdapter::onSocketDisconnected);
        connect(m_socket, &HvSourceSocket::readyRead, this, &VerrunJsonAdapter::onSocketReadyRead);
        connect(m_socket, &HvSourceSocket::stateChanged, this,
                &VerrunJsonAdapter::onSocketStateChanged);
        // The overload must be named because error is both a signal and a getter of the socket.
        connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&HvSourceSocket::error), this,
                &VerrunJsonAdapter::onSocketError);
    }
    // A link that is up or on its way is not opened twice; the caller gets the present state
    // reported again instead.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("socket connected"));
        processDeviceState();
        return;
    }
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("connect"));
    // What an earlier link left behind is cleared before connecting. A stale m_linkFailed would
    // make isLinkWritable() false and a stale m_hvOffWritten would count as a switch-off already
    // sent; either would keep close() from switching off a running test.
    m_splitter.reset();
    m_linkFailed = false;
    m_hvOffWritten = false;
    m_socket->connectToHost(address.host, address.port);
}

// Ends the link in a fixed order: switch off if needed, write out, cut the signals, end the
// transport, then report and release. Without a socket it still reports a state, so the call does
// not go unanswered.
void VerrunJsonAdapter::close()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    if (!m_socket) {
        processDeviceState();
        return;
    }
    const bool writable = isLinkWritable();
    // A van closed in the middle of a test (a silent van, a time-out) is switched off first,
    // unless that went out already; either way the last commands leave before the link ends.
    if (writable && !m_hvOffWritten && m_evaluatedState >= HvDevicePrepare &&
        m_evaluatedState <= HvDeviceShotPause) {
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("closing in state"),
                        stateName(m_evaluatedState), QStringLiteral("switching the van off first"));
        sendCommand(J::CommandDoHvOff);
    }
    if (writable && !m_socket->writeOut(CloseWriteBoundMs))
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO),
                        QStringLiteral("not every byte left within %1 ms").arg(CloseWriteBoundMs));
    // The transport says nothing more: its end would otherwise run the teardown again from its
    // own signals, on a socket already forgotten.
    m_socket->disconnect(this);
    if (writable) {
        // What the van sent meanwhile is read away: closing on unread bytes resets the link,
        // which may take the last commands with it.
        m_socket->readAll();
        m_socket->disconnectFromHost();
    } else if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
    }
    // Called by hand because the socket's own disconnected signal was cut above. It reports the
    // final state and releases the socket.
    onSocketDisconnected();
}

// The socket state alone is not enough: a client error can be reported while the socket still says
// connected. With m_linkFailed set, close() skips the last commands and aborts.
bool VerrunJsonAdapter::isLinkWritable() const
{
    return m_socket && !m_linkFailed && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Unlike close(), this sends no switch-off of its own; it only gives bytes already written up to
// boundMs to leave. The signals are cut before the disconnect, so the teardown runs once, through
// the direct call at the end.
void VerrunJsonAdapter::writeOutAndDisconnect(int boundMs)
{
    if (!m_socket)
        return;
    if (!m_socket->writeOut(boundMs))
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO),
                        QStringLiteral("not every byte left within %1 ms").arg(boundMs));
    m_socket->disconnect(this);
    m_socket->disconnectFromHost();
    onSocketDisconnected();
}

void VerrunJsonAdapter::onSocketConnected()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    // The context outlives a disconnect and is emptied here, so that states and modes of the
    // previous link do not decide anything on this one. The device info is then the first thing
    // asked for.
    m_deviceContext.clear();
    m_splitter.reset();
    sendCommand(J::CommandGetDeviceInfo);
    if (m_socket)
        emit inspectEvent(InspectSocketState, {{QStringLiteral("text"), int(m_socket->state())}});
}

// The common end of every teardown except the destructor's. A second call finds no socket and does
// nothing.
void VerrunJsonAdapter::onSocketDisconnected()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    if (!m_socket)
        return;
    // Reported while the socket is still held, so that the state comes from it.
    processDeviceState();
    HvSourceSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    // Deleted later, because this may be running inside one of the socket's own signals.
    socket->deleteLater();
    m_splitter.reset();
}

void VerrunJsonAdapter::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (socketState != QAbstractSocket::UnconnectedState || !m_socket)
        return;
    // A refused connection turns unconnected before it reports its error; the teardown would
    // swallow that report and the open would end silently at its time-out.
    const QAbstractSocket::SocketError error = m_socket->error();
    // UnknownSocketError is what a Qt socket holds before any error, so here it stands for an
    // orderly end.
    if (error != QAbstractSocket::UnknownSocketError) {
        onSocketError(error);
        return;
    }
    onSocketDisconnected();
}

// Covers a socket deleted from elsewhere while it is still held. Only the pointers are compared,
// since the object is already past its own destructor when this signal comes.
void VerrunJsonAdapter::onSocketDestroyed(QObject* object)
{
    if (object == m_socket)
        m_socket = nullptr;
}

void VerrunJsonAdapter::reportLinkError(const QString& text, int number)
{
    // A link error is no error of the van: the handler tells the two apart, and during a test
    // it reports the stop as the lost connection it is.
    m_linkFailed = true;
    // The error goes out before close(), so a receiver knows the reason before the teardown
    // reports the changed state.
    emit networkError(number, text);
    close();
}

// Reached from the error signal, or earlier from onSocketStateChanged. The close() behind it cuts
// the socket's signals, so the error signal that follows in the second case does not report the
// same failure again.
void VerrunJsonAdapter::onSocketError(QAbstractSocket::SocketError error)
{
    reportLinkError(m_socket ? m_socket->errorString() : QString(), int(error));
}

void VerrunJsonAdapter::onClientError(TalSocket*, SocketBase::NetError error)
{
    // A malformed frame is dropped whole by the socket and reading goes on; every JSON request
    // shares id 0, so a late answer to one is no fault of the link either.
    if (error == SocketBase::InvalidFrameFormat || error == SocketBase::InvalidHandle) {
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO), int(error),
                        SocketBase::errorCodeToString(error));
        return;
    }
    // The number is a SocketBase::NetError here but a QAbstractSocket::SocketError in
    // onSocketError, so the number in networkError does not tell by itself which kind it is.
    reportLinkError(SocketBase::errorCodeToString(error), int(error));
}

void VerrunJsonAdapter::onJsonError(QString message)
{
    qxtLog->warning(logTag, QStringLiteral("json error"), message);
}

void VerrunJsonAdapter::onSocketReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    // One read may complete no text, one or several. The splitter keeps state between reads, which
    // is why it is reset for each new link.
    for (const QByteArray& text : m_splitter.feed(bytes))
        processReceivedJson(text);
}

// --- receiving -------------------------------------------------------------------------------

void VerrunJsonAdapter::processReceivedJson(const QByteArray& data)
{
    // Validation only logs; a text that fails it is still merged and handled. The merge comes
    // before the handlers because most of them look into the context and not just at their value.
    // A text that does not parse gives an empty array below, so no handler runs for it.
    emit inspectEvent(InspectReceived, {{QStringLiteral("json"), data}});
    if (!m_validator.isValid(data))
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("invalid json"),
                        QString::fromUtf8(data));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (document.isObject())
        m_deviceContext.updateDeviceContext(document.object());
    else
        m_deviceContext.updateDeviceContext(data);
    emitContext();
    if (document.isObject()) {
        processJsonObject(document.object());
        return;
    }
    // Each element is merged just before it is handled, so that a state in the array is in
    // force for the messages behind it.
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            continue;
        m_deviceContext.updateDeviceContext(element.toObject());
        emitContext();
        processJsonObject(element.toObject());
    }
}

// Writing out the whole context for each message is costly, so it is done only while
// m_contextEvents is set.
void VerrunJsonAdapter::emitContext()
{
    if (m_contextEvents)
        emit inspectEvent(InspectContext, {{QStringLiteral("json"), m_deviceContext.toJson()}});
}

void VerrunJsonAdapter::processJsonObject(const QJsonObject& object)
{
    // QJsonObject iterates in key order, not in the order sent. Where one message must act before
    // another, they have to be separate array elements.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto handler = m_infoHandlers.constFind(it.key());
        if (handler != m_infoHandlers.constEnd())
            (this->*handler.value())(it.value());
    }
}

// The socket decides first, then the DAC state if the context says it counts, and the module state
// otherwise. The inputs are emitted as inspect events even when they do not decide.
AbstractHvDeviceAdapter::HvDeviceStates VerrunJsonAdapter::evaluateDeviceState(bool* valid)
{
    QString reason = QStringLiteral("default");
    const QAbstractSocket::SocketState socketState =
        m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
    if (valid)
        *valid = true;
    bool moduleFound = false;
    const HvDeviceStates module = m_deviceContext.deviceState(&moduleFound);
    bool dacDecides = false;
    const HvDeviceStates dac = m_deviceContext.dacState(&dacDecides);
    emit inspectEvent(InspectSocketState, {{QStringLiteral("text"), int(socketState)}});
    emit inspectEvent(InspectModuleState, {{QStringLiteral("text"), stateName(module)}});
    emit inspectEvent(InspectDacState, {{QStringLiteral("text"), stateName(dac)}});

    HvDeviceStates result = HvDeviceUndefined;
    switch (socketState) {
    // ClosingState counts as unconnected too, so a teardown reports the end even while the socket
    // is still closing.
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
    case QAbstractSocket::ClosingState:
        result = HvDeviceUnconnected;
        reason = QStringLiteral("socket");
        break;
    case QAbstractSocket::ConnectedState:
        // Without a module state nothing can be decided yet. The state is asked for, and the next
        // InfoDeviceState message leads back here. requestState() cannot recurse into this method,
        // because a socket is held.
        if (!moduleFound) {
            qxtLog->trace(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("poll state"));
            requestState();
            return HvDeviceUndefined;
        }
        if (dacDecides) {
            result = dac;
            reason = QStringLiteral("dac");
        } else {
            result = module;
            reason = QStringLiteral("module");
        }
        break;
    default:
        break;
    }
    emit inspectEvent(InspectDecidedState, {{QStringLiteral("text"), stateName(result)}});
    emit inspectEvent(InspectText,
                      {{QStringLiteral("text"),
                        QStringLiteral("state decided by %1 state machine").arg(reason)}});
    return result;
}

// The value is ignored, as it has been merged already. Without a socket the state is undefined;
// unconnected is reported only while a closed socket is still held.
void VerrunJsonAdapter::processDeviceState(const QJsonValue&)
{
    bool valid = false;
    const HvDeviceStates state = m_socket ? evaluateDeviceState(&valid) : HvDeviceUndefined;
    // Stored before the signal, so that a receiver calling back into the adapter meets the new
    // state.
    m_evaluatedState = state;
    emit serverState(state);
    // In the connected and prepare states the mode is not compared, and m_currentModeInfo keeps
    // its last value.
    if (state >= HvDeviceConnected && state <= HvDeviceDischarging && state != HvDeviceConnected &&
        state != HvDevicePrepare) {
        const OperationModeInfo current = m_deviceContext.currentOperationModeInfo();
        const bool changed = current.operationMode() != m_currentModeInfo.operationMode() ||
                             current.deviceModeName() != m_currentModeInfo.deviceModeName();
        // Stored before the signal, so a receiver that leads back here does not find the same
        // change twice. Only the operation mode and the device name count as a change; other
        // fields are taken over silently.
        m_currentModeInfo = current;
        if (changed) {
            qxtLog->trace(logTag, QLatin1String(Q_FUNC_INFO), current.toString());
            emit deviceParametersChanged();
        }
    }
}

void VerrunJsonAdapter::processDeviceInfo(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonValue serial = value.toObject().value(J::KeySerialNumber);
        if (!serial.isNull())
            emit serialNumberChanged(serial.toString());
    }
    // The signal carries no data: the parameters are in the context by now and are read through
    // deviceParameters().
    emit deviceParametersChanged();
}

void VerrunJsonAdapter::processModeInfo(const QJsonValue&)
{
    emit deviceParametersChanged();
}

void VerrunJsonAdapter::processMeasuring(const QJsonValue& value)
{
    // Values outside a test are dropped. The activating state is tested by itself, so it passes
    // wherever it stands in the enumeration. A state earlier in the same array already counts
    // here.
    if (m_evaluatedState != HvDeviceActivatingHvSource &&
        (m_evaluatedState < HvDeviceHvSourceActive || m_evaluatedState > HvDeviceDischarging))
        return;
    bool ok = false;
    const MeasurementData data = m_deviceContext.measurementData(value, &ok);
    if (ok)
        emit measuredData(data);
    else
        qxtLog->debug(logTag, QStringLiteral("invalid measurement data event"),
                      QVariant::fromValue(value));
}

void VerrunJsonAdapter::processSafetyCircuit(const QJsonValue& value)
{
    QString text;
    bool ok = false;
    const SafetyCircuit state = m_deviceContext.safetyCircuitFromJson(value, &text, &ok);
    emit safetyCircuit(state, text);
}

void VerrunJsonAdapter::processVerrunError(const QJsonValue& value)
{
    const QJsonObject error = value.toObject();
    const QString text = error.value(J::KeyMessage).toString();
    QString language = QStringLiteral("undefined");
    QString translated;
    if (error.contains(J::KeyTranslation)) {
        const QJsonObject translation = error.value(J::KeyTranslation).toObject();
        translated = translation.value(J::KeyMessage).toString();
        language = translation.value(J::KeyLanguage).toString(QStringLiteral("undefined"));
    }
    const QString command = error.value(J::KeyCommand).toString();
    // A refused mode selection is only logged and shown to inspectors, while every other error
    // becomes a message for the user.
    if (error.contains(J::KeyCommand) && command == J::CommandSetMode)
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO), text);
    else
        emit message(true, text, language, translated);
    // A refused start leaves the van ready, so no state change would follow. The two signals
    // imitate one, prepare and back to ready; m_evaluatedState stays as it is.
    if (command == J::CommandDoStart && m_evaluatedState == HvDeviceReadyForStart) {
        // The handler sees the start attempt end.
        emit serverState(HvDevicePrepare);
        emit serverState(HvDeviceReadyForStart);
    }
    emit inspectEvent(InspectText, {{QStringLiteral("text"),
                                     QStringLiteral("Verrun command failed (%1)").arg(text)}});
}

void VerrunJsonAdapter::processTestResult(const QJsonValue& value)
{
    const QJsonObject result = value.toObject();
    // A result without the success member counts as failed.
    const bool success = result.value(J::KeySuccess).toBool(false);
    const QString text = result.value(J::KeyMessage).toString();
    QString language = QStringLiteral("undefined");
    QString translated;
    if (result.contains(J::KeyTranslation)) {
        const QJsonObject translation = result.value(J::KeyTranslation).toObject();
        translated = translation.value(J::KeyMessage).toString();
        language = translation.value(J::KeyLanguage).toString(QStringLiteral("undefined"));
    }
    // A stop by the user comes as success false but is no error: with this text, message() gets
    // false as its first argument. The match is on the van's untranslated text, so it holds in any
    // display language but depends on this exact wording.
    const bool stoppedByUser = text.contains(QLatin1String("Test stopped by user"));
    emit message(!(success || stoppedByUser), text, language, translated);
    emit inspectEvent(
        InspectText,
        {{QStringLiteral("text"),
          QStringLiteral("Test result: success %1 message %2").arg(success ? 1 : 0).arg(text)}});
}

// --- sending ---------------------------------------------------------------------------------

bool VerrunJsonAdapter::sendJson(const QJsonDocument& document)
{
    const QByteArray bytes = document.toJson(QJsonDocument::Compact);
    if (!m_validator.isValid(document))
        qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("invalid json"),
                        QString::fromUtf8(document.toJson()));
    // Emitted before the socket check, so inspectors also see commands that had no link to go out
    // on.
    emit inspectEvent(InspectSent, {{QStringLiteral("json"), bytes}});
    if (!m_socket)
        return false;
    // True means the socket took the whole text, not that it has left; writeOut() is what waits
    // for that.
    return m_socket->write(bytes) == bytes.size();
}

bool VerrunJsonAdapter::sendCommand(const QString& command)
{
    // A command without arguments is an object with one null member, {"command": null}.
    return sendJson(QJsonDocument(QJsonObject{{command, QJsonValue::Null}}));
}

// The mode goes out as the van's own text for it. That text is empty for a mode the van does not
// know, so both callers check it first.
bool VerrunJsonAdapter::sendModeSelection(const QString& command, const OperationModeInfo& mode)
{
    const QJsonObject selection{{J::KeyHvDevice, mode.deviceModeName()},
                                {J::KeyMode, m_deviceContext.modeName(mode.operationMode())}};
    return sendJson(QJsonDocument(QJsonObject{{command, selection}}));
}

void VerrunJsonAdapter::requestState()
{
    // Without a socket the state is reported at once, whereas requestDeviceState() only tries to
    // send.
    if (m_socket)
        sendCommand(J::CommandGetDeviceState);
    else
        processDeviceState();
}

void VerrunJsonAdapter::requestDeviceState()
{
    sendCommand(J::CommandGetDeviceState);
}

// Nothing is requested here or in requestMeasurement() and requestTestResult(): these values are
// handled whenever the van's messages bring them.
void VerrunJsonAdapter::requestSafetyCircuit() {}

void VerrunJsonAdapter::requestMeasurement() {}

void VerrunJsonAdapter::setFrequency(double) {}

void VerrunJsonAdapter::requestTestResult() {}

void VerrunJsonAdapter::triggerShot()
{
    if (m_socket)
        sendCommand(J::CommandDoShot);
}

void VerrunJsonAdapter::stopTest()
{
    // Set only when the whole command was taken, so after a failed write close() tries the
    // switch-off again. The mark holds until the next start or the next connection.
    if (m_socket && sendCommand(J::CommandDoHvOff))
        m_hvOffWritten = true;
}

void VerrunJsonAdapter::modifyVoltage(const ModifyVoltageData& data)
{
    if (m_socket)
        sendJson(QJsonDocument(
            QJsonObject{{J::CommandSetVoltage, QJsonObject{{J::KeyValue, data.voltage}}}}));
}

void VerrunJsonAdapter::prepareMode(const OperationModeInfo& mode)
{
    if (!m_socket || mode.operationMode() == OperationModeUndefined ||
        mode.operationMode() == OperationModeNoise)
        return;
    if (m_deviceContext.modeName(mode.operationMode()).isEmpty())
        return;
    sendModeSelection(J::CommandSetMode, mode);
}

void VerrunJsonAdapter::prepareOperationMode(OperationModeInfo mode)
{
    // A mode the van has no text for cannot be asked about.
    if (m_deviceContext.modeName(mode.operationMode()).isEmpty())
        return;
    sendModeSelection(J::CommandGetModeInfo, mode);
}

void VerrunJsonAdapter::setupTest(OperationModeInfo mode, double maximalVoltage, double voltage,
                                  double current, TestDuration duration, double)
{
    if (!m_socket)
        return;
    const QString modeName = m_deviceContext.modeName(mode.operationMode());
    const QString device = mode.deviceModeName();
    // The phase comes from a property of the application object; without the object or the
    // property it is 0.
    const int phase = QCoreApplication::instance()
                          ? QCoreApplication::instance()->property("SelectedPhase").toInt()
                          : 0;
    // A maximum of zero means none was given, and the upper limit of the mode is used. With
    // voltage 20, maximum 0 and a mode reaching 60, the van gets max 60 and value 20; in a
    // withstand mode it gets max 20, as the set voltage is the limit there.
    if (qAbs(maximalVoltage) <= 1e-12) {
        bool ok = false;
        const DeviceParameters parameters = deviceParameters(&ok);
        maximalVoltage = parameters.modes.value(mode).voltageRange.second;
    }
    QJsonObject start{
        {J::KeyHvDevice, device},
        {J::KeyMode, modeName},
        {J::KeyPhase, phase},
        {J::KeyVoltage, QJsonObject{{J::KeyMax, mode.isWithstandMode() ? voltage : maximalVoltage},
                                    {J::KeyValue, voltage}}}};
    if (device == J::HvDeviceOstra)
        start.insert(J::KeyCurrent, QJsonObject{{J::KeyValue, current}, {J::KeyMax, current}});
    // The duration is sent as whole seconds since midnight, so 00:01:30 becomes 90. Modes without
    // the flag get no time member at all.
    if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
        start.insert(J::KeyTime, QTime(0, 0).secsTo(duration.time()));
    // Cleared before the start goes out, whether or not the write succeeds: the switch-off of an
    // earlier test must not stand for this one, and one command too many does no harm to the
    // bookkeeping.
    m_hvOffWritten = false;
    sendJson(QJsonDocument(QJsonObject{{J::CommandDoStart, start}}));
}

// --- what the context knows ------------------------------------------------------------------

AbstractHvDeviceAdapter::DeviceParameters VerrunJsonAdapter::deviceParameters(bool* ok)
{
    DeviceParameters parameters;
    const bool valid = m_deviceContext.deviceParameters(parameters);
    if (ok)
        *ok = valid;
    if (valid) {
        emit inspectEvent(InspectVersion,
                          {{QStringLiteral("major"), 0}, {QStringLiteral("minor"), 1}});
        emit inspectEvent(InspectSent, {{QStringLiteral("major"), 0}});
    } else {
        // With too little known, the device info is asked for again and the caller gets ok false.
        // The answer later emits deviceParametersChanged, which is the time to call again.
        qxtLog->debug(logTag, QStringLiteral("request device parameters"));
        sendCommand(J::CommandGetDeviceInfo);
    }
    return parameters;
}

// Reads the context only and sends nothing; ok tells whether it holds a valid state, and may be
// null.
AbstractHvDeviceAdapter::SafetyCircuit VerrunJsonAdapter::safetyCircuitState(bool* ok)
{
    bool valid = false;
    const SafetyCircuit state = m_deviceContext.safetyCircuit(&valid);
    if (ok)
        *ok = valid;
    return state;
}

QString VerrunJsonAdapter::safetyCircuitUserText(bool* ok)
{
    bool valid = false;
    const QString text = m_deviceContext.safetyCircuitText(&valid);
    if (ok)
        *ok = valid;
    return text;
}

void VerrunJsonAdapter::inspectRequest(int requestId, const QVariantHash& hash)
{
    // Feeds the given JSON in as if the van had sent it. It takes the full receiving path, so it
    // changes the context and emits the real signals.
    if (requestId == InspectSent)
        processReceivedJson(hash.value(QStringLiteral("json")).toByteArray());
}
