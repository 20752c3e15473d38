/*
 * Stands between a screen and the task being edited. Edits go down through the setters to the
 * task, and the task's own signals come back up through the relays made in connectTask, so a
 * setter emits nothing itself. The observer holds the current task, and the validator judges it
 * whenever checkComplete runs.
 */
#include "viewmodels/taskviewmodel.h"

#include "cables/validator.h"
#include "core/taskobserver.h"
#include "devices/task.h"

TaskViewModel::TaskViewModel(QObject* parent)
    : QObject(parent)
    , m_observer(new TaskObserver(-1, this))
    , m_testerValidator(new Validator(&m_validator, 0))
    , m_stationValidator(new Validator(&m_validator, 1))
{}

TaskViewModel::~TaskViewModel()
{
    // Both validators were given a pointer to m_validator. Deleting them in the body ends them
    // before that member is destroyed.
    delete m_testerValidator;
    delete m_stationValidator;
}

Task* TaskViewModel::task() const
{
    // Null when no task is set; the callers below all test for it.
    return m_observer->task();
}

bool TaskViewModel::hasCableId() const
{
    const Task* current = task();
    return current && !current->cableId().isNull();
}

QUuid TaskViewModel::stationId() const
{
    const Task* current = task();
    return current ? current->stationId() : QUuid();
}

void TaskViewModel::connectTask(Task* task)
{
    // The old relays go first, so the screen no longer hears the former task. Each new relay is
    // followed by an emit of the current value, which fills the screen without waiting for an
    // edit. With a null task no values are emitted.
    for (const QMetaObject::Connection& relay : qAsConst(m_relays))
        disconnect(relay);
    m_relays.clear();
    m_observer->setTask(task);
    if (task) {
        m_relays << connect(task, &Task::cableIdChanged, this, &TaskViewModel::cableIdChanged);
        connect(task, &Task::cableIdChanged, this, &TaskViewModel::checkComplete);
        emit cableIdChanged(task->cableId());
        m_relays << connect(task, &Task::createdAtChanged, this, &TaskViewModel::createdAtChanged);
        connect(task, &Task::createdAtChanged, this, &TaskViewModel::checkComplete);
        emit createdAtChanged(task->createdAt());
        m_relays << connect(task, &Task::stationIdChanged, this, &TaskViewModel::stationIdChanged);
        connect(task, &Task::stationIdChanged, this, &TaskViewModel::checkComplete);
        emit stationIdChanged(task->stationId());
        m_relays << connect(task, &Task::testerChanged, this, &TaskViewModel::testerChanged);
        connect(task, &Task::testerChanged, this, &TaskViewModel::checkComplete);
        emit testerChanged(task->tester());
        m_relays << connect(task, &Task::persistentMeasurementListChanged, this,
                            &TaskViewModel::measurementStatisticsChanged);
        connect(task, &Task::persistentMeasurementListChanged, this, &TaskViewModel::checkComplete);
        emit measurementStatisticsChanged();
    }
    // The flag must be worked out after the validator has the new task, hence the explicit check
    // at the end.
    m_validator.setTask(task);
    checkComplete();
}

void TaskViewModel::checkComplete()
{
    const bool complete = m_validator.validate();
    // Signals only a real change. The flag starts as false, so a first task that is incomplete
    // emits nothing.
    if (complete == m_complete)
        return;
    m_complete = complete;
    emit completeChanged(complete);
}

void TaskViewModel::prepareTask(QUuid cableId)
{
    if (Task* current = task()) {
        current->setCableId(cableId);
        current->setCable(cableId);
    }
}

void TaskViewModel::setCreatedAt(QDateTime createdAt)
{
    // Like the setters after it, drops the edit when there is no task.
    if (Task* current = task())
        current->setCreatedAt(createdAt);
}

void TaskViewModel::setStationId(QUuid stationId)
{
    if (Task* current = task())
        current->setStationId(stationId);
}

void TaskViewModel::setTester(QString tester)
{
    if (Task* current = task())
        current->setTester(tester);
}

void TaskViewModel::setComment(QString comment)
{
    if (Task* current = task())
        current->setComment(comment);
}

void TaskViewModel::setDeviceUuidList(QSet<ManagedDeviceUuid> deviceUuidList)
{
    if (Task* current = task())
        current->setDeviceUuidList(deviceUuidList);
}

void TaskViewModel::onParameterAdded(ParameterKey) {}

void TaskViewModel::onParameterRemoved(ParameterKey) {}
