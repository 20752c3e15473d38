/*
 * Keeps the evaluation records of reports in four maps under one lock and moves them between
 * memory and the record store. load() fills the maps; the add and set calls change only the maps,
 * and a set call stages the stored records it replaces for a later delete. saveReportData()
 * deletes the staged rows and writes the cached records of a report in one transaction, while the
 * remove calls and the reaction to a removed report delete in the store at once. init() needs the
 * report repository to be initialised, because its signal drives that clean-up.
 */
#include "db/overviewrepository.h"

#include "db/databasemanager.h"
#include "db/reportrepository.h"

#include "recordstore/repositorymanager.h"
#include "recordstore/transactionscope.h"

#include "pdmodel/pdiecoverview.h"
#include "pdmodel/pdmappingevent.h"
#include "pdmodel/pdsummary.h"
#include "pdmodel/pdtaskinfo.h"

#include <QDebug>
#include <QMap>

#include <algorithm>
#include <vector>

namespace Db {

namespace {

const char* const Tag = "[OverviewRepository]";

using Ferra::Entities::Enumerations::EntityState;
using namespace PD::Entities;

// What differs between the four kinds of records.
template <class W> struct Kind;

// The primary template has no body, so using the functions below with a wrapper that lacks a
// specialisation fails to compile.
template <> struct Kind<IecEntity>
{
    using Record = PdIecOverview;
    static constexpr const char* RemoveFailed = "An IecEntity could not be removed!";
    static constexpr const char* Missing = "Iec entity could not be saved. A nullptr check failed!";
    static constexpr const char* IdText = "Iec entity with id: ";
    static constexpr const char* SaveFailed = "Error while saving IecEntities to database!";
    static RecordStore::CollectionPointer<Record> collection(const RecordStore::PdUnit& unit)
    {
        return unit.IecOverviews();
    }
};

template <> struct Kind<MappingEntity>
{
    using Record = PdMappingEvent;
    static constexpr const char* RemoveFailed = "A MappingEntity could not be removed!";
    static constexpr const char* Missing =
        "Mapping entity could not be saved. A nullptr check failed!";
    static constexpr const char* IdText = "Mapping entity with id: ";
    static constexpr const char* SaveFailed = "Error while saving MappingEntities to database!";
    static RecordStore::CollectionPointer<Record> collection(const RecordStore::PdUnit& unit)
    {
        return unit.MappingEvents();
    }
};

template <> struct Kind<SummaryEntity>
{
    using Record = PdSummary;
    static constexpr const char* RemoveFailed = "A SummaryEntity could not be removed!";
    static constexpr const char* Missing =
        "Summary entity could not be saved. A nullptr check failed!";
    static constexpr const char* IdText = "Summary entity with id: ";
    static constexpr const char* SaveFailed = "Error while saving SummaryEntities to database!";
    static RecordStore::CollectionPointer<Record> collection(const RecordStore::PdUnit& unit)
    {
        return unit.Summaries();
    }
};

template <> struct Kind<TaskInfoEntity>
{
    using Record = PdTaskInfo;
    static constexpr const char* RemoveFailed = "A TaskInfoEntity could not be removed!";
    static constexpr const char* Missing =
        "TaskInfo entity could not be saved. A nullptr check failed!";
    static constexpr const char* IdText = "TaskInfo entity with id: ";
    // A null text keeps a failed save of task information out of the log; saveRecords() tests for
    // it and still returns false.
    static constexpr const char* SaveFailed = nullptr;
    static RecordStore::CollectionPointer<Record> collection(const RecordStore::PdUnit& unit)
    {
        return unit.TaskInfos();
    }
};

// QMap keeps its keys sorted, and the single-pass merge in replaceInCache() depends on that order.
template <class W> using Cache = QMap<QUuid, QSharedPointer<W>>;

template <class W>
RecordStore::CollectionPointer<typename Kind<W>::Record>
collectionOf(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    // A missing manager or unit gives a null collection, which the delete and save functions turn
    // into a failed result.
    if (!manager || !manager->PdRepositories())
        return nullptr;
    return Kind<W>::collection(*manager->PdRepositories());
}

} // namespace

struct OverviewRepository::Private
{
    Cache<IecEntity> iec;
    Cache<MappingEntity> mapping;
    Cache<SummaryEntity> summaries;
    Cache<TaskInfoEntity> taskInfos;
    // Records replaced in the cache whose rows are still stored, by report id.
    QMap<QUuid, QList<QSharedPointer<IecEntity>>> replacedIec;
    // Task information has no such map, since it is added and removed but not replaced as a set.
    QMap<QUuid, QList<QSharedPointer<MappingEntity>>> replacedMapping;
    QMap<QUuid, QList<QSharedPointer<SummaryEntity>>> replacedSummaries;

