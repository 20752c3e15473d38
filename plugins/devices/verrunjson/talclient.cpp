/*
 * Takes a connection from TCP connect through registration to normal use and back. Once connected,
 * a startup request goes out, and m_opening routes whatever response comes next to the startup
 * check; only its success stops the open timer and lets responses reach the standard handling or
 * the base class. Closing ends either at once or when the socket reports disconnected, and both
 * ways restore the state that the next opening starts from.
 */
#include "talclient.h"

TalClient::TalClient(QObject* parent)
    : TalSocket(parent)
{
    m_openTimer.setSingleShot(true);
    connect(this, &QAbstractSocket::connected, this, &TalClient::handleConnected);
    connect(&m_openTimer, &QTimer::timeout, this, &TalClient::handleOpenConnectionTimeout);
}

TalClient::~TalClient()
{
    // The socket base would close the connection once this object is gone and call slots of
    // parts already destroyed: a dying client closes silently here instead.
    disconnect();
    // disconnect() above cuts only the signals this object sends; the timer is a sender of its own
    // and needs stopping separately.
    m_openTimer.stop();
    abort();
}

void TalClient::openConnection(SocketBase::ClientType type, const QString& host, quint16 port,
                               int timeoutMs)
{
    const QString target = Socket::normalizePingHost(host);
    connectToHost(target, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    m_clientType = type;
    // One time-out spans both the TCP connect and the startup exchange.
    m_openTimer.start(timeoutMs);
}

bool TalClient::closeConnection()
{
    m_openTimer.stop();
    close();
    // With data still to be written, close() leaves the socket closing and disconnected comes
    // later.
    if (state() == QAbstractSocket::ClosingState) {
        // Repeated calls during a pending close would otherwise stack connections and announce the
        // end more than once.
        disconnect(m_delayedClose);
        m_delayedClose = connect(this, &QAbstractSocket::disconnected, this,
                                 &TalClient::handleDelayedCloseFinished);
        return false;
    }
    closed();
    return true;
}

void TalClient::closed()
{
    m_opening = true;
    m_connectionIdCounter = 0;
    setConnectionState(SocketBase::StateNotConnected);
}

void TalClient::handleDelayedCloseFinished()
{
    disconnect(m_delayedClose);
    // The state is reset before the announcement, so a listener already finds the client not
    // connected.
    closed();
    clientClosedFinished();
}

void TalClient::handleConnected()
{
    // A connection that went away without a close of ours starts afresh as well.
    m_opening = true;
    // The startup request must carry id 0, which handleStartupResponse() checks, so the counter is
    // reset before an id is drawn.
    m_connectionIdCounter = 0;
    setConnectionState(SocketBase::StateAwaitingStartup);
    sendRequest(startupCommand(), getNewConnectionID(), RequestTimeOut);
}

void TalClient::handleOpenConnectionTimeout()
{
    if (m_opening)
        handleError(SocketBase::ConnectionTimeout);
}

uchar TalClient::startupCommand() const
{
    return m_clientType == SocketBase::FullClient ? TalServerSocket::CmdStartupFullClient
                                                  : TalServerSocket::CmdStartupMonitoringClient;
}

void TalClient::handleResponse(TalMessage* pMsg)
{
    if (!pMsg)
        return;
    // Until registration succeeds, even the answer to a standard request is judged as a startup
    // response.
    if (m_opening) {
        handleStartupResponse(*pMsg);
        return;
    }
    switch (pMsg->cmd()) {
    case TalServerSocket::CmdGetModuleName:
    case TalServerSocket::CmdGetPartName:
    case TalServerSocket::CmdGetPartVersion:
        handleStandardResponse(pMsg);
        break;
    default:
        TalSocket::handleResponse(pMsg);
        break;
    }
}

void TalClient::handleStartupResponse(const TalMessage& message)
{
    if (message.messageId() != 0 || message.cmd() != startupCommand()) {
        handleError(SocketBase::InvalidStartupSequence);
        return;
    }
    if (message.frameType() != TalMessage::ResponseOk) {
        // The server refused us; the connection stays and the open time-out still runs.
        handleError(mapFailedResponseToNetError(message.frameType()));
        return;
    }
    clientConnected();
}

void TalClient::handleStandardResponse(TalMessage* message)
{
    const uchar command = message->cmd();
    if (message->frameType() != TalMessage::ResponseOk) {
        emit standardCommandError(command);
        return;
    }
    // This reply holds just the name, without the part and failure bytes that lead the other two,
    // so it is read first.
    if (command == TalServerSocket::CmdGetModuleName) {
        QString name;
        *message >> name;
        emit gotModuleName(name);
        return;
    }
    qint8 partByte = 0;
    quint8 failure = 0;
    message->readValue(partByte);
    message->readValue(failure);
    // The part travels as a signed byte: 200 is sent as -56, and the step through quint8 brings
    // back 200.
    const auto part = static_cast<InformationParts>(static_cast<quint8>(partByte));
    if (command == TalServerSocket::CmdGetPartName) {
        if (failure != 0) {
            emit nameFailed(part);
            return;
        }
        QString name;
        *message >> name;
        emit gotName(part, name);
        return;
    }
    if (failure != 0) {
        emit versionFailed(part);
        return;
    }
    qint32 version = 0;
    message->readValue(version);
    // Going through quint32 stops sign extension where unsigned long has 64 bits: -1 becomes
    // 4294967295, not 18446744073709551615.
    emit gotVersion(part, static_cast<unsigned long>(static_cast<quint32>(version)));
}

// An override has to call this version, or the timer runs on and m_opening keeps sending responses
// to the startup check.
void TalClient::clientConnected()
{
    m_openTimer.stop();
    m_opening = false;
    setConnectionState(SocketBase::StateStartupDone);
    emit clientConnected(this);
}

void TalClient::clientClosedFinished()
{
    emit clientClosedFinished(this);
}

void TalClient::sendStandardRequest(uchar command, const TalMessage& payload)
{
    sendRequest(command, getNewConnectionID(), payload, RequestTimeOut);
}

// The answer is not among the commands handled here and takes the general route through
// TalSocket::handleResponse().
void TalClient::requestServerState()
{
    sendStandardRequest(TalServerSocket::CmdGetState);
}

void TalClient::requestModuleName()
{
    sendStandardRequest(TalServerSocket::CmdGetModuleName);
}

void TalClient::requestName(InformationParts part)
{
    TalMessage payload;
    payload.writeValue(static_cast<qint8>(part));
    sendStandardRequest(TalServerSocket::CmdGetPartName, payload);
}

void TalClient::requestVersion(InformationParts part)
{
    TalMessage payload;
    payload.writeValue(static_cast<qint8>(part));
    sendStandardRequest(TalServerSocket::CmdGetPartVersion, payload);
}
