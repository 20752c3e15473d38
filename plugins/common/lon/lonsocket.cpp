/*
 * Presents the LON stack as a socket-like object with states, signals, write() and readPackets().
 * open() starts the link thread; a timer polls its state, and once it is connected the start-up
 * worker runs, followed by the CNormal worker that carries the NV traffic. Workers report through
 * events posted to this object, so their results are handled in its own thread. Closing runs the
 * other way: pending updates drain, the link closes, and a later poll releases the workers and
 * then the link they point to.
 */
#include "common/lon/lonsocket.h"

#include "common/lon/clm.h"
#include "common/lon/cnormal.h"

#include <QDebug>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <cstring>

QDebug operator<<(QDebug debug, const LonDataSelector& selector)
{
    debug.nospace() << "LonDataSelector ["
                    << "nodeId = " << int(selector.node()) << ", "
                    << "nvId = " << int(selector.nv()) << "]";
    return debug;
}

QDebug operator<<(QDebug debug, const LonSocketData& data)
{
    debug.nospace().noquote() << "LonSocketData [" << data.selector()
                              << "data = " << QString::fromLatin1(data.data().toHex()) << "]";
    return debug;
}

LonSocket::LonSocket(QObject* parent)
    : QObject(parent)
    , m_console(std::make_unique<QTextStream>(stdout))
{
    connect(&m_pollTimer, &QTimer::timeout, this, &LonSocket::onNetworkManagerPollTimer);
    m_pollTimer.setInterval(pollMs);
    m_pollTimer.start();
}

LonSocket::~LonSocket()
{
    // No poll can run while the destructor blocks, so it drains by itself in the loop below, for
    // at most closeDrainMs.
    m_pollTimer.stop();
    // The last updates written (a high voltage switched off) go out before the link ends.
    QElapsedTimer clock;
    clock.start();
    while (m_normal && m_normal->pendingSends() > 0 && clock.elapsed() < closeDrainMs)
        QThread::msleep(10);
    // The workers hold plain pointers to the link, so they must be gone before it is released.
    stopWorkers();
    releaseNetworkManager();
}

QString LonSocket::lonInterfaceTypeText(qint32 type)
{
    switch (type) {
    case CNm::Local:
        return tr("Local");
    case CNm::RemoteSLTA:
        return tr("Remote SLTA");
    case CNm::RemoteRNI:
        return tr("Remote RNI");
    case CNm::LDV:
        return tr("LDV");
    default:
        return tr("Undefined");
    }
}