    template <class W> Cache<W>& cache();
    template <class W> QMap<QUuid, QList<QSharedPointer<W>>>& replaced();
};

template <> Cache<IecEntity>& OverviewRepository::Private::cache<IecEntity>()
{
    return iec;
}
template <> Cache<MappingEntity>& OverviewRepository::Private::cache<MappingEntity>()
{
    return mapping;
}
template <> Cache<SummaryEntity>& OverviewRepository::Private::cache<SummaryEntity>()
{
    return summaries;
}
template <> Cache<TaskInfoEntity>& OverviewRepository::Private::cache<TaskInfoEntity>()
{
    return taskInfos;
}
template <>
QMap<QUuid, QList<QSharedPointer<IecEntity>>>& OverviewRepository::Private::replaced<IecEntity>()
{
    return replacedIec;
}
template <>
QMap<QUuid, QList<QSharedPointer<MappingEntity>>>&
OverviewRepository::Private::replaced<MappingEntity>()
{
    return replacedMapping;
}
template <>
QMap<QUuid, QList<QSharedPointer<SummaryEntity>>>&
OverviewRepository::Private::replaced<SummaryEntity>()
{
    return replacedSummaries;
}

namespace {

// Walks the whole cache, because entries are keyed by their own id and not by report. The result
// is therefore in id order, which replaceInCache() uses to match the old records.
template <class W> QList<QSharedPointer<W>> ofReport(const Cache<W>& cache, const QUuid& reportId)
{
    QList<QSharedPointer<W>> result;
    // Without this test a null id would match the records that have no report yet.
    if (reportId.isNull())
        return result;
    for (const auto& entry : cache) {
        if (entry && entry->reportId() == reportId)
            result.append(entry);
    }
    return result;
}

template <class W> bool addTo(Cache<W>& cache, const QSharedPointer<W>& entity)
{
    // A null id is refused as a key: all records without an id would share it and push each other
    // out.
    if (!entity || entity->isNull() || entity->id().isNull())
        return false;
    cache.insert(entity->id(), entity);
    return true;
}

// Deletes the records of the listed wrappers and drops them from the cache.
template <class W>
bool removeRecords(const std::shared_ptr<RecordStore::RepositoryManager>& manager, Cache<W>& cache,
                   const QList<QSharedPointer<W>>& entities)
{
    const auto collection = collectionOf<W>(manager);
    if (!collection) {
        qWarning() << Tag << Kind<W>::RemoveFailed;
        return false;
    }
    std::vector<std::shared_ptr<typename Kind<W>::Record>> records;
    for (const auto& entity : entities) {
        // Wrappers that are empty or already deleted are passed over, so the list may contain
        // them.
        if (entity && entity->record() && !entity->isDeleted())
            records.push_back(entity->record());
    }
    // The store goes first and the cache is touched only after it succeeded, so a failed delete
    // leaves the entries in place.
    bool result = collection->Delete(records);
    if (result) {
        for (const auto& entity : entities) {
            if (entity && !entity->isNull() && !entity->isDeleted())
                result = cache.remove(entity->id()) == 1 && result;
        }
    }
    if (!result)
        qWarning() << Tag << Kind<W>::RemoveFailed;
    return result;
}

// Writes the wrappers' records by state: New inserted, Modified updated.
template <class W>
bool saveRecords(const std::shared_ptr<RecordStore::RepositoryManager>& manager,
                 const QList<QSharedPointer<W>>& entities)
{
    std::vector<std::shared_ptr<typename Kind<W>::Record>> inserts;
    std::vector<std::shared_ptr<typename Kind<W>::Record>> updates;
    for (const auto& entity : entities) {
        const auto record = entity ? entity->record() : nullptr;
        // A missing record is logged and skipped without lowering the result, which depends on the
        // store calls alone.
        if (!record) {
            qWarning() << Tag << Kind<W>::Missing;
            continue;
        }
        // Unchanged records are passed over silently. Any other state than the three named is
        // logged, and it does not lower the result either.
        switch (record->EntityState()) {
        case EntityState::New:
            inserts.push_back(record);
            break;
        case EntityState::Modified:
            updates.push_back(record);
            break;
        case EntityState::Unchanged:
            break;
        default:
            qDebug() << Tag << Kind<W>::IdText << entity->id()
                     << "could not be saved. Wrong EntityState!";
            break;
        }
    }
    const auto collection = collectionOf<W>(manager);
    bool ok = false;
    if (collection) {
        // Both calls are made before their results are combined, so a failed insert does not keep
        // the updates from being tried.
        const bool inserted = collection->Insert(inserts);
        const bool updated = collection->Update(updates);
        ok = inserted && updated;
    }
    if (!ok && Kind<W>::SaveFailed)
        qWarning() << Tag << Kind<W>::SaveFailed;
    return ok;
}

// The position of an id in the cache's order (QUuid's operator<), made once per id so that
// sorting many ids compares plain numbers.
struct UuidOrder
{
    int variant = 0;
    quint64 high = 0;
    quint64 low = 0;

