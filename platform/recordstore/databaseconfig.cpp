/*
 * Holds the settings that Connection::create reads to open a database, and keeps a process-wide
 * table of such settings by connection name. A config is filled through its setters, registered
 * with AddConfig and then fetched with Config under the same name. One mutex guards the table and
 * the default folder; the setters of a config take no lock.
 */
#include "recordstore/databaseconfig.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace RecordStore::Database {

const char* const DatabaseConfig::DefaultFileName = "corvane.sqlite";
const char* const DatabaseConfig::DefaultConnectionName = "default";

namespace {

struct Registry
{
    QMutex mutex;
    QString defaultFolder;
    QHash<QString, std::shared_ptr<Interfaces::IConfig>> configs;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

DatabaseConfig::DatabaseConfig() = default;
DatabaseConfig::~DatabaseConfig() = default;

QString DatabaseConfig::ConnectionName() const
{
    return m_connectionName;
}
QString DatabaseConfig::DatabaseName() const
{
    return m_databaseName;
}
int DatabaseConfig::Type() const
{
    return m_type;
}
QString DatabaseConfig::HostName() const
{
    return m_hostName;
}
QString DatabaseConfig::UserName() const
{
    return m_userName;
}
QString DatabaseConfig::Password() const
{
    return m_password;
}
quint32 DatabaseConfig::Port() const
{
    return m_port;
}
int DatabaseConfig::LoadingStrategy() const
{
    return 0;
}

bool DatabaseConfig::IsValid() const
{
    // Checks only for filled-in fields: PostgreSQL needs a host as well as a name, and type
    // SQLite2 passes although Connection::create refuses it.
    switch (m_type) {
    case SQLite2:
    case SQLite3:
        return !m_databaseName.isEmpty();
    case PostgreSQL:
        return !m_databaseName.isEmpty() && !m_hostName.isEmpty();
    default:
        return false;
    }
}

void DatabaseConfig::SetType(int type)
{
    m_type = type;
}
void DatabaseConfig::SetHostName(const QString& hostName)
{
    m_hostName = hostName;
}
void DatabaseConfig::SetPort(quint32 port)
{
    m_port = port;
}
void DatabaseConfig::SetUserName(const QString& userName)
{
    m_userName = userName;
}
void DatabaseConfig::SetPassword(const QString& password)
{
    m_password = password;
}
void DatabaseConfig::SetDatabaseName(const QString& databaseName)
{
    m_databaseName = databaseName;
}
void DatabaseConfig::SetConnectionName(const QString& name)
{
    m_connectionName = name;
}

std::shared_ptr<DatabaseConfig> DatabaseConfig::DefaultConfig()
{
    auto config = std::make_shared<DatabaseConfig>();
    config->SetType(SQLite3);
    config->SetConnectionName(QString::fromLatin1(DefaultConnectionName));
    // The path is fixed here: with default folder /data it becomes /data/corvane.sqlite, and a
    // later SetDefaultFolder does not move it.
    config->SetDatabaseName(QDir(DefaultFolder()).filePath(QString::fromLatin1(DefaultFileName)));
    return config;
}

void DatabaseConfig::AddConfig(const std::shared_ptr<Interfaces::IConfig>& config)
{
    if (!config)
        return;
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The key is the name at this moment: a config with the same name is replaced, and renaming
    // one later leaves it under its old key.
    r.configs.insert(config->ConnectionName(), config);
}

std::shared_ptr<Interfaces::IConfig> DatabaseConfig::Config(const QString& connectionName)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // An unknown name gives a null pointer.
    return r.configs.value(connectionName);
}

void DatabaseConfig::SetDefaultFolder(const QString& folder)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.defaultFolder = folder;
}

QString DatabaseConfig::DefaultFolder()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // With no folder set, the process's working directory at the time of the call is used.
    return r.defaultFolder.isEmpty() ? QDir::currentPath() : r.defaultFolder;
}

} // namespace RecordStore::Database
