/*
 * Holds one task in memory: its record, its measurements indexed by uuid, and counts derived from
 * them. Loading, deleting and analysing run as jobs that report back by signal, so callers see old
 * or empty values until then. Deleting a measurement, and saving one while analysis is enabled,
 * starts an analysis, which refills the counts that measurementCount and createSummary read.
 * Setters mostly write the record, emit their own signal and then call notifyChanged; the record
 * goes to the data source only through save.
 */
#include "devices/task.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/jobs/directorydelete.h"
#include "data/jobs/measurementstoragejobs.h"
#include "data/jobs/taskjobs.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "data/pathguard.h"
#include "db/measuremententity.h"
#include "db/overviewentities.h"
#include "devices/abstracttaskdatasource.h"
#include "devices/measurement.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "viewmodels/parameterviewrefresher.h"

#include "devices/taskcontroller.h"
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

const char Tag[] = "[MeasurementTask]:";
// Parameter semantic of the test voltage a measurement applied.
constexpr qint32 TestVoltageSemantic = 5;

// Gives back a heap copy for the container to own, so the caller's entity stays untouched. The
// semantic is forced here because Task::setSemantic ignores its argument.
Db::TaskEntity* taskEntityFor(const Db::TaskEntity& entity)
{
    auto* copy = new Db::TaskEntity(entity);
    copy->setSemantic(DataContainerSemanticTask);
    return copy;
}

// Null entries go last: a null precedes nothing and two nulls count as equal, which keeps the
// strict order that std::stable_sort requires. Measurements created at the same moment keep the
// order they came in.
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
    : Task(taskEntityFor(entity), Data(), dataSource)
{}

Task::Task(const Db::TaskEntity& entity, const Data& data, AbstractTaskDataSource* dataSource)
    : Task(taskEntityFor(entity), data, dataSource)
{}

Task::Task(const QString& path, AbstractTaskDataSource* dataSource)
    : Task(taskEntityFor(Db::TaskEntity(QUuid::createUuid())), Data(), dataSource)
{
    m_taskEntity->setTaskPath(path);
    setCreatedAt(QDateTime::currentDateTime());
}

// The container owns the entity; the task keeps its typed view of it.
Task::Task(Db::TaskEntity* ownedEntity, const Data& data, AbstractTaskDataSource* dataSource)
    : DataContainer(nullptr, ownedEntity, data)
    , m_taskEntity(ownedEntity)
    , m_dataSource(dataSource)
{
    if (!m_taskEntity->isNull())
        setCreatedAt(m_taskEntity->creationDate());
}

Task::~Task()
{
    // Emitted here, while the task's own members still exist, so that a listener can still read
    // them.
    emit destroyed(this);
    const auto measurements = m_measurements;
    // The index is emptied before the objects are deleted, so code that runs during their
    // destruction finds no pointer to a dying measurement.
    m_measurements.clear();
    qDeleteAll(measurements);
}

// Does nothing on purpose of the class's rule that a task keeps the task semantic, which
// taskEntityFor and setEntity write.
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
    // An equal value ends the call, so a slot that writes the value back cannot start an endless
    // round of signals. The other comparing setters rely on the same check.
    if (cableId == this->cableId())
        return;
    m_taskEntity->setCableId(cableId);
    emit cableIdChanged(cableId);
    notifyChanged();
}

// Unlike setCableId, this accepts only a cable the manager knows and leaves the record as it was
// when it returns false. It emits no signal and does not call notifyChanged, so a caller that
// needs observers told must see to it.
bool Task::setCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    if (cableId.isNull() || !cables || !cables->cable(cableId)) {
        qWarning() << Tag << "Can't link unknown cable" << cableId;
        return false;
    }
    m_taskEntity->setCableId(cableId);
    return true;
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
    // The name joins the time, to the second, with the first eight hex digits of a new uuid, so
    // two measurements begun in the same second still get different folders. Should the folder
    // exist all the same, the loop draws a new name.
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
    // The order of the two conditions matters: makeFolder is reached only with an allowed verdict,
    // so a refused path creates nothing on disk.
    if (!verdict.allowed || !PathGuard::makeFolder(verdict)) {
        qWarning() << Tag << "Could not create measurement directory" << absolutePath;
        return nullptr;
    }
    // Opening for reading and writing creates the file, and closing it at once leaves it empty.
    // The step also shows that the folder can be written to before a measurement is registered for
    // it.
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

