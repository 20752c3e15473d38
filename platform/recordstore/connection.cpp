#include "recordstore/connection.h"

#include "recordstore/databaseconfig.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <mutex>
#include <utility>
#include <vector>

#ifdef RECORDSTORE_SQLITE_CONFIG
#include <sqlite3.h>
#endif

namespace RecordStore::Database {

namespace {

// A busy SQLite database (another thread writing) is waited for this long before a call fails.
constexpr int SqliteBusyTimeoutMs = 10000;

struct ThreadState
{
    QString sqlName;
    int depth = 0;
    bool failed = false;
    std::vector<std::pair<std::shared_ptr<Ferra::Entities::Entity>,
                          Ferra::Entities::Enumerations::EntityState>>
        pending;
};

struct ThreadConnections
{
    QHash<quint64, ThreadState> states;

    ~ThreadConnections()
    {
        // At the end of the main thread the application and the SQL drivers may already be gone;
        // the process is ending then and nothing needs to be closed.
        if (!QCoreApplication::instance())
            return;
        for (const ThreadState& state : std::as_const(states)) {
            if (!state.sqlName.isEmpty())
                QSqlDatabase::removeDatabase(state.sqlName);
        }
    }
};

ThreadConnections& threadConnections()
{
    thread_local ThreadConnections connections;
    return connections;
}

QAtomicInteger<quint64> nextConnectionId(1);

// SQLite counts its memory by default under one mutex for the whole process, taken on every
// allocation; threads reading tables at once would mostly wait on it. The counters can only be
// switched off before SQLite starts, so before the first database opens; later the call is
// refused and changes nothing.
void configureSqlite()
{
#ifdef RECORDSTORE_SQLITE_CONFIG
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
#endif
}

} // namespace

std::shared_ptr<Connection> Connection::create(const Interfaces::IConfig& config, QString* error)
{
    auto setError = [error](const QString& text) {
        if (error)
            *error = text;
        return std::shared_ptr<Connection>();
    };

    std::shared_ptr<Connection> connection(new Connection);
    switch (config.Type()) {
    case DatabaseConfig::SQLite3:
        configureSqlite();
        connection->m_engine = Engine::SQLite;
        connection->m_driver = QStringLiteral("QSQLITE");
        break;
    case DatabaseConfig::PostgreSQL:
        connection->m_engine = Engine::PostgreSQL;
        connection->m_driver = QStringLiteral("QPSQL");
        break;
    case DatabaseConfig::SQLite2:
        return setError(QStringLiteral("SQLite 2 databases are not supported"));
    default:
        return setError(QStringLiteral("no database type given"));
    }
    if (!QSqlDatabase::isDriverAvailable(connection->m_driver))
        return setError(
            QStringLiteral("the database driver %1 is not installed").arg(connection->m_driver));
    if (config.DatabaseName().isEmpty())
        return setError(QStringLiteral("no database name given"));

    connection->m_id = nextConnectionId.fetchAndAddRelaxed(1);
    connection->m_databaseName = config.DatabaseName();
    connection->m_hostName = config.HostName();
    connection->m_port = config.Port();
    connection->m_userName = config.UserName();
    connection->m_password = config.Password();

    if (connection->m_engine == Engine::SQLite) {
        const QFileInfo file(connection->m_databaseName);
        if (!QDir().mkpath(file.absolutePath()))
            return setError(QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
    }
    return connection;
}

Connection::~Connection()
{
    // This thread's connection goes now; those of other threads close when their thread ends.
    ThreadConnections& connections = threadConnections();
    const auto it = connections.states.find(m_id);
    if (it != connections.states.end()) {
        const QString name = it->sqlName;
        connections.states.erase(it);
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase Connection::database(QString* error)
{
    ThreadState& state = threadConnections().states[m_id];
    if (!state.sqlName.isEmpty())
        return QSqlDatabase::database(state.sqlName, false);

    const QString name = QStringLiteral("recordstore-%1-%2")
                             .arg(m_id)
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
        db.setDatabaseName(m_databaseName);
        if (m_engine == Engine::PostgreSQL) {
            db.setHostName(m_hostName);
            if (m_port != 0)
                db.setPort(static_cast<int>(m_port));
            db.setUserName(m_userName);
            // Without a password the client library looks in the user's own password file.
            if (!m_password.isEmpty())
                db.setPassword(m_password);
        } else {
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
        }
        if (!db.open()) {
            failure = db.lastError().text();
        } else if (m_engine == Engine::SQLite) {
            // Write-ahead logging lets readers in other threads go on while one thread writes.
            QSqlQuery pragma(db);
            if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                failure = pragma.lastError().text();
        }
        if (!failure.isEmpty())
            db.close();
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        if (error)
            *error = failure;
        return QSqlDatabase();
    }
    state.sqlName = name;
    return QSqlDatabase::database(name, false);
}

bool Connection::execute(QSqlDatabase& db, const QString& statement, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool Connection::beginTransaction(QString* error)
{
    QSqlDatabase db = database(error);
    if (!db.isOpen())
        return false;
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth == 0) {
        // SQLite: take the write lock at once, so two threads that read and then write wait
        // for each other instead of failing in a dead-lock.
        const bool begun = m_engine == Engine::SQLite
                               ? execute(db, QStringLiteral("BEGIN IMMEDIATE"), error)
                               : execute(db, QStringLiteral("BEGIN"), error);
        if (!begun)
            return false;
        state.failed = false;
        state.pending.clear();
    }
    ++state.depth;
    return true;
}

bool Connection::endTransaction(bool success)
{
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth <= 0)
        return false;
    if (!success)
        state.failed = true;
    if (--state.depth > 0)
        return !state.failed;

    QSqlDatabase db = database();
    auto pending = std::move(state.pending);
    state.pending.clear();
    if (!state.failed) {
        QString error;
        if (execute(db, QStringLiteral("COMMIT"), &error)) {
            for (const auto& [record, newState] : pending)
                record->SetEntityState(newState);
            return true;
        }
        qWarning("[RecordStore]: commit failed: %s", qUtf8Printable(error));
    }
    execute(db, QStringLiteral("ROLLBACK"), nullptr);
    state.failed = false;
    return false;
}

bool Connection::inTransaction() const
{
    const auto& states = threadConnections().states;
    const auto it = states.constFind(m_id);
    return it != states.constEnd() && it->depth > 0;
}

void Connection::setStateOnCommit(const std::shared_ptr<Ferra::Entities::Entity>& record,
                                  Ferra::Entities::Enumerations::EntityState state)
{
    threadConnections().states[m_id].pending.emplace_back(record, state);
}

} // namespace RecordStore::Database
