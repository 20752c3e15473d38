/*
 * Lets the user tick cables and tasks and works out how many bytes the ticked tasks hold.
 * m_checkedCables and m_checkedTasks hold the choice, and updateTaskRows rewrites the check marks
 * of the task table from them when the model or the choice changes. A changed choice also goes
 * through updateStatusLabel, which queues tasks without a known size for walkSizes to read in
 * slices. showStatus sums the sizes, sets the labels and passes the total to the session.
 */
#include "ui/exchange/dataexportconfigurationpage.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "devices/task.h"
#include "exchange/dataexportsession.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/splitter.h"
#include "viewmodels/taskfilterlistviewmodel.h"
#include "viewmodels/tasklistviewmodel.h"

#include "ui_dataexportconfigurationpage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QVector>

#include <utility>

namespace {

constexpr int CheckColumn = 0;
constexpr int CableNumberColumn = 1;
constexpr int TaskColumn = 2;
constexpr int TesterColumn = 3;
constexpr int CableColumn = 6;
// This role gives the task's id in TaskColumn and the cable's id in CableColumn, in the task list
// as well as in the filter on top of it. Hidden columns can be read too.
constexpr int RowIdRole = Qt::UserRole + 1;

// Selections from these sizes on are worth a second look before they go onto a stick.
constexpr qint64 InfoMarkBytes = 10740000000LL;
constexpr qint64 WarningMarkBytes = 32210000000LL;
// A size this small says nothing useful.
constexpr qint64 SmallestShownBytes = 99;

// What an export copies of a task: the files of its measurement folders, one level down.
QStringList measurementFolders(const Task* task)
{
    QStringList folders;
    // An empty path must stop here: filePath() would return the data folder itself, and the
    // folders in it would be counted as measurements of this task.
    const QString folder = task ? task->taskEntity().taskPath() : QString();
    if (folder.isEmpty())
        return folders;
    const QDir taskDir(QDir(GlobalConfiguration::instance()->dataPath()).filePath(folder));
    const QFileInfoList measurements =
        taskDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& measurement : measurements)
        folders << measurement.absoluteFilePath();
    return folders;
}

std::unique_ptr<QDirIterator> filesOf(const QString& folder)
{
    return std::make_unique<QDirIterator>(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
}

} // namespace

DataExportConfigurationPage::DataExportConfigurationPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataExportConfigurationPage>())
    , m_sizer(this, [this] {
        if (!isSizing())
            return false;
        if (walkSizes())
            return true;
        showStatus();
        return false;
    })
{
    m_form->setupUi(this);
    m_taskFilter = new TaskFilterListViewModel(this);
    m_taskList = new TaskListViewModel(this);
    m_taskFilter->setSourceModel(m_taskList);
    m_taskFilter->filterByCableId(QUuid());
    m_form->taskSelectionView->setModel(m_taskFilter);
    m_header = new SelectAllHeaderView(Qt::Horizontal, m_form->taskSelectionView);
    m_header->setHighlightSections(false);

    // A task that loads or changes refreshes its row: only that row's mark is set again (a walk
    // over every row for each of them made an export of hundreds of tasks stall in its start).
    connect(m_taskFilter, &QAbstractItemModel::dataChanged, this,
            &DataExportConfigurationPage::onTaskRowsChanged);
    // A refreshed task list makes its rows afresh, unchecked; the marks follow the choice.
    connect(m_taskFilter, &QAbstractItemModel::modelReset, this,
            &DataExportConfigurationPage::updateTaskFilter);
    connect(m_taskFilter, &QAbstractItemModel::rowsInserted, this,
            &DataExportConfigurationPage::updateTaskFilter);
    connect(m_taskFilter, &QAbstractItemModel::layoutChanged, this,
            &DataExportConfigurationPage::updateTaskFilter);
    connect(m_form->taskSelectionView, &QAbstractItemView::clicked, this,
            &DataExportConfigurationPage::onTaskClicked);
    connect(m_form->showAllTasksCheckbox, &QAbstractButton::clicked, this,
            &DataExportConfigurationPage::updateTaskFilter);
    CableListWidget* cables = m_form->cableSelectionView;
    connect(cables, &CableListWidget::cableSelectionChanged, this,
            &DataExportConfigurationPage::updateTaskFilter);
    connect(cables, &CableListWidget::cableChecked, this,
            &DataExportConfigurationPage::onCableChecked);
    connect(cables, &CableListWidget::cableUnchecked, this,
            &DataExportConfigurationPage::onCableUnchecked);

    cables->setReloadOnShow(false);
    cables->setSelectAllVisible(false);
    cables->setMultipleCheckAllowed(true);

    // DataExportWizard::initializePage does not forward to the pages as QWizard's own method does,
    // so this call is what sets up the columns and the header.
    initializePage();
}