void LonSocket::setState(QAbstractSocket::SocketState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void LonSocket::open(const QString& host, const LonSocketConfig& config)
{
    if (m_state != QAbstractSocket::UnconnectedState)
        return;
    m_config = config;
    const auto type = CNm::NetworkInterface(config.interfaceType());
    // A nonzero override wins over the port that belongs to the interface type.
    const quint16 port = m_portOverride ? m_portOverride : interfacePort(type);
    if (!m_nm)
        m_nm = std::make_unique<CNm>();
    setState(QAbstractSocket::ConnectingState);
    m_nm->openNetworkInterface(type, host, port);
    // What the link was asked for: a link that returns to Idle before the next poll (a close
    // right after open) is still seen to have changed.
    m_lastConnectState = CNm::OpenRequested;
    m_nm->start(QThread::InheritPriority);
}

void LonSocket::close()
{
    // A second close() must not restart the drain clock or close the link early.
    if (m_state == QAbstractSocket::UnconnectedState || m_state == QAbstractSocket::ClosingState)
        return;
    setState(QAbstractSocket::ClosingState);
    if (m_normal && m_normal->pendingSends() > 0) {
        // Written updates complete first; the poll timer closes the link after them.
        m_closeDeferred = true;
        m_closeClock.start();
        return;
    }
    // Nothing is pending, or traffic has not started yet. The state stays Closing until a poll
    // sees the link end.
    closeInterface();
}

void LonSocket::closeInterface()
{
    m_closeDeferred = false;
    if (m_nm)
        m_nm->closeNetworkInterface();
}

void LonSocket::drainAndClose()
{
    if (!m_closeDeferred)
        return;
    // Called on each poll: the link closes once nothing is pending, or after closeDrainMs even if
    // updates are still waiting.
    if (!m_normal || m_normal->pendingSends() == 0 || m_closeClock.elapsed() >= closeDrainMs)
        closeInterface();
}

void LonSocket::reportError(QAbstractSocket::SocketError socketError, const QString& text)
{
    m_errorString = text;
    emit error(socketError, text);
}

void LonSocket::onNetworkManagerPollTimer()
{
    if (!m_nm)
        return;
    // The link's state first: a link lost while written updates drain is reported as lost.
    const CNm::ConnectState connectState = m_nm->getConnectState();
    if (connectState != m_lastConnectState) {
        m_lastConnectState = connectState;
        onConnectStateChanged(connectState);
    }
    // Handling the state change may have released the link; the release also clears
    // m_closeDeferred, so this call then does nothing.
    drainAndClose();
}

void LonSocket::onConnectStateChanged(CNm::ConnectState connectState)
{
    switch (connectState) {
    case CNm::Connected:
        startNetworkManager();
        break;
    case CNm::LinkError:
        // The error is read from the link and reported first, because disconnectLink() destroys
        // the link object.
        reportError(QAbstractSocket::SocketError(m_nm->getSocketError()),
                    m_nm->getSocketErrorString());
        if (m_state == QAbstractSocket::ClosingState) {
            // Released as on Idle, so that the next open connects again.
            disconnectLink();
        } else if (m_state != QAbstractSocket::UnconnectedState) {
            // Unlike close(), this does not wait for pending updates, since the link that would
            // carry them has failed.
            setState(QAbstractSocket::ClosingState);
            closeInterface();
        }
        break;
    case CNm::Idle:
        m_errorString.clear();
        disconnectLink();
        break;
    case CNm::OpenRequested:
    case CNm::CloseRequested:
        break;
    }
}

void LonSocket::disconnectLink()
{
    // Also reached from a poll of the link being destroyed here, so callers must not use m_nm
    // afterwards.
    stopWorkers();
    releaseNetworkManager();
    m_received.clear();
    if (m_state != QAbstractSocket::UnconnectedState) {
        // The member is set directly instead of through setState(), so that disconnected() goes
        // out before stateChanged() while slots of both already read the new state.
        m_state = QAbstractSocket::UnconnectedState;
        emit disconnected();
        emit stateChanged(m_state);
    }
}

void LonSocket::startNetworkManager()
{
    // An existing configuration manager means that start-up has already begun on this link.
    if (m_lm)
        return;
    m_lm = std::make_unique<CLm>(m_nm.get(), m_console.get());
    m_startup = std::make_unique<Startup>(this, m_nm.get(), m_lm.get(), m_console.get());
    m_startup->setDevices(m_config.devices().constData(), quint32(m_config.devices().size()));
    m_startup->setValidSystems(m_config.validSystems().constData(),
                               quint32(m_config.validSystems().size()));
    m_startup->setHostPreset(m_config.hostPresets().constData(),
                             quint32(m_config.hostPresets().size()));
    for (const SubnetId& id : m_config.subnetIds())
        m_startup->addSubnetIds(id.name, id.node, id.subnet);
    // With host presets configured the start-up takes the preset path, otherwise the full one;
    // both get the same host address.
    if (!m_config.hostPresets().isEmpty())
        m_startup->startupHostPreset(m_config.hostSubnet(), m_config.hostNode());
    else
        m_startup->startupFull(m_config.hostSubnet(), m_config.hostNode());
    // Forgets the last value of the previous connection, so that the first update is queued even
    // if it repeats that value.
    m_lastSelector = LonDataSelector();
    m_lastData.clear();
    m_startup->start(QThread::InheritPriority);
}

void LonSocket::processNetworkManagerResult()
{
    // Progress events arrive repeatedly. Only one that finds the start-up done and no traffic
    // worker yet goes on, so CNormal is created once per connection.
    if (!m_startup || m_normal || !m_startup->done())
        return;
    const LonResult result = m_startup->getLonResult();
    if (m_startup->getLonState() != LmConfigured) {
        if (m_state != QAbstractSocket::ConnectingState)
            return; // ended by a close
        // A start-up that did not configure the network ends the connection, saying why.
        reportError(QAbstractSocket::UnknownSocketError,
                    tr("The LON start-up failed: %1 %2 %3 %4 %5")
                        .arg(lonResultCodeText(result.code))
                        .arg(result.detail1, 2, 16, QLatin1Char('0'))
                        .arg(result.detail2, 2, 16, QLatin1Char('0'))
                        .arg(result.detail3, 2, 16, QLatin1Char('0'))
                        .arg(result.detail4, 2, 16, QLatin1Char('0')));
        close();
        return;
    }
    // The network is configured although the result names a problem, so this is only logged and
    // the connection goes ahead.
    if (!result.isOk()) {
        qWarning().noquote() << "[LonSocket]:" << lonResultCodeText(result.code) << "for"
                             << m_received;
    }
    // The worker gets this object as the receiver of its events, which customEvent() handles.
    m_normal = std::make_unique<CNormal>(this, m_nm.get(), m_lm->getHost(), m_lm->getNodeMap());
    m_normal->start(QThread::InheritPriority);
    if (m_state != QAbstractSocket::ConnectedState &&
        m_state != QAbstractSocket::UnconnectedState) {
        m_state = QAbstractSocket::ConnectedState;
        emit connected();
        emit stateChanged(m_state);
    }
}

void LonSocket::customEvent(QEvent* event)
{
    QObject::customEvent(event);
    if (event->type() == QEvent::Type(Startup::progressEventType)) {
        processNetworkManagerResult();
    } else if (event->type() == NvReceivedEvent::eventID()) {
        const auto* received = static_cast<NvReceivedEvent*>(event);
        // The selector's high byte serves as the node and its low byte as the NV; write() maps
        // them back the same way.
        const LonDataSelector selector(received->highSel(), received->lowSel());
        const QByteArray data(reinterpret_cast<const char*>(received->data()), received->cnt());
        // Only an update equal to the one just before it is left out: values 1, 1, 2, 1 of one
        // selector are queued as 1, 2, 1.
        if (!(selector == m_lastSelector && data == m_lastData)) {
            m_lastSelector = selector;
            m_lastData = data;
            m_received.append(LonSocketData(QDateTime::currentDateTime(), selector, data));
        }
        // Emitted for a repeat too, so a reader may find no packet waiting.
        emit readyRead();
    } else if (event->type() == NvCriticalEvent::eventID()) {
        qDebug() << "[LonSocket]:"
                 << "NV_CRITICAL_EVENT_ID";
    } else if (event->type() == NvSendReadyEvent::eventID()) {
        qDebug() << "[LonSocket]:"
                 << "NV_SNDREADY_EVENT_ID";
    }
}

bool LonSocket::write(const LonSocketData& packet)
{
    if (m_state == QAbstractSocket::UnconnectedState) {
        qWarning() << "[LonSocket]:"
                   << "Socket must be connected to write data!";
        return false;
    }
    // The state alone is not enough: while connecting, the worker that sends updates does not
    // exist yet.
    if (!m_normal) {
        qDebug() << "[LonSocket]:"
                 << "lonWorkerPtr is 0!";
        return false;
    }
    // The NV's length is sent whatever the packet holds: a short packet is padded with zeros.
    quint8 value[31] = {};
    // At most 31 bytes are taken: a packet of 01 02 becomes 01 02 and 29 zeros, and bytes past the
    // 31st are cut off.
    std::memcpy(value, packet.data().constData(), size_t(qMin(packet.data().size(), 31)));
    quint32 handle = 0;
    const LonResult result =
        m_normal->sendNv(handle, packet.selector().node(), packet.selector().nv(), value, false);
    // Success means that the update was accepted for sending; its outcome comes later, and until
    // then it counts in pendingSends().
    if (result.isOk())
        return true;
    qWarning() << "[LonSocket]:" << lonResultCodeText(result.code) << "for" << packet;
    return false;
}

QList<LonSocketData> LonSocket::readPackets()
{
    QList<LonSocketData> packets;
    // The swap hands over the queued packets and leaves the queue empty, so each packet is
    // returned once.
    packets.swap(m_received);
    return packets;
}

void LonSocket::stopWorkers()
{
    // Traffic ends first, then the start-up, and the configuration manager goes last because the
    // start-up holds a pointer to it. Each step tolerates a worker that was never created.
    if (m_normal)
        m_normal->stop();
    m_normal.reset();
    if (m_startup)
        m_startup->stop(); // also stops the procedure its configuration manager runs
    m_startup.reset();
    m_lm.reset();
}

void LonSocket::releaseNetworkManager()
{
    m_closeDeferred = false;
    // Called after stopWorkers(), when no worker uses the link any more.
    if (m_nm)
        m_nm->stop();
    m_nm.reset();
    // Matches the missing link, so that the next open() starts from a known state.
    m_lastConnectState = CNm::Idle;
}
