#pragma once

#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "db/taskentity.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace Db {
class MeasurementEntity;
}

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
    ~Task() override;

    void setSemantic(int semantic) override;

    const Db::TaskEntity& taskEntity() const { return *m_taskEntity; }
    AbstractTaskDataSource* dataSource() const { return m_dataSource; }

    QUuid cableId() const;
    QString tester() const;
    QString taskPath() const;

    // The measurement object of a folder inside the task folder; null for a uuid already held.
    Measurement* createMeasurement(const QString& relativePath);
    // The measurement of a stored entity, built on the entity as it is (creation time and
    // parameters untouched); null for a uuid already held.
    Measurement* addMeasurement(const Db::MeasurementEntity& entity);
    Measurement* measurement(const MeasurementUuid& uuid) const;
    QSet<MeasurementUuid> measurementIds() const;
    // Ordered by creation time, oldest first; restricted to the uuids unless the set is empty.
    QList<Measurement*> sortedMeasurementList(const QSet<MeasurementUuid>& uuids = {}) const;
    // Ordered by creation time; those of the semantics unless the set is empty.
    QList<Measurement*> measurementList(const QSet<int>& semantics = {}) const;
    // Drops a measurement from the task and queues the deletion of its folder.
    void removeMeasurement(const MeasurementUuid& uuid);
    // Removes every measurement that was never saved.
    void cleanupMeasurements();

    // The cable is known and fit for PD work and the tester is named.
    bool isValid() const;

signals:
    void cableIdChanged(QUuid cableId);
    void testerChanged(QString tester);
    void measurementAdded(MeasurementUuid measurementUuid);
    void measurementRemoving(MeasurementUuid measurementUuid);
    void measurementListChanged();
    void destroyed(Task* pTask);

public slots:
    void setCableId(const QUuid& cableId);
    void setTester(const QString& tester);

private:
    Task(Db::TaskEntity* ownedEntity, AbstractTaskDataSource* dataSource);
    Measurement* registerMeasurement(Measurement* measurement);

    Db::TaskEntity* m_taskEntity;
    AbstractTaskDataSource* m_dataSource;
    QHash<MeasurementUuid, Measurement*> m_measurements;
};
