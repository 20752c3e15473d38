/*
 * Turns commands from remote clients into signals and reports the program's state back to them.
 * applicationRequest checks the client and finds the handler, which reads its parameters, answers
 * and then emits the signal; the work itself is left to the receivers. In the other direction,
 * setCurrentMode and setEnabledModes store the state and push it to the clients. The request
 * object is reused for the answer, so a handler must read its parameters before it calls answer().
 */
#include "core/remotecontrolserver.h"

#include "core/globalconfiguration.h"
#include "core/tal/talsocket.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtDebug>

namespace {

constexpr uint ProtocolVersion = 4;
const QString KeyServerAddress = QStringLiteral("RemoteServerAddress");
const QString KeyAllowedPeers = QStringLiteral("RemoteAllowedPeers");

} // namespace

RemoteControlServer::RemoteControlServer(quint16 port, QObject* parent, const QHostAddress& address)
    : TalServerSocket(port, parent, address)
{
    // The dispatch table: a command without an entry here is answered as a protocol violation, so
    // a new handler has to be added to it.
    m_commands = {
        {CmdShow, &RemoteControlServer::cmdShow},
        {CmdHide, &RemoteControlServer::cmdHide},
        {CmdChangeMode, &RemoteControlServer::cmdChangeMode},
        {CmdJogDialEvent, &RemoteControlServer::cmdJogDialEvent},
        {CmdExit, &RemoteControlServer::cmdExit},
        {CmdServiceMode, &RemoteControlServer::cmdServiceMode},
        {CmdDevelopMode, &RemoteControlServer::cmdDevelopMode},
        {CmdLanguage, &RemoteControlServer::cmdLanguage},
        {CmdTheme, &RemoteControlServer::cmdTheme},
        {CmdSensitivityCheck, &RemoteControlServer::cmdSensitivityCheck},
        {CmdImperialMetric, &RemoteControlServer::cmdImperialMetric},
    };
}

// An empty or blank text means every interface. A text that cannot be parsed gives a null address,
// which fromConfiguration reports.
QHostAddress RemoteControlServer::listenAddress(const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty())
        return QHostAddress(QHostAddress::Any);
    return QHostAddress(address);
}

// The text "a, b;c" gives the three entries a, b and c. A setting that is absent gives an empty
// list.
QStringList RemoteControlServer::allowedPeersFrom(const QVariant& setting)
{
    // The file may hold the list as a list or as one text of addresses.
    const QStringList entries =
        setting.type() == QVariant::StringList
            ? setting.toStringList()
            : setting.toString().split(QRegularExpression("[,;\\s]+"), Qt::SkipEmptyParts);
    QStringList peers;
    for (const QString& entry : entries) {
        // Entries of a stored list have not been through the split, so they may still be blank or
        // have spaces around them.
        if (!entry.trimmed().isEmpty())
            peers.append(entry.trimmed());
    }
    return peers;
}

RemoteControlServer*
RemoteControlServer::fromConfiguration(const GlobalConfiguration& configuration, QObject* parent)
{
    const QString addressText = configuration.value(KeyServerAddress).toString();
    const QHostAddress address = listenAddress(addressText);
    // A mistyped address must not widen the server to every address: it then listens nowhere.
    if (address.isNull())
        qWarning().noquote() << KeyServerAddress << "is not an address:" << addressText;
    auto* server = new RemoteControlServer(configuration.remoteServerPort(), parent, address);
    // The peers are set before the server is returned, so no caller receives one that lacks the
    // configured list.
    server->setAllowedPeers(allowedPeersFrom(configuration.value(KeyAllowedPeers)));
    return server;
}

void RemoteControlServer::log(TalSocket* pSocket, const QString& text) const
{
    // A null socket is allowed and leaves the brackets empty; pushState uses this for a line that
    // concerns all clients.
    const QString peer = pSocket ? peerAddress(pSocket) : QString();
    qDebug().noquote() << QStringLiteral("[%1] %2").arg(peer, text);
}

void RemoteControlServer::applicationRequest(TalSocket* pSocket, TalMessage* pMsg)
{
    if (!pSocket || !pMsg) {
        qDebug("Invalid request!");
        return;
    }
    // This test comes before the lookup, so a client without full rights gets the same refusal for
    // known and unknown commands. Clearing the message keeps the request's data out of the reply.
    if (!isFullClient(pSocket)) {
        log(pSocket, QStringLiteral("Permission denied!"));
        pMsg->clear();
        pSocket->sendResponse(TalMessage::ResponseProtocolViolation, pMsg, false);
        return;
    }
    const Handler handler = m_commands.value(pMsg->cmd(), nullptr);
    if (!handler) {
        log(pSocket, QStringLiteral("Unknown command: %1").arg(pMsg->cmd()));
        pMsg->clear();
        pSocket->sendResponse(TalMessage::ResponseProtocolViolation, pMsg, false);
        return;
    }
    (this->*handler)(pSocket, pMsg);
}

