/*
 * Passes on those rows of a TaskListViewModel that clear the base class's own filter, the cable
 * choice, an optional persistence test and a completeness test. setSourceModel looks up the
 * columns these tests read; filterAcceptsRow then takes ids from the cells and asks the task
 * manager for the task behind a row. The filter setters share one pattern: return if nothing
 * changes, store the new value, invalidate, then analyse the tasks that are now visible.
 */
#include "viewmodels/taskfilterlistviewmodel.h"

#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "viewmodels/tasklistviewmodel.h"

#include <QDateTime>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[TaskFilterListViewModel]:";

// These ids must match the cells TaskListViewModel fills: column 2 carries the task id and column
// 6 the cable id, both under RowIdRole, and column 4 the persistent flag under ValueRole. Column 6
// displays the station's city, so the cable has to be read by role, not by text.
constexpr int TaskIdColumnId = 2;
constexpr int PersistentColumnId = 4;
constexpr int CableColumnId = 6;

} // namespace

TaskFilterListViewModel::TaskFilterListViewModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    setSortRole(AbstractListViewModel::SortRole);
    connect(CoreContext::instance()->taskManager(), &TaskManager::reloadFinished, this,
            &TaskFilterListViewModel::analyzeVisibleTasks);
}

void TaskFilterListViewModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    auto* list = qobject_cast<TaskListViewModel*>(sourceModel);
    if (!list) {
        qxtLog->warning(Tag, "SourceModel must be of type TaskListViewModel!");
        return;
    }
    // The columns are looked up before the base class takes the model, because once it is attached
    // filterAcceptsRow can run and reads them. A model of another type was turned away above,
    // which leaves the former source in place.
    m_cableColumn = list->column(CableColumnId);
    if (m_cableColumn == -1)
        qxtLog->warning(Tag, "Can't find cable location column!");
    m_persistentColumn = list->column(PersistentColumnId);
    if (m_persistentColumn == -1)
        qxtLog->warning(Tag, "Can't find task persistent column!");
    m_taskIdColumn = list->column(TaskIdColumnId);
    if (m_taskIdColumn == -1)
        qxtLog->warning(Tag, "Can't find task id column!");
    QSortFilterProxyModel::setSourceModel(sourceModel);
}

Task* TaskFilterListViewModel::task(const QUuid& taskId) const
{
    // Needs a source model, but does not test the filter: the id of a hidden row is answered too.
    if (!qobject_cast<TaskListViewModel*>(sourceModel()))
        return nullptr;
    return CoreContext::instance()->taskManager()->task(taskId);
}

bool TaskFilterListViewModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* list = qobject_cast<const TaskListViewModel*>(sourceModel());
    if (!list) {
        qxtLog->warning(Tag, "Filtering aborted! TaskListViewModel is not accessible.");
        return true;
    }
    if (!QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return false;
    if (m_cableIds.isEmpty())
        return false;
    const QUuid cableId = list->index(sourceRow, m_cableColumn, sourceParent)
                              .data(AbstractListViewModel::RowIdRole)
                              .toUuid();
    if (cableId.isNull())
        qxtLog->warning(Tag, "Invalid cableId used for filter: ", cableId.toString());
    else if (!m_cableIds.contains(cableId))
        return false;
    if (m_onlyPersistent && !list->index(sourceRow, m_persistentColumn, sourceParent)
                                 .data(TaskListViewModel::ValueRole)
                                 .toBool())
        return false;
    const QUuid taskId = list->index(sourceRow, m_taskIdColumn, sourceParent)
                             .data(AbstractListViewModel::RowIdRole)
                             .toUuid();
    // Completeness is asked of the live task, not read from a cell. A row whose task the manager
    // no longer knows is hidden.
    const Task* found = CoreContext::instance()->taskManager()->task(taskId);
    return found && found->isComplete();
}

bool TaskFilterListViewModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant leftValue = left.data(sortRole());
    if (leftValue.userType() == QMetaType::QDateTime)
        return leftValue.toDateTime() < right.data(sortRole()).toDateTime();
    return QString::localeAwareCompare(left.data(Qt::DisplayRole).toString(),
                                       right.data(Qt::DisplayRole).toString()) < 0;
}

void TaskFilterListViewModel::filterByCableId(QUuid cableId)
{
    if (m_cableIds.size() == 1 && m_cableIds.first() == cableId)
        return;
    filterByCableId(QVector<QUuid>{cableId});
}

void TaskFilterListViewModel::filterByCableId(QVector<QUuid> cableIds)
{
    if (cableIds.size() == m_cableIds.size()) {
        bool same = true;
        for (const QUuid& id : qAsConst(cableIds))
            same = same && m_cableIds.contains(id);
        if (same)
            return;
    }
    // filterAcceptsRow reads this list during invalidation, so it is stored first; the analysis
    // comes last because it walks the rows left by the new filter.
    m_cableIds = cableIds;
    invalidateFilter();
    analyzeVisibleTasks();
}

void TaskFilterListViewModel::filterTransientTasks(bool enable)
{
    if (enable == m_onlyPersistent)
        return;
    m_onlyPersistent = enable;
    invalidateFilter();
    analyzeVisibleTasks();
}

void TaskFilterListViewModel::analyzeVisibleTasks()
{
    if (m_cableIds.isEmpty())
        return;
    TaskManager* tasks = CoreContext::instance()->taskManager();
    // rowCount() is read again on each pass, so the index stays in range if rows leave during the
    // loop.
    for (int row = 0; row < rowCount(); ++row) {
        const QUuid taskId =
            index(row, m_taskIdColumn).data(AbstractListViewModel::RowIdRole).toUuid();
        if (Task* task = tasks->task(taskId))
            task->analyze();
    }
}
