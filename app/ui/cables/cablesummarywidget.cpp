/*
 * Builds the screen from a cable list above a details area and adds an Exit button and an edit
 * panel to the sidebar. A selection in the list is the driving event: it sets the current cable
 * id, which the edit, remove and export handlers work on, and puts the cable into the detail view
 * model that the details widget follows. Creating, removing and loading go through the
 * TaskController, while editing is passed on as a signal. An import of a single task can lead to
 * the report view, but that switch waits until the controller reports the task as loaded.
 */
#include "ui/cables/cablesummarywidget.h"

#include "cables/cable.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/cables/cableeditsidebarwidget.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebarmenu.h"

#include <QDialog>
#include <QMessageBox>
#include <QVBoxLayout>
#include <qxtlogger.h>

namespace {
TaskController* controller()
{
    return CoreContext::instance()->taskController();
}
} // namespace

// The detail view model gets no parent, so the destructor has to delete it.
CableSummaryWidget::CableSummaryWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                                       QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_detailViewModel(new CableDetailViewModel)
{
    QWidget* content = contentWidget();
    auto* form = new QWidget(content);
    form->setObjectName(QStringLiteral("CableSummaryWidget"));
    form->setWindowTitle(tr("Form"));
    form->resize(550, 410);
    // The cast gives null when the content widget has no box layout; a vertical one is then
    // created for it.
    auto* contentLayout = qobject_cast<QBoxLayout*>(content->layout());
    if (!contentLayout)
        contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(form);
    auto* layout = new QVBoxLayout(form);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new BaseFrame(form);
    frame->setObjectName(QStringLiteral("cableTableFrame"));
    QSizePolicy framePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Together with the stretch of 5 on the details below, this divides the height at roughly 20
    // to 1 in favour of the list, as far as the details' own minimum allows.
    framePolicy.setVerticalStretch(100);
    frame->setSizePolicy(framePolicy);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_cableList = new CableListWidget(frame);
    m_cableList->setObjectName(QStringLiteral("cableListWidget"));
    frameLayout->addWidget(m_cableList);
    layout->addWidget(frame);
    m_details = new CableDetailsWidget(form);
    m_details->setObjectName(QStringLiteral("cableDetailsWidget"));
    QSizePolicy detailsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    detailsPolicy.setVerticalStretch(5);
    m_details->setSizePolicy(detailsPolicy);
    layout->addWidget(m_details);

    // The details already stand below the list on this screen.
    m_cableList->setDetailsButtonVisible(false);
    setTitle(tr("Cable Summary"));

    m_exitButton = new PushButton(tr("Exit"));
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setWhatsThis(tr("Close the dialog"));
    m_exitButton->setShortcut(
        GlobalConfiguration::instance()->shortcutSequence(QStringLiteral("ShortcutExit")));
    auto* menu = new SideBarMenu(this);
    menu->addWidget(m_exitButton);
    connect(m_exitButton, &QAbstractButton::clicked, this, &QWidget::close);
    addSidebarTopWidget(menu);

    m_panel = new CableEditSidebarWidget;
    m_panel->setObjectName(QStringLiteral("cableEditSidebarWidget"));
    connect(m_panel, &CableEditSidebarWidget::newCable, this, &CableSummaryWidget::onNewCable);
    connect(m_panel, &CableEditSidebarWidget::editCable, this, &CableSummaryWidget::onEditCable);
    connect(m_panel, &CableEditSidebarWidget::removeCable, this,
            &CableSummaryWidget::onRemoveCable);
    connect(m_panel, &CableEditSidebarWidget::importData, this, &CableSummaryWidget::onImportData);
    connect(m_panel, &CableEditSidebarWidget::exportData, this, &CableSummaryWidget::onExportData);
    addSidebarScrollWidget(m_panel);
    addSidebarScrollStretch();

    connect(m_details, &CableDetailsWidget::resumeTask, this, &CableSummaryWidget::resumeTask);
    connect(m_details, &CableDetailsWidget::cloneTask, this, &CableSummaryWidget::cloneTask);
    connect(m_cableList, &CableListWidget::cableSelectionChanged, this,
            &CableSummaryWidget::onCableSlectionChanged);
    // The panel hears of the selection directly from the list, independently of this widget's own
    // slot.
    connect(m_cableList, &CableListWidget::cableSelectionChanged, m_panel,
            &CableEditSidebarWidget::onCableIdChanged);
    connect(m_cableList, &CableListWidget::cableDoubleClicked, m_details,
            &CableDetailsWidget::switchToTaskTab);
    // Exit is blocked while the controller loads a task, so the button cannot close the screen in
    // the middle of it.
    connect(controller(), &TaskController::startLoadingTask, m_exitButton, &PushButton::disable);
    connect(controller(), &TaskController::finishedLoadingTask, m_exitButton, &PushButton::enable);

    // The details need their view model before a cable is put into it. The list may already have a
    // selection from before the connections were made, so it is applied by hand once.
    m_details->setViewModel(m_detailViewModel);
    onCableSlectionChanged(m_cableList->currentCableId());
}

