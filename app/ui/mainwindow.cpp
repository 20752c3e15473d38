/*
 * Runs the main window around a stack with the start screen at index 0 and at most one work screen
 * at index 1. Most show methods go through openScreen(), which first returns an open screen to the
 * start screen, clears the side bar and lets the new screen fill it. showMainForm() is the way
 * back and goes on only if closeCurrentScreen() succeeds. The mask of enabled modes is computed
 * from the current task and drives both the start menu and enabledModesChanged. Closed screens are
 * released gradually, and closeEvent() finishes that before it shuts the core down.
 */
#include "ui/mainwindow.h"

#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/logsetup.h"
#include "core/message.h"
#include "core/messagetablemodel.h"
#include "core/messenger.h"
#include "core/taskmanager.h"
#include "core/uiloggerengine.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "reports/reportmanager.h"
#include "ui/cables/cableeditorwidget.h"
#include "ui/cables/cablesummarywidget.h"
#include "ui/kit/baseform.h"
#include "ui/kit/label.h"
#include "ui/kit/notificationcontainer.h"
#include "ui/kit/notificationlogdialog.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/toolbutton.h"
#include "ui/kit/verticalscrollarea.h"
#include "ui/measurement/calibrating.h"
#include "ui/measurement/measurementtask.h"
#include "ui/measurement/measuring.h"
#include "ui/measurement/pinpointing.h"
#include "ui/measurement/sensitivity.h"
#include "ui/reporting/reporting.h"
#include "ui/settings/settingswidget.h"
#include "ui/shell/about.h"
#include "ui/shell/dashboardwidget.h"
#include "ui/shell/exitdialog.h"
#include "ui/shell/geometryeventflusher.h"
#include "ui/shell/mainform.h"
#include "ui/shell/topbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
const char* const Tag = "[MainWindow]:";

// Pairs a mode flag with the number that changeForm() switches on. That number is not a position
// in the content stack, where a work screen sits at index 1 whatever its mode.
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

// The clock's settings bits.
enum ClockBits
{
    // The bits combine: 13 is 1 + 4 + 8 and shows the clock in full screen only, with the date and
    // twelve-hour times.
    ClockInFullScreen = 1,
    ClockAlways = 2,
    ClockDate = 4,
    ClockTwelveHours = 8,
};

constexpr int ProgressCheckIntervalMs = 1000;
constexpr int ClockIntervalMs = 60000;
// Pause between going back to the start screen and opening the screen that continues a task, in
// milliseconds.
constexpr int TaskHookDelayMs = 500;
constexpr int KeyboardExtraHeight = 80;

// A locale name the peer may set: a language, optionally with a country or script.
bool isAcceptedLocale(const QString& text)
{
    // "de", "de_DE" and "zh_Hans" pass; an empty text, "en-US" and anything with a slash or a dot
    // fail.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z0-9]{2,4})?$"));
    return pattern.match(text).hasMatch();
}

Label* clockLabel(const char* name, int pointSize, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

Label* iconLabel(const char* name, const QString& image, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(18, 18);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(image));
    return label;
}

ToolButton* stripButton(const char* name, const QString& icon, QWidget* parent)
{
    auto* button = new ToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMaximumSize(18, 18);
    // Without focus, a click on the strip leaves the keyboard focus in the field the operator was
    // editing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(icon));
    button->setText(QString());
    return button;
}

QVBoxLayout* sidebarArea(const char* name, QWidget* parent)
{
    // The layout is installed on the parent, which owns it. The three side-bar layouts made here
    // are handed to each work screen, which puts its panels into them.
    auto* layout = new QVBoxLayout(parent);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Tells whether the task has at least one saved measurement among the given semantics. Null
// entries in the list are skipped, and an empty list gives false.
bool hasSavedMeasurement(const Task* task, const QSet<int>& semantics)
{
    const QList<Measurement*> measurements = task->measurementList(semantics);
    for (const Measurement* measurement : measurements) {
        if (measurement && measurement->isSaved())
            return true;
    }
    return false;
}

// The default source for m_inputMethodState. Without an input method the state stays as its
// default constructor left it.
MainWindow::InputMethodState systemInputMethodState()
{
    MainWindow::InputMethodState state;
    if (QInputMethod* inputMethod = QGuiApplication::inputMethod()) {
        state.visible = inputMethod->isVisible();
        state.keyboardRectangle = inputMethod->keyboardRectangle();
    }
    return state;
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_currentTime([] { return QDateTime::currentDateTime(); })
    , m_inputMethodState(systemInputMethodState)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    CoreContext* core = CoreContext::instance();
    TaskController* controller = core->taskController();

    // Everything below uses the widgets made here, so this has to come first.
    setupUi();
    m_showLogButton->hide();
    m_notificationContainer = new NotificationContainer(this);
    m_geometryFlusher = new GeometryEventFlusher(this);

    m_dimmingOverlay = new Label(m_centralWidget);
    m_dimmingOverlay->setObjectName(QStringLiteral("dimmingOverlay"));
    m_dimmingOverlay->setStyleSheet(
        QStringLiteral("QLabel { background-color : rgba(0, 0, 0, 128); border-radius: 0px; }"));
    // A span of -1 reaches to the last row and column of the grid, so the overlay covers the
    // content and the keyboard row. The event filter shows it while a modal dialog blocks the
    // window.
    m_centralLayout->addWidget(m_dimmingOverlay, 0, 0, -1, -1);
    m_dimmingOverlay->hide();

    m_uiLogger = LogSetup::registerUiLogger();
    connect(m_uiLogger, &UiLoggerEngine::newMessages, this, &MainWindow::onNewNotification);

    connect(m_topBar, &TopBar::sizeChanged, this, &MainWindow::onTopBarSizeChanged);
    // The window filters its own events; eventFilter() reacts to state, language and blocking
    // changes there.
    installEventFilter(this);

    m_notificationContainer->setTopOffset(m_topBar->height() + 38);
    m_notificationContainer->setLeftOffset(6);
    m_notificationContainer->setKeepClear(m_mainForm->dashboard());

    tintLogo();
    if (config->isWindows())
        connect(m_logoLabel, &Label::dblClicked, this, &MainWindow::onLogoClicked);
    else
        connect(m_logoLabel, &Label::clicked, this, &MainWindow::onLogoClicked);

    connect(m_mainForm, &MainForm::entryClicked, this,
            static_cast<void (MainWindow::*)(int)>(&MainWindow::changeForm));
    setSidebarVisible(false);

    if (!config->isRemoteMode()) {
        auto* fullScreenShortcut = new QShortcut(QKeySequence(Qt::Key_F11), this);
        // The application-wide context lets F11 work while another non-modal window of the program
        // is active, not just this one.
        fullScreenShortcut->setContext(Qt::ApplicationShortcut);
        connect(fullScreenShortcut, &QShortcut::activated, this, &MainWindow::toogleFullscreen);
    }

    connect(controller, &TaskController::currentMeasurementTaskChanged, this,
            &MainWindow::onMeasurementTaskChanged);
    connect(controller, &TaskController::modeChangedRequested, this,
            &MainWindow::onControllerStateChangeRequested);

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

    // The busy pointer hangs on the indicator: a started worker starts the animation, which calls
    // disableUserInterface(). A finished worker starts this timer, and the first tick that finds
    // the worker idle stops the animation, which restores the pointer.
    m_progressTimer.setInterval(ProgressCheckIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &MainWindow::onProgressTimerTimeout);
    connect(core, &CoreContext::backgroundWorkerFinished, &m_progressTimer,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(core, &CoreContext::backgroundWorkerStarted, this, &MainWindow::progressStarted);
    connect(m_progressIndicator, &QProgressIndicator::animationStarted, this,
            &MainWindow::disableUserInterface);
    connect(m_progressIndicator, &QProgressIndicator::animationStoped, this,
            static_cast<void (MainWindow::*)()>(&MainWindow::enableUserInterface));

    // setupUi() makes the keyboard widget under the same condition, so the pointer is valid in
    // this block.
    if (config->isVirtualKeyboard()) {
        m_virtualKeyboardWidget->setSource(QUrl(QStringLiteral("qrc:/VirtualKeyboard.qml")));
        if (QInputMethod* inputMethod = QGuiApplication::inputMethod()) {
            connect(inputMethod, &QInputMethod::visibleChanged, this,
                    &MainWindow::inputMethodVisibleChanged);
        }
        // There is no root item if the QML source could not be loaded, and then there is no locale
        // to set.
        if (QQuickItem* root = m_virtualKeyboardWidget->rootObject()) {
            if (QObject* settings = root->property("locale").value<QObject*>())
                settings->setProperty("locale", QLocale().name());
        }
        // The signal reports changes only, so the state at start-up is applied by hand.
        inputMethodVisibleChanged();
    }

    Messenger* messenger = Messenger::instance();
    // Queued: a pop-up is built and laid out in an event of its own, not inside the click or
    // the save that posted the message (two of them would take a frame and more together).
    connect(messenger, &Messenger::newMessage, m_notificationContainer,
            &NotificationContainer::newNotification, Qt::QueuedConnection);
    connect(messenger, &Messenger::messageCountChanged, this,
            &MainWindow::onNotificationCountChanged);
    onNotificationCountChanged(messenger->messageCount());

    // Override cursors form a stack and each restore takes off one, so the loop runs until none is
    // left from the start-up.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();

    if (config->isWindows()) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                &MainWindow::onAppStateChanged);
        // The signal tells of later changes only; this sets the visibility for the state the
        // program is in now.
        m_notificationContainer->setVisible(QGuiApplication::applicationState() ==
                                            Qt::ApplicationActive);
    }

    onClockSettingsChanged();
    m_clockTimer.setInterval(ClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::refreshClock);
    // The single-shot timer waits for the next full minute and then starts the repeating one, so
    // the 60-second ticks fall just after each minute changes rather than at the second the
    // program was started.
    m_clockStartTimer.setSingleShot(true);
    connect(&m_clockStartTimer, &QTimer::timeout, this, [this] {
        refreshClock();
        m_clockTimer.start();
    });
    armClock();
    connect(config, &GlobalConfiguration::clockSettingsChanged, this,
            &MainWindow::onClockSettingsChanged);

    m_versionLabel->setText(config->version());
    // Clicks on the version label are handled in eventFilter(), which opens the About box for
    // them.
    m_versionLabel->installEventFilter(this);

    connect(core->cableManager(), &CableManager::cableAdded, this, &MainWindow::setCable);
    connect(core->taskManager(), &TaskManager::taskAdded, this, &MainWindow::setTask);
}

