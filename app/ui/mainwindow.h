#pragma once

#include "core/statustype.h"

#include <qxtlogger.h>

#include <QMainWindow>
#include <QVariantList>

class QStackedWidget;
class QWidget;
class UiLoggerEngine;

// The program's single top-level window: a stack of screens with the start screen at its bottom.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // One bit per screen; the remote-control client selects screens by these values.
    enum ScreenMode : uint
    {
        ModeMainForm = 2,
        ModeMeasurementTask = 4,
        ModeCalibration = 8,
        ModeMeasurement = 16,
        ModeReporting = 32,
        ModeSettings = 64,
        ModeCableDb = 128,
        ModePinPointing = 256,
        ModeSensitivityCheck = 512,
    };
    Q_ENUM(ScreenMode)

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    uint enabledModes() const { return m_enabledModes; }

signals:
    void infoStackClear();
    void modeChanged(uint mode);
    void enabledModesChanged(uint modes);

public slots:
    void setSidebarVisible(bool visible);
    void show();
    void showFullScreen();
    void showNormal();
    void remoteShow();
    void remoteHide();
    void remoteChangeMode(uint mode, const QString& customData);
    void refreshRemoteState(bool force);
    void refreshRemoteState();
    void onJogDialEvent(uchar e);
    void onLanguageChangeByServer(const QString& language);
    void onThemeChangeByServer(const QString& theme);
    void changeForm(int index, const QString& customData);
    void changeForm(int index);
    void showMainForm();
    void toogleFullscreen();
    void setFullscreenEnabled(bool enabled);
    void setRemoteModeState(uint mode, bool enabled);
    void refreshDialState();
    void onNewNotification(QxtLogger::LogLevel level, const QVariantList& messages);
    void onNewManagerNotification(StatusType statusType, const QString& text, int senderId,
                                  int token);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closeCurrentScreen();
    uint computeEnabledModes() const;
    void refreshWindowButtons();

    QWidget* m_sidebarWidget = nullptr;
    QStackedWidget* m_contentStack = nullptr;
    UiLoggerEngine* m_uiLogger = nullptr;
    uint m_enabledModes = 0;
};