// Child widgets would otherwise be destroyed by the base class after this body, when the view
// model is already gone. Deleting the details here also takes them out of their parent's children,
// so they are not deleted twice.
CableSummaryWidget::~CableSummaryWidget()
{
    disconnect(m_pendingSwitch);
    // The details widget follows the view model; it goes first.
    delete m_details;
    delete m_detailViewModel;
}

// When the list has no cable for the id, the view model gets null and the details are hidden.
void CableSummaryWidget::onCableSlectionChanged(QUuid cableId)
{
    m_currentCableId = cableId;
    Cable* cable = m_cableList->cable(cableId);
    m_detailViewModel->setCable(cable, false);
    m_details->setVisible(cable != nullptr);
}

// The cable exists before its editor opens; the flag true marks it as new for the receiver. A null
// result means none was created, and no editor is requested.
void CableSummaryWidget::onNewCable()
{
    if (Cable* cable = controller()->createNewCable())
        emit editCable(cable->id(), true);
}

void CableSummaryWidget::onEditCable()
{
    if (!m_currentCableId.isNull())
        emit editCable(m_currentCableId, false);
}

void CableSummaryWidget::onRemoveCable()
{
    if (m_currentCableId.isNull())
        return;
    QMessageBox box(QMessageBox::Warning, tr("Confirmation required."),
                    tr("Do you really want to delete this cable?\nThis also deletes all related "
                       "measurements."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setButtonText(QMessageBox::Yes, tr("Yes"));
    box.setButtonText(QMessageBox::No, tr("No"));
    // Enter keeps the cable, since the deletion also takes its measurements.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // A copy, because a selection change during the removal would overwrite m_currentCableId, and
    // the messages below need the id of the cable that was to go.
    const QUuid id = m_currentCableId;
    if (!controller()->removeCable(id)) {
        qxtLog->warning(QStringLiteral("[CableSummaryWidget]:"),
                        QStringLiteral("Could not delete cable "), id.toString());
        qxtLog->warning(QStringLiteral("[UI]"), tr("Could not delete cable %1").arg(id.toString()));
    }
}

void CableSummaryWidget::onExportData()
{
    DataExportWizard wizard(this);
    // Without a selection the wizard opens with no cable chosen in advance.
    if (!m_currentCableId.isNull())
        wizard.selectCable(m_currentCableId);
    wizard.exec();
}

// Runs the import wizard and, if exactly one task came in, offers to open it as a report. The
// answer Yes merely starts the load; onImportedTaskLoaded does the switch when the controller
// reports the end.
void CableSummaryWidget::onImportData()
{
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager(), this);
    m_exitButton->disable();
    if (wizard.exec() == QDialog::Accepted) {
        const QSet<QUuid> imported = wizard.importedTaskIds();
        // With no task or several there is no single one to show, so the question is left out.
        if (imported.size() == 1) {
            QMessageBox box(QMessageBox::Question, tr("Data Import finished"),
                            tr("Do you want to switch to the \"Report\" view?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setButtonText(QMessageBox::Yes, tr("Yes"));
            box.setButtonText(QMessageBox::No, tr("No"));
            if (box.exec() == QMessageBox::Yes) {
                const QUuid taskId = *imported.begin();
                // A request still waiting from an earlier import is dropped; the newest one
                // counts.
                disconnect(m_pendingSwitch);
                m_switchTaskId = taskId;
                // Connected, with the id stored, before loadTask is called, so that a load
                // finishing within the call is noticed too.
                m_pendingSwitch = connect(controller(), &TaskController::finishedLoadingTask, this,
                                          &CableSummaryWidget::onImportedTaskLoaded);
                controller()->loadTask(taskId, false);
            }
        }
    } else if (CableViewModel* cable = m_detailViewModel->cableViewModel()) {
        emit cable->cableChanged();
    }
    m_exitButton->enable();
}

// While task A is awaited, a finished load of task B returns at once and the request stays open.
// The result for A ends it, whether the load succeeded or not.
void CableSummaryWidget::onImportedTaskLoaded(const QUuid& taskId, bool successfull)
{
    // Only the imported task's own load decides; a failed load ends the request.
    if (taskId != m_switchTaskId)
        return;
    if (successfull)
        switchToReport();
    disconnect(m_pendingSwitch);
    m_pendingSwitch = {};
    m_switchTaskId = QUuid();
}

// Also clears a waiting import request, so that its load does not switch the view a second time.
void CableSummaryWidget::switchToReport()
{
    controller()->requestMode(TaskController::Reporting);
    disconnect(m_pendingSwitch);
    m_pendingSwitch = {};
    m_switchTaskId = QUuid();
}
