#include "devices/task.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/jobs/directorydelete.h"
#include "data/pathguard.h"
#include "db/measuremententity.h"
#include "devices/measurement.h"

#include <QDebug>

#include <algorithm>

namespace {

const char Tag[] = "[MeasurementTask]:";

Db::TaskEntity* taskEntityFor(const Db::TaskEntity& entity)
{
    auto* copy = new Db::TaskEntity(entity);
    copy->setSemantic(DataContainerSemanticTask);
    return copy;
}

QList<Measurement*> byCreation(QList<Measurement*> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Measurement* a, const Measurement* b) {
        if (!a || !b)
            return a && !b;
        return a->createdAt() < b->createdAt();
    });
    return list;
}

} // namespace

Task::Task(const Db::TaskEntity& entity, AbstractTaskDataSource* dataSource)
    : Task(taskEntityFor(entity), dataSource)
{}

// The container owns the entity; the task keeps its typed view of it.
Task::Task(Db::TaskEntity* ownedEntity, AbstractTaskDataSource* dataSource)
    : DataContainer(nullptr, ownedEntity, Data())
    , m_taskEntity(ownedEntity)
    , m_dataSource(dataSource)
{
    if (!m_taskEntity->isNull())
        setCreatedAt(m_taskEntity->creationDate());
}

Task::~Task()
{
    emit destroyed(this);
    const auto measurements = m_measurements;
    m_measurements.clear();
    qDeleteAll(measurements);
}

void Task::setSemantic(int) {}

QUuid Task::cableId() const
{
    return m_taskEntity->cableId();
}

QString Task::tester() const
{
    return m_taskEntity->tester();
}

QString Task::taskPath() const
{
    return m_taskEntity->taskPath();
}

void Task::setCableId(const QUuid& cableId)
{
    if (cableId == this->cableId())
        return;
    m_taskEntity->setCableId(cableId);
    emit cableIdChanged(cableId);
    notifyChanged();
}

void Task::setTester(const QString& tester)
{
    if (tester == this->tester())
        return;
    m_taskEntity->setTester(tester);
    emit testerChanged(tester);
    notifyChanged();
}

Measurement* Task::createMeasurement(const QString& relativePath)
{
    return registerMeasurement(new Measurement(relativePath, this));
}

Measurement* Task::registerMeasurement(Measurement* measurement)
{
    if (m_measurements.contains(measurement->uuid())) {
        qWarning() << Tag << "Measurement" << measurement->uuid() << "already added to task"
                   << entityId();
        delete measurement;
        return nullptr;
    }
    m_measurements.insert(measurement->uuid(), measurement);
    emit measurementAdded(measurement->uuid());
    emit measurementListChanged();
    return measurement;
}

Measurement* Task::addMeasurement(const Db::MeasurementEntity& entity)
{
    return registerMeasurement(new Measurement(entity, this));
}

Measurement* Task::measurement(const MeasurementUuid& uuid) const
{
    return m_measurements.value(uuid);
}

QSet<MeasurementUuid> Task::measurementIds() const
{
    QSet<MeasurementUuid> ids;
    for (auto it = m_measurements.cbegin(); it != m_measurements.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

QList<Measurement*> Task::sortedMeasurementList(const QSet<MeasurementUuid>& uuids) const
{
    QList<Measurement*> list;
    for (auto it = m_measurements.cbegin(); it != m_measurements.cend(); ++it) {
        if (uuids.isEmpty() || uuids.contains(it.key()))
            list.append(it.value());
    }
    return byCreation(list);
}

QList<Measurement*> Task::measurementList(const QSet<int>& semantics) const
{
    QList<Measurement*> list;
    for (Measurement* measurement : m_measurements) {
        if (semantics.isEmpty() || (measurement && semantics.contains(measurement->semantic())))
            list.append(measurement);
    }
    return byCreation(list);
}

void Task::removeMeasurement(const MeasurementUuid& uuid)
{
    Measurement* measurement = m_measurements.value(uuid);
    if (!measurement)
        return;
    const QString dataPath = GlobalConfiguration::instance()->dataPath();
    const PathGuard::Verdict verdict =
        PathGuard::checkMeasurement(dataPath, taskPath(), measurement->path());
    if (verdict.allowed)
        CoreContext::instance()->addJob(new Jobs::DirectoryDelete({measurement->path()}, dataPath));
    else if (!measurement->path().isEmpty())
        qWarning().noquote() << Tag << "Could not delete measurement directoy of" << uuid.toString()
                             << ":" << verdict.reason;
    emit measurementRemoving(uuid);
    m_measurements.remove(uuid);
    delete measurement;
    emit measurementListChanged();
}

void Task::cleanupMeasurements()
{
    for (Measurement* measurement : m_measurements.values()) {
        if (measurement && !measurement->isStored())
            removeMeasurement(measurement->uuid());
    }
}

bool Task::isValid() const
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    const Cable* cable = cables ? cables->cable(cableId()) : nullptr;
    return cable && cable->isValid() && !tester().isEmpty();
}
