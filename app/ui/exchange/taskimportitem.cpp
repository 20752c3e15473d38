/*
 * Keeps the import choices of one task and passes the task itself, its cable preparation and its
 * completeness through to a TaskViewModel that the item owns. The setters return early when
 * nothing changes and emit stateChanged otherwise, so a form can write a choice back while it
 * redraws without starting a loop. Only the import mark also emits completeChanged here; other
 * completeness changes are relayed from the model.
 */
#include "ui/exchange/taskimportitem.h"

#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "devices/task.h"
#include "exchange/tasknode.h"
#include "viewmodels/taskviewmodel.h"

TaskImportItem::TaskImportItem(Task* task, const QSharedPointer<TaskNode>& node, bool updateNeeded,
                               QObject* parent)
    : QObject(parent)
    , m_model(new TaskViewModel(this))
    , m_taskId(task ? task->entityId() : QUuid())
    , m_updateNeeded(updateNeeded)
    , m_versionTimes(node && updateNeeded)
    , m_importVersion(updateNeeded)
{
    // Without a node there is no second version to date, so both times stay invalid and node is
    // not dereferenced.
    if (m_versionTimes) {
        m_importTime = node->latestTimestamp();
        if (task)
            m_localTime = task->taskEntity().timestamp();
    }
    // Both connections come before connectTask, so signals raised while the task is attached
    // already reach this item.
    connect(m_model, &TaskViewModel::completeChanged, this, &TaskImportItem::completeChanged);
    connect(m_model, &TaskViewModel::cableIdChanged, this, &TaskImportItem::onCableIdChanged);
    m_model->connectTask(task);
}

TaskImportItem::~TaskImportItem() = default;

Task* TaskImportItem::task() const
{
    return m_model->task();
}

bool TaskImportItem::isComplete() const
{
    return m_model->isComplete();
}

void TaskImportItem::prepareTask(const QUuid& cableId)
{
    m_model->prepareTask(cableId);
}

void TaskImportItem::setCableKnown(bool known)
{
    // The mark is taken off before the box is locked, because selectAll leaves a locked box alone.
    const bool hasCable = m_model->hasCableId();
    if (!hasCable)
        setImportEnabled(false);
    if (m_boxEnabled == (known && hasCable))
        return;
    m_boxEnabled = known && hasCable;
    emit stateChanged();
}

void TaskImportItem::setStationSelectable(bool selectable)
{
    if (m_stationSelectable == selectable)
        return;
    m_stationSelectable = selectable;
    emit stateChanged();
}

void TaskImportItem::setImportEnabled(bool enabled)
{
    if (m_importEnabled == enabled)
        return;
    m_importEnabled = enabled;
    emit stateChanged();
    emit completeChanged();
}

void TaskImportItem::selectAll(bool selected)
{
    if (m_boxEnabled)
        setImportEnabled(selected);
}

void TaskImportItem::setImportVersionChosen(bool chosen)
{
    if (m_importVersion == chosen)
        return;
    m_importVersion = chosen;
    emit stateChanged();
}

void TaskImportItem::onCableIdChanged(const QUuid& cableId)
{
    // The stations of a newly set cable are offered; one the task has already is kept, not
    // chosen again.
    CoreContext* core = CoreContext::existingInstance();
    if (core && core->cableManager()->cable(cableId))
        m_stationSelectable = false;
}
