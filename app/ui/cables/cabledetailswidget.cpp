/*
 * Shows one cable on three tabs (technical data, sections, measurement tasks) and runs the actions
 * on the selected task. setViewModel binds the labels to the cable's signals, and the cable's id
 * filters the task table. Whenever the current row or its data changes, onTaskSectionChanged works
 * out again which buttons are usable. A load may end before or after loadSelectedTask returns, so
 * m_pendingResume, m_pendingSwitch and m_switchTaskId keep what is still to be done, and
 * onTaskChanged and onFinishedLoadingTask complete it.
 */
#include "ui/cables/cabledetailswidget.h"

#include "cables/cablemanager.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "core/unitconverter.h"
#include "devices/devicemanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablesegmentlistwidget.h"
#include "ui/cables/cablestationviewwidget.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/flowlayout.h"
#include "ui/kit/headerview.h"
#include "ui/kit/label.h"
#include "ui/kit/messageboxes.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebysidelayout.h"
#include "ui/kit/tableview.h"
#include "ui/reporting/pdfviewerwidget.h"
#include "viewmodels/taskfilterlistviewmodel.h"
#include "viewmodels/tasklistviewmodel.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <qxtlogger.h>

namespace {

// The task id is read from the cell in DateColumn. ValueRole gives the raw value behind a cell,
// and its type depends on the column: a date in DateColumn, a report id in ReportColumn.
constexpr int TaskIdRole = Qt::UserRole + 1;
constexpr int ValueRole = Qt::UserRole;
// These are model columns, not positions on screen. Hiding a column does not renumber the others
// and its cells can still be read: columns 8 and 18 are hidden by the constructor, yet their check
// marks count in DataColumns.
constexpr int DateColumn = 2;
constexpr int ReportColumn = 7;
constexpr int LocationColumn = 6;
constexpr int FirstMeasurementColumn = 9;
constexpr int RatingColumn = 20;
// The columns whose check marks tell that the task holds measurement data, in test order.
constexpr int DataColumns[] = {8, 9, 10, 11, 12, 15, 16, 17, 19, 18};

// Callers test the result for null before using it.
AbstractTaskDataSource* taskSource()
{
    return CoreContext::instance()->taskManager();
}

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// A cell without a check state converts to 0, which is Qt::Unchecked, and a partly checked cell
// does not count either.
bool checked(const QModelIndex& row, int column)
{
    return row.sibling(row.row(), column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

Label* gridLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

CableDetailsWidget::CableDetailsWidget(QWidget* parent)
    : QWidget(parent)
{
    m_taskFilterModel = new TaskFilterListViewModel(this);
    setupUi();
    // Needs the children and their object names from setupUi. It ties slots such as
    // on_loadTaskButton_clicked to the child of that name, so renaming a button's object name or
    // its slot cuts the connection with no compile error. Clone and Resume have slots named
    // otherwise and are connected by hand below.
    QMetaObject::connectSlotsByName(this);
    m_tabWidget->setCurrentWidget(m_detailsTab);

    m_taskListModel = new TaskListViewModel(this);
    m_taskFilterModel->setSourceModel(m_taskListModel);
    m_taskFilterModel->filterTransientTasks(true);
    // The table needs its model before columns can be hidden or resized. Setting a model also
    // gives the table a new selection model, so the currentRowChanged connection below has to come
    // after this and would be lost if another model were set later.
    m_taskTable->setModel(m_taskFilterModel);

    for (int column : {0, 1, 18, 4, 8})
        m_taskTable->hideColumn(column);
    if (!GlobalConfiguration::instance()->isEvaluationEnabled())
        m_taskTable->hideColumn(RatingColumn);
    adjustTable();
    m_taskTable->setSortingEnabled(true);
    // The newest task comes first.
    m_taskTable->sortByColumn(DateColumn, Qt::DescendingOrder);

    m_plan->setStationLabelsVisible(false);

    m_resumeButton->setWhatsThis(
        tr("Resume a already finished task. This is only possible if the task isn't older then "
           "%1 day(s)")
            .arg(GlobalConfiguration::instance()->maxAgeForResume()));

    const QList<QPair<PushButton*, const char*>> shortcuts{
        {m_loadButton, "ShortcutLoadTask"},
        {m_deleteButton, "ShortcutDeleteTask"},
        {m_cleanupButton, "ShortcutCleanUpTask"},
        {m_showReportButton, "ShortcutShowReport"},
        {m_exportReportButton, "ShortcutExportReport"},
        {m_resumeButton, "ShortcutResumeTask"},
        {m_cloneButton, "ShortcutCloneTask"}};
    for (const auto& entry : shortcuts) {
        // A shortcut missing from the configuration comes back empty and leaves the button without
        // one.
        const QString shortcut =
            GlobalConfiguration::instance()->shortcut(QString::fromLatin1(entry.second));
        if (!shortcut.isEmpty())
            entry.first->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::NativeText));
    }

    connect(m_taskTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CableDetailsWidget::onTaskSectionChanged);
    // A task's row changes while it stays current (a measurement or a report saved, the task
    // analysed): its buttons follow.
    connect(m_taskFilterModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // The table shows m_taskFilterModel itself, so the current index and the changed
                // range count rows in the same way. With row 3 current, a change of rows 2 to 4
                // refreshes the buttons, while a change of rows 5 to 6 does not.
                const QModelIndex current = m_taskTable->selectionModel()->currentIndex();
                if (current.isValid() && current.row() >= topLeft.row() &&
                    current.row() <= bottomRight.row())
                    onTaskSectionChanged(current, QModelIndex());
            });
    connect(m_cloneButton, &QAbstractButton::clicked, this,
            &CableDetailsWidget::onCloneTaskClicked);
    connect(m_resumeButton, &QAbstractButton::clicked, this,
            &CableDetailsWidget::onResumeTaskClicked);