    // Packs the first three fields so that one comparison covers them in order: data1 = 1, data2 =
    // 2 and data3 = 3 give 0x0000000100020003.
    explicit UuidOrder(const QUuid& id)
        : variant(int(id.variant()))
        , high((quint64(id.data1) << 32) | (quint64(id.data2) << 16) | quint64(id.data3))
    {
        // The bytes are folded in with the first one ending up highest, as 01 followed by 02 gives
        // 0x0102. Comparing the numbers then equals comparing the bytes from the front.
        for (const uchar byte : id.data4)
            low = (low << 8) | byte;
    }
    // Has to agree with QUuid's operator<. The merge sorts the new records by this order but
    // compares them with the map's keys by QUuid's own; if the two differed, records would be
    // appended out of order.
    bool operator<(const UuidOrder& other) const
    {
        if (variant != other.variant)
            return variant < other.variant;
        if (high != other.high)
            return high < other.high;
        return low < other.low;
    }
    bool operator==(const UuidOrder& other) const
    {
        return variant == other.variant && high == other.high && low == other.low;
    }
};

// Puts the new records of a report into the cache and stages the old ones for deletion; an old
// record that the new list holds again is simply kept.
//
// Many records (a mapping holds one per PD event) are not removed and inserted one by one: the
// cache is built anew in one ordered pass from the records it keeps and the sorted new ones.
template <class W>
bool replaceInCache(Cache<W>& cache, QMap<QUuid, QList<QSharedPointer<W>>>& replaced,
                    const QUuid& reportId, const QList<QSharedPointer<W>>& entities)
{
    // Creates the list if the report has none; the last step takes an empty one out again. Records
    // staged by an earlier call stay in it until a save or removal succeeds.
    QList<QSharedPointer<W>>& staged = replaced[reportId];
    const QList<QSharedPointer<W>> old = ofReport(cache, reportId);
    bool ok = true;
    // Many records are merged in one pass; that pass stops when a record's id is no longer the
    // key it is cached under, and the records are then replaced one by one.
    bool merged = false;
    // The merge visits the whole cache, so it is chosen only when the change touches at least an
    // eighth of it. With 800 cached records, 40 old and 60 new ones give 100 * 8 = 800 and are
    // merged; 39 and 60 give 792 and are replaced one by one.
    if ((old.size() + entities.size()) * 8 >= cache.size()) {
        struct Fresh
        {
            UuidOrder order;
            QUuid id;
            QSharedPointer<W> entity;
        };
        std::vector<Fresh> fresh;
        fresh.reserve(size_t(entities.size()));
        bool allValid = true;
        for (const auto& entity : entities) {
            // An unusable entry is left out while the others still go in; the call then returns
            // false.
            if (!entity || entity->isNull()) {
                allValid = false;
                continue;
            }
            const QUuid id = entity->id();
            if (id.isNull()) {
                allValid = false;
                continue;
            }
            fresh.push_back(Fresh{UuidOrder(id), id, entity});
        }
        // The sort must be stable: records with the same id keep their list order, which the next
        // step needs to find the last one.
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const Fresh& a, const Fresh& b) { return a.order < b.order; });
        // Of records with the same id the last one listed stays, as with inserts in order.
        auto unique = fresh.begin();
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            // Skips a record when the next one has the same id. From A1, A2, B the first is passed
            // over, A2 moves to the front and B behind it, and the leftover third place is erased.
            if (it + 1 != fresh.end() && (it + 1)->order == it->order)
                continue;
            // Avoids moving an element onto itself, which is the case until the first duplicate is
            // found.
            if (unique != it)
                *unique = std::move(*it);
            ++unique;
        }
        fresh.erase(unique, fresh.end());

