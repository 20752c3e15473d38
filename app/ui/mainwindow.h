#pragma once

#include "core/statustype.h"

#include <qxtlogger.h>

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QUuid>
#include <QVariantList>

#include <functional>

class BaseForm;
class GeometryEventFlusher;
class Label;
class MainForm;
class NotificationContainer;
class QGridLayout;
class QProgressIndicator;
class QQuickWidget;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class ToolButton;
class TopBar;
class UiLoggerEngine;

// The program's single top-level window: the top bar, a stack of screens with the start screen
// at its bottom, the sidebar that every screen fills, the tool strip with clock, busy indicator,
// log button and window buttons, and the optional on-screen keyboard. At most one screen besides
// the start screen exists; it is made when it opens and deleted when it leaves.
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

    // What the window needs to know of the input method to place the on-screen keyboard.
    struct InputMethodState
    {
        bool visible = false;
        QRectF keyboardRectangle;
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    uint enabledModes() const { return m_enabledModes; }
    MainForm* mainForm() const { return m_mainForm; }
    TopBar* topBar() const { return m_topBar; }
    NotificationContainer* notificationContainer() const { return m_notificationContainer; }
    // The screen above the start screen; null while the start screen shows.
    BaseForm* currentScreen() const;

    // The clock reads the time from here; tests put a fixed time in.
    void setCurrentTimeSource(const std::function<QDateTime()>& source);
    // When the clock is first refreshed after it was armed: one second past the next full
    // minute.
    QDateTime firstClockRefresh() const { return m_firstClockRefresh; }
    static QDateTime nextClockRefresh(const QDateTime& now);

    // Where the on-screen keyboard reads the input method's state; tests replace it.
    void setInputMethodSource(const std::function<InputMethodState()>& source);

    // A task is current and measuring may go on: none of its measurements was loaded from the
    // database, or it was loaded to be resumed.
    bool isTaskOpenForMeasuring() const;

signals:
    void infoStackClear();
    void modeChanged(uint mode);
    void enabledModesChanged(uint modes);

public slots:
    void setSidebarVisible(bool visible);
    void settleSidebarLayout();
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
    void animationFinished();
    void changeForm(int index, const QString& customData);
    void changeForm(int index);
    void setCable(const QUuid& id);
    void setTask(const QUuid& id);
    void disableUserInterface();
    void enableUserInterface(bool enable);
    void enableUserInterface();
    void showCableSummary();
    void showCableEditor(const QUuid& cableId, bool isNew);
    void showCalibration();
    void showMainForm();
    void showMeasurement();
    void showMeasurementTask(const QUuid& cableId, const QUuid& stationId, const QString& tester,
                             const QUuid& corvaneId, const QUuid& hvSourceId);
    void showMeasurementTask(const QUuid& cableId, const QUuid& stationId, const QString& tester,
                             const QUuid& corvaneId);
    void showMeasurementTask(const QUuid& cableId, const QUuid& stationId, const QString& tester);
    void showMeasurementTask(const QUuid& cableId, const QUuid& stationId);
    void showMeasurementTask(const QUuid& cableId);
    void showMeasurementTask();
    void showReporting();
    void showPinPointing();
    void showSettingsForm();
    void showSensitivityCheck();
    void onMeasurementTaskChanged();
    void onPersistentMeasurementsChange();
    void onControllerStateChangeRequested(int state);
    void onLogoClicked();
    void toogleFullscreen();
    void setFullscreenEnabled(bool enabled);
    void on_fullscreenButton_clicked();
    void on_restoreButton_clicked();
    void on_closeButton_clicked();
    void progressStarted();
    void setRemoteModeState(uint mode, bool enabled);
    void refreshDialState();
    void refreshClock();
    void _activateWindow();
    void inputMethodVisibleChanged();
    void onNewNotification(QxtLogger::LogLevel level, const QVariantList& messages);
    void onNewManagerNotification(StatusType statusType, const QString& text, int senderId,
                                  int token);
    void onNotificationCountChanged(int count);
    void onTopBarSizeChanged(const QSize& size);
    void onResumeTask(const QUuid& taskId);
    void onCloneTask(const QUuid& taskId);
    void onStartPinPoiting(const QUuid& taskId);
    void onAppStateChanged(Qt::ApplicationState newState);
    void onClockSettingsChanged();
    void on_showLogButton_clicked();
    void onProgressTimerTimeout();
    // A stop signal asks the program to end: the normal shut-down runs, but nobody is there to
    // answer the exit question.
    void closeOnStopRequest();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUi();
    bool closeCurrentScreen();
    // A closed screen is deleted by itself, in parts over a few passes of the event loop (see
    // BaseForm::releaseInPasses); it stays a hidden child of the stack meanwhile.
    void releaseScreen(BaseForm* screen);
    // Released screens still held come after every other child of the stack, so that a search
    // of the window meets the screen that shows first.
    void keepReleasedScreensLast();
    void clearSidebarArea(QVBoxLayout* area);
    void clearSidebar();
    void refreshWindowButtons();
    uint computeEnabledModes() const;
    void setEnabledModes(uint modes);
    // Brings the screen made by the factory to the top of the stack, after returning to the start
    // screen when another screen shows; null when that screen refuses to close.
    BaseForm* openScreen(const std::function<BaseForm*()>& create, int controllerState,
                         bool stateFirst, uint enabledModes, uint mode, bool queuedClose);
    void openAbout();
    void armClock();
    void tintLogo();

    // The form.
    QWidget* m_centralWidget = nullptr;
    QGridLayout* m_centralLayout = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    TopBar* m_topBar = nullptr;
    QWidget* m_clockWidget = nullptr;
    Label* m_calendarIconLabel = nullptr;
    Label* m_calendarLabel = nullptr;
    Label* m_clockIconLabel = nullptr;
    Label* m_clockLabel = nullptr;
    QProgressIndicator* m_progressIndicator = nullptr;
    ToolButton* m_showLogButton = nullptr;
    ToolButton* m_restoreButton = nullptr;
    ToolButton* m_closeButton = nullptr;
    ToolButton* m_fullscreenButton = nullptr;
    Label* m_logoLabel = nullptr;
    Label* m_versionLabel = nullptr;
    QStackedWidget* m_contentStack = nullptr;
    MainForm* m_mainForm = nullptr;
    QWidget* m_sidebarWidget = nullptr;
    QVBoxLayout* m_sidebarTopLayout = nullptr;
    QVBoxLayout* m_sidebarScrollLayout = nullptr;
    QVBoxLayout* m_sidebarBottomLayout = nullptr;
    QQuickWidget* m_virtualKeyboardWidget = nullptr;
    Label* m_dimmingOverlay = nullptr;

    NotificationContainer* m_notificationContainer = nullptr;
    UiLoggerEngine* m_uiLogger = nullptr;
    GeometryEventFlusher* m_geometryFlusher = nullptr;
    uint m_enabledModes = 0;
    QTimer m_progressTimer;
    QTimer m_clockTimer;
    QTimer m_clockStartTimer;
    QDateTime m_firstClockRefresh;
    std::function<QDateTime()> m_currentTime;
    std::function<InputMethodState()> m_inputMethodState;
    bool m_logDialogOpen = false;
    int m_seenMessageCount = 0;
    QString m_timeFormat;
    QString m_dateFormat;
    QUuid m_rememberedCable;
    bool m_cableScreensEntered = false;
    bool m_returningToMainForm = false;
    bool m_stopRequested = false;
    // The window was asked to close while its screen finished its work first: the window closes
    // once the screen has.
    bool m_closeWhenScreenCloses = false;
    QPointer<QObject> m_observedTask;
    QList<QPointer<BaseForm>> m_releasedScreens;
};
