#pragma once

#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "data/jobs/measurementfetchallresult.h"
#include "data/jobs/taskjobs.h"
#include "db/taskentity.h"
#include "devices/manageddeviceuuid.h"

#include <QDateTime>

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>

#include <functional>

namespace Db {
class MeasurementEntity;
class SummaryEntity;
} // namespace Db

class AbstractTaskDataSource;
class Measurement;

// One measurement task: one visit to one cable by one tester, grouping the measurements made
// there. The task folder, relative to the data folder, is the entity's task path.
class Task : public DataContainer
{
    Q_OBJECT
public:
    // A task for a stored entity, registered with its data source.
    Task(const Db::TaskEntity& entity, AbstractTaskDataSource* dataSource);
    Task(const Db::TaskEntity& entity, const Data& data, AbstractTaskDataSource* dataSource);
    // A new task with a new, unsaved entity for the folder (relative to the data folder).
    Task(const QString& path, AbstractTaskDataSource* dataSource);
    ~Task() override;

    void setSemantic(int semantic) override;

    const Db::TaskEntity& taskEntity() const { return *m_taskEntity; }
    AbstractTaskDataSource* dataSource() const { return m_dataSource; }

    using Tristate = Db::RatingEntity::Tristate;
    using EventSelection = Db::RatingEntity::EventSelection;

    QUuid cableId() const;
    QString tester() const;
    QString taskPath() const;
    QUuid stationId() const;
    QString comment() const;
    QSet<ManagedDeviceUuid> deviceUuidList() const;
    QString importedRecommendation() const;
    Tristate autoEvaluation() const;
    Tristate oldCable() const;
    EventSelection evaluationModel() const;
    QString evaluationComment() const;
    QDateTime evaluationTimestamp() const;
    double terminationAEvaluation(int phase, const QUuid& terminationId) const;
    double terminationBEvaluation(int phase, const QUuid& terminationId) const;
    double segmentEvaluation(int phase, const QUuid& segmentId) const;
    Db::RatingEntity& rating() { return m_taskEntity->rating(); }

    // Adopts another entity and tells which of cable, devices, station, tester and comment
    // changed; true when anything changed.
    bool setEntity(const Db::TaskEntity& entity);
    // Rebuilds the phase channels of the loaded measurements on the worker.
    void ensurePhaseChannels();
    // Asks the data source to store or re-read the entity; false without one.
    bool save() override;
    bool reload() override;

    // The highest evaluation of the phase's terminations and segments, at least 0; phase 1000
    // gives the highest over the three phases.
    double phaseEvaluation(int phase) const;
    double cableEvaluation() const { return phaseEvaluation(1000); }
    // The worst of the three phases, never below 0.
    double overallEvaluation() const { return cableEvaluation(); }
    // The task's cable is known and valid, and a tester is set.
    bool isComplete() const { return isValid(); }
    // Drops rating values whose keys no longer belong to the cable.
    void removeStaleEvaluations();
    // The number of measurements of the kind found by the last analysis, over all phases.
    int measurementCount(int semantic) const;
    bool hasMeasurementData() const { return measurementCount(7) > 0; }
    // The newest report of the task; null without one.
    QUuid reportUuid() const;
    bool hasReport() const;
    // The highest test voltage of the task's measurements, -1 when none is known. Waits up to
    // 1000 ms for the values and processes events meanwhile: other slots may run, and the task
    // may be destroyed (the answer is then -1).
    double maxAppliedVoltage();
    // The record a printed or shared report stores about the task.
    QSharedPointer<Db::SummaryEntity> createSummary();

    // Makes the folder of a new measurement inside the task folder, marked unfinished by an
    // empty ".tmp", and its object; null when the folder or the mark cannot be made.
    Measurement* addNewMeasurement();
    // The measurement object of a folder inside the task folder; null for a uuid already held.
    Measurement* createMeasurement(const QString& relativePath);
    // The measurement of a stored entity, built on the entity as it is (creation time and
    // parameters untouched); null for a uuid already held.
    Measurement* addMeasurement(const Db::MeasurementEntity& entity);
    // A loaded measurement with its store, prepared without calibration references.
    Measurement* addMeasurement(const Db::MeasurementEntity& entity, const Data& data);
    // Queues the loading of every stored measurement; ignored while a load runs.
    void loadMeasurements();
    // A measurement whose save is running or failed: the task's folder holds work in progress.
    bool hasUnsettledSaves() const;
    Measurement* measurement(const MeasurementUuid& uuid) const;
    QSet<MeasurementUuid> measurementIds() const;
    // Ordered by creation time, oldest first; restricted to the uuids unless the set is empty.
    QList<Measurement*> sortedMeasurementList(const QSet<MeasurementUuid>& uuids = {}) const;
    // Ordered by creation time; those of the semantics unless the set is empty.
    QList<Measurement*> measurementList(const QSet<int>& semantics = {}) const;
    QList<Measurement*> measurementsOfSemantic(int semantic) const
    {
        return measurementList({semantic});
    }
    // Drops a measurement from the task and queues the deletion of its folder.
    void removeMeasurement(const MeasurementUuid& uuid);
    // Removes every measurement that was never saved, except one whose save is running or
    // failed: its folder is all that is left of the measured data.
    void cleanupMeasurements();
    // Forgets every measurement; ignored while a load runs. A dropped measurement whose save is
    // running or failed stays a child of the task until its save settles.
    void freeMeasurements();
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    // The newest measurement per phase among those the predicate accepts.
    QHash<int, Measurement*>
    latestMeasurementsPerPhase(const std::function<bool(const Measurement*)>& predicate) const;
    // Gives the task the cable length and velocity of its newest calibration per phase, as they
    // are stored (the velocity is the full v).
    void updateCalibrationParameters();
    bool isAnalyzeEnabled() const { return m_analyzeEnabled; }
    // The task's station is end A (or B) of its cable; false when the cable is not registered
    // or the station is not at that end.
    bool measuredAtStationA() const;
    bool measuredAtStationB() const;
    // The task was loaded for pinpointing.
    bool isPinPointing() const { return m_pinPointing; }
    void setPinPointing(bool pinPointing) { m_pinPointing = pinPointing; }
    // The task was loaded to go on measuring although it holds stored measurements.
    bool isResumed() const { return m_resumed; }
    void setResumed(bool resumed) { m_resumed = resumed; }
    MeasurementSemanticInfo measurementSemanticInfo() const { return m_measurementSemanticInfo; }
    OperationModeHash operationModes() const { return m_operationModes; }
    void setMeasurementSemanticInfo(const MeasurementSemanticInfo& info);
    void setOperationModes(const OperationModeHash& modes);