MainWindow::~MainWindow()
{
    m_clockTimer.stop();
    m_clockStartTimer.stop();
    // The screens go before the pop-ups: the task band's last events must not move them.
    m_notificationContainer->setKeepClear(nullptr);
}

// Builds the widget tree. The central grid holds the content in row 0 and the on-screen keyboard
// in row 1. Inside the content, row 0 has the top bar and the tool strip, and row 1 has the screen
// stack and the side bar, which setSidebarVisible() takes out and puts back.
void MainWindow::setupUi()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Corvane"));
    resize(1024, 768);
    setMinimumSize(1024, 768);

    m_centralWidget = new QWidget(this);
    m_centralWidget->setObjectName(QStringLiteral("centralWidget"));
    m_centralLayout = new QGridLayout(m_centralWidget);
    m_centralLayout->setObjectName(QStringLiteral("centralWidgetLayout"));
    m_centralLayout->setSpacing(6);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);

    auto* contentWidget = new QWidget(m_centralWidget);
    contentWidget->setObjectName(QStringLiteral("contentWidget"));
    m_gridLayout = new QGridLayout(contentWidget);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setSpacing(4);
    m_gridLayout->setContentsMargins(4, 0, 4, 4);

    auto* topLayout = new QHBoxLayout();
    topLayout->setObjectName(QStringLiteral("topLayout"));
    topLayout->setSpacing(6);
    topLayout->setContentsMargins(0, 2, 0, 0);
    m_topBar = new TopBar(contentWidget);
    m_topBar->setObjectName(QStringLiteral("topBar"));
    topLayout->addWidget(m_topBar);
    m_gridLayout->addLayout(topLayout, 0, 0);

    auto* gridLayout2 = new QGridLayout();
    gridLayout2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout2->setSpacing(6);
    gridLayout2->setContentsMargins(0, 0, 0, 0);

    auto* toolbar = new QWidget(contentWidget);
    toolbar->setObjectName(QStringLiteral("fullscreenToolbar"));
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setObjectName(QStringLiteral("horizontalLayout"));
    toolbarLayout->setSpacing(0);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);

    m_clockWidget = new QWidget(toolbar);
    m_clockWidget->setObjectName(QStringLiteral("clockWidget"));
    auto* clockLayout = new QHBoxLayout(m_clockWidget);
    clockLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    clockLayout->setSpacing(6);
    clockLayout->setContentsMargins(0, 0, 0, 0);
    m_calendarIconLabel =
        iconLabel("calendarIconLabel", QStringLiteral(":/icons/default/misc/tear_of_calendar.png"),
                  m_clockWidget);
    m_calendarLabel = clockLabel("calendarLabel", 7, m_clockWidget);
    m_clockIconLabel = iconLabel("clockIconLabel", QStringLiteral(":/icons/default/misc/clock.png"),
                                 m_clockWidget);
    m_clockLabel = clockLabel("clockLabel", 7, m_clockWidget);
    clockLayout->addWidget(m_calendarIconLabel);
    clockLayout->addWidget(m_calendarLabel);
    clockLayout->addWidget(m_clockIconLabel);
    clockLayout->addWidget(m_clockLabel);
    toolbarLayout->addWidget(m_clockWidget);
    toolbarLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_progressIndicator = new QProgressIndicator(toolbar);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    toolbarLayout->addWidget(m_progressIndicator);
    m_showLogButton =
        stripButton("showLogButton", QStringLiteral(":/icons/default/misc/dossier.png"), toolbar);
    toolbarLayout->addWidget(m_showLogButton);
    toolbarLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_restoreButton =
        stripButton("restoreButton", QStringLiteral(":/icons/default/misc/collapse.png"), toolbar);
    m_closeButton =
        stripButton("closeButton", QStringLiteral(":/icons/default/misc/close.png"), toolbar);
    m_fullscreenButton = stripButton(
        "fullscreenButton", QStringLiteral(":/icons/default/misc/fit_to_width.png"), toolbar);
    toolbarLayout->addWidget(m_restoreButton);
    toolbarLayout->addWidget(m_closeButton);
    toolbarLayout->addWidget(m_fullscreenButton);
    gridLayout2->addWidget(toolbar, 0, 0);

    m_logoLabel = new Label(contentWidget);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_logoLabel->setFixedSize(250, 52);
    m_logoLabel->setPixmap(QPixmap(QStringLiteral(":/images/brantel_logo.png")));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    // Aligned, the logo's fixed width does not cap the column the tool strip shares with it.
    gridLayout2->addWidget(m_logoLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);

    m_versionLabel = new Label(contentWidget);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont versionFont = m_versionLabel->font();
    versionFont.setPointSize(6);
    m_versionLabel->setFont(versionFont);
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_versionLabel->setText(QStringLiteral("VERSION"));
    // The version shares the logo's grid cell and lies above it, being made later. It therefore
    // receives the clicks there while it is visible.
    gridLayout2->addWidget(m_versionLabel, 1, 0);
    m_gridLayout->addLayout(gridLayout2, 0, 1);

    m_contentStack = new QStackedWidget(contentWidget);
    m_contentStack->setObjectName(QStringLiteral("contentStack"));
    m_mainForm = new MainForm(m_contentStack);
    m_mainForm->setObjectName(QStringLiteral("mainForm"));
    // The start screen has to be the first page: showMainForm() selects index 0, and work screens
    // are inserted at index 1 behind it.
    m_contentStack->addWidget(m_mainForm);
    m_gridLayout->addWidget(m_contentStack, 1, 0);
    // The stack raises the page it shows.
    connect(m_contentStack, &QStackedWidget::currentChanged, this,
            &MainWindow::keepReleasedScreensLast);

    m_sidebarWidget = new QWidget(contentWidget);
    m_sidebarWidget->setObjectName(QStringLiteral("sidebarWidget"));
    auto* sidebarLayout = new QVBoxLayout(m_sidebarWidget);
    sidebarLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    sidebarLayout->setSpacing(10);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    auto* sidebarTop = new QWidget(m_sidebarWidget);
    sidebarTop->setObjectName(QStringLiteral("sidebarTopContent"));
    m_sidebarTopLayout = sidebarArea("verticalLayout_3", sidebarTop);
    auto* scrollArea = new VerticalScrollArea(m_sidebarWidget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignCenter);
    auto* sidebarScroll = new QWidget();
    sidebarScroll->setObjectName(QStringLiteral("sidebarScrollContent"));
    sidebarScroll->setGeometry(QRect(0, 0, 280, 622));
    m_sidebarScrollLayout = sidebarArea("verticalLayout", sidebarScroll);
    scrollArea->setWidget(sidebarScroll);
    auto* sidebarBottom = new QWidget(m_sidebarWidget);
    sidebarBottom->setObjectName(QStringLiteral("sidebarBottomContent"));
    m_sidebarBottomLayout = sidebarArea("verticalLayout_4", sidebarBottom);
    sidebarLayout->addWidget(sidebarTop);
    sidebarLayout->addWidget(scrollArea);
    sidebarLayout->addWidget(sidebarBottom);
    m_gridLayout->addWidget(m_sidebarWidget, 1, 1);
    // Row 1 and column 0 take all spare room, so the stack grows with the window while the top row
    // and the side bar keep the size they ask for.
    m_gridLayout->setRowStretch(1, 1);
    m_gridLayout->setColumnStretch(0, 1);

    m_centralLayout->addWidget(contentWidget, 0, 0);

    // A Qt Quick view needs a graphics context as soon as the window exists, which a machine
    // without one cannot give; only a program with the on-screen keyboard makes it.
    if (GlobalConfiguration::instance()->isVirtualKeyboard()) {
        m_virtualKeyboardWidget = new QQuickWidget(m_centralWidget);
        m_virtualKeyboardWidget->setObjectName(QStringLiteral("virtualKeyboardWidget"));
        m_virtualKeyboardWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_virtualKeyboardWidget->setFocusPolicy(Qt::NoFocus);
        // The QML root follows the widget's size, so the fixed height set in
        // inputMethodVisibleChanged() is also the height the keyboard is drawn at.
        m_virtualKeyboardWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
        connect(m_virtualKeyboardWidget, &QQuickWidget::sceneGraphError, this,
                [](QQuickWindow::SceneGraphError, const QString& message) {
                    qxtLog->warning(Tag, "The on-screen keyboard cannot be drawn:", message);
                });
        m_centralLayout->addWidget(m_virtualKeyboardWidget, 1, 0);
        m_virtualKeyboardWidget->hide();
    }

    setCentralWidget(m_centralWidget);

    connect(m_showLogButton, &QToolButton::clicked, this, &MainWindow::on_showLogButton_clicked);
    connect(m_restoreButton, &QToolButton::clicked, this, &MainWindow::on_restoreButton_clicked);
    connect(m_closeButton, &QToolButton::clicked, this, &MainWindow::on_closeButton_clicked);
    connect(m_fullscreenButton, &QToolButton::clicked, this,
            &MainWindow::on_fullscreenButton_clicked);
    refreshWindowButtons();
}

