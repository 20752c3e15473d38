/*
 * Accepts connections, takes each client through the startup handshake and answers its standard
 * commands. requestArrived picks startup or standardRequest by the connection state of the socket,
 * and other commands go on to the virtual applicationRequest. m_clients decides whose signals
 * count: a socket that has left it is ignored. An error leads to dropClient, which finishes the
 * socket at once or keeps it in m_closing until its last bytes are out. Both ways end in the
 * virtual socketClosed, with address and full-client mark still in place.
 */
#include "core/tal/talserversocket.h"

#include "core/tal/talsocket.h"

#include <QPointer>
#include <QTimer>
#include <QtDebug>

TalServerSocket::TalServerSocket(quint16 port, QObject* parent, const QHostAddress& address)
    : QTcpServer(parent)
{
    if (address.isNull() || !listen(address, port))
        qWarning("Failed to bind to port");
}

TalServerSocket::~TalServerSocket()
{
    // The server owns its client sockets; none of them may call back into it from here on.
    const QList<TalSocket*> sockets = m_clients + m_closing.values();
    m_clients.clear();
    m_closing.clear();
    for (TalSocket* socket : sockets) {
        // Signals are cut before abort, which could otherwise call back into a server that is
        // being destroyed. The virtual socketClosed is not run for these sockets.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

// Holds for connections made afterwards; clients already in are not checked again.
void TalServerSocket::setAllowedPeers(const QStringList& peers)
{
    m_allowedPeers.clear();
    for (const QString& peer : peers) {
        if (!peer.trimmed().isEmpty())
            m_allowedPeers.append(peer.trimmed());
    }
}

QString TalServerSocket::addressText(const QHostAddress& address)
{
    // A server listening on every address sees IPv4 clients as IPv4-mapped IPv6 addresses.
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(v4).toString() : address.toString();
}

// Entries are compared as addresses: one that does not parse matches nobody. Tolerant conversion
// lets an IPv4 entry match the same address in IPv4-mapped form.
bool TalServerSocket::isPeerAllowed(const QHostAddress& address) const
{
    if (m_allowedPeers.isEmpty())
        return true;
    for (const QString& peer : m_allowedPeers) {
        const QHostAddress allowed(peer);
        if (!allowed.isNull() && allowed.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

QString TalServerSocket::peerAddress(TalSocket* pSocket) const
{
    return m_peers.value(pSocket);
}

void TalServerSocket::incomingConnection(qintptr descriptor)
{
    // The socket gets no parent: until it is in m_clients this method has to delete it, from then
    // on the server does.
    auto* socket = new TalSocket;
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        qWarning() << "Incoming connection could not be taken over:" << socket->errorString();
        delete socket;
        return;
    }
    const QString address = addressText(socket->peerAddress());
    if (!isPeerAllowed(socket->peerAddress())) {
        qWarning().noquote() << QStringLiteral("[%1] Permission denied!").arg(address);
        socket->abort();
        socket->deleteLater();
        return;
    }

    socket->setConnectionState(SocketBase::StateAwaitingStartup);
    qDebug().noquote() << "Incoming connection:" << address;
    connect(socket, QOverload<Socket*, qintptr>::of(&Socket::requestResponseTimeOut), this,
            &TalServerSocket::requestResponseTimeOut);
    connect(socket, &Socket::netError, this, &TalServerSocket::netError);
    connect(socket, &TalSocket::requestArrived, this, &TalServerSocket::requestArrived);
    connect(socket, &TalSocket::responseArrived, this, &TalServerSocket::responseArrived);
    m_clients.append(socket);
    m_peers.insert(socket, address);
    socketConnected(socket);
}

// The null test matters: both members can be null, and a null argument would then match them.
bool TalServerSocket::isFullClient(TalSocket* pSocket) const
{
    return pSocket && (pSocket == m_fullClient || pSocket == m_closedFullClient);
}

void TalServerSocket::requestResponseTimeOut(Socket* pSocket, qintptr handle)
{
    Q_UNUSED(handle)
    auto* socket = qobject_cast<TalSocket*>(pSocket);
    if (socket && m_clients.contains(socket))
        responseTimeOut(socket);
}

void TalServerSocket::netError(Socket* pSocket, SocketBase::NetError error)
{
    auto* socket = qobject_cast<TalSocket*>(pSocket);
    if (!socket || !m_clients.contains(socket))
        return;
    // A stray response does not end a connection.
    if (error == SocketBase::InvalidHandle)
        return;
    dropClient(socket);
}

void TalServerSocket::closeAllClients()
{
    // dropClient shortens m_clients and runs code of the derived class, which may drop further
    // clients. Hence the copied list, pointers that turn null on deletion, and the second look at
    // m_clients.
    QList<QPointer<TalSocket>> clients;
    for (TalSocket* socket : qAsConst(m_clients))
        clients.append(socket);
    for (const QPointer<TalSocket>& socket : qAsConst(clients)) {
        if (socket && m_clients.contains(socket))
            dropClient(socket);
    }
}

// If close leaves bytes to be written, the socket waits in m_closing and the slot socketClosed()
// finishes it; otherwise everything happens here. Either way the virtual socketClosed runs once.
void TalServerSocket::dropClient(TalSocket* pSocket)
{
    // Off the list first: closing raises another error for this socket, which is then ignored.
    m_clients.removeOne(pSocket);
    const bool wasFullClient = pSocket == m_fullClient;
    pSocket->close();

    if (pSocket->state() == QAbstractSocket::ClosingState) {
        m_closing.insert(pSocket);
        if (wasFullClient)
            m_closingFullClients.insert(pSocket);
        connect(pSocket, &QAbstractSocket::disconnected, this,
                QOverload<>::of(&TalServerSocket::socketClosed));
        // A peer that never reads would keep the socket closing for ever.
        QTimer::singleShot(ClosingBoundMs, pSocket, [pSocket] {
            if (pSocket->state() != QAbstractSocket::UnconnectedState)
                pSocket->abort();
        });
        if (wasFullClient) {
            // The role is free at once: another client may take it while this one is still writing
            // out.
            m_fullClient = nullptr;
            emit fullClientAvailability(false);
        }
        return;
    }

    // Deletion waits for the event loop, so the pointer stays valid for the calls below.
    pSocket->deleteLater();
    // The derived class still sees the socket as the full client here.
    socketClosed(pSocket);
    m_peers.remove(pSocket);
    if (wasFullClient) {
        m_fullClient = nullptr;
        emit fullClientAvailability(false);
    }
}

void TalServerSocket::socketClosed()
{
    auto* socket = qobject_cast<TalSocket*>(sender());
    if (!socket || !m_closing.remove(socket))
        return;
    socket->disconnect(this);
    socket->deleteLater();
    finishClose(socket);
}

// Restores the full-client mark while the virtual socketClosed runs, so isFullClient is true for
// this socket even if another client has the role by now.
void TalServerSocket::finishClose(TalSocket* pSocket)
{
    if (m_closingFullClients.remove(pSocket))
        m_closedFullClient = pSocket;
    socketClosed(pSocket);
    m_closedFullClient = nullptr;
    m_peers.remove(pSocket);
}

// Requests wait as events in the socket, so one may come up after its client was dropped; the list
// test discards it. In other states a request stays unanswered.
void TalServerSocket::requestArrived(TalSocket* pTalSocket, TalMessage* pMsg)
{
    if (!pTalSocket || !pMsg || !m_clients.contains(pTalSocket))
        return;
    switch (pTalSocket->getConnectionState()) {
    case SocketBase::StateAwaitingStartup:
        startup(pTalSocket, pMsg);
        break;
    case SocketBase::StateStartupDone:
        standardRequest(pTalSocket, pMsg);
        break;
    default:
        break;
    }
}

// A refused client keeps its state and its connection, so it may try again, for example as a
// monitoring client when the full-client role is taken.
void TalServerSocket::startup(TalSocket* pSocket, TalMessage* pMsg)
{
    pMsg->clear();
    switch (pMsg->cmd()) {
    case CmdStartupFullClient:
        if (m_fullClient && m_fullClient != pSocket) {
            pSocket->sendResponse(TalMessage::ResponseOtherFullClientActive, pMsg, false);
            return;
        }
        m_fullClient = pSocket;
        pSocket->setConnectionState(SocketBase::StateStartupDone);
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, false);
        emit fullClientAvailability(true);
        break;
    case CmdStartupMonitoringClient:
        pSocket->setConnectionState(SocketBase::StateStartupDone);
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, false);
        break;
    default:
        pSocket->sendResponse(TalMessage::ResponseInvalidStartupSequence, pMsg, false);
        break;
    }
}

void TalServerSocket::standardRequest(TalSocket* pSocket, TalMessage* pMsg)
{
    switch (pMsg->cmd()) {
    case CmdStartupFullClient:
    case CmdStartupMonitoringClient:
        pMsg->clear();
        pSocket->sendResponse(TalMessage::ResponseProtocolViolation, pMsg, false);
        break;
    case CmdGetState:
        pMsg->clear();
        fillDataFieldWithStateInfo(*pMsg);
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, true);
        break;
    case CmdGetModuleName:
        pMsg->clear();
        *pMsg << getModuleName();
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, true);
        break;
    // The answer repeats the part number, then gives 0 and the name, or 2 when there is none: part
    // 12 without a name gives 0C 02. A request without data asks for part 0.
    case CmdGetPartName: {
        quint8 part = 0;
        pMsg->readValue(part);
        // Clearing also takes the cursor back, so it has to come after the part is read and before
        // the answer is written.
        pMsg->clear();
        pMsg->writeValue(part);
        QString name;
        if (getPartName(static_cast<InformationParts>(part), name)) {
            pMsg->writeValue<quint8>(0);
            *pMsg << name;
        } else {
            pMsg->writeValue<quint8>(2);
        }
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, true);
        break;
    }
    // Laid out like the name answer, with the version as four bytes, high byte first: part 10 with
    // version 258 gives 0A 00 00 00 01 02.
    case CmdGetPartVersion: {
        quint8 part = 0;
        pMsg->readValue(part);
        pMsg->clear();
        pMsg->writeValue(part);
        uint version = 0;
        if (getPartVersion(static_cast<InformationParts>(part), version)) {
            pMsg->writeValue<quint8>(0);
            pMsg->writeValue<quint32>(version);
        } else {
            pMsg->writeValue<quint8>(2);
        }
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, true);
        break;
    }
    default:
        applicationRequest(pSocket, pMsg);
        break;
    }
}

