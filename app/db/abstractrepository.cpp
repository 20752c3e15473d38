/*
 * Ties a repository to its database manager and remembers whether the first load worked. init()
 * stores the manager before it runs the derived load(), so that load() can already reach the
 * record store through repositoryManager(). mayAdd() decides for derived classes whether an entity
 * may enter their cache.
 */
#include "db/abstractrepository.h"

#include "db/abstractentity.h"
#include "db/databasemanager.h"

#include <QDebug>

namespace Db {

AbstractRepository::AbstractRepository(QObject* parent)
    : QObject(parent)
{}

AbstractRepository::~AbstractRepository() = default;

bool AbstractRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    m_databaseManager = std::move(databaseManager);
    // Only init() records the outcome; a later direct call of load() leaves m_loaded as it was.
    m_loaded = load();
    return m_loaded && m_databaseManager;
}

bool AbstractRepository::isInitialized() const
{
    return m_loaded && m_databaseManager;
}

std::shared_ptr<DatabaseManager> AbstractRepository::databaseManager() const
{
    return m_databaseManager;
}

std::shared_ptr<RecordStore::RepositoryManager> AbstractRepository::repositoryManager() const
{
    return m_databaseManager ? m_databaseManager->repositoryManager() : nullptr;
}

bool AbstractRepository::mayAdd(const AbstractEntity& entity, const AbstractEntity* cached,
                                const char* tag, const char* entityWord,
                                const std::function<bool()>& removeCached)
{
    const QString id = entity.id().toString();
    if (cached) {
        if (!cached->isDeleted()) {
            qWarning().noquote() << tag << entityWord << id
                                 << "already added to repository and is still active!";
            return false;
        }
        // The deleted entry has to leave the cache first, so that its id is free for the new one.
        if (!removeCached()) {
            qWarning().noquote() << tag << entityWord << id
                                 << "already added to repository, flagged as deleted but can't "
                                    "be removed!";
            return false;
        }
    }
    // Applies with or without a cached entry: an Unchanged or Modified entity is refused.
    if (!entity.isNew()) {
        qWarning().noquote() << tag << entityWord << id << "isn't new!";
        return false;
    }
    return true;
}

} // namespace Db