void MainWindow::settleSidebarLayout()
{
    // A layout tells the layout around it of its new size only when it is laid out itself, in a
    // pass of the event loop of its own: the new screen's panels, the side bar's areas and its
    // scroll area, the side bar. Laid out here from the inside out, the window's first paint has
    // the new side-bar width instead of the last one's and a second paint of the whole window.
    // Reversed, the list has every widget after the widgets inside it.
    const QList<QWidget*> widgets = m_sidebarWidget->findChildren<QWidget*>();
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        QWidget* widget = *it;
        // isVisibleTo() asks whether the widget would show if the side bar did, so this also works
        // before the window is on the screen.
        if (!widget->isVisibleTo(m_sidebarWidget))
            continue;
        if (QLayout* layout = widget->layout()) {
            layout->activate();
        } else if (qobject_cast<QScrollArea*>(widget)) {
            // The scroll area fits its content and takes its width in its own layout request.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(widget, &request);
        }
    }
    m_sidebarWidget->layout()->activate();
}

// Gives null while the start screen is alone in the stack, since widget(1) is then null and the
// cast passes that on.
BaseForm* MainWindow::currentScreen() const
{
    return qobject_cast<BaseForm*>(m_contentStack->widget(1));
}

void MainWindow::setSidebarVisible(bool visible)
{
    // The layout is asked, not the widget's visibility, which is also false while the whole window
    // is hidden. A repeated call with the same value then moves nothing in the grid.
    const bool inLayout = m_gridLayout->indexOf(m_sidebarWidget) >= 0;
    if (visible && !inLayout) {
        m_gridLayout->removeWidget(m_contentStack);
        m_gridLayout->addWidget(m_contentStack, 1, 0, 1, 1);
        m_gridLayout->addWidget(m_sidebarWidget, 1, 1);
    } else if (!visible && inLayout) {
        m_gridLayout->removeWidget(m_sidebarWidget);
        m_gridLayout->removeWidget(m_contentStack);
        // Without the side bar the stack spans both columns; otherwise the column that the tool
        // strip keeps open in row 0 would be blank below it.
        m_gridLayout->addWidget(m_contentStack, 1, 0, 1, 2);
    }
    m_sidebarWidget->setVisible(visible);
    if (visible)
        settleSidebarLayout();
    m_gridLayout->invalidate();
    // Activating at once gives the stack its final geometry before the next paint instead of in a
    // later pass of the event loop.
    m_gridLayout->activate();
}

// QWidget::show() is not virtual, so this version hides it and runs only for calls through a
// MainWindow. The same holds for showFullScreen() and showNormal(). State changes that come
// another way are picked up in eventFilter().
void MainWindow::show()
{
    QMainWindow::show();
    refreshWindowButtons();
    onClockSettingsChanged();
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
    onClockSettingsChanged();
}

void MainWindow::showNormal()
{
    QMainWindow::showNormal();
    refreshWindowButtons();
    onClockSettingsChanged();
}

// The window itself is neither shown nor hidden here. The call switches the pop-ups on and goes
// back to the start screen; remoteHide() does the same with the pop-ups off.
void MainWindow::remoteShow()
{
    m_notificationContainer->setVisible(true);
    showMainForm();
}

void MainWindow::remoteHide()
{
    m_notificationContainer->setVisible(false);
    showMainForm();
}

