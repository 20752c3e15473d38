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
    QString error;
    m_active = m_connection && m_connection->beginTransaction(&error);
    if (m_connection && !m_active)
        qWarning("[RecordStore]: cannot begin a transaction: %s", qUtf8Printable(error));
}

TransactionScope::~TransactionScope()
{
    rollback();
}

bool TransactionScope::commit()
{
    if (!m_active)
        return false;
    m_active = false;
    return m_connection->endTransaction(true);
}

void TransactionScope::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_connection->endTransaction(false);
}

} // namespace RecordStore
