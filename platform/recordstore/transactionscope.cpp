/*
 * Ties a transaction on a connection to an object's lifetime: the constructor begins it, and the
 * destructor rolls it back unless commit() or rollback() ended it first. Both clear m_open before
 * calling the connection, so a later call or the destructor does nothing.
 */
#include "recordstore/transactionscope.h"

#include "recordstore/connection.h"
#include "recordstore/repositorymanager.h"

namespace RecordStore {

TransactionScope::TransactionScope(const std::shared_ptr<RepositoryManager>& manager)
    : TransactionScope(manager ? manager->connection() : nullptr)
{}

TransactionScope::TransactionScope(std::shared_ptr<Database::Connection> connection)
    : m_connection(std::move(connection))
{
    if (!m_connection)
        return;
    // A begin that failed is ended all the same: the connection counts it as a failed scope.
    m_open = true;
    QString error;
    m_active = m_connection->beginTransaction(&error);
    if (!m_active)
        qWarning("[RecordStore]: cannot begin a transaction: %s", qUtf8Printable(error));
}

TransactionScope::~TransactionScope()
{
    rollback();
}

bool TransactionScope::commit()
{
    if (!m_open)
        return false;
    // Kept before the flags are cleared: after a failed begin the scope ends with false and
    // commit() returns false.
    const bool active = m_active;
    m_open = false;
    m_active = false;
    return m_connection->endTransaction(active) && active;
}

void TransactionScope::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_active = false;
    m_connection->endTransaction(false);
}

} // namespace RecordStore