void MainWindow::remoteChangeMode(uint mode, const QString& customData)
{
    for (const ModeScreen& entry : modeScreens) {
        if (entry.mode != mode)
            continue;
        // Every bit of the mode must be enabled. Right after a work screen opens, openScreen() has
        // narrowed the mask to that screen and the start screen, so a request for a different work
        // mode is dropped until the mask is computed anew.
        if ((m_enabledModes & mode) != mode)
            return;
        changeForm(entry.screenIndex, customData);
        // The van shows its own view over the calibration; pop-ups would hide it.
        m_notificationContainer->setVisible(entry.screenIndex != 2);
        return;
    }
}

// Computes the mask again and emits it if it changed, or in any case when forced, for a listener
// that needs the current value. Unlike refreshDialState(), this leaves the start menu's item
// states alone.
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

// Brings both users of the mask up to date: listeners through setEnabledModes(), which stays
// silent if nothing changed, and the start menu, whose items get their states on every call.
void MainWindow::refreshDialState()
{
    setEnabledModes(computeEnabledModes());
    if (!m_mainForm)
        return;
    if (StartMenu* menu = m_mainForm->startMenu()) {
        const QMap<StartMenuItem::Index, bool> states{
            {StartMenuItem::IndexMeasurementTask, (m_enabledModes & ModeMeasurementTask) != 0},
            {StartMenuItem::IndexCalibration, (m_enabledModes & ModeCalibration) != 0},
            {StartMenuItem::IndexSensitivityCheck, (m_enabledModes & ModeSensitivityCheck) != 0},
            {StartMenuItem::IndexMeasuremnet, (m_enabledModes & ModeMeasurement) != 0},
            {StartMenuItem::IndexReport, (m_enabledModes & ModeReporting) != 0},
            {StartMenuItem::IndexPinPointing, (m_enabledModes & ModePinPointing) != 0},
            {StartMenuItem::IndexCableDb, (m_enabledModes & ModeCableDb) != 0},
            {StartMenuItem::IndexSettings, (m_enabledModes & ModeSettings) != 0},
        };
        menu->setItemStates(states);
    }
}

void MainWindow::setEnabledModes(uint modes)
{
    if (modes == m_enabledModes)
        return;
    m_enabledModes = modes;
    emit enabledModesChanged(m_enabledModes);
}

// Decides whether measuring may go on with the current task. A resumed task is open whatever it
// contains. Any other task is open until one of its measurements is stored, so a new task without
// measurements counts as open. Without a task the answer is false.
bool MainWindow::isTaskOpenForMeasuring() const
{
    const Task* task = CoreContext::instance()->taskController()->currentTask();
    if (!task)
        return false;
    // This test must come before the loop, because a resumed task may already have stored
    // measurements that would close it.
    if (task->isResumed())
        return true;
    const QList<Measurement*> measurements = task->sortedMeasurementList();
    for (const Measurement* measurement : measurements) {
        if (measurement && measurement->isStored())
            return false;
    }
    return true;
}

uint MainWindow::computeEnabledModes() const
{
    // These modes need no task, so they are in the mask from the start.
    uint modes = ModeMainForm | ModeMeasurementTask | ModeSettings | ModeCableDb;
    const Task* task = CoreContext::instance()->taskController()->currentTask();
    if (task && isTaskOpenForMeasuring()) {
        // Modes build on each other: an open task allows calibration, and a saved measurement of
        // semantic 2 or 3 then adds the sensitivity check and measuring.
        modes |= ModeCalibration;
        if (hasSavedMeasurement(task, {2, 3}))
            modes |= ModeSensitivityCheck | ModeMeasurement;
    }
    // This does not depend on the task being open. A task with stored measurements that was not
    // resumed, and with a saved one of semantic 5, gets reporting and pinpointing but no
    // calibration.
    if (task && hasSavedMeasurement(task, {4, 5, 6, 7}))
        modes |= ModeReporting | ModePinPointing;
    // Bit 0 is cleared whatever the modes above put in.
    return modes & ~1u;
}

// Changes the mask without emitting enabledModesChanged. The change lasts until the next computed
// mask replaces it.
void MainWindow::setRemoteModeState(uint mode, bool enabled)
{
    if (enabled)
        m_enabledModes |= mode;
    else
        m_enabledModes &= ~mode;
}

void MainWindow::onJogDialEvent(uchar e)
{
    // The event number is the index into this table: 0 becomes Page Up, 2 Return and 6 Backtab.
    // Numbers from 7 on are ignored, so a new dial event needs a new entry at the end.
    static const int keys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Return, Qt::Key_Plus,
                               Qt::Key_Tab,    Qt::Key_Minus,    Qt::Key_Backtab};
    if (e >= sizeof(keys) / sizeof(keys[0]))
        return;
    QWidget* target = QApplication::focusWidget();
    if (!target) {
        // With no focus anywhere the window takes the keys itself, but a hidden window must not,
        // so the event is dropped then.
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
    // The name ends up in translation file names.
    if (!isAcceptedLocale(language)) {
        qxtLog->warning(Tag, "Refused the language", language, "of the remote control");
        return;
    }
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setLocale(language);
    // A language set by the remote side also switches off the choice of language here. A refused
    // name returns before this, so both settings stay as they were.
    config->setLanguageSelectionEnabled(false);
}

void MainWindow::onThemeChangeByServer(const QString& theme)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setThemeByName(theme);
    config->setThemeSelectionEnabled(false);
}

void MainWindow::animationFinished()
{
    // With the start screen in front, a work screen still at index 1 is a leftover and is closed.
    // If the work screen is in front, nothing happens.
    if (m_contentStack->currentIndex() == 0)
        closeCurrentScreen();
}

// Opens the screen with the given number, the same numbers as in modeScreens. The custom data
// matters for number 1 alone, and an unknown number does nothing.
void MainWindow::changeForm(int index, const QString& customData)
{
    switch (index) {
    case 0:
        showMainForm();
        break;
    case 1: {
        // The data has the form "cable:station". Splitting an empty text still gives one empty
        // piece, so first() is valid, and the null id made from it falls back to the remembered
        // cable.
        const QStringList pieces = customData.split(QLatin1Char(':'));
        QUuid cableId(pieces.first());
        if (cableId.isNull())
            cableId = m_rememberedCable;
        // A single piece is the cable alone.
        const QUuid stationId = pieces.size() > 1 ? QUuid(pieces.last()) : QUuid();
        showMeasurementTask(cableId, stationId, QString(), QUuid(), QUuid());
        break;
    }
    case 2:
        showCalibration();
        break;
    case 3:
        showSensitivityCheck();
        break;
    case 4:
        showMeasurement();
        break;
    case 5:
        showReporting();
        break;
    case 6:
        showPinPointing();
        break;
    case 7:
        showCableSummary();
        break;
    case 8:
        showSettingsForm();
        break;
    default:
        break;
    }
}

void MainWindow::changeForm(int index)
{
    changeForm(index, QString());
}

void MainWindow::setCable(const QUuid& id)
{
    // Cables added before the cable summary was first opened are not remembered. Afterwards the
    // latest added one becomes the default cable in changeForm().
    if (m_cableScreensEntered)
        m_rememberedCable = id;
}

void MainWindow::setTask(const QUuid& id)
{
    Task* task = CoreContext::instance()->taskManager()->task(id);
    if (task)
        task->setCable(task->cableId());
}

void MainWindow::disableUserInterface()
{
    enableUserInterface(false);
}

