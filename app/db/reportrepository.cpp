/*
 * Keeps the reports of stored tasks in a cache and moves them and their PDF files to and from the
 * database. `load` fills the cache without the PDF bytes, which `reportFileData` fetches when
 * asked. A new report goes through `addReport` first, since `saveReport` and `removeReport` refuse
 * one that is not cached. The cache is guarded by `cacheLock`, which is released before calling a
 * method that takes it again.
 */
#include "db/reportrepository.h"

#include "db/databasemanager.h"
#include "db/unusablerecords.h"

#include "recordstore/pdfilerepository.h"
#include "recordstore/repositorymanager.h"
#include "recordstore/transactionscope.h"

#include "pdmodel/pdreport.h"
#include "pdmodel/pdtask.h"

#include <QDebug>

#include <optional>

namespace Db {

namespace {

const char* const Tag = "[ReportRepository]:";

using Ferra::Entities::Enumerations::EntityState;
using PD::Entities::PdFile;
using PD::Entities::PdReport;

// Null without a manager, and possibly with one, so callers test the unit and then the collection
// they need.
std::shared_ptr<RecordStore::PdUnit>
pdUnit(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return manager ? manager->PdRepositories() : nullptr;
}

// Sorts records into insert and update lists by state; false for a state it cannot write.
template <class T>
bool sortByState(const std::shared_ptr<T>& record, std::vector<std::shared_ptr<T>>& inserts,
                 std::vector<std::shared_ptr<T>>& updates, const char* what)
{
    // Unchanged goes into neither list and still counts as success, so the caller's insert and
    // update simply pass the record by.
    const EntityState state = record->EntityState();
    if (state == EntityState::New)
        inserts.push_back(record);
    else if (state == EntityState::Modified)
        updates.push_back(record);
    else if (state != EntityState::Unchanged) {
        // `saveReport` passes null here for the report itself and a label for its files.
        if (what)
            qDebug() << Tag << "Unhandled EntityState" << int(state) << what;
        else
            qDebug() << Tag << "Unhandled EntityState" << int(state);
        // Deleted ends up here as well: a save never deletes, that is the work of `removeReport`.
        return false;
    }
    return true;
}

} // namespace

ReportRepository::ReportRepository(QObject* parent)
    : AbstractRepository(parent)
{}

ReportRepository::~ReportRepository() = default;

void ReportRepository::shutdown() {}

// The cache is emptied first and again if the files cannot be read, so a failed load leaves no old
// or half-filled entries behind.
bool ReportRepository::load()
{
    {
        QWriteLocker lock(&cacheLock);
        m_cache.clear();
    }
    const auto unit = pdUnit(repositoryManager());
    if (!unit || !unit->Reports() || !unit->Files() || !unit->Tasks())
        return false;
    bool tasksOk = false;
    bool reportsOk = false;
    // Only the tasks' ids are needed here; the task repository reads the tasks themselves.
    const QSet<QUuid> tasks = unit->Tasks()->GetIds(&tasksOk);
    const auto reports = unit->Reports()->GetAll(&reportsOk);
    // Both results count. With a failed read of the task ids, reports whose tasks do exist would
    // be taken for orphans and left out.
    if (!tasksOk || !reportsOk)
        return false;

    // Held until the files are matched too, so readers never see reports that still wait for their
    // file.
    QWriteLocker lock(&cacheLock);
    for (const auto& record : reports) {
        if (!tasks.contains(record->TaskId())) {
            // Kept stored as it is, but not shown: a report belongs to its task.
            UnusableRecords::report(QStringLiteral("reports"), record->Id(),
                                    QStringLiteral("its task %1 is not stored")
                                        .arg(record->TaskId().toString(QUuid::WithoutBraces)));
            continue;
        }
        m_cache.insert(record->Id(), ReportEntity(record));
    }
    // Every file row in one read, matched to the cached reports here: a query per slice of
    // report ids scans the table once per slice. The PDF bytes stay in the database until a
    // report is used.
    bool filesOk = false;
    const auto files = unit->Files()->GetAll(false, &filesOk);
    // Reports without their files would look like reports that have none, so the whole load is
    // given up.
    if (!filesOk) {
        m_cache.clear();
        return false;
    }
    for (const auto& file : files) {
        // Finds nothing for a file whose report was left out above; such a file is skipped and its
        // row stays stored.
        ReportEntity* report = m_cache.find(file->ReportId());
        if (!report)
            continue;
        report->setFile(ReportFileEntity(file));
        // Filing the file into its report is no change of the stored rows.
        report->entity()->SetEntityState(EntityState::Unchanged);
    }
    return true;
}

// Changes only the cache unless an entry has to be removed first; the new row is written by a
// later `saveReport`.
bool ReportRepository::addReport(const ReportEntity& report)
{
    const QUuid id = report.id();
    std::optional<ReportEntity> cached;
    {
        QReadLocker lock(&cacheLock);
        // A copy is taken because the lock ends with this block. `removeReport`, which may be
        // called below, locks the cache itself and drops the entry that a pointer would refer to.
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
    }
    if (!mayAdd(report, cached ? &*cached : nullptr, Tag, "ReportEntity",
                [&] { return removeReport(*cached); }))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.insert(id, report);
    return true;
}

// The result is built from the row alone, so its `files()` is empty even when file rows exist for
// the report.
ReportEntity ReportRepository::loadReport(const QUuid& id, bool* ok)
{
    if (ok)
        *ok = false;
    // Returned as it is when nothing can be read, so callers must look at `ok` and not at the id.
    ReportEntity result{QUuid()};
    const auto unit = pdUnit(repositoryManager());
    if (databaseManager() && unit && unit->Reports()) {
        if (const auto record = unit->Reports()->GetById(id)) {
            result = ReportEntity(record);
            result.setSemantic(8);
            // Only a report that was read counts: the fresh placeholder has an id of its own.
            if (ok)
                *ok = result.isValid();
        }
    }
    return result;
}

// The lock covers only the gathering of the pointers, not their later use. The ids are searched
// one by one for each report: 3 ids and 1000 reports take up to 3000 comparisons.
QList<ReportEntity*> ReportRepository::reports(const QList<QUuid>& ids) const
{
    QReadLocker lock(&cacheLock);
    QList<ReportEntity*> result;
    for (ReportEntity* report : m_cache.all()) {
        if (ids.isEmpty() || ids.contains(report->id()))
            result.append(report);
    }
    return result;
}

// The same selection as in `reports`, but by the task a report belongs to; an empty list again
// means no restriction.
QList<ReportEntity*> ReportRepository::reportsOfTasks(const QList<QUuid>& taskIds) const
{
    QReadLocker lock(&cacheLock);
    QList<ReportEntity*> result;
    for (ReportEntity* report : m_cache.all()) {
        if (taskIds.isEmpty() || taskIds.contains(report->taskId()))
            result.append(report);
    }
    return result;
}

// Opens no transaction of its own. `removeReport` calls it inside one, so that the file rows and
// the report row are deleted together.
bool ReportRepository::removeReportFiles(const ReportEntity& report)
{
    const auto unit = pdUnit(repositoryManager());
    if (!unit || !unit->Files())
        return true;
    // Deleting needs the rows' ids only, never the PDF bytes of every report.
    bool ok = false;
    const auto files = unit->Files()->GetByReportId({report.id()}, false, &ok);
    if (!ok)
        return false;
    std::vector<std::shared_ptr<PdFile>> owned;
    for (const auto& file : files) {
        // Only rows that name this very report are handed on for deletion, whatever else the query
        // may return.
        if (file->ReportId() == report.id())
            owned.push_back(file);
    }
    // Having no file rows is a success, and no delete is sent for an empty list.
    return owned.empty() || unit->Files()->Delete(owned);
}

// Looks for the bytes in the record first and then in the database. An empty result always comes
// from `fail`, so it is always logged and explained in `error`.
QByteArray ReportRepository::reportFileData(const ReportEntity& report, QString* error) const
{
    const auto fail = [&](const QString& text) {
        qWarning().noquote() << Tag << text;
        if (error)
            *error = text;
        return QByteArray();
    };
    if (report.isNull() || report.files().isEmpty())
        return fail(QStringLiteral("Report %1 has no file").arg(report.id().toString()));
    const ReportFileEntity& file = report.files().first();
    const auto record = file.fileRecord();
    if (!record)
        return fail(QStringLiteral("Report %1 has no file").arg(report.id().toString()));
    const QString name = record->FileName();
    // A file made in this run and not stored yet still holds its bytes.
    if (record->IsDataLoaded()) {
        if (record->Data().isEmpty())
            return fail(QStringLiteral("The report file \"%1\" is empty").arg(name));
        return record->Data();
    }

    const auto unit = pdUnit(repositoryManager());
    bool ok = false;
    const auto stored = unit && unit->Files() ? unit->Files()->GetById(record->Id(), &ok) : nullptr;
    // Tested before the missing row: a failed read gives no record either, but says nothing about
    // whether the file exists. `ok` starts as false, so a missing collection is reported here too.
    if (!ok)
        return fail(
            QStringLiteral("The report file \"%1\" cannot be read from the database").arg(name));
    if (!stored)
        return fail(QStringLiteral("The report file \"%1\" no longer exists").arg(name));
    if (stored->Data().isEmpty())
        return fail(QStringLiteral("The report file \"%1\" is empty").arg(name));
    return stored->Data();
}

// The lock is released on return, so the answer holds for that moment only; callers look the entry
// up again when they need it.
bool ReportRepository::isCached(const ReportEntity& report, const char* missingText) const
{
    if (!report.isValid()) {
        qWarning() << Tag << "ReportEntity id not valid!";
        return false;
    }
    QReadLocker lock(&cacheLock);
    if (!m_cache.contains(report.id())) {
        qWarning() << Tag << "ReportEntity" << report.id() << missingText;
        return false;
    }
    return true;
}

// The database comes first and the cache last: every failure returns before the cache is touched,
// so the report stays visible when its removal did not succeed.
bool ReportRepository::removeReport(const ReportEntity& report)
{
    if (!isCached(report, "does not exist in repository!"))
        return false;
    const QUuid id = report.id();
    const auto manager = repositoryManager();
    const auto unit = pdUnit(manager);
    // Files and row together: a report must never lose its PDF while its row stays.
    RecordStore::TransactionScope transaction(manager);
    if (!removeReportFiles(report)) {
        qWarning().noquote()
            << Tag << QStringLiteral("Failed to remove pdf data of report %1").arg(id.toString());
        return false;
    }
    // The conditions run from left to right, so the commit is tried only after the row was
    // deleted.
    if (!unit || !unit->Reports() || !unit->Reports()->Delete({report.reportRecord()}) ||
        !transaction.commit()) {
        qWarning().noquote() << Tag
                             << QStringLiteral("Failed to remove report %1").arg(id.toString());
        return false;
    }
    // Sent before the lock is taken, so a directly connected slot can read the repository and
    // still finds the report there.
    emit reportRemoved(id);
    QWriteLocker lock(&cacheLock);
    m_cache.take(id);
    return true;
}

// Writes the report row first and then its files, whose rows carry the report's id. For a New
// report with a New file that is one report insert followed by one file insert.
bool ReportRepository::saveReport(const ReportEntity& report)
{
    if (!isCached(report, "not contained in repository!"))
        return false;
    {
        QReadLocker lock(&cacheLock);
        // Skipping needs both an Unchanged state and equality with the cached report. The state
        // alone would miss a different file, and equality alone would miss a changed record that
        // both sides share.
        const ReportEntity* cached = m_cache.find(report.id());
        // A record marked as changed is written even when the cache holds that very record.
        if (cached && cached->isUnchanged() && *cached == report)
            return true;
    }
    const auto record = report.reportRecord();
    std::vector<std::shared_ptr<PdReport>> reportInserts;
    std::vector<std::shared_ptr<PdReport>> reportUpdates;
    if (!record || !sortByState(record, reportInserts, reportUpdates, nullptr))
        return false;
    const auto unit = pdUnit(repositoryManager());
    if (!unit || !unit->Reports() || !unit->Files())
        return false;
    // One record fills at most one of the two lists, yet both calls are made, so each must accept
    // an empty list.
    const bool updated = unit->Reports()->Update(reportUpdates);
    const bool inserted = unit->Reports()->Insert(reportInserts);
    if (!updated || !inserted) {
        qWarning() << Tag << "Can't save all reports";
        return false;
    }
    std::vector<std::shared_ptr<PdFile>> fileInserts;
    std::vector<std::shared_ptr<PdFile>> fileUpdates;
    // Goes by the record's file list and not by the entity's map; null entries are passed over.
    for (const auto& file : record->Files()) {
        if (file && !sortByState(file, fileInserts, fileUpdates, "fileEntity"))
            return false;
    }
    const bool filesUpdated = unit->Files()->Update(fileUpdates);
    const bool filesInserted = unit->Files()->Insert(fileInserts);
    if (!filesUpdated || !filesInserted) {
        qWarning() << Tag << "Can't save all files";
        return false;
    }
    return true;
}

} // namespace Db