DataExportConfigurationPage::~DataExportConfigurationPage() = default;

void DataExportConfigurationPage::setExportSession(QObject* session)
{
    // Passing nullptr for signal and slot drops each connection from the old session to this page.
    // An object that is no DataExportSession is stored too, but isComplete() is then false.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    auto* exportSession = qobject_cast<DataExportSession*>(session);
    if (exportSession) {
        connect(exportSession, &DataExportSession::configurationChanged, this,
                &QWizardPage::completeChanged);
        exportSession->createConfigurationWidget(m_form->configurationWidget->layout());
    }
    emit completeChanged();
}

void DataExportConfigurationPage::initializePage()
{
    CableListWidget* cables = m_form->cableSelectionView;
    cables->setColumnsVisible({0, 1}, true);
    cables->setColumnsVisible({4, 5, 6, 7, 8, 10, 11}, false);
    cables->setDetailsConfirmable(false);
    cables->clearSelection();

    TableView* view = m_form->taskSelectionView;
    view->setHorizontalHeader(m_header);
    view->setDense();
    connect(m_header, &SelectAllHeaderView::selectAllChanged, this,
            &DataExportConfigurationPage::onSelectAllChanged, Qt::UniqueConnection);
    for (int column = 0; column < m_taskFilter->columnCount(); ++column)
        view->setColumnHidden(column, column != CheckColumn && column != TaskColumn &&
                                          column != TesterColumn);
    // The order matters: the call without a column sets every section to Stretch, so Fixed for the
    // check column has to follow, and Fixed lets the width of 28 hold.
    m_header->setSectionResizeMode(QHeaderView::Stretch);
    m_header->setSectionResizeMode(CheckColumn, QHeaderView::Fixed);
    view->setColumnWidth(CheckColumn, 28);

    view->style()->unpolish(view);
    view->style()->polish(view);
    view->setSortingEnabled(true);
    view->sortByColumn(TaskColumn, Qt::DescendingOrder);
    updateStatusLabel();
}

void DataExportConfigurationPage::showEvent(QShowEvent* event)
{
    QWizardPage::showEvent(event);
    if (m_splitDone)
        return;
    m_splitDone = true;
    // Once the splitter has made its own first split: the cable side gets the room its search
    // row asks for, the task table keeps its texts on two lines in what is left.
    QTimer::singleShot(0, this, [this] {
        Splitter* split = m_form->splitView;
        const int total = split->width() - split->handleWidth();
        // The cable side gets at least a third and at most three fifths. With a total of 900 the
        // bounds are 300 and 540: a hint of 420 is kept, 250 becomes 300 and 700 becomes 540.
        const int cables = qBound(total / 3, m_form->cableFrame->sizeHint().width(), total * 3 / 5);
        split->setSizes({cables, total - cables});
    });
}

bool DataExportConfigurationPage::isComplete() const
{
    auto* session = qobject_cast<DataExportSession*>(m_session.data());
    return session && session->isValid() &&
           (!m_checkedCables.isEmpty() || !m_checkedTasks.isEmpty()) && !isSizing();
}

QUuid DataExportConfigurationPage::rowTask(int row) const
{
    return m_taskFilter->index(row, TaskColumn).data(RowIdRole).toUuid();
}

QUuid DataExportConfigurationPage::rowCable(int row) const
{
    return m_taskFilter->index(row, CableColumn).data(RowIdRole).toUuid();
}

