#include "devices/task.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/jobs/directorydelete.h"
#include "data/jobs/taskjobs.h"
#include "data/pathguard.h"
#include "db/measuremententity.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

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

Measurement* Task::addNewMeasurement()
{
    const QDir dataFolder(GlobalConfiguration::instance()->dataPath());
    QString relativePath;
    QString absolutePath;
    do {
        const QStringList pieces =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().split(QLatin1Char('-'));
        const QString shortId = pieces.isEmpty() ? QStringLiteral("XXXXXXXX") : pieces.first();
        const QString name = QStringLiteral("M_%1_%2").arg(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss")), shortId);
        relativePath = QDir(taskPath()).filePath(name);
        absolutePath = dataFolder.absoluteFilePath(relativePath);
    } while (QFileInfo::exists(absolutePath));

    const PathGuard::Verdict verdict =
        PathGuard::checkMeasurement(dataFolder.absolutePath(), taskPath(), relativePath);
    if (!verdict.allowed || !PathGuard::makeFolder(verdict)) {
        qWarning() << Tag << "Could not create measurement directory" << absolutePath;
        return nullptr;
    }
    QFile mark(QDir(absolutePath).filePath(QStringLiteral(".tmp")));
    if (!mark.open(QIODevice::ReadWrite)) {
        qWarning() << Tag << "Can't create .tmp file in" << absolutePath;
        return nullptr;
    }
    mark.close();
    return createMeasurement(relativePath);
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
    connect(measurement, &Measurement::saved, this, &Task::onMeasurementSaved);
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
        if (!measurement || measurement->isStored())
            continue;
        if (!measurement->mayBeDiscarded()) {
            qWarning().noquote() << Tag << "Kept unsaved measurement" << measurement->path()
                                 << "for recovery";
            continue;
        }
        removeMeasurement(measurement->uuid());
    }
}

void Task::freeMeasurements()
{
    if (m_loading)
        return;
    if (!m_measurements.isEmpty()) {
        bool anyStored = false;
        for (auto it = m_measurements.cbegin(); it != m_measurements.cend(); ++it) {
            anyStored = anyStored || (it.value() && it.value()->isStored());
            emit measurementRemoving(it.key());
        }
        const QList<Measurement*> dropped = m_measurements.values();
        m_measurements.clear();
        for (Measurement* measurement : dropped) {
            if (!measurement)
                continue;
            if (measurement->mayBeDiscarded()) {
                measurement->deleteLater();
                continue;
            }
            // Its save must still report, and a failed one keeps the object for the operator.
            QPointer<Measurement> guarded(measurement);
            connect(measurement, &Measurement::saved, this, [guarded] {
                if (guarded)
                    guarded->deleteLater();
            });
        }
        emit measurementListChanged();
        if (anyStored)
            emit persistentMeasurementListChanged();
    }
    m_loaded = false;
    notifyChanged();
}

QHash<int, Measurement*>
Task::latestMeasurementsPerPhase(const std::function<bool(const Measurement*)>& predicate) const
{
    QHash<int, Measurement*> latest;
    if (!predicate) {
        qWarning() << Tag << "predicate is 0!";
        return latest;
    }
    const QList<Measurement*> ordered = sortedMeasurementList();
    for (auto it = ordered.crbegin(); it != ordered.crend(); ++it) {
        Measurement* measurement = *it;
        if (!measurement || !predicate(measurement) || !measurement->data())
            continue;
        const QSet<int> phases = measurement->data()->phaseIds();
        if (phases.size() >= 2 && phases.contains(1000)) {
            qWarning() << Tag << "Detected invalid measurement" << measurement->uuid()
                       << "with PhaseAll intermixed phases! Skipping...";
            continue;
        }
        for (int phase : phases) {
            if (!latest.contains(phase))
                latest.insert(phase, measurement);
        }
    }
    return latest;
}

void Task::updateCalibrationParameters()
{
    static const QSet<int> lengthAndVelocity{9, 10};
    removeParameters(lengthAndVelocity, -1);
    const QHash<int, Measurement*> calibrations =
        latestMeasurementsPerPhase([](const Measurement* m) { return m->isCalibration(); });
    for (auto it = calibrations.cbegin(); it != calibrations.cend(); ++it)
        assignParameters(it.value(), lengthAndVelocity, it.key());
}

void Task::enableAnlayze()
{
    m_analyzeEnabled = true;
}

void Task::disableAnalyze()
{
    m_analyzeEnabled = false;
}

void Task::onMeasurementSaved(MeasurementUuid measurementUuid)
{
    emit persistentMeasurementListChanged();
    updateCalibrationParameters();
    if (m_measurements.contains(measurementUuid) && m_analyzeEnabled)
        analyze();
}

void Task::analyze()
{
    m_measurementSemanticInfo.clear();
    m_operationModes.clear();
    auto* job = new Jobs::TaskAnalyze(taskEntity(), GlobalConfiguration::instance()->dataPath());
    connect(job, &Jobs::TaskAnalyze::finished, this, &Task::onAnalyzedJobFinished);
    CoreContext::instance()->addJob(job);
}

void Task::setMeasurementSemanticInfo(const MeasurementSemanticInfo& info)
{
    if (info == m_measurementSemanticInfo)
        return;
    m_measurementSemanticInfo = info;
    notifyChanged();
}

void Task::setOperationModes(const OperationModeHash& modes)
{
    if (modes == m_operationModes)
        return;
    m_operationModes = modes;
    notifyChanged();
}

void Task::onAnalyzedJobFinished(MeasurementSemanticInfo measurementSemanticInfo,
                                 OperationModeHash operationModes,
                                 QStringList invalidMeasurementPaths, bool isTaskValid)
{
    Q_UNUSED(isTaskValid)
    setMeasurementSemanticInfo(measurementSemanticInfo);
    setOperationModes(operationModes);

    GlobalConfiguration* config = GlobalConfiguration::instance();
    CoreContext* core = CoreContext::existingInstance();
    const TaskController* controller = core ? core->taskController() : nullptr;
    if (!config->isDataCleanUp() || (controller && controller->currentTask() == this))
        return;

    const QString dataPath = config->dataPath();
    QSet<QString> indexed;
    for (const Measurement* measurement : std::as_const(m_measurements)) {
        if (!measurement)
            continue;
        const PathGuard::Verdict verdict = PathGuard::checkStored(dataPath, measurement->path());
        if (verdict.allowed)
            indexed.insert(verdict.absolutePath);
    }
    QStringList deletions;
    auto consider = [&](const QString& path, const PathGuard::Verdict& verdict) {
        if (!verdict.allowed) {
            qWarning().noquote() << Tag << "Refused to delete" << path << ":" << verdict.reason;
            return;
        }
        // A folder still known to the task may be a measurement being recorded or saved.
        if (indexed.contains(verdict.absolutePath))
            return;
        deletions.append(path);
    };
    for (const QString& path : std::as_const(invalidMeasurementPaths)) {
        const PathGuard::Verdict verdict = QDir::isAbsolutePath(path)
                                               ? PathGuard::checkListed(dataPath, path)
                                               : PathGuard::checkStored(dataPath, path);
        consider(path, verdict);
    }
    if (!isValid())
        consider(taskPath(), PathGuard::checkStored(dataPath, taskPath()));
    if (!deletions.isEmpty())
        CoreContext::instance()->addJob(new Jobs::DirectoryDelete(
            deletions, dataPath, Jobs::DirectoryDelete::KeepMeasuredData));
}

bool Task::isValid() const
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    const Cable* cable = cables ? cables->cable(cableId()) : nullptr;
    return cable && cable->isValid() && !tester().isEmpty();
}
