#pragma once

#include "ferraentity/entity.h"

#include <QSqlDatabase>
#include <QSqlError>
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
//
// A database server can go away while the program runs (a restart, a network cut). A statement
// that fails because of it is noticed (noteFailure); the thread's connection is then opened
// again before its next statement outside a transaction, once a watch of the server's own sees
// it answer. Threads other than the GUI thread wait a few seconds for that; the GUI thread
// waits at most a frame and otherwise fails at once with the reason. A transaction that lost
// its connection fails as a whole and is reported as a lost write (connectionevents.h), as are
// the outage and the server's return.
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
    // Host, port and database of a server, the file of an embedded database; never a password.
    QString serverName() const;

    // This thread's connection, opened on first use and again after the server went away; an
    // invalid handle and a reason on failure. Inside a transaction whose connection went away
    // it is not opened again: the rest of that transaction must not run outside it.
    QSqlDatabase database(QString* error = nullptr);

    // Every begin is matched by one endTransaction, also when it fails: a failed outermost
    // begin leaves a failed transaction that the scopes inside it join and that ends, and is
    // reported when the connection was the cause, once, at the outermost end.
    bool beginTransaction(QString* error = nullptr);
    // Ends one scope. Returns whether the scope's work stands: for an inner scope, that it and
    // everything before it succeeded; for the outermost, that the commit went through.
    bool endTransaction(bool success);
    bool inTransaction() const;
    // Sets a record's state when the outermost transaction commits; dropped on roll-back.
    void setStateOnCommit(const std::shared_ptr<Ferra::Entities::Entity>& record,
                          Ferra::Entities::Enumerations::EntityState state);
    // A table the current transaction writes, named when a lost write is reported.
    void noteTable(const QString& table);

    // Looks at a failed statement of this thread's connection `db`. True when the server went
    // away (the driver closed the connection, or the server said it is going down); the
    // connection is then closed, a transaction it was in fails, and the server is watched
    // until it answers again. A statement outside a transaction may be run once more: the
    // next database() opens the connection again.
    bool noteFailure(QSqlDatabase& db, const QSqlError& error);

private:
    struct ServerWatch;

    Connection();
    bool execute(QSqlDatabase& db, const QString& statement, QString* error);
    // Opens `db` (new or gone away) under the rules of the server watch.
    bool open(QSqlDatabase& db, QString* error);
    void configure(QSqlDatabase& db, int connectTimeoutSeconds) const;

    std::unique_ptr<ServerWatch> m_watch;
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
