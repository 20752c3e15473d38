/*
 * Runs one device connection as a small state machine driven by socket signals, an alive timer and
 * parameter changes. onOpen takes the address from the parameter store and moves to Connecting;
 * the socket's signals later lead to Connected and back to Disconnected. Received bytes go to the
 * subclass, whose verdict clears the missed count that onAliveTimeout raises. The slots share the
 * state, the count and the timer, and the socket exists only after the first onOpen.
 */
#include "protocol/kelabstractprotocolhandler_v2.h"

#include "protocol/devicesocket_v2.h"
#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

#include <QTimer>

namespace {
const char Tag[] = "[KEL.APH]: ";
// The first three ids select the branches of onParameterUpdated; the last serves only as the
// question asked by the keep-alive.
constexpr int NetworkAddressId = 1171;
constexpr int AliveTimeoutId = 1172;
constexpr int GainCompensationId = 2004;
constexpr int MeasurementStateId = 1010;
} // namespace

KelAbstractProtocolHandler_v2::KelAbstractProtocolHandler_v2(
    QSharedPointer<ParameterHandler> dataStore, QObject* parent)
    : QObject(parent)
    , m_dataStore(std::move(dataStore))
{
    registerMeasurementCommandsType();
    if (m_dataStore) {
        connect(m_dataStore.data(), &AbstractParameterContainer::parameterUpdated, this,
                &KelAbstractProtocolHandler_v2::onParameterUpdated);
    }
    // Takes over an interval the store may already hold, since no update signal need follow. Only
    // this id belongs here: the gain compensation branch calls a pure virtual method, which a
    // constructor must not reach.
    onParameterUpdated({AliveTimeoutId});
}

void KelAbstractProtocolHandler_v2::parseNetworkAddress(const QString& address, QString* host,
                                                        quint16* port)
{
    const int colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        *host = address;
        *port = DefaultPort;
        return;
    }
    *host = address.left(colon);
    // toUShort fails on text, on an empty port and on values above 65535. So "pd:8080" gives host
    // pd and port 8080, while "pd:70000" gives port 0 and not DefaultPort.
    bool ok = false;
    const quint16 value = address.mid(colon + 1).toUShort(&ok, 10);
    *port = ok ? value : 0;
}

void KelAbstractProtocolHandler_v2::information(const QString& text)
{
    qxtLog->debug(Tag, text);
    emit inspectEvent(0, QVariantHash{{QStringLiteral("text"), text}});
}

void KelAbstractProtocolHandler_v2::warning(const QString& text)
{
    qxtLog->warning(Tag, text);
    emit inspectEvent(1, QVariantHash{{QStringLiteral("text"), text}});
}

void KelAbstractProtocolHandler_v2::sendFrame(const QByteArray& frame)
{
    // Frames are dropped without a report while the link is down; they are not queued for a later
    // connection.
    if (!m_socket || !m_socket->isOpen())
        return;
    if (m_socket->write(frame) == -1)
        information(QStringLiteral("sending request failed"));
}

void KelAbstractProtocolHandler_v2::setConnectionState(int state)
{
    if (state == m_connectionState)
        return;
    information(
        QStringLiteral("connection state changed %1 -> %2").arg(m_connectionState).arg(state));
    m_connectionState = state;
}

void KelAbstractProtocolHandler_v2::suspendAliveTimer(bool suspend)
{
    if (!m_aliveTimer)
        return;
    // Resuming starts a full interval and leaves the missed count as it was. Outside Connected the
    // timer stays stopped, because onConnected starts it.
    if (suspend)
        m_aliveTimer->stop();
    else if (m_connectionState == Connected)
        m_aliveTimer->start();
}

void KelAbstractProtocolHandler_v2::onOpen()
{
    // Created once and kept across reconnects, so each signal is connected a single time and no
    // slot runs twice.
    if (!m_socket) {
        m_socket = new DeviceSocket_v2(m_socketTimeout, m_socketTimeout, this);
        connect(m_socket, &DeviceSocket_v2::readyRead, this,
                &KelAbstractProtocolHandler_v2::onReadControlData);
        connect(m_socket, &DeviceSocket_v2::error, this,
                &KelAbstractProtocolHandler_v2::onControlError);
        connect(m_socket, &DeviceSocket_v2::stateChanged, this,
                &KelAbstractProtocolHandler_v2::onSocketStateChanged);
        connect(m_socket, &DeviceSocket_v2::connected, this,
                &KelAbstractProtocolHandler_v2::onConnected);
        connect(m_socket, &DeviceSocket_v2::disconnected, this,
                &KelAbstractProtocolHandler_v2::onDisconnected);
        connect(m_socket, &DeviceSocket_v2::inspectEvent, this,
                &KelAbstractProtocolHandler_v2::inspectEvent);
    }
    information(QStringLiteral("%1 socket state %2").arg(Q_FUNC_INFO).arg(m_socket->lastState()));
    if (m_connectionState != Disconnected) {
        information(QStringLiteral("%1 invalid connection state %2")
                        .arg(Q_FUNC_INFO)
                        .arg(m_connectionState));
        return;
    }
    const QVariant address = m_dataStore ? m_dataStore->value(NetworkAddressId) : QVariant();
    if (!address.isValid() || !address.canConvert<QString>())
        return;
    QString host;
    quint16 port = 0;
    parseNetworkAddress(address.toString(), &host, &port);
    information(QStringLiteral("%1 open connection to %2 %3").arg(Q_FUNC_INFO, host).arg(port));
    // Set before open: a signal emitted inside that call runs its slot at once, and setting
    // Connecting afterwards would overwrite the state the slot left.
    setConnectionState(Connecting);
    m_socket->open(host, port);
}

