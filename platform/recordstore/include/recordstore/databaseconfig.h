#pragma once

#include "recordstore/iconfig.h"

#include <memory>

namespace RecordStore::Database {

class DatabaseConfig : public Interfaces::IConfig
{
public:
    enum DatabaseType
    {
        None = 0,
        SQLite2 = 1,
        SQLite3 = 2,
        PostgreSQL = 3
    };

    // File name of the embedded database inside the folder given to SetDefaultFolder.
    static const char* const DefaultFileName;
    static const char* const DefaultConnectionName;

    DatabaseConfig();
    ~DatabaseConfig() override;

    QString ConnectionName() const override;
    QString DatabaseName() const override;
    int Type() const override;
    QString HostName() const override;
    QString UserName() const override;
    QString Password() const override;
    quint32 Port() const override;
    // Whether the fields are complete for the database type; says nothing about reachability.
    bool IsValid() const override;
    int LoadingStrategy() const override;

    void SetType(int type);
    void SetHostName(const QString& hostName);
    void SetPort(quint32 port);
    void SetUserName(const QString& userName);
    void SetPassword(const QString& password);
    void SetDatabaseName(const QString& databaseName);
    void SetConnectionName(const QString& connectionName);

    // The library's own configuration: an SQLite 3 file in the default folder.
    static std::shared_ptr<DatabaseConfig> DefaultConfig();
    // Registers a configuration under its connection name; a later one with the same name wins.
    static void AddConfig(const std::shared_ptr<Interfaces::IConfig>& config);
    static std::shared_ptr<Interfaces::IConfig> Config(const QString& connectionName);

    // The folder of the embedded default database (the program's data folder).
    static void SetDefaultFolder(const QString& folder);
    static QString DefaultFolder();

private:
    int m_type = None;
    QString m_hostName;
    quint32 m_port = 0;
    QString m_userName;
    QString m_password;
    QString m_databaseName;
    QString m_connectionName;
};

} // namespace RecordStore::Database
