#include "ui/mainwindow.h"

#include "buildinfo.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/logsetup.h"
#include "core/message.h"
#include "core/messenger.h"
#include "core/taskmanager.h"
#include "core/uiloggerengine.h"
#include "devices/devicemanager.h"
#include "devices/measurementmanager.h"
#include "devices/taskcontroller.h"
#include "reports/reportmanager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
struct ModeScreen
{
    uint mode;
    int screenIndex;
};

const ModeScreen modeScreens[] = {
    {MainWindow::ModeMainForm, 0},    {MainWindow::ModeMeasurementTask, 1},
    {MainWindow::ModeCalibration, 2}, {MainWindow::ModeSensitivityCheck, 3},
    {MainWindow::ModeMeasurement, 4}, {MainWindow::ModeReporting, 5},
    {MainWindow::ModePinPointing, 6}, {MainWindow::ModeCableDb, 7},
    {MainWindow::ModeSettings, 8},
};

QWidget* createStartScreen(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("mainForm"));
    auto* layout = new QVBoxLayout(screen);
    auto* title = new QLabel(QStringLiteral(CORVANE_APP_NAME), screen);
    title->setObjectName(QStringLiteral("startTitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSize(32);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* version = new QLabel(GlobalConfiguration::instance()->version(), screen);
    version->setObjectName(QStringLiteral("startVersionLabel"));
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch();
    return screen;
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Corvane"));
    resize(1024, 768);
    setMinimumSize(1024, 768);

    auto* centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto* centralLayout = new QGridLayout(centralWidget);
    centralLayout->setObjectName(QStringLiteral("centralWidgetLayout"));
    centralLayout->setSpacing(6);
    centralLayout->setContentsMargins(0, 0, 0, 0);

    auto* contentWidget = new QWidget(centralWidget);
    contentWidget->setObjectName(QStringLiteral("contentWidget"));
    auto* gridLayout = new QGridLayout(contentWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(4);
    gridLayout->setContentsMargins(4, 0, 4, 4);
    gridLayout->setRowStretch(1, 1);
    gridLayout->setColumnStretch(0, 1);

    m_contentStack = new QStackedWidget(contentWidget);
    m_contentStack->setObjectName(QStringLiteral("contentStack"));
    m_contentStack->addWidget(createStartScreen(m_contentStack));
    gridLayout->addWidget(m_contentStack, 1, 0, 1, 2);

    m_sidebarWidget = new QWidget(contentWidget);
    m_sidebarWidget->setObjectName(QStringLiteral("sidebarWidget"));
    m_sidebarWidget->hide();

    centralLayout->addWidget(contentWidget, 0, 0);
    setCentralWidget(centralWidget);

    m_uiLogger = LogSetup::registerUiLogger();
    connect(m_uiLogger, &UiLoggerEngine::newMessages, this, &MainWindow::onNewNotification);

    if (!GlobalConfiguration::instance()->isRemoteMode()) {
        auto* fullScreenShortcut = new QShortcut(QKeySequence(Qt::Key_F11), this);
        fullScreenShortcut->setContext(Qt::ApplicationShortcut);
        connect(fullScreenShortcut, &QShortcut::activated, this, &MainWindow::toogleFullscreen);
    }

    CoreContext* core = CoreContext::instance();
    const QList<AbstractManager*> managers{core->deviceManager(), core->cableManager(),
                                           core->measurementManager(), core->taskManager(),
                                           core->reportManager()};
    for (AbstractManager* manager : managers) {
        connect(manager, &AbstractManager::notification, this,
                &MainWindow::onNewManagerNotification);
    }
    connect(core->deviceManager(), &DeviceManager::devicesChanged, this,
            &MainWindow::refreshDialState);
    refreshDialState();

    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

MainWindow::~MainWindow() = default;

void MainWindow::setSidebarVisible(bool visible)
{
    m_sidebarWidget->setVisible(visible);
}

void MainWindow::show()
{
    QMainWindow::show();
    refreshWindowButtons();
}

void MainWindow::showFullScreen()
{
    QMainWindow::showFullScreen();
    // Kiosk set-ups run without a window manager, which alone would honour the full-screen
    // request; covering the screen ourselves gives the same result there and changes nothing
    // under a window manager.
    if (QScreen* current = screen())
        setGeometry(current->geometry());
    refreshWindowButtons();
}

void MainWindow::showNormal()
{
    QMainWindow::showNormal();
    refreshWindowButtons();
}

void MainWindow::remoteShow()
{
    showMainForm();
}

void MainWindow::remoteHide()
{
    showMainForm();
}

void MainWindow::remoteChangeMode(uint mode, const QString& customData)
{
    for (const ModeScreen& entry : modeScreens) {
        if (entry.mode != mode)
            continue;
        if ((m_enabledModes & mode) != mode)
            return;
        changeForm(entry.screenIndex, customData);
        return;
    }
}

void MainWindow::refreshRemoteState(bool force)
{
    const uint modes = computeEnabledModes();
    const bool changed = modes != m_enabledModes;
    m_enabledModes = modes;
    if (changed || force)
        emit enabledModesChanged(m_enabledModes);
}

void MainWindow::refreshRemoteState()
{
    refreshRemoteState(false);
}

void MainWindow::refreshDialState()
{
    const uint modes = computeEnabledModes();
    if (modes == m_enabledModes)
        return;
    m_enabledModes = modes;
    emit enabledModesChanged(m_enabledModes);
}

uint MainWindow::computeEnabledModes() const
{
    // Screens that need a task open for measuring come with the task screens; without a current
    // task only the start, task, settings and cable screens may be entered.
    uint modes = ModeMainForm | ModeMeasurementTask | ModeSettings | ModeCableDb;
    return modes & ~1u;
}

void MainWindow::setRemoteModeState(uint mode, bool enabled)
{
    if (enabled)
        m_enabledModes |= mode;
    else
        m_enabledModes &= ~mode;
}

void MainWindow::onJogDialEvent(uchar e)
{
    static const int keys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Return, Qt::Key_Plus,
                               Qt::Key_Tab,    Qt::Key_Minus,    Qt::Key_Backtab};
    if (e >= sizeof(keys) / sizeof(keys[0]))
        return;
    QWidget* target = QApplication::focusWidget();
    if (!target) {
        if (isHidden())
            return;
        setFocus(Qt::OtherFocusReason);
        target = this;
    }
    const int key = keys[e];
    QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QApplication::processEvents();
    QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

void MainWindow::onLanguageChangeByServer(const QString& language)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setLocale(language);
    config->setLanguageSelectionEnabled(false);
}

void MainWindow::onThemeChangeByServer(const QString& theme)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setThemeByName(theme);
    config->setThemeSelectionEnabled(false);
}

void MainWindow::changeForm(int index, const QString&)
{
    // Only the start screen exists so far; the other screens arrive with their own code.
    if (index == 0)
        showMainForm();
}

void MainWindow::changeForm(int index)
{
    changeForm(index, QString());
}

void MainWindow::showMainForm()
{
    if (!closeCurrentScreen())
        return;
    CoreContext::instance()->taskController()->setMode(0);
    setSidebarVisible(false);
    m_contentStack->setCurrentIndex(0);
    refreshDialState();
    emit modeChanged(ModeMainForm);
}

bool MainWindow::closeCurrentScreen()
{
    QWidget* screen = m_contentStack->widget(1);
    if (!screen)
        return true;
    if (!screen->close())
        return false;
    screen->hide();
    screen->disconnect();
    m_contentStack->removeWidget(screen);
    screen->deleteLater();
    return true;
}

void MainWindow::toogleFullscreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void MainWindow::setFullscreenEnabled(bool enabled)
{
    if (enabled)
        showFullScreen();
    else
        showNormal();
}

void MainWindow::refreshWindowButtons() {}

void MainWindow::onNewNotification(QxtLogger::LogLevel level, const QVariantList& messages)
{
    QString source;
    int messageType = Message::Info;
    switch (level) {
    case QxtLogger::FatalLevel:
        source = tr("Fatal");
        messageType = Message::Error;
        break;
    case QxtLogger::CriticalLevel:
        source = tr("Critical");
        messageType = Message::Error;
        break;
    case QxtLogger::ErrorLevel:
        source = tr("Error");
        messageType = Message::Error;
        break;
    case QxtLogger::WarningLevel:
        source = tr("Warning");
        messageType = Message::Warning;
        break;
    case QxtLogger::DebugLevel:
        source = tr("Debug");
        messageType = Message::Debug;
        break;
    case QxtLogger::InfoLevel:
        source = tr("Info");
        break;
    case QxtLogger::TraceLevel:
        source = tr("Trace");
        break;
    default:
        return;
    }
    QStringList parts;
    for (const QVariant& part : messages)
        parts.append(part.toString().simplified());
    Messenger::instance()->addMessage(messageType, source, parts.join(QLatin1Char(' ')));
}

void MainWindow::onNewManagerNotification(StatusType statusType, const QString& text, int, int)
{
    QStringList pieces = text.split(QLatin1Char(':'));
    QString source;
    if (pieces.size() >= 2)
        source = pieces.takeFirst();

    int messageType = Message::Info;
    // 3 is an error level some devices send; 4 marks a notification the operator never sees.
    switch (static_cast<int>(statusType)) {
    case StatusError:
    case 3:
        messageType = Message::Error;
        if (source.isEmpty())
            source = tr("Error");
        break;
    case StatusWarning:
        messageType = Message::Warning;
        if (source.isEmpty())
            source = tr("Warning");
        break;
    case 4:
        return;
    default:
        if (source.isEmpty())
            source = tr("Info");
        break;
    }
    Messenger::instance()->addMessage(messageType, source,
                                      pieces.join(QLatin1Char(':')).simplified());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closeCurrentScreen()) {
        event->ignore();
        return;
    }
    CoreContext::instance()->shutdown();

    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setWindowGeometry(objectName(), saveGeometry());
    config->setWindowState(objectName(), saveState(0));
    event->accept();

    // A window that was never shown emits no last-window-closed signal, so the event loop would
    // run on with the core already shut down.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