// Clears the request and sends it back as the answer, which destroys parameters that have not been
// read yet. Just the positive answer is logged here; a handler that refuses logs its own reason.
void RemoteControlServer::answer(TalSocket* pSocket, TalMessage* pMsg, TalMessage::FrameType type)
{
    pMsg->clear();
    pSocket->sendResponse(type, pMsg, false);
    if (type == TalMessage::ResponseOk)
        log(pSocket, QStringLiteral("Send Response ok"));
}

// Takes one byte from the message. Any value but 0 counts as on, so 1 and 255 mean the same.
bool RemoteControlServer::readFlag(TalMessage* pMsg)
{
    quint8 flag = 0;
    pMsg->readValue(flag);
    return flag != 0;
}

// The common course of the commands that carry a single on/off byte: read it, confirm, then emit
// the signal passed in. The answer goes first so that the client does not wait for directly
// connected receivers to finish.
void RemoteControlServer::flagCommand(TalSocket* pSocket, TalMessage* pMsg,
                                      void (RemoteControlServer::*signal)(bool))
{
    const bool flag = readFlag(pMsg);
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    emit(this->*signal)(flag);
}

void RemoteControlServer::cmdShow(TalSocket* pSocket, TalMessage* pMsg)
{
    const bool fullscreen = readFlag(pMsg);
    log(pSocket, QStringLiteral("CmdShow"));
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    emit showApplication(fullscreen);
}

void RemoteControlServer::cmdHide(TalSocket* pSocket, TalMessage* pMsg)
{
    log(pSocket, QStringLiteral("CmdHide"));
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    emit hideApplication();
}

void RemoteControlServer::cmdChangeMode(TalSocket* pSocket, TalMessage* pMsg)
{
    qint32 mode = 0;
    // The reads follow the layout of the message: four bytes of mode, lowest byte first, then the
    // text. The bytes 05 00 00 00 give mode 5. Swapping the two reads would misread both.
    pMsg->readValue(mode, QDataStream::LittleEndian);
    QString customData;
    *pMsg >> customData;
    // The comparison is made on the unsigned value, so -1 from the client is treated as
    // 4294967295, while the log shows the signed number.
    const uint newMode = static_cast<uint>(mode);
    const bool same = newMode == m_currentMode;
    log(pSocket,
        same ? QStringLiteral("CmdChangeMode: %1 (same as current mode --> nothing done)").arg(mode)
             : QStringLiteral("CmdChangeMode: %1").arg(mode));
    // Asking for the mode that is already active is confirmed as well; it just causes no signal.
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    // The current mode changes only when the main window reports the screen it switched to.
    if (!same)
        emit changeMode(newMode, customData);
}

void RemoteControlServer::cmdJogDialEvent(TalSocket* pSocket, TalMessage* pMsg)
{
    quint8 event = 0;
    pMsg->readValue(event);
    log(pSocket, QStringLiteral("CmdJogDialEvent: %1").arg(event));
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    emit jogDialEvent(event);
}

void RemoteControlServer::cmdExit(TalSocket* pSocket, TalMessage* pMsg)
{
    log(pSocket, QStringLiteral("CmdExit"));
    // The confirmation has to be sent before the connections are closed, and the socket must not
    // be used after that.
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    closeAllClients();
    // The delay lets this handler return and the event loop run before the program is told to
    // close. The timer is bound to this object, so the signal is dropped if the server is
    // destroyed first.
    QTimer::singleShot(CloseApplicationDelayMs, this, &RemoteControlServer::closeApplication);
}

void RemoteControlServer::cmdServiceMode(TalSocket* pSocket, TalMessage* pMsg)
{
    flagCommand(pSocket, pMsg, &RemoteControlServer::serviceModeEnabled);
}

void RemoteControlServer::cmdDevelopMode(TalSocket* pSocket, TalMessage* pMsg)
{
    flagCommand(pSocket, pMsg, &RemoteControlServer::developModeEnabled);
}

// Hyphens are replaced first, so that both spellings of Norwegian Bokmål are caught by the second
// step: "nb-NO" becomes "nb_NO" and then "no_NO". Other codes change just their separator, as
// "de-DE" to "de_DE".
QString RemoteControlServer::normalizeLanguage(const QString& language)
{
    QString text = language;
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    text.replace(QStringLiteral("nb_NO"), QStringLiteral("no_NO"));
    return text;
}

