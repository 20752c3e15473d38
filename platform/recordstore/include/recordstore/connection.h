#pragma once

#include "ferraentity/entity.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace RecordStore::Interfaces {
class IConfig;
}

namespace RecordStore::Database {

// One configured database. Qt SQL connections may only be used in the thread that opened them,
// so every thread that uses the database gets its own connection, opened on first use and
// closed when the thread ends. Transactions are counted per thread: only the outermost scope
// talks to the database, and record states change only when that scope commits.
class Connection
{
public:
    enum class Engine
    {
        SQLite,
        PostgreSQL
    };

    // Checks the configuration; does not open anything yet. Empty with a reason on failure.
    static std::shared_ptr<Connection> create(const Interfaces::IConfig& config, QString* error);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Engine engine() const { return m_engine; }
    QString databaseName() const { return m_databaseName; }

    // This thread's connection, opened on first use; an invalid handle and a reason on failure.
    QSqlDatabase database(QString* error = nullptr);

    bool beginTransaction(QString* error = nullptr);
    // Ends one scope. Returns whether the scope's work stands: for an inner scope, that it and
    // everything before it succeeded; for the outermost, that the commit went through.
    bool endTransaction(bool success);
    bool inTransaction() const;
    // Sets a record's state when the outermost transaction commits; dropped on roll-back.
    void setStateOnCommit(const std::shared_ptr<Ferra::Entities::Entity>& record,
                          Ferra::Entities::Enumerations::EntityState state);

private:
    Connection() = default;
    bool execute(QSqlDatabase& db, const QString& statement, QString* error);

    quint64 m_id = 0;
    Engine m_engine = Engine::SQLite;
    QString m_driver;
    QString m_databaseName;
    QString m_hostName;
    quint32 m_port = 0;
    QString m_userName;
    QString m_password;
};

} // namespace RecordStore::Database