// Takes over the measurement in either case: one with a uuid already held is deleted here and null
// comes back, so callers must go on with the returned pointer and not their own. A new one is put
// in the index before the signals go out, so that slots can look it up by its uuid.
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

// An unknown uuid gives null, the default the index returns for a missing key.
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

// An empty set means no filter, not no result: a caller whose selection came out empty gets all
// measurements, oldest first.
QList<Measurement*> Task::sortedMeasurementList(const QSet<MeasurementUuid>& uuids) const
{
    QList<Measurement*> list;
    for (auto it = m_measurements.cbegin(); it != m_measurements.cend(); ++it) {
        if (uuids.isEmpty() || uuids.contains(it.key()))
            list.append(it.value());
    }
    return byCreation(list);
}

// Here too an empty set lets everything through. With semantics given, null entries are dropped;
// without any, they stay in the list, at its end.
QList<Measurement*> Task::measurementList(const QSet<int>& semantics) const
{
    QList<Measurement*> list;
    for (Measurement* measurement : m_measurements) {
        if (semantics.isEmpty() || (measurement && semantics.contains(measurement->semantic())))
            list.append(measurement);
    }
    return byCreation(list);
}

// An unknown uuid is ignored. Otherwise both ways end in onMeasurementDeleted, at once with false
// for a refused path, or later when the job reports, so the measurement leaves the index in one
// place only.
void Task::removeMeasurement(const MeasurementUuid& uuid)
{
    Measurement* measurement = m_measurements.value(uuid);
    if (!measurement)
        return;
    // A stored path that leaves the task folder is never handed to a delete job; the
    // measurement is only dropped.
    const QString dataPath = GlobalConfiguration::instance()->dataPath();
    const PathGuard::Verdict verdict =
        PathGuard::checkMeasurement(dataPath, taskPath(), measurement->path());
    if (!verdict.allowed) {
        qWarning().noquote() << Tag << "Refused to delete" << measurement->path() << ":"
                             << verdict.reason;
        onMeasurementDeleted(false, uuid);
        return;
    }
    // The job judges the folder again itself; the measurement stays in the index until the job
    // has reported. Records the devices still deliver meanwhile have no folder to go to.
    measurement->dropChannelChanges();
    auto* job = new Jobs::MeasurementDelete(
        GlobalConfiguration::instance()->dataPath(),
        static_cast<const Db::MeasurementEntity&>(measurement->entity()), QStringList(), false);
    connect(job, &Jobs::MeasurementDelete::finished, this, &Task::onMeasurementDeleted);
    CoreContext::instance()->addJob(job);
}

void Task::onMeasurementDeleted(bool result, MeasurementUuid measurementUuid)
{
    if (!result)
        qWarning() << Tag << "Could not delete measurement directoy of" << measurementUuid;
    // Sent before anything is taken out, so listeners can still look the measurement up and let go
    // of it. It goes out after a failed delete as well, for the measurement is dropped from the
    // task whether or not its folder went.
    emit measurementRemoving(measurementUuid);
    Measurement* measurement = m_measurements.value(measurementUuid);
    // The measurement can be gone by now, for instance when freeMeasurements emptied the index
    // while the job was waiting.
    if (!measurement)
        return;
    // Only a phase's latest calibration gives the task its lengths and velocities; reloading
    // them for any other tells every observer of the task that they were removed and added.
    const bool gaveCalibration =
        measurement->isCalibration() &&
        latestMeasurementsPerPhase([](const Measurement* m) { return m->isCalibration(); })
            .values()
            .contains(measurement);
    // The calibration check above has to run first, because latestMeasurementsPerPhase searches
    // the index and would no longer find this measurement. For the same kind of reason isSaved is
    // read before the delete.
    m_measurements.remove(measurementUuid);
    const bool wasStored = measurement->isSaved();
    delete measurement;
    emit measurementListChanged();
    if (wasStored)
        emit persistentMeasurementListChanged();
    if (gaveCalibration)
        updateCalibrationParameters();
    analyze();
}

