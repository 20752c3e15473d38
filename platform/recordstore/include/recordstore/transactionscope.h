#pragma once

#include <memory>

namespace RecordStore::Database {
class Connection;
}

namespace RecordStore {

class RepositoryManager;

// Makes the collection calls inside it one transaction. Scopes nest: only the outermost one
// commits, and a failed call or an inner roll-back makes the whole transaction roll back.
// Record states change when the outermost scope commits; a roll-back leaves them as they were.
// A scope that is neither committed nor rolled back rolls back when it ends.
class TransactionScope
{
public:
    explicit TransactionScope(const std::shared_ptr<RepositoryManager>& manager);
    explicit TransactionScope(std::shared_ptr<Database::Connection> connection);
    ~TransactionScope();

    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    // False when the transaction could not be begun; commit then fails.
    bool isActive() const { return m_active; }
    bool commit();
    void rollback();

private:
    std::shared_ptr<Database::Connection> m_connection;
    // Begun, successfully or not, and not yet ended.
    bool m_open = false;
    bool m_active = false;
};

} // namespace RecordStore
