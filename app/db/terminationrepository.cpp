/*
 * Caches the stored termination kinds and maps duplicates of built-in kinds to fixed ids. init
 * fills the cache first and then has missing defaults added, with load as the callback for reading
 * again. canonicalId works through refresh, so asking for it reads the database, and entities asks
 * once per cached wrapper. cacheLock guards the cache and must not be held when calling a method
 * that takes it itself.
 */
#include "db/terminationrepository.h"

#include "db/catalogdefaults.h"
#include "db/recordwrites.h"

#include "cables/entities/termination.h"

namespace Db {

namespace {

const char* const Tag = "[TerminatorRepository]:";

using Cables::Entities::Termination;

RecordStore::CollectionPointer<Termination>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(
        manager, [](const RecordStore::CableUnit& unit) { return unit.Terminations(); });
}

// canonicalId compares stored names with these, so a changed spelling here would stop stored
// duplicates from being mapped.
CatalogDefaults::Rows defaultRows()
{
    return {
        {QUuid(QStringLiteral("{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}")),
         QStringLiteral("ColdShrink")},
        {QUuid(QStringLiteral("{5c1e2bd5-da3c-4005-8f1b-a4f9acf57de7}")),
         QStringLiteral("ConnectorTechnology")},
        {QUuid(QStringLiteral("{d6f928c7-f1a7-4d06-84b3-817c0a720dff}")),
         QStringLiteral("HeatShrink")},
        {QUuid(QStringLiteral("{e7058423-bda0-4432-8a1b-0fcfc3f3368d}")),
         QStringLiteral("OilFilled")},
        {QUuid(QStringLiteral("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}")), QStringLiteral("SlipOn")},
        {TerminationRepository::UnknownId, QStringLiteral("Unknown")}};
}

} // namespace

const QUuid
    TerminationRepository::UnknownId(QStringLiteral("{37df77e7-d712-5ab1-9ab9-c3baef86d460}"));

TerminationRepository::TerminationRepository(QObject* parent)
    : AbstractRepository(parent)
{}

TerminationRepository::~TerminationRepository() = default;

bool TerminationRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    const bool loaded = AbstractRepository::init(std::move(databaseManager));
    // Runs even when the load failed; the results are combined only afterwards, so neither step is
    // skipped.
    const bool defaults = checkDefaults();
    return loaded && defaults;
}

void TerminationRepository::shutdown() {}

bool TerminationRepository::load()
{
    // Held from the clearing to the last insert, so readers never see a half-filled cache. A
    // failed read leaves it empty.
    QWriteLocker lock(&cacheLock);
    m_cache.clear();
    QHash<QUuid, std::shared_ptr<Termination>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    for (const auto& record : std::as_const(records))
        m_cache.insert(record->Id(), TerminationEntity(record));
    return true;
}

TerminationEntity TerminationRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    const auto terminations = collection(repositoryManager());
    // The record is fetched before the lock is taken, so the database access does not hold up
    // readers of the cache.
    const auto record = terminations ? terminations->GetById(id) : nullptr;
    QWriteLocker lock(&cacheLock);
    if (TerminationEntity* cached = m_cache.find(id)) {
        // Also done with a null record, so that the wrapper does not keep showing a row that was
        // not found.
        cached->setEntity(record);
        if (valid)
            *valid = cached->isValid();
        return *cached;
    }
    // Reached for an id that is not cached, even if the database has it: nothing is inserted and
    // `valid` stays false.
    if (const TerminationEntity* unknown = m_cache.find(UnknownId))
        return *unknown;
    return TerminationEntity();
}

QUuid TerminationRepository::canonicalId(const QUuid& id)
{
    if (id.isNull())
        return UnknownId;
    bool valid = false;
    const TerminationEntity refreshed = refresh(id, &valid);
    if (valid) {
        const QString name = refreshed.name();
        for (const auto& [defaultId, defaultName] : defaultRows()) {
            // The match is exact. A stored row "HeatShrink" with an id of its own gives the
            // built-in HeatShrink id, while "heatshrink" keeps its own.
            if (defaultName == name)
                return defaultId;
        }
    }
    return id;
}

QList<TerminationEntity*> TerminationRepository::entities()
{
    QList<TerminationEntity*> cached;
    {
        // The read lock must end with this block: canonicalId takes the write lock through
        // refresh, and waiting for it while holding the read lock would deadlock.
        QReadLocker lock(&cacheLock);
        cached = m_cache.all();
    }
    QList<TerminationEntity*> result;
    for (TerminationEntity* termination : std::as_const(cached)) {
        const QUuid id = termination->id();
        if (canonicalId(id) == id)
            result.append(termination);
    }
    return result;
}

bool TerminationRepository::checkDefaults()
{
    const auto manager = repositoryManager();
    return CatalogDefaults::insertMissing<Termination>(
        manager, collection(manager), Tag, defaultRows(),
        [this](const QUuid& id) {
            // The callbacks lock for themselves, here for reading and in load for writing, so
            // checkDefaults must be called without cacheLock held.
            QReadLocker lock(&cacheLock);
            return m_cache.contains(id);
        },
        [this] { return load(); });
}

} // namespace Db