        // The result is built beside the cache, and the stored old records are collected beside
        // the staged list, so a merge that stops has changed neither and the slower path can start
        // over.
        Cache<W> rebuilt;
        QList<QSharedPointer<W>> stored;
        auto next = fresh.cbegin();
        const auto append = [&rebuilt](const QUuid& id, const QSharedPointer<W>& entity) {
            // Ids arrive in ascending order, so the end is the right hint and no insert has to
            // search for its place.
            rebuilt.insert(rebuilt.constEnd(), id, entity);
        };
        merged = true;
        int oldIndex = 0;
        for (auto it = cache.cbegin(); merged && it != cache.cend(); ++it) {
            // `old` was collected in this same cache order, so one running index is enough to
            // recognise its entries.
            if (oldIndex < old.size() && it.value() == old.at(oldIndex)) {
                ++oldIndex;
                merged = it.value()->id() == it.key();
                // Only a stored record has a row to delete later; one that was not stored simply
                // drops out.
                if (it.value()->isStored())
                    stored.append(it.value());
                // An old record is not copied here. If the new list holds it again, it comes back
                // through `fresh`.
                continue;
            }
            // With kept keys 2 and 5 and new ids 1, 3 and 5, this puts 1 before 2 and 3 before 5.
            // At key 5 the cached record is skipped, and the new one, still waiting in `next`, is
            // appended afterwards.
            for (; next != fresh.cend() && next->id < it.key(); ++next)
                append(next->id, next->entity);
            if (next != fresh.cend() && !(it.key() < next->id))
                continue; // the new record takes the id's place
            append(it.key(), it.value());
        }
        if (merged) {
            // Takes the new ids beyond the last cached key, and one that has just taken the last
            // key's place.
            for (; next != fresh.cend(); ++next)
                append(next->id, next->entity);
            cache.swap(rebuilt);
            staged.append(stored);
            ok = allValid;
        }
    }
    if (!merged) {
        for (const auto& entry : old) {
            // All old records leave before any new one is added; otherwise a record found in both
            // lists would be taken out again.
            cache.remove(entry->id());
            if (entry->isStored())
                staged.append(entry);
        }
        // addTo() stands left of && so that the remaining entries are still added after one was
        // refused.
        for (const auto& entity : entities)
            ok = addTo(cache, entity) && ok;
    }
    // Keeps the map to reports that have something to delete. The reference `staged` must not be
    // used after this.
    if (staged.isEmpty())
        replaced.remove(reportId);
    return ok;
}

