#pragma once

#include "data/datacontaineruuid.h"
#include "data/jobs/abstractjob.h"
#include "data/jobs/measurementfetchallresult.h"
#include "db/measuremententity.h"
#include "db/taskentity.h"

#include <QCoreApplication>
#include <QSharedPointer>
#include <QStringList>

class Data;
class MeasurementNode;

namespace Jobs {

// Saves a measurement's description: the measurement file, then the folder listing. The folder
// must be a measurement folder inside a task folder below the data folder; anything else is
// refused and nothing is written.
class MeasurementUpdate : public AbstractJob
{
    Q_OBJECT
public:
    MeasurementUpdate(const QString& dataFolder, const QSharedPointer<MeasurementNode>& tree,
                      const QSharedPointer<Data>& data);

    bool checkPrecondition() const override;
    bool execute() override;

signals:
    void finished(bool result, MeasurementUuid measurementUuid);

private:
    QString m_dataFolder;
    QSharedPointer<MeasurementNode> m_tree;
    QSharedPointer<Data> m_data;
};

// Loads every measurement folder of a task. A folder that cannot be read, or was read only in
// part, is named to the operator.
class MeasurementFetchAll : public AbstractJob
{
    Q_OBJECT
public:
    MeasurementFetchAll(const QString& dataFolder, const Db::TaskEntity& task);

    bool execute() override;

signals:
    void finished(Jobs::MeasurementFetchAllResult result);

private:
    QString m_dataFolder;
    Db::TaskEntity m_task;
};

// Deletes a measurement's files and folder, and the task folder when that became empty; never
// anything above it.
class MeasurementDelete : public AbstractJob
{
    Q_OBJECT
public:
    // With no patterns every file is selected when deleteMatching is false.
    MeasurementDelete(const QString& dataFolder, const Db::MeasurementEntity& entity,
                      const QStringList& patterns = {}, bool deleteMatching = false);

    bool execute() override;

signals:
    void finished(bool result, MeasurementUuid measurementUuid);

private:
    bool deleteFiles();

    struct Target
    {
        QString dataFolder;
        Db::MeasurementEntity entity;
    };
    Target m_target;
    QStringList m_patterns;
    bool m_deleteMatching;
};

} // namespace Jobs
