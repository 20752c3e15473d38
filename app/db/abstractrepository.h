#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <functional>
#include <memory>

namespace RecordStore {
class RepositoryManager;
}

namespace Db {

class AbstractEntity;
class DatabaseManager;

// Common base of the repositories: ties one to the database manager, runs its first load and
// tells whether it is ready. Repositories are used from the GUI thread and from jobs on the
// worker, so each guards its cache with `cacheLock`.
class AbstractRepository : public QObject
{
    Q_OBJECT
public:
    explicit AbstractRepository(QObject* parent = nullptr);
    ~AbstractRepository() override;

    // Keeps the reference and loads; true when the load succeeded.
    virtual bool init(std::shared_ptr<DatabaseManager> databaseManager);
    virtual void shutdown() = 0;
    // Rebuilds the cache from the record store; false when a read failed.
    virtual bool load() = 0;

    bool isInitialized() const;

protected:
    std::shared_ptr<DatabaseManager> databaseManager() const;
    // The record store's collections; empty before the database manager has connected.
    std::shared_ptr<RecordStore::RepositoryManager> repositoryManager() const;

    // The rules for adding an entity to a cache. `cached` is the entry under the entity's id,
    // or null; `removeCached` removes a cached entry flagged Deleted. True when the caller may
    // put a copy of the entity into its cache.
    static bool mayAdd(const AbstractEntity& entity, const AbstractEntity* cached, const char* tag,
                       const char* entityWord, const std::function<bool()>& removeCached);

    mutable QReadWriteLock cacheLock{QReadWriteLock::Recursive};

private:
    std::shared_ptr<DatabaseManager> m_databaseManager;
    bool m_loaded = false;
};

} // namespace Db