// Two or three letters, optionally followed by an underscore and two to four letters or digits.
// "de", "de_DE" and "zh_Hans" pass; an empty text, "de_" and "../x" do not.
bool RemoteControlServer::isLanguageRegionCode(const QString& language)
{
    static const QRegularExpression localeName(
        QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z0-9]{2,4})?$"));
    return localeName.match(language).hasMatch();
}

void RemoteControlServer::cmdLanguage(TalSocket* pSocket, TalMessage* pMsg)
{
    QString language;
    *pMsg >> language;
    // Has to come before the test, which knows the underscore as the only separator and would
    // refuse "de-DE".
    language = normalizeLanguage(language);
    // The language becomes part of translation file names: only a language code may pass.
    if (!isLanguageRegionCode(language)) {
        log(pSocket, QStringLiteral("Language refused, not a locale name: \"%1\"").arg(language));
        // Unlike an unknown command, this is answered as an application error: the request was
        // well formed, but its value is not accepted.
        answer(pSocket, pMsg, TalMessage::ResponseApplicationError);
        return;
    }
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    emit languageChange(language);
}

void RemoteControlServer::cmdTheme(TalSocket* pSocket, TalMessage* pMsg)
{
    QString theme;
    *pMsg >> theme;
    answer(pSocket, pMsg, TalMessage::ResponseOk);
    emit themeChange(theme);
}

void RemoteControlServer::cmdSensitivityCheck(TalSocket* pSocket, TalMessage* pMsg)
{
    flagCommand(pSocket, pMsg, &RemoteControlServer::sensitivityCheckEnabled);
}

void RemoteControlServer::cmdImperialMetric(TalSocket* pSocket, TalMessage* pMsg)
{
    flagCommand(pSocket, pMsg, &RemoteControlServer::imperialMetricChanged);
}

// The layout clients rely on: the current mode and then the enabled modes, four bytes each, lowest
// byte first. Modes 5 and 3 give 05 00 00 00 03 00 00 00. Changing the order or width breaks the
// clients' reading.
void RemoteControlServer::fillDataFieldWithStateInfo(TalMessage& msg)
{
    msg.clear();
    msg.writeValue<quint32>(m_currentMode, QDataStream::LittleEndian);
    msg.writeValue<quint32>(m_enabledModes, QDataStream::LittleEndian);
}

void RemoteControlServer::socketClosed(TalSocket* pSocket)
{
    // Just the loss of a full client is announced; other connections leave no more than a log
    // line.
    if (isFullClient(pSocket))
        emit clientDisconnected();
    log(pSocket, QStringLiteral("Socket closed"));
}

void RemoteControlServer::socketConnected(TalSocket* pSocket)
{
    log(pSocket, QStringLiteral("Socket connected"));
}

QString RemoteControlServer::getModuleName() const
{
    return QStringLiteral("RemoteControlServer");
}

bool RemoteControlServer::getPartName(InformationParts part, QString& name) const
{
    switch (part) {
    case PartRemoteControlServer:
        name = QStringLiteral("Remote Control Server");
        break;
    case PartRemoteControlClient:
        name = QStringLiteral("Remote Control Client");
        break;
    case PartProtocol:
        name = QStringLiteral("Protocol");
        break;
    default:
        name.clear();
        break;
    }
    // An unknown part leaves the name empty, and that alone makes the result false. A new part
    // therefore needs a non-empty name.
    return !name.isEmpty();
}

// The server and the protocol share one version number. The client's version is not known here, so
// that part gives false and 0, although getPartName has a name for it.
bool RemoteControlServer::getPartVersion(InformationParts part, uint& version) const
{
    if (part == PartRemoteControlServer || part == PartProtocol) {
        version = ProtocolVersion;
        return true;
    }
    version = 0;
    return false;
}

// Called with the mode that is really active, which completes a change asked for by cmdChangeMode.
// An unchanged value is not pushed again.
void RemoteControlServer::setCurrentMode(uint mode)
{
    if (mode == m_currentMode)
        return;
    // Stored before the push, because the state message is filled from the members.
    m_currentMode = mode;
    pushState();
}

void RemoteControlServer::setEnabledModes(uint enabledModes)
{
    if (enabledModes == m_enabledModes)
        return;
    m_enabledModes = enabledModes;
    pushState();
}

void RemoteControlServer::pushState()
{
    // Without clients neither a message nor a log line is produced; the stored values remain for
    // later use.
    if (clientCount() == 0)
        return;
    sendStateToAllClients();
    log(nullptr,
        QStringLiteral("CmdStatusChanged:  %1, %2").arg(m_currentMode).arg(m_enabledModes));
}