// One measurement that may not be discarded yet is enough. These are the same ones that
// cleanupMeasurements keeps and freeMeasurements lets live until they report.
bool Task::hasUnsettledSaves() const
{
    for (const Measurement* measurement : m_measurements) {
        if (measurement && !measurement->mayBeDiscarded())
            return true;
    }
    return false;
}

Measurement* Task::addMeasurement(const Db::MeasurementEntity& entity, const Data& data)
{
    // Checked before the object is built, to spare creating and preparing a measurement that
    // registerMeasurement would only delete again.
    if (m_measurements.contains(MeasurementUuid(entity.id()))) {
        qWarning() << Tag << "Measurement" << entity.id() << "already added to task" << entityId();
        return nullptr;
    }
    auto* measurement = new Measurement(entity, data, this);
    measurement->prepare({});
    Measurement* added = registerMeasurement(measurement);
    if (added)
        emit persistentMeasurementListChanged();
    return added;
}

void Task::loadMeasurements()
{
    if (m_loading)
        return;
    // Set before the job is queued, so a second call made while it waits or runs adds no second
    // job. A call after the load has finished does read again; the result handler then skips what
    // the task already holds.
    m_loading = true;
    notifyChanged();
    auto* job =
        new Jobs::MeasurementFetchAll(GlobalConfiguration::instance()->dataPath(), taskEntity());
    connect(job, &AbstractJob::started, this, &Task::startLoadingMeasurements);
    connect(job, &Jobs::MeasurementFetchAll::finished, this, &Task::onMeasurementFetchAllFinished);
    CoreContext::instance()->addJob(job);
}

void Task::onMeasurementFetchAllFinished(Jobs::MeasurementFetchAllResult result)
{
    // A measurement read from disk gets a new uuid at every load: one the task holds already
    // (measured in this session, or loaded before) is known by its folder.
    QSet<QString> heldFolders;
    for (const Measurement* measurement : qAsConst(m_measurements)) {
        if (measurement)
            heldFolders.insert(QDir::cleanPath(measurement->path()));
    }
    for (const Jobs::MeasurementFetchAllEntry& entry : std::as_const(result.entries)) {
        // Three kinds of entries are passed over: uuids already held, entries without data, and
        // folders already held. Both sides go through cleanPath, so that spellings such as a//b
        // and a/b count as the same folder.
        if (m_measurements.contains(MeasurementUuid(entry.entity.id())) || !entry.data ||
            heldFolders.contains(QDir::cleanPath(entry.entity.path())))
            continue;
        addMeasurement(entry.entity, *entry.data);
    }
    // Done once after the whole batch, since the latest calibration of a phase is known only when
    // all measurements are in.
    updateCalibrationParameters();
    ensurePhaseChannels();
    // Both flags change before the signal, so a slot of finishedLoadingMeasurements finds the task
    // loaded and may start another load or free the measurements.
    m_loaded = true;
    m_loading = false;
    emit finishedLoadingMeasurements();
    notifyChanged();
}

