#pragma once

#include "core/tal/talserversocket.h"

#include <QHash>

class GlobalConfiguration;

// Lets the test van's control system drive the program over the framed protocol: the full
// client's commands become signals, and every client learns the screen mode and the modes it may
// switch to whenever they change.
class RemoteControlServer : public TalServerSocket
{
    Q_OBJECT

public:
    enum Command : uchar
    {
        CmdShow = 10,
        CmdHide = 11,
        CmdChangeMode = 12,
        CmdJogDialEvent = 14,
        CmdExit = 15,
        CmdServiceMode = 16,
        CmdDevelopMode = 17,
        CmdLanguage = 18,
        CmdTheme = 19,
        CmdSensitivityCheck = 20,
        CmdImperialMetric = 21
    };

    static constexpr int CloseApplicationDelayMs = 1000;

    RemoteControlServer(quint16 port, QObject* parent = nullptr,
                        const QHostAddress& address = QHostAddress::Any);

    // The server as the configuration sets it up: "RemoteServerPort", "RemoteServerAddress"
    // (empty: every address) and "RemoteAllowedPeers" (empty: every peer).
    static RemoteControlServer* fromConfiguration(const GlobalConfiguration& configuration,
                                                  QObject* parent);
    // The listen address a setting names; a null address when the text names none.
    static QHostAddress listenAddress(const QString& text);
    static QStringList allowedPeersFrom(const QVariant& setting);

    uint currentMode() const { return m_currentMode; }
    uint enabledModes() const { return m_enabledModes; }

    // The language text after the van's spellings are mapped to ours ("-" to "_", "nb_NO" to
    // "no_NO").
    static QString normalizeLanguage(const QString& language);
    // Whether the text is a language code of two or three letters, alone or followed by "_"
    // and a region or script of two to four letters or digits ("de", "de_DE", "es_419"): the
    // only language texts the van may send, as they become part of translation file names.
    static bool isLanguageRegionCode(const QString& language);

signals:
    void showApplication(bool showFullscreen);
    void hideApplication();
    void closeApplication();
    void changeMode(uint mode, const QString& customData = QString());
    void jogDialEvent(uchar event);
    void serviceModeEnabled(bool enabled);
    void developModeEnabled(bool enabled);
    void sensitivityCheckEnabled(bool enabled);
    void imperialMetricChanged(bool isImperial);
    void languageChange(const QString& language);
    void themeChange(const QString& theme);
    void clientDisconnected();

public slots:
    void setCurrentMode(uint mode);
    void setEnabledModes(uint enabledModes);

protected:
    void applicationRequest(TalSocket* pSocket, TalMessage* pMsg) override;
    void fillDataFieldWithStateInfo(TalMessage& msg) override;
    void socketClosed(TalSocket* pSocket) override;
    void socketConnected(TalSocket* pSocket) override;
    QString getModuleName() const override;
    bool getPartName(InformationParts part, QString& name) const override;
    bool getPartVersion(InformationParts part, uint& version) const override;

private:
    using Handler = void (RemoteControlServer::*)(TalSocket*, TalMessage*);

    void cmdShow(TalSocket* pSocket, TalMessage* pMsg);
    void cmdHide(TalSocket* pSocket, TalMessage* pMsg);
    void cmdChangeMode(TalSocket* pSocket, TalMessage* pMsg);
    void cmdJogDialEvent(TalSocket* pSocket, TalMessage* pMsg);
    void cmdExit(TalSocket* pSocket, TalMessage* pMsg);
    void cmdServiceMode(TalSocket* pSocket, TalMessage* pMsg);
    void cmdDevelopMode(TalSocket* pSocket, TalMessage* pMsg);
    void cmdLanguage(TalSocket* pSocket, TalMessage* pMsg);
    void cmdTheme(TalSocket* pSocket, TalMessage* pMsg);
    void cmdSensitivityCheck(TalSocket* pSocket, TalMessage* pMsg);
    void cmdImperialMetric(TalSocket* pSocket, TalMessage* pMsg);

    // Reads the one-byte flag of a request; a missing byte reads as 0.
    static bool readFlag(TalMessage* pMsg);
    // Commands whose data are one flag that goes straight to a signal.
    void flagCommand(TalSocket* pSocket, TalMessage* pMsg,
                     void (RemoteControlServer::*signal)(bool));
    void answer(TalSocket* pSocket, TalMessage* pMsg, TalMessage::FrameType type);
    void log(TalSocket* pSocket, const QString& text) const;
    void pushState();

    QHash<quint16, Handler> m_commands;
    // Screen modes are the main window's single-bit values; 1 stands until it reports one.
    uint m_currentMode = 1;
    uint m_enabledModes = 0;
};