// The staged records of a report that the cache does not hold again.
template <class W>
QList<QSharedPointer<W>> stagedOf(const Cache<W>& cache,
                                  const QMap<QUuid, QList<QSharedPointer<W>>>& replaced,
                                  const QUuid& reportId)
{
    QList<QSharedPointer<W>> result;
    for (const auto& old : replaced.value(reportId)) {
        // A record that is cached again must keep its row, so its id is left out of the delete.
        // The lookup by value() gives an empty list for an unknown report and adds no entry.
        if (!cache.contains(old->id()))
            result.append(old);
    }
    return result;
}

template <class W>
bool deleteStaged(const std::shared_ptr<RecordStore::RepositoryManager>& manager,
                  const QList<QSharedPointer<W>>& staged)
{
    // With nothing staged this succeeds without asking for a collection, so a missing store counts
    // only when there are rows to delete.
    if (staged.isEmpty())
        return true;
    const auto collection = collectionOf<W>(manager);
    std::vector<std::shared_ptr<typename Kind<W>::Record>> records;
    for (const auto& old : staged)
        records.push_back(old->record());
    const bool ok = collection && collection->Delete(records);
    if (!ok)
        qWarning() << Tag << Kind<W>::RemoveFailed;
    return ok;
}

} // namespace

OverviewRepository::OverviewRepository(QObject* parent)
    : AbstractRepository(parent)
    , d(std::make_unique<Private>())
{}

OverviewRepository::~OverviewRepository() = default;

bool OverviewRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    // Without the report repository there is no signal to connect to, so init() fails before the
    // base class is set up.
    ReportRepository* reports = databaseManager ? databaseManager->reportRepository() : nullptr;
    if (!reports || !reports->isInitialized()) {
        qCritical() << Tag
                    << "The repository that OverviewRepository depends on must be initialized "
                       "first!";
        return false;
    }
    // In the thread that removed the report: the records must be gone when the removal returns,
    // whichever thread a job ran it in. The caches are locked.
    connect(reports, &ReportRepository::reportRemoved, this, &OverviewRepository::onRemoveTriggered,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    // Must come last, since the pointer is moved away here. The unique connection above keeps a
    // repeated init() from handling a removed report twice.
    return AbstractRepository::init(std::move(databaseManager));
}

void OverviewRepository::shutdown() {}

namespace {
// The collection is dereferenced without a test, so the caller must have checked that it exists,
// as load() does.
template <class W>
bool readInto(const std::shared_ptr<RecordStore::RepositoryManager>& manager, Cache<W>& cache)
{
    bool ok = false;
    // The flag is needed because an empty list alone does not tell a failed read from a store
    // without records.
    const auto records = collectionOf<W>(manager)->GetAll(&ok);
    if (!ok)
        return false;
    for (const auto& record : records) {
        if (record)
            cache.insert(record->Id(), QSharedPointer<W>::create(record));
    }
    return true;
}
} // namespace

bool OverviewRepository::load()
{
    // Held for the whole load, so readers wait and do not see half-filled caches.
    QWriteLocker lock(&cacheLock);
    // Starting anew also discards unsaved records and staged deletes, and it happens before the
    // checks: after a failed load the caches are empty.
    d = std::make_unique<Private>();
    const auto manager = repositoryManager();
    if (!databaseManager() || !collectionOf<IecEntity>(manager) ||
        !collectionOf<MappingEntity>(manager) || !collectionOf<SummaryEntity>(manager) ||
        !collectionOf<TaskInfoEntity>(manager))
        return false;
    if (!readInto(manager, d->iec) || !readInto(manager, d->mapping) ||
        !readInto(manager, d->summaries) || !readInto(manager, d->taskInfos)) {
        // Drops the kinds that were read before the failure, so that either all four are filled or
        // none.
        d = std::make_unique<Private>();
        return false;
    }
    return true;
}