void Task::cleanupMeasurements()
{
    // values() gives a separate list. That is needed because removeMeasurement takes the entry out
    // of the index at once when its path is refused, which would upset a loop over the index
    // itself.
    for (Measurement* measurement : m_measurements.values()) {
        if (!measurement || measurement->isSaved())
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
    // While a load is running the task must keep its state: the job's result would otherwise fill
    // a task that had just been emptied and marked as not loaded.
    if (m_loading)
        return;
    if (!m_measurements.isEmpty()) {
        bool anyStored = false;
        for (auto it = m_measurements.cbegin(); it != m_measurements.cend(); ++it) {
            anyStored = anyStored || (it.value() && it.value()->isSaved());
            emit measurementRemoving(it.key());
        }
        // The pointers are set aside and the index is cleared before any object is released. From
        // then on lookups find nothing, though the objects themselves may live on until the event
        // loop deletes them.
        const QList<Measurement*> dropped = m_measurements.values();
        m_measurements.clear();
        for (Measurement* measurement : dropped) {
            if (!measurement)
                continue;
            if (measurement->mayBeDiscarded()) {
                // Deletion waits for the event loop, as this call may itself come from a slot that
                // the measurement's own signal has reached.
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

// Walks from newest to oldest and keeps the first hit for each phase. If an older measurement
// covers phases 0 and 1 and a newer one only phase 1, phase 0 gets the older and phase 1 the
// newer. A phase without a match has no entry, so callers must not expect all phases in the
// result.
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
        // Phase 1000 stands for all phases. Alone it is accepted and stored under the key 1000;
        // together with, say, phase 0 it is ambiguous, and the measurement is skipped in favour of
        // an older one.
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
    // Removing the old values first means that a phase whose last calibration was deleted does not
    // keep its former length and velocity. The loop below then sets them again for the phases that
    // still have a calibration.
    removeParameters(lengthAndVelocity, -1);
    const QHash<int, Measurement*> calibrations =
        latestMeasurementsPerPhase([](const Measurement* m) { return m->isCalibration(); });
    for (auto it = calibrations.cbegin(); it != calibrations.cend(); ++it)
        assignParameters(it.value(), lengthAndVelocity, it.key());
}

// The switch is read only in onMeasurementSaved; analyze itself runs regardless, as it does after
// a delete. Turning it on does not make up for saves that happened while it was off.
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
    // Only a calibration brings new lengths and velocities. Reloading them after any other save
    // tells every observer of the task that they were removed and added again.
    const Measurement* saved = m_measurements.value(measurementUuid);
    // A measurement that is no longer in the index can't be asked for its kind, so it is treated
    // like a calibration and the values are reloaded.
    if (!saved || saved->isCalibration())
        updateCalibrationParameters();
    if (m_measurements.contains(measurementUuid) && m_analyzeEnabled)
        analyze();
}

void Task::analyze()
{
    // Both counts are emptied without a signal, so measurementCount gives 0 until the job reports.
    // Since the setters compare with these emptied values, observers are notified then unless the
    // new counts are empty too, even if they equal the ones from before.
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
    // The new counts are taken over in any case; only the clean-up stops here. It needs the
    // configuration's consent and leaves out the controller's current task, whose folders may be
    // in use.
    if (!config->isDataCleanUp() || (controller && controller->currentTask() == this))
        return;

    const QString dataPath = config->dataPath();
    // Holds absolute paths from the verdicts, so that a relative path in the index and an absolute
    // one from the job can be compared in the same form.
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
    // A task without a valid cable or without a tester offers its own folder too, which passes
    // through the same verdict and index checks as the others.
    if (!isValid())
        consider(taskPath(), PathGuard::checkStored(dataPath, taskPath()));
    if (!deletions.isEmpty())
        CoreContext::instance()->addJob(new Jobs::DirectoryDelete(
            deletions, dataPath, Jobs::DirectoryDelete::KeepMeasuredData));
}

// Without a core context or cable manager the cable can't be looked up, so the answer is false
// then as well, whatever the record says.
bool Task::isValid() const
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    const Cable* cable = cables ? cables->cable(cableId()) : nullptr;
    return cable && cable->isValid() && !tester().isEmpty();
}

QUuid Task::stationId() const
{
    return m_taskEntity->stationId();
}

namespace {

bool stationAtEnd(const Task& task, bool endA)
{
    const QUuid station = task.stationId();
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    const Cable* cable = cables ? cables->cable(task.cableId()) : nullptr;
    // The null check is needed because a cable end without a station has a null id too, and the
    // two would count as a match.
    if (!cable || station.isNull())
        return false;
    // The record's id, so that an end whose station is not registered still counts.
    return station == (endA ? cable->entity().stationAId() : cable->entity().stationBId());
}

} // namespace

bool Task::measuredAtStationA() const
{
    return stationAtEnd(*this, true);
}

bool Task::measuredAtStationB() const
{
    return stationAtEnd(*this, false);
}

QString Task::comment() const
{
    return m_taskEntity->comment();
}

QSet<ManagedDeviceUuid> Task::deviceUuidList() const
{
    QSet<ManagedDeviceUuid> result;
    for (const QUuid& id : m_taskEntity->devices())
        result.insert(ManagedDeviceUuid(id));
    return result;
}

QString Task::importedRecommendation() const
{
    return m_taskEntity->recommendations();
}

Task::Tristate Task::autoEvaluation() const
{
    return m_taskEntity->rating().automatic();
}

Task::Tristate Task::oldCable() const
{
    return m_taskEntity->rating().oldCable();
}

Task::EventSelection Task::evaluationModel() const
{
    return m_taskEntity->rating().eventSelectionModel();
}

QString Task::evaluationComment() const
{
    return m_taskEntity->rating().comment();
}

QDateTime Task::evaluationTimestamp() const
{
    return m_taskEntity->rating().measureTime();
}

double Task::terminationAEvaluation(int phase, const QUuid& terminationId) const
{
    return m_taskEntity->rating().terminationAValue(phase, terminationId);
}

double Task::terminationBEvaluation(int phase, const QUuid& terminationId) const
{
    return m_taskEntity->rating().terminationBValue(phase, terminationId);
}

double Task::segmentEvaluation(int phase, const QUuid& segmentId) const
{
    return m_taskEntity->rating().segmentValue(phase, segmentId);
}

void Task::setDeviceUuidList(const QSet<ManagedDeviceUuid>& deviceUuids)
{
    if (deviceUuids == deviceUuidList())
        return;
    // The record stores plain uuids, so the typed ids are converted here, and back again in
    // deviceUuidList. Sets are compared above, so the order of the devices plays no part.
    QSet<QUuid> ids;
    for (const ManagedDeviceUuid& id : deviceUuids)
        ids.insert(QUuid(id));
    m_taskEntity->setDevices(ids);
    emit deviceUuidsChanged(deviceUuids);
    notifyChanged();
}

void Task::setStationId(const QUuid& stationId)
{
    if (stationId == this->stationId())
        return;
    m_taskEntity->setStationId(stationId);
    emit stationIdChanged(stationId);
    notifyChanged();
}

namespace {

// NaN marks a value never given, so a NaN on either side always counts as a change.
bool evaluationDiffers(double stored, double given)
{
    return std::isnan(stored) || std::isnan(given) || stored != given;
}

} // namespace

// Both ends of the cable report through the same signal, so a listener can tell them apart only by
// the termination id.
void Task::setTerminationAEvaluation(int phaseId, const QUuid& terminationId, double evaluation)
{
    if (!evaluationDiffers(terminationAEvaluation(phaseId, terminationId), evaluation))
        return;
    m_taskEntity->rating().setTerminationAValue(phaseId, terminationId, evaluation);
    emit terminationEvaluationChanged(phaseId, terminationId, evaluation);
    notifyChanged();
}

void Task::setTerminationBEvaluation(int phaseId, const QUuid& terminationId, double evaluation)
{
    if (!evaluationDiffers(terminationBEvaluation(phaseId, terminationId), evaluation))
        return;
    m_taskEntity->rating().setTerminationBValue(phaseId, terminationId, evaluation);
    emit terminationEvaluationChanged(phaseId, terminationId, evaluation);
    notifyChanged();
}

void Task::setSegmentEvaluation(int phaseId, const QUuid& segmentId, double evaluation)
{
    // Every call counts: views redraw the segment even when its value stayed.
    m_taskEntity->rating().setSegmentValue(phaseId, segmentId, evaluation);
    emit segmentEvaluationChanged(phaseId, segmentId, evaluation);
    notifyChanged();
}

void Task::setAutoEvaluation(Tristate isAutoEvaluation)
{
    if (isAutoEvaluation == autoEvaluation())
        return;
    m_taskEntity->rating().setAutomatic(isAutoEvaluation);
    emit autoEvaluationChanged(isAutoEvaluation);
    notifyChanged();
}

void Task::setEvaluationComment(const QString& comment)
{
    if (comment == evaluationComment())
        return;
    m_taskEntity->rating().setComment(comment);
    emit evaluationCommentChanged(comment);
    notifyChanged();
}

void Task::setOldCable(Tristate isOldCable)
{
    if (isOldCable == oldCable())
        return;
    m_taskEntity->rating().setOldCable(isOldCable);
    emit oldCableChanged(isOldCable);
    // The second signal carries the same change as a yes or no, where any value other than 0
    // counts as yes.
    emit oldCableChanged(int(isOldCable) != 0);
    notifyChanged();
}

void Task::setEvaluationModel(EventSelection modelId)
{
    if (modelId == evaluationModel())
        return;
    m_taskEntity->rating().setEventSelectionModel(modelId);
    emit evaluationModelChanged(modelId);
    notifyChanged();
}

void Task::setEvaluationTimestamp(const QDateTime& timestamp)
{
    if (timestamp == evaluationTimestamp())
        return;
    m_taskEntity->rating().setMeasureTime(timestamp);
    emit evaluationTimestampChanged(timestamp);
    notifyChanged();
}

void Task::setComment(const QString& comment)
{
    if (comment == this->comment())
        return;
    m_taskEntity->setComment(comment);
    emit commentChanged(comment);
    notifyChanged();
}

// Writes straight to the record without comparing or signalling, so observers are not told of the
// new text.
void Task::setImportedRecommendation(const QString& recommendation)
{
    m_taskEntity->setRecommendations(recommendation);
}

bool Task::save()
{
    if (!m_dataSource) {
        qWarning() << Tag << "Datasource is 0!";
        return false;
    }
    const QDateTime measureTime = evaluationTimestamp();
    // An evaluation without a time of its own takes the task's creation time. When it already has
    // a valid one, both values are equal and the block below is skipped.
    const QDateTime time = measureTime.isValid() ? measureTime : createdAt();
    if (measureTime != time) {
        m_taskEntity->rating().setMeasureTime(time);
        emit evaluationTimestampChanged(time);
        notifyChanged();
    }
    // The stored record keeps the creation time in a field of its own, read back on every load:
    // a time set on the task (an imported task keeps the source's) must reach it.
    const QDateTime created = createdAt();
    if (created.isValid() && m_taskEntity->creationDate() != created)
        m_taskEntity->setCreationDate(created);
    // Read before and after the call because saving may turn a new record into a stored one. The
    // signal therefore goes out when that state flips, as on a successful first save, and not on
    // later saves of a stored task.
    const bool wasStored = m_taskEntity->isStored();
    const bool result = m_dataSource->saveTask(this);
    const bool isStored = m_taskEntity->isStored();
    if (isStored != wasStored)
        emit isPersistentChanged(isStored);
    if (result)
        notifyChanged();
    return result;
}

bool Task::reload()
{
    if (!m_dataSource) {
        qWarning() << Tag << "Datasource is 0!";
        return false;
    }
    return m_dataSource->reloadTask(this);
}

namespace {

const Cable* cableOf(const QUuid& id)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    return cables ? cables->cable(id) : nullptr;
}

} // namespace

double Task::phaseEvaluation(int phase) const
{
    const Cable* cable = cableOf(cableId());
    if (!cable) {
        qWarning() << Tag << "no cable found for phaseEvaluation (Phase" << phase << ", Cable"
                   << cableId() << ")";
        return 0.0;
    }
    // For all phases together the worst of phases 0, 1 and 2 counts: 0.2, 0.7 and 0.4 give 0.7.
    // std::max is fine here, since each inner call starts from 0.0 and so returns neither NaN nor
    // a negative number.
    if (phase == 1000)
        return std::max({0.0, phaseEvaluation(0), phaseEvaluation(1), phaseEvaluation(2)});
    // std::max would let a NaN through depending on the order; unset values must not count.
    double result = 0.0;
    auto take = [&result](double value) {
        if (value > result)
            result = value;
    };
    // The record's ids: a termination that is not registered still has its values.
    take(terminationAEvaluation(phase, cable->entity().terminationAId()));
    take(terminationBEvaluation(phase, cable->entity().terminationBId()));
    for (const QUuid& segment : cable->segmentsOfPhase(static_cast<unsigned int>(phase)))
        take(segmentEvaluation(phase, segment));
    return result;
}

void Task::removeStaleEvaluations()
{
    // Without a known cable there is no list of ids to judge by, so nothing is removed.
    const Cable* cable = cableOf(cableId());
    if (!cable)
        return;
    Db::RatingEntity& rating = m_taskEntity->rating();
    for (const int phase : cable->phaseIndices()) {
        // segmentsOfPhase is called with an unsigned number, and a negative phase would turn into
        // a huge one in the cast.
        if (phase < 0)
            continue;
        // A value stays when it names one of the phase's segments or one of the cable's ends.
        const QList<QUuid> segments = cable->segmentsOfPhase(static_cast<unsigned int>(phase));
        QSet<QUuid> allowed(segments.cbegin(), segments.cend());
        allowed << cable->entity().terminationAId() << cable->entity().terminationBId();
        // The loop runs over its own copy of the values, so removing an entry from the rating does
        // not disturb the iteration.
        const QMap<QString, double> values = rating.valuesOfPhase(phase);
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            if (!allowed.contains(Db::RatingEntity::keyId(value.key())))
                rating.removeValue(phase, value.key());
        }
    }
}