    // If a task is already loaded, start on the task tab instead of the details. The search covers
    // every task of the source, not just those of one cable.
    if (AbstractTaskDataSource* tasks = taskSource()) {
        for (Task* task : tasks->tasks()) {
            if (task && task->isLoaded()) {
                m_tabWidget->setCurrentWidget(m_tasksTab);
                break;
            }
        }
    }
}

CableDetailsWidget::~CableDetailsWidget()
{
    // Cuts both waiting connections while the members their handlers use still exist. QObject
    // would drop them only in its own destructor, after those members are gone. Disconnecting a
    // connection that was never made does no harm.
    disarmReportSwitch();
    disconnect(m_pendingResume);
}

// Creates the widgets and layouts and gives them their object names; models, connections and
// shortcuts are added afterwards by the constructor.
void CableDetailsWidget::setupUi()
{
    setObjectName(QStringLiteral("CableDetailsWidget"));
    resize(1073, 578);
    setWindowTitle(tr("Form"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabWidget = new BaseTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setFocusPolicy(Qt::ClickFocus);
    m_tabWidget->setTabPosition(QTabWidget::South);
    outer->addWidget(m_tabWidget);

    // Details
    m_detailsTab = new QWidget;
    m_detailsTab->setObjectName(QStringLiteral("detailsTab"));
    auto* details = new QVBoxLayout(m_detailsTab);
    details->setSpacing(4);
    details->setContentsMargins(4, 4, 4, 4);
    auto* formWidget = new QWidget(m_detailsTab);
    formWidget->setObjectName(QStringLiteral("formWidget"));
    auto* grid = new QGridLayout(formWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    Label* numberCaption = gridLabel(tr("Cable Number"), "cableNumberLabel_2", formWidget);
    m_cableNumberLabel = gridLabel(QString(), "cableNumberLabel", formWidget);
    QFont bold = numberCaption->font();
    bold.setWeight(QFont::Bold);
    numberCaption->setFont(bold);
    m_cableNumberLabel->setFont(bold);
    grid->addWidget(numberCaption, 0, 0);
    grid->addWidget(m_cableNumberLabel, 0, 1);
    grid->addWidget(gridLabel(tr("Uo [kV rms]"), "nominalVoltageLabel_2", formWidget), 0, 2);
    m_operationVoltageLabel = gridLabel(QString(), "operationVoltageLabel", formWidget);
    grid->addWidget(m_operationVoltageLabel, 0, 3);
    grid->addWidget(gridLabel(tr("Cable Type"), "cabletypeLabel_2", formWidget), 1, 0);
    m_cableTypeLabel = gridLabel(QString(), "cabletypeLabel", formWidget);
    grid->addWidget(m_cableTypeLabel, 1, 1);
    m_lengthCaption = gridLabel(tr("Length [m]"), "lengthLabel_4", formWidget);
    grid->addWidget(m_lengthCaption, 1, 2);
    m_lengthLabel = gridLabel(QString(), "lengthLabel", formWidget);
    grid->addWidget(m_lengthLabel, 1, 3);
    grid->addWidget(gridLabel(tr("Installation Date"), "yearLabel_2", formWidget), 2, 0);
    m_installationDateLabel = gridLabel(QString(), "installationDateLabel", formWidget);
    grid->addWidget(m_installationDateLabel, 2, 1);
    grid->addWidget(gridLabel(tr("Last modified"), "lengthLabel_5", formWidget), 2, 2);
    m_lastModificationLabel = gridLabel(QString(), "lastModificationLabel", formWidget);
    grid->addWidget(m_lastModificationLabel, 2, 3);
    grid->addWidget(gridLabel(tr("Comment"), "lengthLabel_3", formWidget), 3, 0);
    m_commentLabel = gridLabel(QString(), "commentLabel", formWidget);
    m_commentLabel->setWordWrap(true);
    // One row high and three columns wide, so a long comment wraps across the full width beside
    // its caption.
    grid->addWidget(m_commentLabel, 3, 1, 1, 3);
    details->addWidget(formWidget);

    auto* stationWidget = new QWidget(m_detailsTab);
    stationWidget->setObjectName(QStringLiteral("stationWidget"));
    // Side by side where both fit, one above the other at a font too large for that.
    auto* stations = new SideBySideLayout(stationWidget);
    stations->setObjectName(QStringLiteral("horizontalLayout"));
    // Returns both the frame and the station widget in it: the layout below takes the frame, while
    // the member keeps the station.
    auto makeFrame = [stationWidget](const char* frameName, const char* layoutName,
                                     const char* widgetName) {
        auto* frame = new BaseFrame(stationWidget);
        frame->setObjectName(QString::fromLatin1(frameName));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(10);
        frame->setSizePolicy(policy);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frame->setMinimumHeight(200);
        auto* layout = new QHBoxLayout(frame);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setSpacing(4);
        layout->setContentsMargins(4, 4, 4, 4);
        auto* station = new CableStationViewWidget(frame);
        station->setObjectName(QString::fromLatin1(widgetName));
        layout->addWidget(station);
        return qMakePair(frame, station);
    };
    const auto a = makeFrame("stationAFrame", "horizontalLayout_3", "stationAWidget");
    const auto b = makeFrame("stationBFrame", "horizontalLayout_4", "stationBWidget");
    m_stationA = a.second;
    m_stationB = b.second;
    stations->addWidget(a.first);
    stations->addWidget(b.first);
    details->addWidget(stationWidget);

    m_plan = new CablePlan(m_detailsTab);
    m_plan->setObjectName(QStringLiteral("cablePlan"));
    m_plan->setMinimumHeight(200);
    details->addWidget(m_plan);
    m_tabWidget->addTab(m_detailsTab, tr("Details"));

    // Sections
    auto* segmentTab = new QWidget;
    segmentTab->setObjectName(QStringLiteral("segmentTab"));
    auto* segments = new QVBoxLayout(segmentTab);
    segments->setObjectName(QStringLiteral("verticalLayout_7"));
    segments->setSpacing(4);
    segments->setContentsMargins(4, 4, 4, 4);
    m_segmentList = new CableSegmentListWidget(segmentTab);
    m_segmentList->setObjectName(QStringLiteral("segmentListWidget"));
    segments->addWidget(m_segmentList);
    m_tabWidget->addTab(segmentTab, tr("Sections"));

    // Tasks
    m_tasksTab = new QWidget;
    m_tasksTab->setObjectName(QStringLiteral("tasksTab"));
    auto* tasks = new QVBoxLayout(m_tasksTab);
    tasks->setObjectName(QStringLiteral("verticalLayout_6"));
    tasks->setSpacing(4);
    tasks->setContentsMargins(4, 4, 4, 4);
    auto* toolBar = new QWidget(m_tasksTab);
    toolBar->setObjectName(QStringLiteral("tasksToolBarWidget"));
    // The seven task buttons wrap onto a second row rather than widen the screen.
    auto* buttons = new FlowLayout(toolBar);
    buttons->setObjectName(QStringLiteral("horizontalLayout_5"));
    buttons->setSpacing(4);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The last argument is the state until a row is first made current; from then on
    // onTaskSectionChanged decides. Load and Delete start enabled, and without a selection Load
    // does nothing, while Delete still asks but finds no row to work on.
    auto button = [toolBar](const char* name, const QString& text, const QString& whatsThis,
                            const char* icon, QSize iconSize, bool enabled) {
        auto* made = new PushButton(text, toolBar);
        made->setObjectName(QString::fromLatin1(name));
        made->setWhatsThis(whatsThis);
        made->setIcon(QIcon(QString::fromLatin1(icon)));
        made->setIconSize(iconSize);
        made->setEnabled(enabled);
        return made;
    };
    const QSize small(26, 26);
    const QSize wide(35, 20);
    m_loadButton = button("loadTaskButton", tr("Load", "verb; e.g. to load a file"),
                          tr("Load measurment data of the selected Task."),
                          ":/icons/default/misc/open_in_browser.png", small, true);
    m_deleteButton = button("deleteTaskButton", tr("Delete"),
                            tr("Remove the selected Task from database. All connected "
                               "Measurments and Reports will be deleted to."),
                            ":/icons/default/misc/delete.png", small, true);
    m_cleanupButton = button("cleanupTaskButton", tr("Cleanup"),
                             tr("Remove the raw measurment data but not the last created report."),
                             ":/icons/default/misc/clean_up.png", small, false);
    m_showReportButton = button("showTaskReportButton", tr("Show Report"),
                                tr("Show the latest created report of this task."),
                                ":/icons/default/misc/overview_page.png", small, false);
    m_exportReportButton = button("exportTaskReportButton", tr("Export Report"),
                                  tr("Save the latest created report to the filesystem."),
                                  ":/icons/default/misc/external_link.png", small, false);
    m_resumeButton = button("resumeTaskButton", tr("Resume Task"), QString(),
                            ":/icons/default/cables/task-resume.png", wide, false);
    m_cloneButton = button("cloneTaskButton", tr("Clone Task"),
                           tr("Create a new measurment task with the same settings as the "
                              "selected task. You can change this settings later."),
                           ":/icons/default/cables/task-clone.png", wide, false);
    buttons->addWidget(m_loadButton);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_cleanupButton);
    buttons->addWidget(m_showReportButton);
    buttons->addWidget(m_exportReportButton);
    buttons->addWidget(m_resumeButton);
    buttons->addWidget(m_cloneButton);
    tasks->addWidget(toolBar);

    m_taskTable = new TableView(m_tasksTab);
    m_taskTable->setObjectName(QStringLiteral("taskTableView"));
    m_taskTable->setFrameShape(QFrame::NoFrame);
    m_taskTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_taskTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_taskTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_taskTable->horizontalHeader()->setHighlightSections(false);
    m_taskTable->verticalHeader()->hide();
    // Many columns share the screen's width: the columns of ticks stand upright.
    m_taskTable->setDense();
    // The report column 7 and everything from column 9 up stand upright. Column 8 is left out here
    // and is hidden by the constructor.
    QSet<int> tickColumns{ReportColumn};
    for (int column = FirstMeasurementColumn; column < TaskListViewModel::ColumnCount; ++column)
        tickColumns.insert(column);
    m_taskTable->header()->setUprightSections(tickColumns);
    // Date and time on a line each: the rows hold two.
    m_taskTable->setColumnTwoLines(DateColumn, true);
    tasks->addWidget(m_taskTable);
    m_tabWidget->addTab(m_tasksTab, tr("Measurement Tasks"));

    // Each call places its second widget right after its first, so the calls must run along the
    // chain in this order, from Load to the table.
    setTabOrder(m_loadButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_cleanupButton);
    setTabOrder(m_cleanupButton, m_showReportButton);
    setTabOrder(m_showReportButton, m_exportReportButton);
    setTabOrder(m_exportReportButton, m_resumeButton);
    setTabOrder(m_resumeButton, m_cloneButton);
    setTabOrder(m_cloneButton, m_taskTable);
}

void CableDetailsWidget::setViewModel(CableDetailViewModel* model)
{
    // A null model is ignored and the cable shown before stays.
    if (!model)
        return;
    // The unit is read on every call, ahead of the return for an unchanged cable, so a changed
    // unit setting shows up in the caption even then.
    m_lengthCaption->setText(tr("Length") + QStringLiteral(" [") +
                             GlobalConfiguration::instance()->lengthUnitText() +
                             QStringLiteral("]"));
    // Also done for an unchanged cable, because a different detail model may bring other station
    // models for the same cable.
    m_stationA->setViewModel(model->stationAViewModel());
    m_stationB->setViewModel(model->stationBViewModel());
    m_plan->setModel(model);

    CableViewModel* cable = model->cableViewModel();
    // The labels are already bound to this cable; going on would connect everything a second time.
    if (cable == m_cableViewModel)
        return;
    // The previous cable may live on. Unless its connections are cut, its later changes would
    // still be written into labels that now belong to the new cable.
    if (m_cableViewModel) {
        m_segmentList->setViewModel(nullptr);
        for (const QMetaObject::Connection& binding : qAsConst(m_cableBindings))
            disconnect(binding);
        m_cableBindings.clear();
        for (CableStationViewWidget* station : {m_stationA, m_stationB}) {
            station->onModelSwitchGearChanged(QString());
            station->onModelTerminatorChanged(QString());
        }
    }
    // Set before the connections are made, because onCableTypeIdChanged reads the type's text from
    // this member and not from the signal.
    m_cableViewModel = cable;
    m_segmentList->setViewModel(model);
    if (!cable)
        return;

    // Keeps each connection so that it can be cut on the next change of cable. Some of them end at
    // a label and not at this widget, so disconnecting with this widget as the receiver would miss
    // them.
    auto bind = [this](QMetaObject::Connection c) { m_cableBindings.append(c); };
    bind(connect(cable, &CableViewModel::cableIdChanged, this,
                 &CableDetailsWidget::onCableIdChanged));
    bind(connect(cable, &CableViewModel::cableNumberChanged, m_cableNumberLabel, &QLabel::setText));
    bind(connect(cable, &CableViewModel::commentChanged, m_commentLabel, &QLabel::setText));
    bind(connect(cable, &CableViewModel::lengthChanged, m_lengthLabel, &QLabel::setText));
    bind(connect(cable, &CableViewModel::operationVoltageChanged, this,
                 &CableDetailsWidget::onOperationVoltageChanged));
    bind(connect(cable, &CableViewModel::installationDateChanged, this,
                 &CableDetailsWidget::onInstallationDateChanged));
    bind(connect(cable, &CableViewModel::cableTypeIdChanged, this,
                 &CableDetailsWidget::onCableTypeIdChanged));
    bind(connect(cable, &CableViewModel::lastModifiedChanged, this,
                 &CableDetailsWidget::onCableLastModifiedChanged));
    bind(connect(cable, &CableViewModel::switchgearAChanged, this,
                 &CableDetailsWidget::onSwitchgearAChanged));
    bind(connect(cable, &CableViewModel::switchgearBChanged, this,
                 &CableDetailsWidget::onSwitchgearBChanged));
    bind(connect(cable, &CableViewModel::terminationAChanged, this,
                 &CableDetailsWidget::onTerminationAChanged));
    bind(connect(cable, &CableViewModel::terminationBChanged, this,
                 &CableDetailsWidget::onTerminationBChanged));

    // The signals report only later changes, so the present values are put in once by hand. This
    // first call also narrows the task table to the cable.
    onCableIdChanged(cable->cableId());
    m_cableNumberLabel->setText(cable->cableNumber());
    m_commentLabel->setText(cable->comment());
    m_lengthLabel->setText(cable->lengthText());
    onOperationVoltageChanged(cable->operationVoltage());
    onInstallationDateChanged(cable->installationDate());
    m_cableTypeLabel->setText(cable->cableTypeText());
    onCableLastModifiedChanged(cable->lastModified());
}

void CableDetailsWidget::switchToReport()
{
    // Ends the wait first, so a load that finishes during the change of mode cannot ask for it
    // again.
    disarmReportSwitch();
    controller()->requestMode(TaskController::Reporting);
}

void CableDetailsWidget::switchToTaskTab()
{
    m_tabWidget->setCurrentWidget(m_tasksTab);
}

void CableDetailsWidget::switchToDetailsTab()
{
    m_tabWidget->setCurrentWidget(m_detailsTab);
}

void CableDetailsWidget::onFinishedLoadingTask(QUuid taskUuid, bool successfull)
{
    // Only the load this switch was asked for decides it; other loads pass by.
    if (taskUuid != m_switchTaskId)
        return;
    // Success or failure, the wait ends here, so a later load of the same task does not change the
    // mode unasked.
    if (successfull)
        switchToReport();
    else
        disarmReportSwitch();
}

// Waits for one task at a time: a new request replaces the older one. Without disarming first, the
// old connection would stay alive beside the new one and the slot would run twice for one load.
void CableDetailsWidget::armReportSwitch(const QUuid& taskId)
{
    disarmReportSwitch();
    m_switchTaskId = taskId;
    m_pendingSwitch = connect(controller(), &TaskController::finishedLoadingTask, this,
                              &CableDetailsWidget::onFinishedLoadingTask);
}

// Clearing the id along with the connection leaves nothing for a late result to match. It may be
// called when nothing is armed.
void CableDetailsWidget::disarmReportSwitch()
{
    disconnect(m_pendingSwitch);
    m_pendingSwitch = {};
    m_switchTaskId = QUuid();
}

// Sets the task buttons from the check marks of the given row. An invalid index, as when no row is
// current, disables all seven. Besides row changes, the dataChanged handler and the delete and
// cleanup slots call it, with an empty second index that is not used.
void CableDetailsWidget::onTaskSectionChanged(QModelIndex newIndex, QModelIndex)
{
    const bool report = newIndex.isValid() && checked(newIndex, ReportColumn);
    bool data = false;
    if (newIndex.isValid()) {
        for (int column : DataColumns) {
            if (checked(newIndex, column)) {
                data = true;
                break;
            }
        }
    }
    // Resuming needs four things: measurement data, a date recent enough, a task the source still
    // knows, and all of its devices among the managed ones.
    bool resumable = false;
    if (data) {
        const int maxAge = GlobalConfiguration::instance()->maxAgeForResume();
        const QModelIndex dateCell = newIndex.sibling(newIndex.row(), DateColumn);
        // Counts calendar days, so the time of day plays no part.
        const qint64 days = dateCell.data(ValueRole).toDate().daysTo(QDate::currentDate());
        // With a limit of 7, a task from 7 days ago may still be resumed and one from 8 days ago
        // may not. The absolute value treats a date 8 days ahead the same way, as after a clock
        // was set back. A limit of 0 leaves only today's tasks, and a negative one turns resuming
        // off.
        const bool tooOld = maxAge < 0 || qAbs(days) > maxAge;
        const QUuid id = dateCell.data(TaskIdRole).toUuid();
        Task* task = id.isNull() || !taskSource() ? nullptr : taskSource()->task(id);
        if (task && !tooOld) {
            const QList<ManagedDeviceUuid> managed =
                CoreContext::instance()->deviceManager()->managedDeviceUuids();
            // Starts true and falls to false at the first device that is not managed; a task that
            // lists no devices therefore passes.
            resumable = true;
            for (const ManagedDeviceUuid& uuid : task->deviceUuidList())
                resumable = resumable && managed.contains(uuid);
        }
    }
    m_loadButton->setEnabled(data);
    m_showReportButton->setEnabled(report);
    m_exportReportButton->setEnabled(report);
    m_deleteButton->setEnabled(newIndex.isValid());
    // Cleanup removes the raw data and keeps the report, so it is offered only where both exist.
    // Without a report nothing of the measurement would be left.
    m_cleanupButton->setEnabled(report && data);
    m_cloneButton->setEnabled(data);
    m_resumeButton->setEnabled(resumable);
}

// Runs on each change of a task that is being waited for. Until the task is loaded it returns and
// leaves the connection in place for the next change.
void CableDetailsWidget::onTaskChanged(QUuid taskId)
{
    Task* task = taskSource() ? taskSource()->task(taskId) : nullptr;
    if (!task || !task->isLoaded())
        return;
    // Cut before the signal goes out, so that further changes of the loaded task do not resume it
    // again.
    disconnect(m_pendingResume);
    m_pendingResume = {};
    if (m_resumeRequest)
        emit resumeTask(taskId);
}

// Called by the constructor and again for each new cable id, because the rating column has a fixed
// width that does not follow the table by itself.
void CableDetailsWidget::adjustTable()
{
    QHeaderView* header = m_taskTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Takes whatever width the other columns leave.
    header->setSectionResizeMode(LocationColumn, QHeaderView::Stretch);
    // The rating picture is drawn to the row's height, whatever size its file has: the column
    // is as wide as a row is high (or its upright name needs).
    header->setSectionResizeMode(RatingColumn, QHeaderView::Fixed);
    // The larger of the two wins: a heading that needs 30 pixels in a table with rows 44 high
    // gives a column 44 wide.
    header->resizeSection(RatingColumn,
                          std::max(header->sectionSizeHint(RatingColumn),
                                   m_taskTable->verticalHeader()->defaultSectionSize()));
}

void CableDetailsWidget::onInstallationDateChanged(QDate date)
{
    m_installationDateLabel->setText(QLocale::system().toString(date, QLocale::ShortFormat));
}

void CableDetailsWidget::onOperationVoltageChanged(double operationVoltage)
{
    // The model holds the peak value in volts, while the caption promises kV rms. An rms value of
    // 12000 V is shown as 12.00, with the decimal sign of the application's locale.
    m_operationVoltageLabel->setText(
        QLocale().toString(UnitConverter::peakToRms(operationVoltage) * 0.001, 'f', 2));
}

void CableDetailsWidget::onCableTypeIdChanged(int)
{
    // The signal's number is not used; the text comes from the cable model, which is null while no
    // cable is set.
    if (m_cableViewModel)
        m_cableTypeLabel->setText(m_cableViewModel->cableTypeText());
}

void CableDetailsWidget::onCableIdChanged(QUuid cableId)
{
    // The filter goes first, so that the columns are then fitted to the tasks of the new cable.
    m_taskFilterModel->filterByCableId(cableId);
    adjustTable();
}

void CableDetailsWidget::onCableLastModifiedChanged(QDateTime lastModified)
{
    QDateTime utc = lastModified;
    // Changes only the label of the time, not its digits: the value is taken as UTC whatever it
    // was marked as. A stored 10:00 becomes 10:00 UTC, and toLocalTime then shows 12:00 in a zone
    // two hours ahead. Without this step a time marked as local would be shown unshifted.
    utc.setTimeSpec(Qt::UTC);
    m_lastModificationLabel->setText(
        QLocale::system().toString(utc.toLocalTime(), QLocale::ShortFormat));
}

namespace {
// An id the cable manager does not find gives an empty name, so the station shows none.
// terminatorName below works the same way.
QString switchGearName(const QUuid& id)
{
    const SwitchGear* gear = CoreContext::instance()->cableManager()->switchGear(id);
    return gear ? gear->name() : QString();
}
QString terminatorName(const QUuid& id)
{
    const Terminator* terminator = CoreContext::instance()->cableManager()->terminator(id);
    return terminator ? terminator->name() : QString();
}
} // namespace

void CableDetailsWidget::onSwitchgearAChanged(QUuid id)
{
    // The cable reports an id, but the station widget takes a name, so it is looked up here. The
    // other three station slots do the same.
    m_stationA->onModelSwitchGearChanged(switchGearName(id));
}

void CableDetailsWidget::onSwitchgearBChanged(QUuid id)
{
    m_stationB->onModelSwitchGearChanged(switchGearName(id));
}

void CableDetailsWidget::onTerminationAChanged(QUuid id)
{
    m_stationA->onModelTerminatorChanged(terminatorName(id));
}

void CableDetailsWidget::onTerminationBChanged(QUuid id)
{
    m_stationB->onModelTerminatorChanged(terminatorName(id));
}

QList<QModelIndex> CableDetailsWidget::selectedRows() const
{
    QItemSelectionModel* selection = m_taskTable->selectionModel();
    // Gives one index per selected row, placed in DateColumn because that cell answers to
    // TaskIdRole. Callers that need another column move along the row with sibling.
    return selection ? selection->selectedRows(DateColumn) : QList<QModelIndex>();
}

QUuid CableDetailsWidget::selectedTaskId() const
{
    const QList<QModelIndex> rows = selectedRows();
    // The table allows a single selected row, so the first one is the only one. A null id means
    // that nothing is selected, and callers check for it.
    return rows.isEmpty() ? QUuid() : rows.first().data(TaskIdRole).toUuid();
}

void CableDetailsWidget::onCloneTaskClicked()
{
    const QUuid id = selectedTaskId();
    if (!id.isNull())
        emit cloneTask(id);
}

void CableDetailsWidget::onResumeTaskClicked()
{
    // Must be set before the call, which reads it to tell a resume from a plain load.
    m_resumeRequest = true;
    loadSelectedTask();
}

void CableDetailsWidget::on_loadTaskButton_clicked()
{
    // Clears what an earlier click on Resume may have left behind.
    m_resumeRequest = false;
    loadSelectedTask();
}

// Loads the selected task for both Load and Resume. A resume ends in the resumeTask signal, sent
// at once if the task is loaded by then and otherwise from onTaskChanged. A plain load goes on to
// the question whether to switch to the report view, unless the configuration answers it. That
// switch happens now if the task is already loaded, or later through armReportSwitch.
void CableDetailsWidget::loadSelectedTask()
{
    const QUuid id = selectedTaskId();
    if (id.isNull())
        return;
    // Copied so that the whole call follows one answer, even if the member changes meanwhile.
    const bool resume = m_resumeRequest;
    // The controller may finish the load before this returns; its verdict is kept for the
    // switch below, which must not follow a failed load.
    bool finished = false;
    bool loaded = false;
    const QMetaObject::Connection probe =
        connect(controller(), &TaskController::finishedLoadingTask, this,
                [&finished, &loaded, id](const QUuid& taskId, bool successfull) {
                    if (taskId != id)
                        return;
                    finished = true;
                    loaded = successfull;
                });
    controller()->loadTask(id, resume);
    // The probe writes to local variables of this call, so it has to be cut before any of the
    // returns below; a later signal would write to variables that no longer exist.
    disconnect(probe);
    Task* task = taskSource() ? taskSource()->task(id) : nullptr;
    if (!task)
        return;
    // Only the latest click counts: a resume still waiting for another task is given up.
    disconnect(m_pendingResume);
    m_pendingResume = {};
    if (task->isLoaded()) {
        if (resume)
            emit resumeTask(id);
    } else {
        // A single change need not mean that the task is loaded, so the connection stays until
        // onTaskChanged sees it loaded or another click replaces it.
        m_pendingResume =
            connect(task, &DataContainer::changed, this, [this, id] { onTaskChanged(id); });
    }
    // A resumed task goes on measuring; the report view has nothing to show for it yet.
    if (resume)
        return;
    bool switchNow = GlobalConfiguration::instance()->alwaysSwitchToReport();
    if (!switchNow) {
        const QSharedPointer<QMessageBox> question = makeSwitchToReportBox(nullptr);
        // The box keeps handling events while it is open, so a load still running can end before
        // the operator answers.
        switchNow = question->exec() == QMessageBox::Yes;
    }
    if (!switchNow)
        return;
    // The load ended inside loadTask and its signal has passed, so waiting for it would never end.
    // After a failure nothing is switched, even if the answer was yes.
    if (finished) {
        if (loaded)
            switchToReport();
        return;
    }
    // The probe was cut before the question, so it cannot tell of a load that ended while the box
    // was open. The controller's present state is therefore checked first, and the switch is armed
    // only if this task is not yet the loaded, current one.
    Task* current = controller()->currentTask();
    if (current && controller()->currentTaskUuid() == id && current->isLoaded())
        switchToReport();
    else
        armReportSwitch(id);
}

bool CableDetailsWidget::askYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, tr("Confirmation required."), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setButtonText(QMessageBox::Yes, tr("Yes"));
    box.setButtonText(QMessageBox::No, tr("No"));
    // No is the default, so pressing Enter by habit does not confirm. Only Yes returns true;
    // closing the box counts as a refusal.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void CableDetailsWidget::on_deleteTaskButton_clicked()
{
    if (!askYesNo(tr("Do you want to remove the selected task?")))
        return;
    // With single selection this runs at most once. If several rows could be selected, deleting
    // one might shift the indexes still to come.
    for (const QModelIndex& row : selectedRows()) {
        const QUuid id = row.data(TaskIdRole).toUuid();
        if (!id.isNull())
            controller()->deleteTask(id);
    }
    // The deleted row may have left another row current or none at all, so the buttons are worked
    // out again.
    onTaskSectionChanged(m_taskTable->selectionModel()->currentIndex(), QModelIndex());
}

void CableDetailsWidget::on_cleanupTaskButton_clicked()
{
    if (!askYesNo(tr("Do you want to cleanup the selected task?")))
        return;
    for (const QModelIndex& row : selectedRows()) {
        const QUuid id = row.data(TaskIdRole).toUuid();
        if (!id.isNull())
            controller()->cleanupTask(id);
    }
    // The cleaned task normally stays the current row, and then no row change is reported that
    // would refresh the buttons.
    onTaskSectionChanged(m_taskTable->selectionModel()->currentIndex(), QModelIndex());
}

void CableDetailsWidget::on_taskTableView_activated(QModelIndex index)
{
    // Any cell of the row can be activated, so the id is fetched from the row's date cell.
    const QUuid id = index.sibling(index.row(), DateColumn).data(TaskIdRole).toUuid();
    // Goes through the button, so that activating a row obeys the same conditions and takes the
    // same path as a click on Load.
    if (!id.isNull() && m_loadButton->isEnabled())
        m_loadButton->click();
}

void CableDetailsWidget::on_showTaskReportButton_clicked()
{
    ReportManager* reports = CoreContext::instance()->reportManager();
    for (const QModelIndex& row : selectedRows()) {
        const QUuid reportId = row.sibling(row.row(), ReportColumn).data(ValueRole).toUuid();
        const Report* report = reports->findReport(reportId);
        // The owning task is needed for the path shown to the operator, so a report without a task
        // is treated like a missing one.
        const Task* owner = report ? report->task() : nullptr;
        if (!owner) {
            qxtLog->error(QStringLiteral("[UI]"), tr("The task has no report to show."));
            continue;
        }
        // The report as the operator finds it in the data folder.
        const QString name =
            QDir::toNativeSeparators(owner->taskPath() + QStringLiteral("/Report.pdf"));
        // Checked ahead of the copy, so the log can tell a missing file from a copy that failed.
        if (!report->pdfExists()) {
            qxtLog->error(QStringLiteral("[UI]"), tr("The report file %1 is missing.").arg(name));
            continue;
        }
        const QString path = reports->temporaryPdfPath(reportId);
        if (path.isEmpty()) {
            qxtLog->error(QStringLiteral("[UI]"),
                          tr("The report %1 could not be copied for showing.").arg(name));
            continue;
        }
        // The viewer opens the temporary copy, while the name set below is the path in the data
        // folder.
        PdfViewerWidget viewer(path, this);
        viewer.setDocumentName(name);
        viewer.exec();
    }
}

void CableDetailsWidget::on_exportTaskReportButton_clicked()
{
    ReportManager* reports = CoreContext::instance()->reportManager();
    for (const QModelIndex& row : selectedRows()) {
        const QUuid reportId = row.sibling(row.row(), ReportColumn).data(ValueRole).toUuid();
        Report* report = reports->findReport(reportId);
        // A row without a report is passed over in silence, while showing a report logs an error
        // in that case.
        if (!report)
            continue;
        FileDialog dialog(FileDialog::Save, this);
        dialog.setWindowTitle(tr("Export Report"));
        dialog.setNameFilter(tr("Report (*.pdf)"));
        // Suggests the name of the stored PDF; cancelling the dialog skips the report.
        dialog.selectFile(QFileInfo(report->pdfFilePath()).fileName());
        if (dialog.exec() != QDialog::Accepted)
            continue;
        const QString target = dialog.selectedFile(true);
        // An empty result means the export failed, which is only logged.
        if (reports->exportReport(reportId, target, true, false).isEmpty())
            qxtLog->warning(QStringLiteral("[CableDetailsWidget]:"),
                            QStringLiteral("Can't export report to"), target);
    }
}