void KelAbstractProtocolHandler_v2::onClose()
{
    information(QStringLiteral("%1 %2").arg(Q_FUNC_INFO).arg(m_connectionState));
    switch (m_connectionState) {
    case Disconnected:
        // Reported again, so a listener that missed the state learns it.
        onDisconnected();
        break;
    case Connecting:
    case Connected:
        // From here a second onClose falls to the default branch and closes at once instead of
        // waiting for the graceful close. The state reaches Disconnected through onDisconnected,
        // not here.
        setConnectionState(Disconnecting);
        m_socket->close(false);
        break;
    default:
        m_socket->close(true);
        break;
    }
}

void KelAbstractProtocolHandler_v2::onDisconnected()
{
    if (m_aliveTimer && m_aliveTimer->isActive()) {
        information(QStringLiteral("stopping alive timer"));
        m_aliveTimer->stop();
    }
    if (m_socket)
        information(QStringLiteral("disconnect (%1)").arg(m_socket->lastErrorString()));
    // Precedes the signal, so that a listener calling onOpen directly from it finds Disconnected
    // and is not turned away.
    setConnectionState(Disconnected);
    emit connectionChanged(false);
}

void KelAbstractProtocolHandler_v2::onConnected()
{
    if (!m_aliveTimer) {
        m_aliveTimer = new QTimer(this);
        m_aliveTimer->setSingleShot(true);
        m_aliveTimer->setInterval(m_aliveInterval);
        connect(m_aliveTimer, &QTimer::timeout, this,
                &KelAbstractProtocolHandler_v2::onAliveTimeout);
    }
    m_missedAliveCount = 0;
    m_aliveTimer->start();
    information(QStringLiteral("starting alive timer (%1 ms)").arg(m_aliveTimer->interval()));
    setConnectionState(Connected);
    emit connectionChanged(true);
}

void KelAbstractProtocolHandler_v2::onControlError(QAbstractSocket::SocketError)
{
    if (!m_socket) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "socket deleted already");
        return;
    }
    warning(QStringLiteral("socket error (%1, %2)")
                .arg(m_socket->lastError())
                .arg(m_socket->lastErrorString()));
    emit error(m_socket->lastError(), m_socket->lastErrorString());
}

void KelAbstractProtocolHandler_v2::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    emit inspectEvent(3, QVariantHash{{QStringLiteral("int"), int(socketState)}});
    qxtLog->debug(Tag, Q_FUNC_INFO, int(socketState));
}

void KelAbstractProtocolHandler_v2::onReadControlData()
{
    const QByteArray bytes = m_socket ? m_socket->readAll() : QByteArray();
    if (bytes.isEmpty()) {
        warning(QStringLiteral("error reading network packet"));
        return;
    }
    if (processReceivedData(bytes)) {
        m_missedAliveCount = 0;
        // Starting a running timer begins its interval anew, so good data postpones the
        // keep-alive. The check keeps a suspended timer stopped.
        if (m_aliveTimer && m_aliveTimer->isActive())
            m_aliveTimer->start();
    }
}

void KelAbstractProtocolHandler_v2::onAliveTimeout()
{
    if (!m_aliveTimer)
        return;
    warning(QStringLiteral("alive timeout (%1)").arg(m_missedAliveCount));
    // A count other than zero means that the previous keep-alive brought no good data. With an
    // interval of 1000 ms, a silent link is asked at 1000 ms and closed at 2000 ms.
    if (m_missedAliveCount != 0) {
        warning(QStringLiteral("alive timeout"));
        onClose();
        return;
    }
    if (m_connectionState == Connected) {
        information(QStringLiteral("keep alive request"));
        ++m_missedAliveCount;
        onRequestParameter(MeasurementStateId);
        m_aliveTimer->start();
    }
}

void KelAbstractProtocolHandler_v2::onParameterUpdated(const QList<int>& parameterIds)
{
    for (int id : parameterIds) {
        if (id == NetworkAddressId) {
            // Only drops the old link; the new address is used when onOpen next reads the store.
            if (m_socket && m_socket->isOpen())
                onClose();
        } else if (id == GainCompensationId) {
            setGainCompensationIntern(m_dataStore ? m_dataStore->value(id).toBool() : false);
        } else if (id == AliveTimeoutId) {
            const int value = m_dataStore ? m_dataStore->value(id).toInt() : 0;
            // Without a store the value is 0 and becomes 1000; 30000 becomes 10000. Setting the
            // interval of a running timer restarts it, hence the comparison below.
            m_aliveInterval = qBound(MinimumAliveInterval, value, MaximumAliveInterval);
            if (m_aliveTimer && m_aliveTimer->interval() != m_aliveInterval)
                m_aliveTimer->setInterval(m_aliveInterval);
        }
    }
}

void KelAbstractProtocolHandler_v2::onMeasurementCommand(MeasurementCommands command, int data)
{
    processMeasurementCommandIntern(command, data);
}

void KelAbstractProtocolHandler_v2::onReadLogFile(const QString& filename)
{
    // Without a connection only the subclass's part of the job runs; with one, the command goes
    // out before it.
    if (m_connectionState == Connected)
        sendCommandIntern(zepCommandNumber(ZepPdCommand::ReadLogFile), QByteArray());
    readLogFileIntern(filename);
}

void KelAbstractProtocolHandler_v2::onValidChannels(const QList<int>& channels)
{
    if (channels != m_validChannels)
        m_validChannels = channels;
    validChannelsIntern(m_validChannels);
}
