#include "db/databasemanager.h"

namespace Db {

DatabaseManager::DatabaseManager(bool verrunMode, const QString& connectionString, QObject* parent)
    : QObject(parent)
    , m_verrunMode(verrunMode)
    , m_connectionString(connectionString)
{}

bool DatabaseManager::init()
{
    m_initialised = true;
    return true;
}

bool DatabaseManager::reload()
{
    emit reloaded();
    return true;
}

void DatabaseManager::shutdown() {}

QHash<QString, QString> DatabaseManager::libraryVersions() const
{
    return {};
}

} // namespace Db
