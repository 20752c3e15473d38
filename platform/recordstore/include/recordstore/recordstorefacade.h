#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace RecordStore {

namespace Interfaces {
class IConfig;
}
class RepositoryManager;

// The entry to the record store: opens a database, creating or upgrading its schema, and gives
// the collections of its records.
class RecordStoreFacade
{
public:
    static std::shared_ptr<RecordStoreFacade> Instance();

    // Empty when the database cannot be used; LastError then says why.
    std::shared_ptr<RepositoryManager> Connect(const std::shared_ptr<Interfaces::IConfig>& config);
    // Component name -> version text; every name contains "Version".
    QHash<QString, QString> Versions() const;
    // What the last Connect changed in an existing database's schema, for the operator.
    QStringList MigrationMessages() const;
    QString LastError() const;

    RecordStoreFacade();
    ~RecordStoreFacade();

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_versions;
    QStringList m_migrationMessages;
    QString m_lastError;
};

} // namespace RecordStore
