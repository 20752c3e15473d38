/*
 * Runs the connection state machine and the alive check on top of a DeviceSocket, and forwards
 * parameter, measurement and log requests to the subclass. onOpen() reads the address from the
 * store and starts the attempt; the socket's signals then come back to onConnected(),
 * onReadControlData(), onControlError() and onDisconnected(), which move the state and the alive
 * timer. The state decides what onOpen(), onClose() and the alive check may do, so it is set
 * before calls and signals that can lead back here.
 */
#include "protocol/kelabstractprotocolhandler.h"

#include "common/abstractparametercontainer.h"
#include "device/corvaneparameters.h"
#include "protocol/devicesocket.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QTimer>

namespace {
const char Tag[] = "[KEL.APH]: ";
constexpr quint16 ReadLogFileCommand = 0x0F04;
} // namespace

KelAbstractProtocolHandler::KelAbstractProtocolHandler(AbstractParameterContainer* parameters,
                                                       QObject* parent)
    : QObject(parent)
    , m_parameters(parameters)
    , m_aliveTimer(new QTimer(this))
{
    registerMeasurementCommandsType();
    if (m_parameters) {
        connect(m_parameters, &AbstractParameterContainer::parameterUpdated, this,
                &KelAbstractProtocolHandler::onParameterUpdated);
    }
    // Single-shot, so silence is measured from the last restart: on connecting, on bytes that
    // parse, on a resume or on a keep-alive request.
    m_aliveTimer->setSingleShot(true);
    m_aliveTimer->setInterval(AliveInterval);
    connect(m_aliveTimer, &QTimer::timeout, this, &KelAbstractProtocolHandler::onAliveTimeout);
}

bool KelAbstractProtocolHandler::isAliveTimerActive() const
{
    return m_aliveTimer->isActive();
}

QString KelAbstractProtocolHandler::hostFromAddress(const QString& address)
{
    return address.section(QLatin1Char(':'), 0, 0);
}

quint16 KelAbstractProtocolHandler::portFromAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return PortWithoutColon;
    bool ok = false;
    // Only the part between the first and second colon counts: "dev:2000" gives 2000, "dev:20:30"
    // gives 20, and "dev:" or "dev:70000" gives 0.
    const quint16 port = parts.at(1).toUShort(&ok, 10);
    return ok ? port : 0;
}

void KelAbstractProtocolHandler::logDebug(const QString& text)
{
    emit inspectEvent(0, QVariantHash{{QStringLiteral("text"), text}});
    qDebug().noquote() << Tag << text;
}

void KelAbstractProtocolHandler::logWarning(const QString& text)
{
    emit inspectEvent(1, QVariantHash{{QStringLiteral("text"), text}});
    qxtLog->warning(Tag, text);
}

void KelAbstractProtocolHandler::setConnectionState(int state)
{
    logDebug(QStringLiteral("connection state changed %1 -> %2").arg(m_connectionState).arg(state));
    m_connectionState = state;
}

void KelAbstractProtocolHandler::sendFrame(const QByteArray& frame)
{
    // Without an open socket the frame is dropped silently. A failed write is only logged, so the
    // caller learns of neither.
    if (!m_socket || !m_socket->isOpen())
        return;
    if (m_socket->write(frame) == -1)
        logDebug(QStringLiteral("sending request failed"));
}

void KelAbstractProtocolHandler::pauseAliveTimer(bool pause)
{
    // Resuming begins a full new interval, and only on an open link. The count of unanswered
    // requests is left as it was, so a pause does not grant another request.
    if (pause)
        m_aliveTimer->stop();
    else if (m_connectionState == Open)
        m_aliveTimer->start();
}

void KelAbstractProtocolHandler::onChangeParameters(const QList<int>& parameterIds)
{
    changeParametersIntern(parameterIds);
}

void KelAbstractProtocolHandler::onOpen()
{
    // Created on the first open and then kept. The connections are made once with it, because
    // repeating them would deliver each event several times. Until then the pointer is null, hence
    // the checks elsewhere.
    if (!m_socket) {
        m_socket = new DeviceSocket(m_socketTimeout, m_socketTimeout, this);
        connect(m_socket, &DeviceSocket::readyRead, this,
                &KelAbstractProtocolHandler::onReadControlData);
        connect(m_socket, &DeviceSocket::error, this, &KelAbstractProtocolHandler::onControlError);
        connect(m_socket, &DeviceSocket::stateChanged, this,
                &KelAbstractProtocolHandler::onSocketStateChanged);
        connect(m_socket, &DeviceSocket::connected, this, &KelAbstractProtocolHandler::onConnected);
        connect(m_socket, &DeviceSocket::disconnected, this,
                &KelAbstractProtocolHandler::onDisconnected);
        connect(m_socket, &DeviceSocket::inspectEvent, this,
                &KelAbstractProtocolHandler::inspectEvent);
    }
    logDebug(QStringLiteral("%1 socket state %2").arg(Q_FUNC_INFO).arg(int(m_socket->state())));
    // A request during opening, open or closing is ignored and not queued; the caller has to ask
    // again after connectionChanged(false).
    if (m_connectionState != Closed) {
        logDebug(QStringLiteral("%1 invalid connection state %2")
                     .arg(Q_FUNC_INFO)
                     .arg(m_connectionState));
        return;
    }
    const QVariant address =
        m_parameters ? m_parameters->value(CorvaneParameters::NetworkAddressId) : QVariant();
    // Without a usable address the state stays Closed and no attempt begins.
    if (!address.isValid() || !address.canConvert<QString>())
        return;
    const QString host = hostFromAddress(address.toString());
    const quint16 port = portFromAddress(address.toString());
    logDebug(QStringLiteral("%1 open connection to %2 %3").arg(Q_FUNC_INFO, host).arg(port));
    // Set before the call, because open() closes a busy socket and may report disconnected at
    // once. Setting Opening afterwards would overwrite the resulting Closed and block later
    // attempts.
    setConnectionState(Opening);
    m_socket->open(host, port);
}