// Adds up the semantic's count over all outer entries: if one holds 2 for semantic 4 and another
// 1, the result is 3. An entry without the semantic adds 0.
int Task::measurementCount(int semantic) const
{
    int count = 0;
    for (auto it = m_measurementSemanticInfo.cbegin(); it != m_measurementSemanticInfo.cend(); ++it)
        count += it.value().value(semantic, 0);
    return count;
}

QUuid Task::reportUuid() const
{
    CoreContext* core = CoreContext::existingInstance();
    ReportManager* reports = core ? core->reportManager() : nullptr;
    if (!reports)
        return QUuid();
    // The report with the latest date wins, and among equal dates the one met first. A task
    // without reports gives a null uuid.
    const Report* newest = nullptr;
    for (const Report* report : reports->reportsOfTask(entityId())) {
        if (report && (!newest || report->date() > newest->date()))
            newest = report;
    }
    return newest ? QUuid(newest->uuid()) : QUuid();
}

// Only the newest report counts: if its PDF is missing, an older report that has one does not make
// this true.
bool Task::hasReport() const
{
    const QUuid id = reportUuid();
    if (id.isNull())
        return false;
    ReportManager* reports = CoreContext::instance()->reportManager();
    const Report* report = reports ? reports->report(id) : nullptr;
    return report && report->pdfExists();
}