    // The cable is known and fit for PD work and the tester is named.
    bool isValid() const;
    // The task was measured from the cable's station B.
    bool isMeasuredAtStationB() const;
    // Frees the task's disk space on the worker (channel data and report files) and forgets the
    // analysis results.
    void cleanup();

signals:
    void cableIdChanged(QUuid cableId);
    void testerChanged(QString tester);
    void measurementAdded(MeasurementUuid measurementUuid);
    void measurementRemoving(MeasurementUuid measurementUuid);
    void measurementListChanged();
    void persistentMeasurementListChanged();
    void startLoadingMeasurements();
    void finishedLoadingMeasurements();
    void destroyed(Task* pTask);
    void isPersistentChanged(bool isPersistent);
    void deviceUuidsChanged(QSet<ManagedDeviceUuid> deviceUuidList);
    void stationIdChanged(QUuid stationId);
    void terminationEvaluationChanged(int phaseId, QUuid stationId, double evaluation);
    void segmentEvaluationChanged(int phaseId, QUuid segmentId, double evaluation);
    void commentChanged(QString comment);
    void autoEvaluationChanged(Tristate isAutoEvaluation);
    void evaluationCommentChanged(QString comment);
    void oldCableChanged(Tristate isOldCable);
    void oldCableChanged(bool isOldCable);
    void evaluationModelChanged(EventSelection modelId);
    void evaluationTimestampChanged(QDateTime timestamp);

public slots:
    void setCableId(const QUuid& cableId);
    // Links the task record to a cable the cable manager knows; false for the null id or an
    // unknown cable. Emits nothing: the record's cable reference is its cable id, so a
    // `setCableId` with the same id afterwards announces nothing either.
    bool setCable(const QUuid& cableId);
    void setTester(const QString& tester);
    void setDeviceUuidList(const QSet<ManagedDeviceUuid>& deviceUuids);
    void setStationId(const QUuid& stationId);
    void setTerminationAEvaluation(int phaseId, const QUuid& terminationId, double evaluation);
    void setTerminationBEvaluation(int phaseId, const QUuid& terminationId, double evaluation);
    void setSegmentEvaluation(int phaseId, const QUuid& segmentId, double evaluation);
    void setAutoEvaluation(Tristate isAutoEvaluation);
    void setEvaluationComment(const QString& comment);
    void setOldCable(Tristate isOldCable);
    void setEvaluationModel(EventSelection modelId);
    void setEvaluationTimestamp(const QDateTime& timestamp);
    void setComment(const QString& comment);
    void setImportedRecommendation(const QString& recommendation);
    void enableAnlayze();
    void disableAnalyze();
    void analyze();
    void onAnalyzedJobFinished(MeasurementSemanticInfo measurementSemanticInfo,
                               OperationModeHash operationModes,
                               QStringList invalidMeasurementPaths, bool isTaskValid);
    void onMeasurementSaved(MeasurementUuid measurementUuid);
    void onMeasurementDeleted(bool result, MeasurementUuid measurementUuid);
    void onMeasurementFetchAllFinished(Jobs::MeasurementFetchAllResult result);

private:
    Task(Db::TaskEntity* ownedEntity, const Data& data, AbstractTaskDataSource* dataSource);
    Measurement* registerMeasurement(Measurement* measurement);

    Db::TaskEntity* m_taskEntity;
    AbstractTaskDataSource* m_dataSource;
    QHash<MeasurementUuid, Measurement*> m_measurements;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_analyzeEnabled = true;
    bool m_pinPointing = false;
    bool m_resumed = false;
    MeasurementSemanticInfo m_measurementSemanticInfo;
    OperationModeHash m_operationModes;
};