QList<IecEntityPtr> OverviewRepository::iecEntities(const QUuid& reportId) const
{
    QReadLocker lock(&cacheLock);
    // The list is built under the lock, but its wrappers are shared with the cache. The lock no
    // longer covers them once the call has returned.
    return ofReport(d->iec, reportId);
}

IecEntityPtr OverviewRepository::iecEntity(const QUuid& reportId, int phaseIndex) const
{
    QReadLocker lock(&cacheLock);
    if (reportId.isNull())
        return {};
    // If several records share report and phase, the one with the lowest id is returned, as the
    // map is walked in id order.
    for (const auto& entry : d->iec) {
        if (entry && entry->reportId() == reportId && entry->phaseIndex() == phaseIndex)
            return entry;
    }
    return {};
}

QList<MappingEntityPtr> OverviewRepository::mappingEntities(const QUuid& reportId) const
{
    QReadLocker lock(&cacheLock);
    return ofReport(d->mapping, reportId);
}

QList<SummaryEntityPtr> OverviewRepository::summaryEntities(const QUuid& reportId) const
{
    QReadLocker lock(&cacheLock);
    return ofReport(d->summaries, reportId);
}

QList<TaskInfoEntityPtr> OverviewRepository::taskInfoEntities(const QUuid& reportId) const
{
    QReadLocker lock(&cacheLock);
    const auto all = ofReport(d->taskInfos, reportId);
    // Hands out at most one record per report, the one with the lowest id; others remain in the
    // cache.
    return all.isEmpty() ? all : QList<TaskInfoEntityPtr>{all.first()};
}

bool OverviewRepository::addIecEntity(const IecEntityPtr& entity)
{
    QWriteLocker lock(&cacheLock);
    // Changes the cache only. The row is written by saveReportData() for the report whose id the
    // entity carries.
    return addTo(d->iec, entity);
}

bool OverviewRepository::addTaskInfoEntity(const TaskInfoEntityPtr& entity)
{
    QWriteLocker lock(&cacheLock);
    return addTo(d->taskInfos, entity);
}

bool OverviewRepository::setIecEntities(const QUuid& reportId, const QList<IecEntityPtr>& entities)
{
    QWriteLocker lock(&cacheLock);
    // The store is not touched yet: replaced rows stay there until the next successful
    // saveReportData() for this report.
    return replaceInCache(d->iec, d->replacedIec, reportId, entities);
}

bool OverviewRepository::setMappingEntities(const QUuid& reportId,
                                            const QList<MappingEntityPtr>& entities)
{
    QWriteLocker lock(&cacheLock);
    // `reportId` only selects the old records. The new ones are not checked against it and are
    // later saved under the report id they carry themselves.
    return replaceInCache(d->mapping, d->replacedMapping, reportId, entities);
}

bool OverviewRepository::setSummaryEntity(const QUuid& reportId, const SummaryEntityPtr& entity)
{
    QWriteLocker lock(&cacheLock);
    // The list of one makes the given summary take the place of all earlier ones. A null entity
    // still takes the old summaries out of the cache, and the call returns false.
    return replaceInCache(d->summaries, d->replacedSummaries, reportId, {entity});
}

bool OverviewRepository::removeIecEntities(const QList<IecEntityPtr>& entities)
{
    QWriteLocker lock(&cacheLock);
    // Unlike the set calls, this deletes in the store at once, without staging and without opening
    // a transaction here.
    return removeRecords(repositoryManager(), d->iec, entities);
}

bool OverviewRepository::removeMappingEntities(const QList<MappingEntityPtr>& entities)
{
    QWriteLocker lock(&cacheLock);
    return removeRecords(repositoryManager(), d->mapping, entities);
}