// Waits up to a second for the voltage views to be refreshed and gives the highest number among
// them, or -1.0 if there is none. Events are processed during the wait, so other slots run before
// this returns and the task itself may be deleted; callers must be ready for that.
double Task::maxAppliedVoltage()
{
    CoreContext* core = CoreContext::existingInstance();
    ParameterViewRepository* repository = core ? core->parameterViewRepository() : nullptr;
    if (!repository)
        return -1.0;
    QList<QSharedPointer<ParameterView>> views;
    QSet<ParameterKey> keys;
    QVector<ParameterRefreshRequest> requests;
    for (Measurement* measurement : std::as_const(m_measurements)) {
        if (!measurement)
            continue;
        requests.append({measurement, TestVoltageSemantic});
        Parameter* parameter = measurement->testVoltageParameter();
        // The refresh request is made for each measurement, but measurements that share a
        // parameter key need only one view to read from.
        if (!parameter || keys.contains(parameter->key()))
            continue;
        keys.insert(parameter->key());
        const QSharedPointer<Parameter> shared = measurement->data()->parameter(parameter->key());
        if (const QSharedPointer<ParameterView> view =
                shared ? repository->view(measurement, shared, -1) : nullptr)
            views.append(view);
    }
    if (!requests.isEmpty()) {
        // The views are filled on the worker; the GUI thread keeps serving events meanwhile.
        bool waiting = true;
        auto* refresher = new ParameterViewRefresher;
        connect(refresher, &ParameterViewRefresher::finished, refresher,
                [&waiting] { waiting = false; });
        refresher->refresh(requests);
        const QPointer<Task> self(this);
        // After a timeout the method goes on with whatever the views hold at that moment.
        QDeadlineTimer deadline(1000);
        while (waiting && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!self)
                break;
        }
        // The refresher's slot writes to the local variable waiting, so the object must be gone
        // before that variable leaves scope; a late finish after a timeout would otherwise hit
        // dead memory. It is deleted ahead of the check on self so that both ways out release it.
        delete refresher;
        if (!self)
            return -1.0;
    }
    // Starting below zero keeps a real reading of 0 apart from no reading at all. Views whose
    // content is not a number are passed over.
    double result = -1.0;
    for (const QSharedPointer<ParameterView>& view : std::as_const(views)) {
        bool ok = false;
        const double value = view->data().toDouble(&ok);
        if (ok && value > result)
            result = value;
    }
    return result;
}