// Checking a cable chooses none of its tasks; it widens what the task table can list, and the
// tasks are ticked there.
void DataExportConfigurationPage::onCableChecked(QUuid cableId)
{
    m_checkedCables.insert(cableId);
    updateStatusLabel();
    updateTaskFilter();
    emit completeChanged();
}

// Takes the cable and its tasks out of the choice together. Both must be gone before
// updateTaskFilter runs: a listed task that is still chosen would put its cable back into
// m_checkedCables.
void DataExportConfigurationPage::onCableUnchecked(QUuid cableId)
{
    m_checkedCables.remove(cableId);
    {
        // Without the blocker, clearing the header's box could run onSelectAllChanged(false) and
        // drop the listed tasks of other cables as well.
        const QSignalBlocker blocker(m_header);
        m_header->setSelectAll(false);
    }
    // Every task of the cable leaves the export, also one whose row the list has refreshed.
    m_updatingFilter = true;
    // Walks the source list, as the filter may be showing another cable. m_updatingFilter is set
    // meanwhile, so the dataChanged of a cleared mark does not refilter in the middle of the loop.
    for (int row = 0; row < m_taskList->rowCount(); ++row) {
        if (m_taskList->index(row, CableColumn).data(RowIdRole).toUuid() != cableId)
            continue;
        const QModelIndex check = m_taskList->index(row, CheckColumn);
        const QUuid taskId = m_taskList->index(row, TaskColumn).data(RowIdRole).toUuid();
        if (check.data(Qt::CheckStateRole).toInt() == Qt::Unchecked &&
            !m_checkedTasks.contains(taskId))
            continue;
        m_taskList->setData(check, Qt::Unchecked, Qt::CheckStateRole);
        m_checkedTasks.remove(taskId);
        const QModelIndex shown = m_taskFilter->mapFromSource(check);
        if (shown.isValid())
            m_form->taskSelectionView->update(shown);
    }
    m_updatingFilter = false;
    updateTaskFilter();
    updateStatusLabel();
    emit completeChanged();
}

void DataExportConfigurationPage::onTaskClicked(const QModelIndex& currentIndex)
{
    if (currentIndex.column() == CheckColumn) {
        // Both ids are read first, because checking the cable can change the filter and with it
        // the row behind currentIndex.
        const QUuid taskId = rowTask(currentIndex.row());
        const QUuid cableId = rowCable(currentIndex.row());
        if (m_checkedTasks.contains(taskId)) {
            m_checkedTasks.remove(taskId);
        } else {
            m_form->cableSelectionView->setCableCheckState(cableId, Qt::Checked);
            m_checkedTasks.insert(taskId);
        }
        updateTaskFilter();
        updateStatusLabel();
    }
    emit completeChanged();
}

// Acts on the rows the filter lists now; chosen tasks that are not listed stay chosen. The loop
// touches just the set and one updateTaskFilter then writes the marks, so rows do not shift while
// they are being read.
void DataExportConfigurationPage::onSelectAllChanged(bool selected)
{
    for (int row = 0; row < m_taskFilter->rowCount(); ++row) {
        const QUuid taskId = rowTask(row);
        if (selected)
            m_checkedTasks.insert(taskId);
        else
            m_checkedTasks.remove(taskId);
    }
    updateTaskFilter();
    updateStatusLabel();
}

void DataExportConfigurationPage::updateTaskFilter()
{
    updateTaskRows(0, -1);
}

void DataExportConfigurationPage::onTaskRowsChanged(const QModelIndex& topLeft,
                                                    const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        updateTaskRows(0, -1);
    else
        updateTaskRows(topLeft.row(), bottomRight.row());
}

