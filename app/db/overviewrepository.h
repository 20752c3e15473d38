#pragma once

#include "db/abstractrepository.h"
#include "db/overviewentities.h"

#include <QList>
#include <QSharedPointer>

#include <memory>

namespace Db {

using IecEntityPtr = QSharedPointer<IecEntity>;
using MappingEntityPtr = QSharedPointer<MappingEntity>;
using SummaryEntityPtr = QSharedPointer<SummaryEntity>;
using TaskInfoEntityPtr = QSharedPointer<TaskInfoEntity>;

// The evaluation records of the reports: IEC overviews, mapping events, summaries and task
// information, each pointing to its report by id.
//
// Replacing a report's records keeps the old ones stored until the report's data is saved: the
// deletion of the old and the writing of the new records are one transaction, so a reload or an
// exit in between never leaves a report without its evaluation.
class OverviewRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit OverviewRepository(QObject* parent = nullptr);
    ~OverviewRepository() override;

    // Needs the report repository initialised first.
    bool init(std::shared_ptr<DatabaseManager> databaseManager) override;
    void shutdown() override;
    // Drops staged replacements and unsaved records.
    bool load() override;

    QList<IecEntityPtr> iecEntities(const QUuid& reportId) const;
    IecEntityPtr iecEntity(const QUuid& reportId, int phaseIndex) const;
    QList<MappingEntityPtr> mappingEntities(const QUuid& reportId) const;
    QList<SummaryEntityPtr> summaryEntities(const QUuid& reportId) const;
    // At most one record.
    QList<TaskInfoEntityPtr> taskInfoEntities(const QUuid& reportId) const;

    bool addIecEntity(const IecEntityPtr& entity);
    bool addTaskInfoEntity(const TaskInfoEntityPtr& entity);

    // Replace the report's records in the cache; the database follows on saveReportData.
    bool setIecEntities(const QUuid& reportId, const QList<IecEntityPtr>& entities);
    bool setMappingEntities(const QUuid& reportId, const QList<MappingEntityPtr>& entities);
    bool setSummaryEntity(const QUuid& reportId, const SummaryEntityPtr& entity);

    bool removeIecEntities(const QList<IecEntityPtr>& entities);
    bool removeMappingEntities(const QList<MappingEntityPtr>& entities);
    bool removeSummaryEntities(const QList<SummaryEntityPtr>& entities);
    bool removeTaskInfoEntities(const QList<TaskInfoEntityPtr>& entities);

    // Deletes the replaced records of the report and writes its records of all four kinds, in
    // one transaction.
    bool saveReportData(const QUuid& reportId);

public slots:
    void onRemoveTriggered(const QUuid& reportId);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Db