QSharedPointer<Db::SummaryEntity> Task::createSummary()
{
    auto summary = QSharedPointer<Db::SummaryEntity>::create();
    auto mode = [this](int k) { return m_operationModes.value(k, 0); };
    summary->setReportId(reportUuid());
    summary->setPdivState(measurementCount(4) > 0);
    summary->setPdevState(measurementCount(5) > 0);
    summary->setNoiseState(measurementCount(6) > 0);
    summary->setDataState(
        measurementCount(4) + measurementCount(5) + measurementCount(6) + measurementCount(7) > 0);
    bool vwd = false;
    for (const Measurement* measurement : std::as_const(m_measurements))
        vwd = vwd || (measurement && measurement->isVwd());
    summary->setVwdState(vwd);
    // Each flag joins a mode with its test counterpart: 0 for mode 0 and 2 for mode 8 add up to 2
    // and set the flag.
    summary->setDacPosState(mode(0) + mode(8) > 0);
    summary->setDacNegState(mode(1) + mode(9) > 0);
    summary->setVlfCrState(mode(2) + mode(5) > 0);
    summary->setSineVlfState(mode(3) + mode(7) > 0);
    // This call has to stay behind all reads of the task, because it processes events in which the
    // task may be deleted. From here on only local variables are used.
    const double voltage = maxAppliedVoltage();
    // The -1.0 that stands for no reading is stored as NaN, so it can't be taken for a voltage.
    summary->setMaxAppliedVoltage(voltage >= 0.0 ? voltage : qQNaN());
    return summary;
}