void DataExportConfigurationPage::updateTaskRows(int first, int last)
{
    // Our own check marks come back through dataChanged.
    if (m_updatingFilter)
        return;
    m_updatingFilter = true;
    // Kept to compare after refiltering: if the cables differ, the given row numbers belong to the
    // former rows, so the range is widened to the whole table. A change reported for row 3 while
    // the filter goes from one cable to two thus refreshes rows 0 to rows - 1.
    const QVector<QUuid> filteredBefore = m_taskFilter->cableIds();
    TableView* view = m_form->taskSelectionView;
    // With the box ticked the table lists the tasks of all checked cables, and from two cables on
    // the number column tells them apart. Otherwise it follows the current cable, provided that
    // some cable is checked.
    if (m_form->showAllTasksCheckbox->isChecked() && !m_checkedCables.isEmpty()) {
        QVector<QUuid> ids;
        ids.reserve(m_checkedCables.size());
        for (const QUuid& id : qAsConst(m_checkedCables))
            ids.append(id);
        m_taskFilter->filterByCableId(ids);
        view->setColumnHidden(CableNumberColumn, m_checkedCables.size() < 2);
    } else {
        if (!m_checkedCables.isEmpty())
            m_taskFilter->filterByCableId(m_form->cableSelectionView->currentCableId());
        else
            m_taskFilter->filterByCableId(QVector<QUuid>());
        view->setColumnHidden(CableNumberColumn, true);
    }

    const int rows = m_taskFilter->rowCount();
    if (last < 0 || m_taskFilter->cableIds() != filteredBefore) {
        first = 0;
        last = rows - 1;
    }
    // Setting a mark can make the filter move or drop rows. Persistent indexes follow their rows
    // through that and turn invalid when a row goes, where plain row numbers could point at
    // another task.
    QList<QPersistentModelIndex> cells;
    for (int row = qMax(first, 0); row <= qMin(last, rows - 1); ++row)
        cells.append(m_taskFilter->index(row, CheckColumn));
    QSet<QUuid> cablesToCheck;
    for (const QPersistentModelIndex& cell : qAsConst(cells)) {
        if (!cell.isValid())
            continue;
        const QUuid taskId = rowTask(cell.row());
        const bool checked = m_checkedTasks.contains(taskId);
        const int state = checked ? Qt::Checked : Qt::Unchecked;
        if (cell.data(Qt::CheckStateRole).toInt() != state)
            m_taskFilter->setData(cell, state, Qt::CheckStateRole);
        const QUuid cableId = rowCable(cell.row());
        if (checked && !m_checkedCables.contains(cableId))
            cablesToCheck.insert(cableId);
    }
    m_updatingFilter = false;
    // Done after the guard is released: setCableCheckState may come back through onCableChecked,
    // whose updateTaskFilter has to run. The ids sit in a local set, so such a nested call cannot
    // disturb this loop.
    for (const QUuid& cableId : qAsConst(cablesToCheck)) {
        m_checkedCables.insert(cableId);
        m_form->cableSelectionView->setCableCheckState(cableId, Qt::Checked);
    }
}

// Counts in one go when the size is not kept yet, so a large task blocks the caller; walkSizes is
// the sliced way to the same number. A task without folders gets 0, which is kept as well.
qint64 DataExportConfigurationPage::taskSize(const QUuid& taskId)
{
    const auto cached = m_taskSizes.constFind(taskId);
    if (cached != m_taskSizes.constEnd())
        return cached.value();
    qint64 bytes = 0;
    for (const QString& folder : measurementFolders(m_taskFilter->task(taskId))) {
        const std::unique_ptr<QDirIterator> files = filesOf(folder);
        while (files->hasNext()) {
            files->next();
            bytes += files->fileInfo().size();
        }
    }
    m_taskSizes.insert(taskId, bytes);
    return bytes;
}

