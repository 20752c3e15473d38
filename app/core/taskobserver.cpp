/*
 * Maintains the set of a task's measurements that match at least one filter and signals the
 * differences. Filter edits, semantic changes, additions and removals lead to
 * computeChangedMeasurements, which works out the matches afresh and compares them with m_matched.
 * setTask moves the connections from the old task to the new one.
 */
#include "core/taskobserver.h"

#include "devices/measurement.h"
#include "devices/task.h"

TaskObserver::TaskObserver(int observerKey, QObject* parent)
    : DataContainerObserver(observerKey, parent)
{}

TaskObserver::~TaskObserver() = default;

void TaskObserver::setTask(Task* task)
{
    setDataContainer(task);
    // Setting the same task again stops here, so its cable is not reported twice.
    if (task == m_task.data())
        return;
    if (Task* old = m_task.data()) {
        disconnect(old, nullptr, this, nullptr);
        // On a switch between two tasks followers get two signals: first the null id, then the
        // cable of the new task.
        emit cableIdChanged(QUuid(), observerKey());
        // The matched set stays: the next computation with a task reports what went.
        m_task = nullptr;
    }
    if (!task)
        return;

    // Must precede the computations below, which return at once while m_task is null.
    m_task = task;
    emit cableIdChanged(task->cableId(), observerKey());
    for (const MeasurementUuid& uuid : task->measurementIds()) {
        if (Measurement* measurement = task->measurement(uuid)) {
            // The disconnect above covers only the task, so a measurement may still be connected
            // when its task is set again; UniqueConnection prevents a second connection.
            connect(measurement, &DataContainer::semanticChanged, this,
                    &TaskObserver::computeChangedMeasurements, Qt::UniqueConnection);
            // The first call already examines all measurements of the task; later ones signal only
            // what changed since.
            computeChangedMeasurements();
        }
    }
    connect(task, &Task::cableIdChanged, this, &TaskObserver::onCableIdChanged,
            Qt::UniqueConnection);
    connect(task, &Task::measurementAdded, this, &TaskObserver::onMeasurementAdded,
            Qt::UniqueConnection);
    connect(task, &Task::measurementRemoving, this, &TaskObserver::onMeasurementRemoving,
            Qt::UniqueConnection);
    // Once a measurement is gone another one may have become the newest of its kind.
    connect(task, &Task::measurementListChanged, this, &TaskObserver::computeChangedMeasurements,
            Qt::UniqueConnection);
    connect(task, &Task::destroyed, this, &TaskObserver::onDestroyed, Qt::UniqueConnection);
}

void TaskObserver::addMeasurementFilter(const MeasurementFilter& filter)
{
    if (m_filters.contains(filter))
        return;
    m_filters.insert(filter);
    computeChangedMeasurements();
}

void TaskObserver::addMeasurementFilters(const QSet<DataContainer*>& measurements)
{
    for (const DataContainer* measurement : measurements) {
        // Each new filter triggers its own computation, so adding several may send
        // measurementsChanged several times.
        if (measurement)
            addMeasurementFilter(MeasurementFilter(measurement->entityId()));
    }
}

void TaskObserver::setMeasurementFilters(const QSet<MeasurementFilter>& filters)
{
    if (filters == m_filters)
        return;
    m_filters = filters;
    computeChangedMeasurements();
}

void TaskObserver::clearMeasurementFilters()
{
    m_filters.clear();
    if (!m_matched.isEmpty())
        computeChangedMeasurements();
}

void TaskObserver::onCableIdChanged(const QUuid& cableId)
{
    emit cableIdChanged(cableId, observerKey());
}

void TaskObserver::onMeasurementAdded(const MeasurementUuid& measurementUuid)
{
    // A measurement that was announced as leaving and is added again may match again.
    m_leaving.remove(measurementUuid);
    Task* task = m_task.data();
    Measurement* measurement = task ? task->measurement(measurementUuid) : nullptr;
    if (!measurement)
        return;
    connect(measurement, &DataContainer::semanticChanged, this,
            &TaskObserver::computeChangedMeasurements, Qt::UniqueConnection);
    computeChangedMeasurements();
}

void TaskObserver::onMeasurementRemoving(const MeasurementUuid& measurementUuid)
{
    // The task announces a measurement before it lets it go; from here on it matches nothing,
    // so that followers let go of it while they can still look it up.
    m_leaving.insert(measurementUuid);
    computeChangedMeasurements();
}

void TaskObserver::computeChangedMeasurements()
{
    const Task* task = m_task.data();
    if (!task)
        return;
    const QSet<MeasurementUuid> ids = task->measurementIds();
    // Forgets ids the task no longer lists, so the set holds only departures still in progress.
    m_leaving.intersect(ids);
    QSet<MeasurementUuid> current;
    for (const MeasurementUuid& uuid : ids) {
        const Measurement* measurement = task->measurement(uuid);
        if (!measurement || m_leaving.contains(uuid))
            continue;
        for (const MeasurementFilter& filter : std::as_const(m_filters)) {
            // One matching filter suffices; without filters nothing matches.
            if (filter.matches(*task, *measurement)) {
                current.insert(uuid);
                break;
            }
        }
    }
    bool reported = false;
    // Walks over a copy because m_matched shrinks inside the loop. With A and B matched before and
    // B and C now, A is reported as removed, then C as added, followed by a single
    // measurementsChanged.
    for (const MeasurementUuid& uuid : QSet<MeasurementUuid>(m_matched)) {
        if (!current.contains(uuid)) {
            m_matched.remove(uuid);
            emit measurementRemoving(uuid, observerKey());
            reported = true;
        }
    }
    for (const MeasurementUuid& uuid : std::as_const(current)) {
        if (!m_matched.contains(uuid)) {
            m_matched.insert(uuid);
            emit measurementAdded(uuid, observerKey());
            reported = true;
        }
    }
    if (reported)
        emit measurementsChanged(observerKey());
}

void TaskObserver::onDestroyed(Task*)
{
    setTask(nullptr);
}
