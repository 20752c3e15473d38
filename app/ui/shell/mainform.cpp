/*
 * Builds the start screen's child widgets once and then only reacts: to menu signals, a change of
 * task, a loaded language, and its own resize and show events. The start menu and the tutorial
 * overlay are children of the form but belong to no layout, so moveStartMenu and resizeEvent place
 * them by hand. A null m_startMenu marks remote mode for the handlers, which is why the
 * constructor must decide on the menu before it sets the first texts.
 */
#include "ui/shell/mainform.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/label.h"
#include "ui/kit/startmenu.h"
#include "ui/measurement/measurementparameterdialog.h"
#include "ui/shell/dashboardwidget.h"
#include "ui/shell/tutorialoverlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A null id, a missing task manager and an id the manager does not find can all end in a null
// pointer, so callers test one result.
Task* knownTask(const QUuid& uuid)
{
    TaskManager* tasks = CoreContext::instance()->taskManager();
    return (tasks && !uuid.isNull()) ? tasks->task(uuid) : nullptr;
}

} // namespace

MainForm::MainForm(QWidget* parent)
    : QWidget(parent)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const bool remote = configuration->isRemoteMode();

    m_dashboard = new DashboardWidget(this);

    m_centerFrame = new QFrame(this);
    m_centerFrame->setObjectName(QStringLiteral("centerFrame"));
    m_centerFrame->setProperty("class", QStringLiteral("CenterFrame QFrame"));
    m_centerFrame->setMinimumHeight(200);
    // The parent argument installs this layout on the frame. It stays empty here: the menu is not
    // a child of the frame but is moved over its middle.
    new QHBoxLayout(m_centerFrame);

    m_bottomFrame = new QFrame(this);
    m_bottomFrame->setObjectName(QStringLiteral("bottomFrame"));
    m_bottomFrame->setMinimumHeight(120);
    auto* bottomLayout = new QHBoxLayout(m_bottomFrame);

    m_pinPointingLabel = new Label(this);
    m_pinPointingLabel->setObjectName(QStringLiteral("pinPoitingLabel"));
    m_pinPointingLabel->setAlignment(Qt::AlignCenter);
    m_pinPointingLabel->hide();

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(6, 0, 6, 0);
    m_layout->addWidget(m_pinPointingLabel);
    m_layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    m_layout->addWidget(m_dashboard);
    m_layout->addItem(new QSpacerItem(20, 100, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_layout->addWidget(m_centerFrame);
    m_layout->addWidget(m_bottomFrame);

    // In remote mode the centre label stays, with the remote-control notice: the operator sees
    // that the test van controls the program.
    m_centerLabel = new Label(m_bottomFrame);
    m_centerLabel->setObjectName(QStringLiteral("centerLabel"));
    m_centerLabel->setProperty("class", QStringLiteral("CenterLabel QLabel"));
    m_centerLabel->setAlignment(Qt::AlignCenter);
    m_centerLabel->setTextFormat(Qt::PlainText);
    bottomLayout->addWidget(m_centerLabel, 0, Qt::AlignCenter);

    if (!remote) {
        m_startMenu = new StartMenu(QSize(152, 152), QSize(100, 100), this);
        m_startMenu->setObjectName(QStringLiteral("startMenu"));
        connect(m_startMenu, &StartMenu::itemSelected, this, &MainForm::onItemSelected);
        connect(m_startMenu, &StartMenu::itemDeselected, this, &MainForm::onItemDeselected);
        connect(m_startMenu, &StartMenu::itemPressed, this, &MainForm::onItemPressed);
        connect(configuration, &GlobalConfiguration::languageLoaded, m_startMenu,
                &StartMenu::retranslateUi);
        // The layout has not placed the centre frame while the constructor runs, so centring waits
        // for the event loop. The form as context cancels the call if it is destroyed first.
        QTimer::singleShot(5, this, &MainForm::moveStartMenu);
    }

    if (configuration->isShowParameterView()) {
        auto* dialog = new MeasurementParameterDialog(this);
        dialog->show();
    }

    if (TaskController* controller = CoreContext::instance()->taskController()) {
        connect(controller, &TaskController::currentMeasurementTaskChanged, this,
                &MainForm::onCurrentMeasurementTaskChanged, Qt::UniqueConnection);
    }
    connect(configuration, &GlobalConfiguration::languageLoaded, this,
            &MainForm::onLanguageChanged);

    if (configuration->showTutorial() && !remote) {
        // The form rarely has its final size yet; resizeEvent passes later sizes on to the
        // overlay.
        m_tutorialOverlay = new TutorialOverlay(size(), m_startMenu, this);
        m_tutorialOverlay->resize(size());
        m_tutorialOverlay->show();
        connect(m_tutorialOverlay, &TutorialOverlay::closeTutorial, this,
                &MainForm::onCloseTutorial);
        // The tutorial points at the menu's items: they stay undimmed above the backdrop.
        m_startMenu->raise();
    }

    // Must come after the menu was created: with m_startMenu still null, the remote notice would
    // land in the label of a normal start screen.
    onLanguageChanged();
}

TutorialOverlay* MainForm::tutorialOverlay() const
{
    return m_tutorialOverlay.data();
}

void MainForm::moveStartMenu()
{
    if (!m_startMenu)
        return;
    // Frame and menu share the form as parent, so both use the same coordinates. A frame at x 6,
    // 800 wide, and a menu 600 wide give 6 + 400 - 300 = 106, which leaves 100 on either side.
    const QRect frame = m_centerFrame->geometry();
    m_startMenu->move(frame.x() + frame.width() / 2 - m_startMenu->width() / 2,
                      frame.y() + frame.height() / 2 - m_startMenu->height() / 2);
}

void MainForm::onItemPressed(StartMenuItem::Index index, StartMenuItem*)
{
    // Indexes outside the menu's range emit nothing. Inside it, index 2 is reported as 3.
    if (m_startMenu && index >= StartMenuItem::IndexMeasurementTask &&
        index < StartMenuItem::IndexCount)
        emit entryClicked(static_cast<int>(index) + 1);
}

void MainForm::onItemSelected(StartMenuItem::Index, StartMenuItem* item)
{
    if (m_startMenu && m_centerLabel && item)
        m_centerLabel->setText(item->title());
}

void MainForm::onItemDeselected(StartMenuItem::Index, StartMenuItem*)
{
    // The menu check keeps the remote notice in place if this slot is called without a menu.
    if (m_startMenu && m_centerLabel)
        m_centerLabel->clear();
}

void MainForm::onCurrentMeasurementTaskChanged(const QUuid& taskUuid)
{
    // The stored id starts out null, so a first report without a task changes nothing.
    if (taskUuid == m_currentTaskId)
        return;
    // Looked up afresh by id instead of kept as a pointer, since the previous task may no longer
    // exist.
    if (Task* previous = knownTask(m_currentTaskId))
        previous->disconnect(this);
    m_currentTaskId = taskUuid;
    m_dashboard->setMeasurementTask(taskUuid);
    const Task* task = knownTask(taskUuid);
    m_pinPointingLabel->setVisible(task && task->isPinPointing());
}

void MainForm::onLanguageChanged()
{
    m_pinPointingLabel->setText(tr("Pinpointing mode activated"));
    // Only the remote notice is renewed here; with a menu, the label's text comes from the
    // selected entry.
    if (!m_startMenu) {
        m_centerLabel->setText(
            tr("Remote Control Mode: Press \"Emergency off switch\" to return to Verrun!"));
    }
}

void MainForm::onCloseTutorial()
{
    if (!m_tutorialOverlay)
        return;
    m_tutorialOverlay->close();
    // This slot runs inside a signal of the overlay, so deletion waits for the event loop.
    // Clearing the pointer at once makes tutorialOverlay() return null and turns a second call
    // into a no-op.
    m_tutorialOverlay->deleteLater();
    m_tutorialOverlay = nullptr;
}

void MainForm::resizeEvent(QResizeEvent* event)
{
    event->accept();
    // A hidden menu is left alone, because showEvent centres it before it appears.
    if (m_startMenu && m_startMenu->isVisible())
        moveStartMenu();
    if (m_tutorialOverlay)
        m_tutorialOverlay->resize(event->size());
}

void MainForm::showEvent(QShowEvent* event)
{
    if (m_startMenu) {
        moveStartMenu();
        // Focus is requested shortly after the show event; with the menu as context, the call
        // lapses if the menu is gone by then.
        QTimer::singleShot(10, m_startMenu, &StartMenu::setFocus);
    }
    QWidget::showEvent(event);
}