// Each turn does one small step, so the time is checked often: pick a task, open a folder, add a
// file or store the sum. For one folder with files of 10 and 20 bytes and another with 5 bytes
// that is pick, open, 10, 20, open, 5, store 35: seven turns. The position lives in members and so
// survives the end of a slice.
bool DataExportConfigurationPage::walkSizes()
{
    while (m_sizer.hasTime()) {
        // A task left out meanwhile is not counted on.
        if (!m_walkTask.isNull() && !m_checkedTasks.contains(m_walkTask)) {
            m_walkTask = QUuid();
            m_walkFiles.reset();
        }
        if (m_walkTask.isNull()) {
            // m_queued mirrors m_unsized for quick lookup, so an id leaves both together;
            // otherwise updateStatusLabel would not queue the task again when it is chosen later.
            // Entries no longer chosen, or sized by taskSize meanwhile, are skipped.
            while (!m_unsized.empty() && m_walkTask.isNull()) {
                const QUuid next = m_unsized.front();
                m_unsized.pop_front();
                m_queued.remove(next);
                if (m_checkedTasks.contains(next) && !m_taskSizes.contains(next))
                    m_walkTask = next;
            }
            if (m_walkTask.isNull())
                return false;
            m_walkFolders = measurementFolders(m_taskFilter->task(m_walkTask));
            m_walkBytes = 0;
        } else if (m_walkFiles && m_walkFiles->hasNext()) {
            m_walkFiles->next();
            m_walkBytes += m_walkFiles->fileInfo().size();
        } else if (!m_walkFolders.isEmpty()) {
            m_walkFiles = filesOf(m_walkFolders.takeFirst());
        } else {
            m_walkFiles.reset();
            // taskSize may have counted this task while the walk was under way; its value then
            // stays.
            if (!m_taskSizes.contains(m_walkTask))
                m_taskSizes.insert(m_walkTask, m_walkBytes);
            m_walkTask = QUuid();
        }
    }
    return true;
}

void DataExportConfigurationPage::updateStatusLabel()
{
    // A task whose size is kept, being walked or already queued is passed over, so calling this
    // again for the same choice queues nothing twice.
    for (const QUuid& taskId : qAsConst(m_checkedTasks)) {
        if (!m_taskSizes.contains(taskId) && taskId != m_walkTask && !m_queued.contains(taskId)) {
            m_unsized.push_back(taskId);
            m_queued.insert(taskId);
        }
    }
    if (isSizing()) {
        // This pass counts what it has time for; the slices of the next passes the rest.
        m_sizer.open();
        if (walkSizes()) {
            m_sizer.schedule();
            m_form->statusLabel->setText(
                statusText(m_checkedTasks.size(), m_checkedCables.size(), 0, false));
            m_form->statusLabel->show();
            // Tells the wizard once per wait: later calls find the flag set, until showStatus
            // clears it and reports the end.
            if (!std::exchange(m_sizingTold, true))
                emit completeChanged();
            return;
        }
    }
    showStatus();
}

QString DataExportConfigurationPage::statusText(int tasks, int cables, qint64 bytes,
                                                bool sized) const
{
    // For 3 tasks of 2 cables, 99 bytes give the text without a size and 100 bytes the one with
    // it. Two cables without tasks give the cable count alone, and an empty choice gives an empty
    // text.
    if (tasks > 0 && cables > 0) {
        if (sized && bytes > SmallestShownBytes)
            return tr("%1 task(s) of %2 cable(s) with %3 selected")
                .arg(QString::number(tasks), QString::number(cables),
                     UnitConverter::byteSizeText(bytes, true));
        return tr("%1 task(s) of %2 cable(s) selected")
            .arg(QString::number(tasks), QString::number(cables));
    }
    if (tasks == 0 && cables > 0)
        return tr("%1 cable(s) selected").arg(QString::number(cables));
    return QString();
}

void DataExportConfigurationPage::showStatus()
{
    qint64 bytes = 0;
    for (const QUuid& taskId : qAsConst(m_checkedTasks))
        bytes += taskSize(taskId);
    m_form->statusLabel->setText(
        statusText(m_checkedTasks.size(), m_checkedCables.size(), bytes, true));
    m_form->statusLabel->show();
    // The two labels exclude each other: 10740000000 bytes show the info label, 32210000000 the
    // warning label instead, and one byte below the first mark shows neither.
    m_form->fileSizeInfoLabel->setVisible(bytes >= InfoMarkBytes && bytes < WarningMarkBytes);
    m_form->fileSizeWarningLabel->setVisible(bytes >= WarningMarkBytes);

    if (auto* session = qobject_cast<DataExportSession*>(m_session.data()))
        session->setExportSize(bytes);
    if (std::exchange(m_sizingTold, false))
        emit completeChanged();
}