void KelAbstractProtocolHandler::onClose()
{
    logDebug(QStringLiteral("%1 %2").arg(Q_FUNC_INFO).arg(m_connectionState));
    switch (m_connectionState) {
    case Closed:
        // Reported again, so a listener that missed the state learns it.
        onDisconnected();
        break;
    case Opening:
    case Open:
        // Set first for the same reason: close() on an idle socket emits disconnected within the
        // call, and Closed must be the last state written.
        setConnectionState(Closing);
        m_socket->close(false);
        break;
    default:
        // A second request while Closing no longer waits for pending writes but aborts the link.
        m_socket->close(true);
        break;
    }
}

void KelAbstractProtocolHandler::onDisconnected()
{
    if (m_aliveTimer->isActive()) {
        logDebug(QStringLiteral("stopping alive timer"));
        m_aliveTimer->stop();
    }
    if (m_socket)
        logDebug(QStringLiteral("disconnect (%1)").arg(m_socket->errorString()));
    // Every end of a link passes here, whether requested, failed or timed out. Listeners can get
    // connectionChanged(false) more than once, as onClose() also calls this when already Closed.
    setConnectionState(Closed);
    emit connectionChanged(false);
}

void KelAbstractProtocolHandler::onConnected()
{
    m_keepAliveCount = 0;
    m_aliveTimer->start();
    logDebug(QStringLiteral("starting alive timer (%1 ms)").arg(m_aliveTimer->interval()));
    // The state is Open before the signal goes out, so a listener that reacts at once finds the
    // checks for Open satisfied.
    setConnectionState(Open);
    emit connectionChanged(true);
}

void KelAbstractProtocolHandler::onControlError(QAbstractSocket::SocketError socketError)
{
    const QString text = m_socket ? m_socket->errorString() : QString();
    logWarning(QStringLiteral("socket error (%1, %2)").arg(int(socketError)).arg(text));
    // Emitted before closing, so listeners learn the cause before the connectionChanged(false)
    // that onClose() may bring about within the call.
    emit error(int(socketError), text);
    onClose();
}

void KelAbstractProtocolHandler::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    // Carries the bare number; the text for the same change comes separately through the relayed
    // inspectEvent of the socket.
    emit inspectEvent(3, QVariantHash{{QStringLiteral("int"), int(socketState)}});
    qDebug().noquote() << Tag << Q_FUNC_INFO << int(socketState);
}

void KelAbstractProtocolHandler::onReadControlData()
{
    const QByteArray bytes = m_socket ? m_socket->readAll() : QByteArray();
    if (bytes.isEmpty()) {
        logWarning(QStringLiteral("error reading network packet"));
        return;
    }
    if (processReceivedData(bytes)) {
        m_keepAliveCount = 0;
        // A timer paused by pauseAliveTimer() must not be started again by incoming data.
        if (m_aliveTimer->isActive())
            m_aliveTimer->start();
    }
}

void KelAbstractProtocolHandler::onAliveTimeout()
{
    logWarning(QStringLiteral("alive timeout (%1)").arg(m_keepAliveCount));
    // With the 1000 ms interval, silence leads to a request after 1000 ms, which raises the count
    // to 1, and to closing after 2000 ms. Bytes that parse in between reset the count to 0.
    if (m_keepAliveCount != 0) {
        logWarning(QStringLiteral("alive timeout"));
        onClose();
        return;
    }
    if (m_connectionState == Open) {
        logDebug(QStringLiteral("keep alive request"));
        ++m_keepAliveCount;
        onRequestParameter(CorvaneParameters::MeasurementStateId);
        m_aliveTimer->start();
    }
}

void KelAbstractProtocolHandler::onParameterUpdated(const QList<int>& parameterIds)
{
    for (int id : parameterIds) {
        // The open link belongs to the old address, so it is closed. The new address is read by
        // the next onOpen(); nothing here reopens the link.
        if (id == CorvaneParameters::NetworkAddressId && m_socket && m_socket->isOpen())
            onClose();
    }
}

void KelAbstractProtocolHandler::onMeasurementCommand(MeasurementCommands command)
{
    processMeasurementCommandIntern(command);
}

void KelAbstractProtocolHandler::onReadLogFile(const QString& filename)
{
    if (m_connectionState == Open)
        sendCommand(ReadLogFileCommand, QByteArray());
    // Called in every connection state, whereas the command above goes out only on an open link.
    readLogFileIntern(filename);
}

void KelAbstractProtocolHandler::onValidChannels(const QList<int>& channels)
{
    if (channels != m_validChannels)
        m_validChannels = channels;
    validChannelsIntern(m_validChannels);
}