bool OverviewRepository::removeSummaryEntities(const QList<SummaryEntityPtr>& entities)
{
    QWriteLocker lock(&cacheLock);
    return removeRecords(repositoryManager(), d->summaries, entities);
}

bool OverviewRepository::removeTaskInfoEntities(const QList<TaskInfoEntityPtr>& entities)
{
    QWriteLocker lock(&cacheLock);
    return removeRecords(repositoryManager(), d->taskInfos, entities);
}

bool OverviewRepository::saveReportData(const QUuid& reportId)
{
    QWriteLocker lock(&cacheLock);
    const auto manager = repositoryManager();
    // The stale rows are worked out under the same write lock as the save, so the cache cannot
    // change between the two.
    const auto staleIec = stagedOf(d->iec, d->replacedIec, reportId);
    const auto staleMapping = stagedOf(d->mapping, d->replacedMapping, reportId);
    const auto staleSummaries = stagedOf(d->summaries, d->replacedSummaries, reportId);

    // Covers the deletes and the writes of all four kinds, so a failure in one of them undoes the
    // others in the store.
    RecordStore::TransactionScope transaction(manager);
    // Old rows are deleted before the new ones are written. The chain stops at the first failure,
    // and then nothing is written at all.
    bool ok = deleteStaged(manager, staleIec) && deleteStaged(manager, staleMapping) &&
              deleteStaged(manager, staleSummaries);
    if (ok) {
        // All four kinds are always written, also after one of them failed.
        const bool iec = saveRecords(manager, ofReport(d->iec, reportId));
        const bool mapping = saveRecords(manager, ofReport(d->mapping, reportId));
        const bool summaries = saveRecords(manager, ofReport(d->summaries, reportId));
        const bool taskInfos = saveRecords(manager, ofReport(d->taskInfos, reportId));
        ok = iec && mapping && summaries && taskInfos;
    }
    // A commit is tried only after full success, and a failed commit ends in the same rollback.
    if (!ok || !transaction.commit()) {
        transaction.rollback();
        return false;
    }
    // The staged lists are dropped only after the commit. Dropping them earlier would lose track
    // of the old rows when a save is rolled back; as it is, a later save tries the deletes again.
    d->replacedIec.remove(reportId);
    d->replacedMapping.remove(reportId);
    d->replacedSummaries.remove(reportId);
    return true;
}

namespace {
// The report's records, the staged old ones included, removed by report id; nothing is asked of
// the record store when there are none.
template <class W>
void removeOfReport(const std::shared_ptr<RecordStore::RepositoryManager>& manager, Cache<W>& cache,
                    QMap<QUuid, QList<QSharedPointer<W>>>& replaced, const QUuid& reportId)
{
    const auto current = ofReport(cache, reportId);
    // Has to be worked out before the current records leave the cache. Afterwards, old records
    // that had been cached again would no longer be filtered out and would be deleted a second
    // time.
    const auto staged = stagedOf(cache, replaced, reportId);
    if (!current.isEmpty())
        removeRecords(manager, cache, current);
    // If the delete fails, the staged list is kept. An empty list counts as success and clears the
    // entry too.
    if (deleteStaged(manager, staged))
        replaced.remove(reportId);
}
} // namespace

void OverviewRepository::onRemoveTriggered(const QUuid& reportId)
{
    QWriteLocker lock(&cacheLock);
    // One manager serves all four kinds. Their removals are separate steps, so a failure in one
    // does not stop the next.
    const auto manager = repositoryManager();
    removeOfReport(manager, d->iec, d->replacedIec, reportId);
    removeOfReport(manager, d->mapping, d->replacedMapping, reportId);
    removeOfReport(manager, d->summaries, d->replacedSummaries, reportId);
    const auto infos = ofReport(d->taskInfos, reportId);
    removeRecords(manager, d->taskInfos,
                  infos.isEmpty() ? infos : QList<TaskInfoEntityPtr>{infos.first()});
}

} // namespace Db