void TalServerSocket::responseArrived(TalSocket* pTalSocket, TalMessage* pMsg)
{
    if (pTalSocket && pMsg && m_clients.contains(pTalSocket))
        applicationResponse(pTalSocket, pMsg);
}

// Fills the state once and sends it to each client under a message id of its own. 10 ticks of 500
// ms give a client 5 seconds to answer.
void TalServerSocket::sendStateToAllClients()
{
    TalMessage state;
    fillDataFieldWithStateInfo(state);
    QList<QPointer<TalSocket>> clients;
    for (TalSocket* socket : qAsConst(m_clients))
        clients.append(socket);
    for (const QPointer<TalSocket>& socket : qAsConst(clients)) {
        if (socket)
            socket->sendRequest(CmdGetState, getNewConnectionID(), state, StatePushTimeOut);
    }
}

// The default sends nothing, so without an override these commands stay unanswered.
void TalServerSocket::applicationRequest(TalSocket* pSocket, TalMessage* pMsg)
{
    Q_UNUSED(pSocket)
    Q_UNUSED(pMsg)
}

void TalServerSocket::applicationResponse(TalSocket* pSocket, TalMessage* pMsg)
{
    Q_UNUSED(pSocket)
    Q_UNUSED(pMsg)
}

// Both callers hand over an empty message, so an override can write from the start.
void TalServerSocket::fillDataFieldWithStateInfo(TalMessage& msg)
{
    msg.clear();
}

void TalServerSocket::socketClosed(TalSocket* pSocket)
{
    Q_UNUSED(pSocket)
}

void TalServerSocket::socketConnected(TalSocket* pSocket)
{
    Q_UNUSED(pSocket)
}

void TalServerSocket::responseTimeOut(TalSocket* pSocket)
{
    Q_UNUSED(pSocket)
}

QString TalServerSocket::getModuleName() const
{
    return QString();
}

// The result false makes CmdGetPartName answer with 2 instead of a name.
bool TalServerSocket::getPartName(InformationParts part, QString& name) const
{
    Q_UNUSED(part)
    name.clear();
    return false;
}

bool TalServerSocket::getPartVersion(InformationParts part, uint& version) const
{
    Q_UNUSED(part)
    version = 0;
    return false;
}