bool Task::setEntity(const Db::TaskEntity& entity)
{
    // The old values are read before the record is overwritten, and the signals below wait until
    // the whole record is in place. A slot for one field thus already sees the new values of the
    // others. The caller learns from the result whether something changed.
    const QUuid oldCable = cableId();
    const QSet<ManagedDeviceUuid> oldDevices = deviceUuidList();
    const QUuid oldStation = stationId();
    const QString oldTester = tester();
    const QString oldComment = comment();
    Db::TaskEntity adopted(entity);
    adopted.setSemantic(DataContainerSemanticTask);
    const bool containerChanged = DataContainer::setEntity(adopted);
    // The container part takes over the common fields; the task's own ones come with the whole.
    *m_taskEntity = adopted;
    bool changed = containerChanged;
    if (cableId() != oldCable) {
        emit cableIdChanged(cableId());
        changed = true;
    }
    if (deviceUuidList() != oldDevices) {
        emit deviceUuidsChanged(deviceUuidList());
        changed = true;
    }
    if (stationId() != oldStation) {
        emit stationIdChanged(stationId());
        changed = true;
    }
    if (tester() != oldTester) {
        emit testerChanged(tester());
        changed = true;
    }
    if (comment() != oldComment) {
        emit commentChanged(comment());
        changed = true;
    }
    return changed;
}

void Task::ensurePhaseChannels()
{
    const QList<Measurement*> ordered = sortedMeasurementList();
    if (ordered.isEmpty()) {
        qWarning() << Tag << "Empty task";
        return;
    }
    constexpr int RawVoltage = 3;
    for (Measurement* measurement : ordered) {
        const QSharedPointer<Data> store = measurement ? measurement->data() : nullptr;
        if (!store)
            continue;
        // The cast makes the call use the const version of findChannels, in keeping with the const
        // channel pointers of the loop.
        for (const AbstractChannel* voltage :
             static_cast<const Data&>(*store).findChannels(3, RawVoltage, -1)) {
            const int phase = voltage->channelInfo().phaseId;
            // A job is queued only if the store has a phase channel for this voltage. As it runs
            // later, it gets the shared store and the channel keys rather than raw channel
            // pointers.
            if (const FloatChannel* phaseChannel = store->phaseChannel(voltage->key(), phase))
                CoreContext::instance()->addJob(new Jobs::EnsurePhaseChannel(
                    store, phaseChannel->key(), voltage->key(), phase));
        }
    }
}

bool Task::isMeasuredAtStationB() const
{
    const Cable* cable = cableOf(cableId());
    const QUuid stationB = cable ? cable->entity().stationBId() : QUuid();
    // A cable end without a station and a task without one both have null ids, which must not
    // count as a match.
    return !stationB.isNull() && stationId() == stationB;
}

void Task::cleanup()
{
    CoreContext::instance()->addJob(
        new Jobs::TaskCleanup(GlobalConfiguration::instance()->dataPath(), taskEntity()));
    // The counts are emptied right away, without waiting for the job, and each setter notifies
    // observers only if it still held something.
    setMeasurementSemanticInfo({});
    setOperationModes({});
}