void MainWindow::enableUserInterface(bool enable)
{
    if (enable) {
        // Takes off all override cursors, not just the one set below, so one call is enough
        // however many were put on.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    // Only the pointer's shape tells that work runs; input stays open.
    Qt::CursorShape shape = Qt::ArrowCursor;
    // The controller's mode picks the shape: 1, 4 and 5 give the plain wait cursor, the other
    // modes up to 7 the arrow with a busy sign. A mode outside that range keeps the normal arrow.
    switch (CoreContext::instance()->taskController()->mode()) {
    case 1:
    case 4:
    case 5:
        shape = Qt::WaitCursor;
        break;
    case 0:
    case 2:
    case 3:
    case 6:
    case 7:
        shape = Qt::BusyCursor;
        break;
    default:
        break;
    }
    // An override cursor that is already set is changed in place, so repeated calls do not pile up
    // entries on Qt's cursor stack.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(shape));
    else
        QApplication::setOverrideCursor(QCursor(shape));
}

void MainWindow::enableUserInterface()
{
    enableUserInterface(true);
}

// Common path for opening a work screen. A negative controllerState leaves the controller's mode
// alone, and stateFirst decides whether the mode changes before or after the side bar is cleared.
// The result is null if the screen already open would not close, so callers that go on to use the
// screen must test it.
BaseForm* MainWindow::openScreen(const std::function<BaseForm*()>& create, int controllerState,
                                 bool stateFirst, uint enabledModes, uint mode, bool queuedClose)
{
    // One screen at a time: the one showing leaves through the start screen, as it would when
    // the operator went back there.
    if (m_contentStack->widget(1)) {
        showMainForm();
        // A page still at index 1 means that it refused to close. It stays in front with its side
        // bar, and the new screen is not made.
        if (m_contentStack->widget(1))
            return nullptr;
    }
    TaskController* controller = CoreContext::instance()->taskController();
    if (stateFirst && controllerState >= 0)
        controller->setMode(controllerState);
    // This has to happen before create(): the new screen receives the same layouts, and clearing
    // them later would delete its own panels.
    clearSidebar();
    if (!stateFirst && controllerState >= 0)
        controller->setMode(controllerState);

    BaseForm* screen = create();
    // Applies when the screen is closed on its own. closeCurrentScreen() turns it off for the time
    // of its close, because it releases the screen itself.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    // Closing a screen inside a hidden window (remote mode) must not count as closing the
    // program's last window.
    screen->setAttribute(Qt::WA_QuitOnClose, false);
    m_contentStack->insertWidget(1, screen);
    if (queuedClose) {
        // A close request that arrives after the screen left the stack belongs to it alone.
        QPointer<BaseForm> guard(screen);
        connect(
            screen, &BaseForm::closed, this,
            [this, guard] {
                if (guard && m_contentStack->widget(1) == guard)
                    showMainForm();
            },
            Qt::QueuedConnection);
    } else {
        // The signal arrives inside the screen's close(). If showMainForm() started that close,
        // its re-entry flag makes this call return at once.
        connect(screen, &BaseForm::closed, this, &MainWindow::showMainForm);
    }
    // The screen has dropped a close it had put off, so the wish to close the window goes with it.
    // Otherwise the next ordinary return to the start screen would close the whole program.
    connect(screen, &BaseForm::closeGivenUp, this, [this] {
        m_closeWhenScreenCloses = false;
        m_stopRequested = false;
    });

    // The screen takes the stack before the side bar narrows it: narrowed first, the start
    // screen would lay out its dashboard again for a width it is never shown at, and once more
    // for its own width when the screen closes.
    m_contentStack->setCurrentIndex(1);
    setSidebarVisible(true);
    m_topBar->setTaskInfoVisible(true);
    // While the screen is open, the mask offers just what the caller passed, the start screen and
    // this mode. showMainForm() computes the full mask again.
    setEnabledModes(enabledModes);
    emit modeChanged(mode);
    // The screen's hidden pages and dialogs are ready for a disabled screen's first paint.
    m_geometryFlusher->schedule();
    return screen;
}

// Opens the task screen and fills in the values given. A null id or an empty tester means "not
// given" and is not passed on, so the screen keeps its own value for that field.
void MainWindow::showMeasurementTask(const QUuid& cableId, const QUuid& stationId,
                                     const QString& tester, const QUuid& corvaneId,
                                     const QUuid& hvSourceId)
{
    // The cast is valid because the function passed in creates exactly this type, and casting a
    // null result gives null.
    auto* screen = static_cast<MeasurementTask*>(openScreen(
        [this] {
            return new MeasurementTask(m_sidebarTopLayout, m_sidebarScrollLayout,
                                       m_sidebarBottomLayout, this);
        },
        -1, false, ModeMainForm | ModeMeasurementTask, ModeMeasurementTask, true));
    if (!screen)
        return;
    if (!cableId.isNull())
        screen->setCableId(cableId);
    if (!stationId.isNull())
        screen->setStationId(stationId);
    if (!hvSourceId.isNull())
        screen->setHvSource(hvSourceId);
    if (!corvaneId.isNull())
        screen->setCorvane(corvaneId);
    if (!tester.isEmpty())
        screen->setTester(tester);

    // A task needs a device of semantic 0 and one of semantic 1. If either is missing, the
    // operator gets a message and the screen is closed again.
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    if (devices->hasDeviceWithSemantic(0) && devices->hasDeviceWithSemantic(1))
        return;
    QMessageBox box(QMessageBox::Information, QString(),
                    tr("You have to add at least one Corvane and one HV source in the settings "
                       "first"),
                    QMessageBox::Ok);
    box.exec();
    QPointer<MeasurementTask> guard(screen);
    if (guard)
        guard->close();
}

// This and the shorter versions below fill the missing arguments with null ids and an empty
// tester, which the full version treats as not given.
void MainWindow::showMeasurementTask(const QUuid& cableId, const QUuid& stationId,
                                     const QString& tester, const QUuid& corvaneId)
{
    showMeasurementTask(cableId, stationId, tester, corvaneId, QUuid());
}

void MainWindow::showMeasurementTask(const QUuid& cableId, const QUuid& stationId,
                                     const QString& tester)
{
    showMeasurementTask(cableId, stationId, tester, QUuid(), QUuid());
}

void MainWindow::showMeasurementTask(const QUuid& cableId, const QUuid& stationId)
{
    showMeasurementTask(cableId, stationId, QString(), QUuid(), QUuid());
}

void MainWindow::showMeasurementTask(const QUuid& cableId)
{
    showMeasurementTask(cableId, QUuid(), QString(), QUuid(), QUuid());
}

void MainWindow::showMeasurementTask()
{
    showMeasurementTask(QUuid(), QUuid(), QString(), QUuid(), QUuid());
}

void MainWindow::showCalibration()
{
    TaskController* controller = CoreContext::instance()->taskController();
    // The timer in onResumeTask() also calls this, and by then the task may be gone or calibration
    // already open. Without the test the second call would close the running calibration and open
    // it anew.
    if (!controller->currentTask() || controller->mode() == TaskController::Calibration)
        return;
    openScreen(
        [this] {
            // Made in the stack that shows it: moved there, it would be restyled whole.
            return new Calibrating(m_sidebarTopLayout, m_sidebarScrollLayout, m_sidebarBottomLayout,
                                   m_contentStack);
        },
        TaskController::Calibration, false, ModeMainForm | ModeCalibration, ModeCalibration, false);
}

void MainWindow::showSensitivityCheck()
{
    TaskController* controller = CoreContext::instance()->taskController();
    if (!controller->currentTask() || controller->mode() == TaskController::SensitivityCheck)
        return;
    openScreen(
        [this] {
            return new SensitivityCheck::Sensitivity(m_sidebarTopLayout, m_sidebarScrollLayout,
                                                     m_sidebarBottomLayout, m_contentStack);
        },
        TaskController::SensitivityCheck, false, ModeMainForm | ModeSensitivityCheck,
        ModeSensitivityCheck, false);
}

void MainWindow::showMeasurement()
{
    openScreen(
        [this] {
            // Made in the stack that shows it: moved there, it would be restyled whole.
            return new Measuring(m_sidebarTopLayout, m_sidebarScrollLayout, m_sidebarBottomLayout,
                                 m_contentStack, false);
        },
        TaskController::Measurement, false, ModeMainForm | ModeMeasurement, ModeMeasurement, false);
}

void MainWindow::showReporting()
{
    openScreen(
        [this] {
            return new Reporting(m_sidebarTopLayout, m_sidebarScrollLayout, m_sidebarBottomLayout,
                                 this);
        },
        TaskController::Reporting, true, ModeMainForm | ModeReporting, ModeReporting, false);
}

void MainWindow::showPinPointing()
{
    openScreen(
        [this] {
            return new PinPointing(m_sidebarTopLayout, m_sidebarScrollLayout, m_sidebarBottomLayout,
                                   m_contentStack);
        },
        TaskController::PinPointing, false, ModeMainForm | ModePinPointing, ModePinPointing, false);
}

void MainWindow::showCableSummary()
{
    auto* screen = static_cast<CableSummaryWidget*>(openScreen(
        [this] {
            return new CableSummaryWidget(m_sidebarTopLayout, m_sidebarScrollLayout,
                                          m_sidebarBottomLayout, this);
        },
        -1, false, ModeMainForm | ModeCableDb, ModeCableDb, false));
    // Null means that the previous screen stayed open, so there is nothing to connect.
    if (!screen)
        return;
    // These connections need no clean-up of their own: closeCurrentScreen() disconnects all
    // signals of the screen when it takes it off the stack.
    connect(screen, &CableSummaryWidget::editCable, this, &MainWindow::showCableEditor);
    connect(screen, &CableSummaryWidget::cloneTask, this, &MainWindow::onCloneTask);
    connect(screen, &CableSummaryWidget::resumeTask, this, &MainWindow::onResumeTask);
    connect(screen, &CableSummaryWidget::startPinPoiting, this, &MainWindow::onStartPinPoiting);
    // From here on setCable() remembers added cables; nothing in this class resets the flag.
    m_cableScreensEntered = true;
}

void MainWindow::showSettingsForm()
{
    openScreen(
        [this] {
            return new SettingsWidget(m_sidebarTopLayout, m_sidebarScrollLayout,
                                      m_sidebarBottomLayout, this);
        },
        TaskController::Settings, true, ModeMainForm | ModeSettings, ModeSettings, false);
}

// Puts the editor in the place of the summary without going through openScreen(). The start screen
// does not appear in between, and the controller's mode, the enabled modes and the last announced
// mode stay those of the summary.
void MainWindow::showCableEditor(const QUuid& cableId, bool isNew)
{
    clearSidebar();
    if (QWidget* old = m_contentStack->widget(1)) {
        // Cut off before the close, so that the old screen's closed signal does not call
        // showMainForm().
        old->disconnect();
        if (!old->close())
            return;
        old->hide();
        m_contentStack->removeWidget(old);
        old->deleteLater();
    }
    auto* editor = new CableEditorWidget(isNew, m_sidebarTopLayout, m_sidebarScrollLayout,
                                         m_sidebarBottomLayout, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setAttribute(Qt::WA_QuitOnClose, false);
    editor->setCable(CoreContext::instance()->taskController()->setCurrentCable(cableId));
    m_contentStack->insertWidget(1, editor);
    // Closing the editor opens a new summary. That goes through openScreen(), which finds the
    // editor still at index 1 and takes it off the stack first.
    connect(editor, &BaseForm::closed, this, &MainWindow::showCableSummary);
    setSidebarVisible(true);
    m_contentStack->setCurrentIndex(1);
}

// Goes back to the start screen: closes the work screen, resets the controller, empties and hides
// the side bar, then announces the mode. If the screen refuses to close, nothing after that is
// done and the screen stays usable.
void MainWindow::showMainForm()
{
    // The screen being closed announces its close through the same slot.
    if (m_returningToMainForm)
        return;
    m_returningToMainForm = true;
    const bool closed = closeCurrentScreen();
    m_returningToMainForm = false;
    if (!closed)
        return;
    // The mode changes after the screen has closed, so the screen's close handling still runs in
    // its own mode.
    CoreContext::instance()->taskController()->setMode(TaskController::Main);
    clearSidebar();
    m_topBar->setTaskInfoVisible(false);
    setSidebarVisible(false);
    m_contentStack->setCurrentIndex(0);
    // openScreen() had narrowed the enabled modes, and work done on the screen may have added
    // measurements, so the mask is computed again before the new mode is announced.
    refreshDialState();
    emit modeChanged(ModeMainForm);
    // Set by closeEvent() when the screen had to finish something before it could close. The
    // screen is gone now, so the window's close is tried again.
    if (m_closeWhenScreenCloses) {
        m_closeWhenScreenCloses = false;
        // Not inside the screen's own close.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Closes the page at index 1 and hands it over for release. True means that no work screen is in
// the way any more, which includes the case that none was open; false means that the page stays.
bool MainWindow::closeCurrentScreen()
{
    QWidget* widget = m_contentStack->widget(1);
    if (!widget)
        return true;
    auto* screen = qobject_cast<BaseForm*>(widget);
    // A page of another type cannot be asked or released through BaseForm, so it counts as one
    // that will not close.
    if (!screen)
        return false;
    // The screen is released below, not by its close; a close it refuses keeps it as it was.
    QPointer<BaseForm> guard(screen);
    const bool deleteOnClose = screen->testAttribute(Qt::WA_DeleteOnClose);
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!screen->close()) {
        if (guard)
            screen->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        return false;
    }
    // A screen announces its close through showMainForm, which may have released it already.
    if (!guard || m_contentStack->indexOf(screen) < 0)
        return true;
    screen->hide();
    // Disconnected before the second close() below, so that close cannot reach showMainForm()
    // through the closed signal.
    screen->disconnect();
    // removeWidget() takes the page out of the stack without deleting it; releaseScreen() sees to
    // its end.
    m_contentStack->removeWidget(screen);
    screen->close();
    releaseScreen(screen);
    return true;
}

void MainWindow::releaseScreen(BaseForm* screen)
{
    // The entries turn null when their screens are destroyed, so each call first drops those
    // already gone. The list thus holds the screens whose release is still running, for
    // closeEvent() to finish.
    m_releasedScreens.removeAll(nullptr);
    m_releasedScreens.append(screen);
    screen->releaseInPasses();
}

void MainWindow::keepReleasedScreensLast()
{
    m_releasedScreens.removeAll(nullptr);
    // raise() moves a widget behind its siblings in the parent's list of children. The released
    // screens were hidden when they left the stack, so being raised does not make them cover the
    // current page.
    for (BaseForm* screen : qAsConst(m_releasedScreens))
        screen->raise();
}

void MainWindow::clearSidebarArea(QVBoxLayout* area)
{
    // takeAt() hands over the item, which must be deleted here, and gives null once the area is
    // empty. The widget is deleted later instead, because the call may come from a signal of a
    // widget in this very panel. Spacers have no widget and just lose their item.
    while (QLayoutItem* item = area->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

void MainWindow::clearSidebar()
{
    clearSidebarArea(m_sidebarTopLayout);
    clearSidebarArea(m_sidebarScrollLayout);
    clearSidebarArea(m_sidebarBottomLayout);
}

void MainWindow::onMeasurementTaskChanged()
{
    // The previous task may live on after the switch, and without this its measurement changes
    // would keep refreshing the menu.
    if (m_observedTask)
        disconnect(m_observedTask, nullptr, this, nullptr);
    Task* task = CoreContext::instance()->taskController()->currentTask();
    m_observedTask = task;
    if (task) {
        connect(task, &Task::persistentMeasurementListChanged, this,
                &MainWindow::onPersistentMeasurementsChange, Qt::UniqueConnection);
    }
    refreshDialState();
}

void MainWindow::onPersistentMeasurementsChange()
{
    refreshDialState();
}

// The controller can ask for reporting and pinpointing this way; requests for other states are
// ignored.
void MainWindow::onControllerStateChangeRequested(int state)
{
    if (state == TaskController::Reporting)
        showReporting();
    else if (state == TaskController::PinPointing)
        showPinPointing();
}

void MainWindow::onLogoClicked()
{
    openAbout();
}

void MainWindow::openAbout()
{
    // With the Control key held, the box is a separate object that deletes itself on closing and
    // leaves the window usable. Otherwise it is modal and lives on the stack until exec() returns.
    // The keys are queried at this moment, not taken from the last event.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) {
        auto* about = new About(this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
        return;
    }
    About about(this);
    about.exec();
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

void MainWindow::on_fullscreenButton_clicked()
{
    showFullScreen();
}

void MainWindow::on_restoreButton_clicked()
{
    showNormal();
}

void MainWindow::on_closeButton_clicked()
{
    close();
}

// In a normal window the strip offers just the full-screen button. In full screen, where there is
// no title bar, it offers restore and close instead. In remote mode all three are hidden.
void MainWindow::refreshWindowButtons()
{
    const bool remote = GlobalConfiguration::instance()->isRemoteMode();
    const bool fullScreen = isFullScreen();
    m_fullscreenButton->setVisible(!fullScreen && !remote);
    m_restoreButton->setVisible(fullScreen && !remote);
    m_closeButton->setVisible(fullScreen && !remote);
}

void MainWindow::progressStarted()
{
    // Cancels a pending idle check. If one job ends and the next starts 0.4 seconds later, the
    // indicator simply runs on instead of stopping and starting again.
    m_progressTimer.stop();
    if (!m_progressIndicator->isAnimated())
        m_progressIndicator->startAnimation();
}

void MainWindow::onProgressTimerTimeout()
{
    // Still busy, so the timer keeps running and asks again a second later.
    if (!CoreContext::instance()->backgroundWorker()->isIdle())
        return;
    m_progressTimer.stop();
    m_progressIndicator->stopAnimation();
}

void MainWindow::setCurrentTimeSource(const std::function<QDateTime()>& source)
{
    // An empty function brings back the system clock.
    m_currentTime = source ? source : [] { return QDateTime::currentDateTime(); };
    // The repeating timer is in step with the old source, so it is stopped and the wait for the
    // first full minute starts again with the new time.
    m_clockTimer.stop();
    armClock();
    refreshClock();
}

QDateTime MainWindow::nextClockRefresh(const QDateTime& now)
{
    // QDateTime arithmetic carries the minute over the end of an hour and of a day.
    const QDateTime minuteStart(now.date(), QTime(now.time().hour(), now.time().minute()),
                                now.timeSpec());
    // 61 seconds from the start of the minute is one second into the next, so a slightly early
    // timer does not show the old minute. At 10:15:20 the result is 10:16:01, and at 23:59:30 it
    // is 00:00:01 on the next day.
    return minuteStart.addSecs(61);
}

void MainWindow::armClock()
{
    const QDateTime now = m_currentTime();
    m_firstClockRefresh = nextClockRefresh(now);
    // The wait lies between just over one second and 61 seconds, so the milliseconds fit an int
    // easily.
    m_clockStartTimer.start(static_cast<int>(now.msecsTo(m_firstClockRefresh)));
}

// Turns the settings bits into formats and visibility. It is also called on every change of the
// window state, because the full-screen bit depends on it, and on a language change.
void MainWindow::onClockSettingsChanged()
{
    const int setting = GlobalConfiguration::instance()->clockSetting();
    m_timeFormat = QStringLiteral("hh:mm");
    // With the "ap" part, "hh" counts to twelve, so 15:05 is shown as "03:05 pm".
    if (setting & ClockTwelveHours)
        m_timeFormat += QStringLiteral(" ap");
    //: Date format<br>You can create your own order by using this placeholders:<br>dd - Day
    //: 01-31<br>MM - Month 01-12<br>yyyy - Year e.g. 2019
    m_dateFormat = (setting & ClockDate) ? tr("MM/dd/yyyy") : QString();

    const bool clockShown =
        (setting & ClockAlways) || ((setting & ClockInFullScreen) && isFullScreen());
    m_clockWidget->setVisible(clockShown);
    m_clockIconLabel->setVisible(clockShown);
    m_clockLabel->setVisible(clockShown);
    // The calendar labels are children of m_clockWidget, so they appear only while the clock is
    // shown as well.
    const bool dateShown = setting & ClockDate;
    m_calendarIconLabel->setVisible(dateShown);
    m_calendarLabel->setVisible(dateShown);
    refreshClock();
}

void MainWindow::refreshClock()
{
    const QDateTime now = m_currentTime();
    // The fixed locale keeps digits and the am or pm text the same in every program language. The
    // order of the date still comes from the translated format.
    const QLocale locale(QStringLiteral("en_GB"));
    m_clockLabel->setText(locale.toString(now, m_timeFormat));
    m_calendarLabel->setText(locale.toString(now, m_dateFormat));
}

void MainWindow::_activateWindow()
{
    activateWindow();
}

void MainWindow::setInputMethodSource(const std::function<InputMethodState()>& source)
{
    // An empty function goes back to the real input method.
    m_inputMethodState = source ? source : systemInputMethodState;
}

// Shows or hides the keyboard row with the input method. The row shares the grid with the content,
// so the content shrinks while the keyboard is up, and the focused field may end up outside the
// visible part.
void MainWindow::inputMethodVisibleChanged()
{
    if (!m_virtualKeyboardWidget)
        return;
    const InputMethodState state = m_inputMethodState();
    if (state.visible) {
        // A keyboard rectangle 300.6 high gives 380: the size is made positive, rounded down and
        // enlarged by the extra 80. When the keyboard hides, the last height is kept.
        m_virtualKeyboardWidget->setFixedHeight(
            static_cast<int>(std::floor(std::abs(state.keyboardRectangle.height()))) +
            KeyboardExtraHeight);
    }
    m_virtualKeyboardWidget->setVisible(state.visible);
    m_virtualKeyboardWidget->updateGeometry();
    m_virtualKeyboardWidget->repaint();
    if (!state.visible)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    // The field is scrolled into view on the page in front; a page that is not a BaseForm is left
    // as it is.
    if (auto* screen = qobject_cast<BaseForm*>(m_contentStack->currentWidget()))
        screen->ensureWidgetVisible(focus);
}

// Turns a log entry into an operator message. Fatal, critical and error entries share one type and
// differ by their title; info and trace both keep the Info type set at the start. Entries of any
// other level are dropped.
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
    // simplified() turns line breaks and runs of spaces into single spaces, so "a", a line break
    // and "b" become "a b" and the message fits one line.
    for (const QVariant& part : messages)
        parts.append(part.toString().simplified());
    Messenger::instance()->addMessage(messageType, source, parts.join(QLatin1Char(' ')));
}

// Shows a manager's notification, whose text may start with a source before the first colon.
// "Cable:Link lost: retry" gives the source "Cable" and the text "Link lost: retry". Without a
// colon, or with nothing before it, the severity becomes the source.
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
    // The remaining pieces are joined with the colons they were split at, so colons inside the
    // message survive.
    Messenger::instance()->addMessage(messageType, source,
                                      pieces.join(QLatin1Char(':')).simplified());
}

// Shows the log button as soon as there is a message and writes the counts into its help text.
// With 5 seen and 8 present it reads "5 (+3)". While the log is open, new messages are in view
// already, so no addition appears.
void MainWindow::onNotificationCountChanged(int count)
{
    m_showLogButton->setVisible(count > 0);
    QString text = QString::number(m_seenMessageCount);
    if (!m_logDialogOpen && count > m_seenMessageCount)
        text += QStringLiteral(" (+%1)").arg(count - m_seenMessageCount);
    m_showLogButton->setWhatsThis(text);
}

void MainWindow::on_showLogButton_clicked()
{
    Messenger* messenger = Messenger::instance();
    if (messenger->messageCount() < 1 || m_logDialogOpen)
        return;
    // Set before the count is refreshed and before the dialog exists. The dialog is not modal, so
    // the button stays usable and this flag keeps a second one from opening.
    m_logDialogOpen = true;
    m_seenMessageCount = messenger->messageCount();
    onNotificationCountChanged(m_seenMessageCount);
    auto* dialog = new NotificationLogDialog(this);
    dialog->setObjectName(QStringLiteral("notificationLogDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the model's parent, so the model goes when the dialog deletes itself on
    // closing.
    dialog->setModel(new MessageTableModel(dialog));
    connect(dialog, &QDialog::finished, this, [this] {
        // Messages that came in while the log was open count as seen too, so the count is read
        // again here.
        m_seenMessageCount = Messenger::instance()->messageCount();
        m_logDialogOpen = false;
        onNotificationCountChanged(m_seenMessageCount);
    });
    dialog->show();
}

void MainWindow::onTopBarSizeChanged(const QSize&)
{
    m_notificationContainer->refreshNotificationPosition(false);
}

void MainWindow::onResumeTask(const QUuid& taskId)
{
    showMainForm();
    // The id serves to check that the task exists; showCalibration() works with the controller's
    // current task. The delay lets the event loop finish the return to the start screen first.
    if (CoreContext::instance()->taskManager()->task(taskId))
        QTimer::singleShot(TaskHookDelayMs, this, &MainWindow::showCalibration);
}

// Opens the task screen with the cable, station, tester and devices of an existing task.
void MainWindow::onCloneTask(const QUuid& taskId)
{
    // The cable summary leaves the controller's mode alone, so the mode can be Main while the
    // summary is showing. openScreen() closes it in that case.
    if (CoreContext::instance()->taskController()->mode() != TaskController::Main)
        showMainForm();
    const Task* task = CoreContext::instance()->taskManager()->task(taskId);
    if (!task)
        return;
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    QUuid hvSource;
    QUuid pdDevice;
    // Takes the first device found of semantic 0 and of semantic 1. A QSet has no fixed order, so
    // among several of one kind any may be chosen. A device the manager does not know is skipped,
    // and a kind that is not found stays a null id.
    const QSet<ManagedDeviceUuid> deviceUuids = task->deviceUuidList();
    for (const ManagedDeviceUuid& uuid : deviceUuids) {
        const ManagedDevice* device = devices->managedDevice(uuid);
        if (!device)
            continue;
        if (device->deviceSemantic() == 0 && hvSource.isNull())
            hvSource = uuid;
        else if (device->deviceSemantic() == 1 && pdDevice.isNull())
            pdDevice = uuid;
        if (!hvSource.isNull() && !pdDevice.isNull())
            break;
    }
    showMeasurementTask(task->cableId(), task->stationId(), task->tester(), pdDevice, hvSource);
}

// Works like onResumeTask(), but continues with pinpointing.
void MainWindow::onStartPinPoiting(const QUuid& taskId)
{
    showMainForm();
    if (CoreContext::instance()->taskManager()->task(taskId))
        QTimer::singleShot(TaskHookDelayMs, this, &MainWindow::showPinPointing);
}

// Connected on Windows alone: the pop-ups are hidden while another program is in front and come
// back with this one.
void MainWindow::onAppStateChanged(Qt::ApplicationState newState)
{
    m_notificationContainer->setVisible(newState == Qt::ApplicationActive);
}

// Closes the window with nobody there to answer. The flag makes closeEvent() leave out the exit
// question, and the screen is told first, so that it knows before close() reaches it.
void MainWindow::closeOnStopRequest()
{
    m_stopRequested = true;
    if (auto* screen = qobject_cast<BaseForm*>(m_contentStack->widget(1)))
        screen->setUnattended(true);
    close();
    // A screen that finishes its work first closes the window later, still without asking.
    if (!m_closeWhenScreenCloses)
        m_stopRequested = false;
}

void MainWindow::tintLogo()
{
    // Every style but the default one shows the logo tinted.
    m_logoLabel->setPixmapTinted(GlobalConfiguration::instance()->styleSheetType() !=
                                 GlobalConfiguration::DefaultStyle);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && m_logoLabel)
        tintLogo();
    QMainWindow::changeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    if (m_notificationContainer)
        m_notificationContainer->refreshNotificationPosition(false);
    QMainWindow::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    if (m_notificationContainer)
        m_notificationContainer->refreshNotificationPosition(false);
    QMainWindow::resizeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            // The version is shown in full screen and hidden again in a normal window.
            m_versionLabel->setVisible(isFullScreen());
            // The state may change after the request, or without one (a window manager).
            refreshWindowButtons();
            onClockSettingsChanged();
            break;
        case QEvent::LanguageChange:
            // The date format is translated too.
            onClockSettingsChanged();
            break;
        case QEvent::WindowBlocked:
            // Raised before it is shown, so that it lies above the content and the keyboard.
            m_dimmingOverlay->raise();
            m_dimmingOverlay->show();
            break;
        case QEvent::WindowUnblocked:
            m_dimmingOverlay->hide();
            break;
        default:
            break;
        }
    } else if (watched == m_versionLabel) {
        // Elsewhere than on Windows a single press is enough, which matches the logo's own
        // connection in the constructor.
        const bool opens = event->type() == QEvent::MouseButtonDblClick ||
                           (event->type() == QEvent::MouseButtonPress &&
                            !GlobalConfiguration::instance()->isWindows());
        if (opens)
            openAbout();
    }
    // The filter watches and does not swallow, so the window and the label still handle the event
    // themselves.
    return QMainWindow::eventFilter(watched, event);
}

// Closes in stages, each of which can stop it: first the open screen, then the question about an
// unfinished task. After that, released screens are finished, the core is shut down and the
// window's geometry is saved.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closeCurrentScreen()) {
        auto* screen = qobject_cast<BaseForm*>(m_contentStack->widget(1));
        // A screen that is still finishing may close later by itself; showMainForm() then closes
        // the window. A plain refusal leaves the flag false, and the window simply stays open.
        m_closeWhenScreenCloses = screen && screen->isClosePending();
        event->ignore();
        return;
    }
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Nobody answers in remote mode or on a stop signal.
    if (!config->isRemoteMode() && !m_stopRequested && isTaskOpenForMeasuring()) {
        // Asked just while measuring on the current task can still go on. Any answer but
        // acceptance leaves the window open and the core running.
        ExitDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted) {
            event->ignore();
            return;
        }
    }
    // Before the core goes: the parts of closed screens refer to its objects.
    m_releasedScreens.removeAll(nullptr);
    for (BaseForm* screen : qAsConst(m_releasedScreens))
        screen->finishRelease();
    CoreContext::instance()->shutdown();

    // Saved here, after the last point where the close can be called off, under the window's
    // object name.
    config->setWindowGeometry(objectName(), saveGeometry());
    config->setWindowState(objectName(), saveState(0));
    event->accept();

    // A window that was never shown emits no last-window-closed signal, so the event loop would
    // run on with the core already shut down.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
