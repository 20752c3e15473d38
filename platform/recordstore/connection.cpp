#include "recordstore/connection.h"

#include "recordstore/connectionevents.h"
#include "recordstore/databaseconfig.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#ifdef RECORDSTORE_SQLITE_CONFIG
#include <sqlite3.h>
#endif

namespace RecordStore::Database {

namespace {

// A busy SQLite database (another thread writing) is waited for this long before a call fails.
constexpr int SqliteBusyTimeoutMs = 10000;

// A server that does not answer a connection attempt (a cut network drops the packets) is given
// up after this long, instead of the minutes the system's TCP would wait.
constexpr int ConnectTimeoutSeconds = 10;
// The watch's own attempts are shorter: it tries again soon anyway.
constexpr int WatchConnectTimeoutSeconds = 3;
// Pause of the watch between two attempts on a server that does not answer.
constexpr std::chrono::milliseconds WatchPause(1000);
// How long a thread other than the GUI thread waits for a server that went away before its
// statement fails: a few of the watch's attempts.
constexpr std::chrono::milliseconds WorkerWait(5000);
// The GUI thread waits no longer than a frame.
constexpr std::chrono::milliseconds GuiWait(16);

struct ThreadState
{
    QString sqlName;
    int depth = 0;
    bool failed = false;
    // The outermost BEGIN went through.
    bool begun = false;
    // The transaction's connection went away, or none could be had for it.
    bool lost = false;
    QString lostReason;
    QStringList tables;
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

bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void setText(QString* target, const QString& text)
{
    if (target)
        *target = text;
}

struct EventHandler
{
    std::mutex mutex;
    ConnectionEventHandler handler;
};

EventHandler& eventHandler()
{
    static EventHandler instance;
    return instance;
}

} // namespace

void setConnectionEventHandler(ConnectionEventHandler handler)
{
    EventHandler& target = eventHandler();
    std::lock_guard<std::mutex> lock(target.mutex);
    target.handler = std::move(handler);
}

void reportConnectionEvent(const ConnectionEvent& event)
{
    ConnectionEventHandler handler;
    {
        EventHandler& target = eventHandler();
        std::lock_guard<std::mutex> lock(target.mutex);
        handler = target.handler;
    }
    if (handler)
        handler(event);
}

// Watches a database server after one of its connections went away: a thread of its own tries
// to connect, at once and then after each pause, until the server answers. The threads that
// need the server wait for that, bounded, instead of each trying on its own. Tells the operator
// once when the server does not answer and once when it answers again; a server that answers at
// the first attempt (it was restarted in the meantime) is told of in neither way.
struct Connection::ServerWatch
{
    enum class State
    {
        Up,
        Checking,
        Down
    };

    ServerWatch(std::function<bool(QString*)> attempt, QString server)
        : m_attempt(std::move(attempt))
        , m_server(std::move(server))
    {}

    ~ServerWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        // At most one connection attempt of the watch's own.
        if (m_thread.joinable())
            m_thread.join();
    }

    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // A connection was open once: from now on a lost one is watched. Before, a server that does
    // not answer is the start's failure, which the start reports itself.
    void connected()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_everConnected = true;
    }

    // A connection went away or could not be opened again.
    void suspect(const QString& reason)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_everConnected || m_stopping || m_state != State::Up)
                return;
            m_state = State::Checking;
            m_reason = reason;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }

    // True when the server answers, waiting at most `timeout` for the watch to see it answer.
    bool await(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_everConnected || m_state == State::Up)
            return true;
        m_changed.wait_for(lock, timeout, [this] { return m_stopping || m_state == State::Up; });
        return m_state == State::Up;
    }

    QString reason() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reason;
    }

    // The watch has not yet found out whether the server answers.
    bool checking() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state == State::Checking;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Woken by suspect and by the end of the watch.
            m_changed.wait(lock, [this] { return m_stopping || m_state != State::Up; });
            if (m_stopping)
                return;
            lock.unlock();
            QString reason;
            const bool answered = m_attempt(&reason);
            lock.lock();
            if (m_stopping)
                return;
            std::optional<ConnectionEvent> event;
            if (answered) {
                if (m_state == State::Down)
                    event = ConnectionEvent{ConnectionEvent::Kind::ServerBack, m_server, {}, {}};
                m_state = State::Up;
                m_changed.notify_all();
            } else {
                m_reason = reason;
                if (m_state == State::Checking) {
                    m_state = State::Down;
                    event = ConnectionEvent{
                        ConnectionEvent::Kind::ServerUnreachable, m_server, reason, {}};
                }
            }
            if (event) {
                if (event->kind == ConnectionEvent::Kind::ServerBack)
                    qWarning("[RecordStore]: the database server %s answers again",
                             qUtf8Printable(m_server));
                else
                    qWarning("[RecordStore]: the database server %s does not answer: %s",
                             qUtf8Printable(m_server), qUtf8Printable(reason));
                lock.unlock();
                reportConnectionEvent(*event);
                lock.lock();
                if (m_stopping)
                    return;
            }
            if (!answered)
                m_changed.wait_for(lock, WatchPause, [this] { return m_stopping; });
        }
    }

    const std::function<bool(QString*)> m_attempt;
    const QString m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Up;
    bool m_everConnected = false;
    bool m_stopping = false;
    QString m_reason;
    std::thread m_thread;
};

Connection::Connection() = default;

std::shared_ptr<Connection> Connection::create(const Interfaces::IConfig& config, QString* error)
{
    auto setError = [error](const QString& text) {
        setText(error, text);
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
    } else {
        Connection* target = connection.get();
        connection->m_watch = std::make_unique<ServerWatch>(
            [target](QString* reason) {
                const QString name = QStringLiteral("recordstore-%1-watch").arg(target->m_id);
                bool answered = false;
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(target->m_driver, name);
                    target->configure(db, WatchConnectTimeoutSeconds);
                    answered = db.open();
                    if (!answered)
                        setText(reason, db.lastError().text().trimmed());
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
                return answered;
            },
            connection->serverName());
    }
    return connection;
}

Connection::~Connection()
{
    // The watch's thread reads the fields below; it ends first.
    m_watch.reset();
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

QString Connection::serverName() const
{
    if (m_engine == Engine::SQLite)
        return QDir::toNativeSeparators(m_databaseName);
    const QString host = m_hostName.isEmpty() ? QStringLiteral("localhost") : m_hostName;
    return QStringLiteral("%1:%2, database %3")
        .arg(host)
        .arg(m_port == 0 ? 5432u : m_port)
        .arg(m_databaseName);
}

void Connection::configure(QSqlDatabase& db, int connectTimeoutSeconds) const
{
    db.setDatabaseName(m_databaseName);
    if (m_engine == Engine::PostgreSQL) {
        db.setHostName(m_hostName);
        if (m_port != 0)
            db.setPort(static_cast<int>(m_port));
        db.setUserName(m_userName);
        // Without a password the client library looks in the user's own password file.
        if (!m_password.isEmpty())
            db.setPassword(m_password);
        // A server behind a cut network answers nothing at all: the keep-alive probes and the
        // bound on unacknowledged data let a statement fail within half a minute instead of
        // the system's TCP time-outs of many minutes, so that the loss is noticed.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=30;"
                                            "keepalives_interval=10;keepalives_count=3;"
                                            "tcp_user_timeout=30000")
                                 .arg(connectTimeoutSeconds));
    } else {
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    }
}

bool Connection::open(QSqlDatabase& db, QString* error)
{
    const bool server = m_engine == Engine::PostgreSQL;
    if (server && !m_watch->await(onGuiThread() ? GuiWait : WorkerWait)) {
        if (m_watch->checking())
            setText(error, QStringLiteral("the connection to the database server %1 went away "
                                          "and is being opened again")
                               .arg(serverName()));
        else
            setText(error, QStringLiteral("the database server %1 cannot be reached: %2")
                               .arg(serverName(), m_watch->reason()));
        return false;
    }
    db.close();
    QString failure;
    if (!db.open()) {
        failure = db.lastError().text().trimmed();
        if (failure.isEmpty())
            failure = QStringLiteral("the database did not open");
    } else if (!server) {
        // Write-ahead logging lets readers in other threads go on while one thread writes.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            failure = pragma.lastError().text();
    }
    if (!failure.isEmpty()) {
        db.close();
        if (server)
            m_watch->suspect(failure);
        setText(error, failure);
        return false;
    }
    if (server)
        m_watch->connected();
    return true;
}

QSqlDatabase Connection::database(QString* error)
{
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth > 0 && (state.lost || !state.begun)) {
        setText(error, state.lostReason.isEmpty()
                           ? QStringLiteral("the transaction could not be begun")
                           : state.lostReason);
        return QSqlDatabase();
    }
    if (!state.sqlName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(state.sqlName, false);
        if (db.isOpen())
            return db;
        // Gone away since the last statement, outside a transaction: opened again before the
        // next one.
        if (!open(db, error))
            return QSqlDatabase();
        qWarning("[RecordStore]: the connection to %s is open again", qUtf8Printable(serverName()));
        return db;
    }

    const QString name = QStringLiteral("recordstore-%1-%2")
                             .arg(m_id)
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
        configure(db, ConnectTimeoutSeconds);
        open(db, &failure);
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        setText(error, failure);
        return QSqlDatabase();
    }
    state.sqlName = name;
    return QSqlDatabase::database(name, false);
}

bool Connection::noteFailure(QSqlDatabase& db, const QSqlError& error)
{
    if (m_engine != Engine::PostgreSQL)
        return false;
    // Class 08 is the connection's own failure; 57P01 to 57P03 the server going down or not
    // yet up. The driver itself marks a connection that broke as closed.
    const QString code = error.nativeErrorCode();
    const bool serverGoing = code.startsWith(QLatin1String("08")) ||
                             code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
                             code == QLatin1String("57P03");
    if (db.isOpen() && !serverGoing)
        return false;
    QString reason = error.text().trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("the connection went away");
    reason = QStringLiteral("the connection to the database server %1 went away: %2")
                 .arg(serverName(), reason);
    db.close();
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth > 0 && !state.lost) {
        state.lost = true;
        state.failed = true;
        state.lostReason = reason;
    }
    qWarning("[RecordStore]: %s", qUtf8Printable(reason));
    m_watch->suspect(reason);
    return true;
}

bool Connection::execute(QSqlDatabase& db, const QString& statement, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    setText(error, query.lastError().text());
    return false;
}

bool Connection::beginTransaction(QString* error)
{
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth > 0) {
        ++state.depth;
        if (state.failed)
            setText(error, state.lostReason.isEmpty()
                               ? QStringLiteral("the transaction has already failed")
                               : state.lostReason);
        return !state.failed;
    }

    state.failed = false;
    state.begun = false;
    state.lost = false;
    state.lostReason.clear();
    state.tables.clear();
    state.pending.clear();
    QString reason;
    bool connectionFailed = false;
    // A connection that went away before the transaction is opened again, and BEGIN tried once
    // more: nothing of the transaction has run yet.
    for (int attempt = 0; attempt < 2 && !state.begun; ++attempt) {
        QSqlDatabase db = database(&reason);
        if (!db.isOpen()) {
            connectionFailed = m_engine == Engine::PostgreSQL;
            break;
        }
        // SQLite: take the write lock at once, so two threads that read and then write wait
        // for each other instead of failing in a dead-lock.
        QSqlQuery query(db);
        if (query.exec(m_engine == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                  : QStringLiteral("BEGIN"))) {
            state.begun = true;
            break;
        }
        reason = query.lastError().text();
        connectionFailed = noteFailure(db, query.lastError());
        if (!connectionFailed)
            break;
    }
    state.depth = 1;
    if (state.begun)
        return true;
    state.failed = true;
    if (connectionFailed) {
        state.lost = true;
        state.lostReason = reason;
    }
    setText(error, reason);
    return false;
}

bool Connection::endTransaction(bool success)
{
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth <= 0)
        return false;
    if (!success)
        state.failed = true;
    if (state.depth > 1) {
        --state.depth;
        return !state.failed;
    }

    auto pending = std::move(state.pending);
    state.pending.clear();
    bool committed = false;
    if (state.begun) {
        QSqlDatabase db = QSqlDatabase::database(state.sqlName, false);
        if (!state.failed && db.isOpen()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("COMMIT"))) {
                committed = true;
            } else {
                const QSqlError failure = query.lastError();
                qWarning("[RecordStore]: commit failed: %s", qUtf8Printable(failure.text()));
                if (noteFailure(db, failure))
                    state.lostReason =
                        QStringLiteral("the connection to the database server %1 went away "
                                       "during the commit; the change may not be stored")
                            .arg(serverName());
            }
        }
        if (!committed && db.isOpen())
            execute(db, QStringLiteral("ROLLBACK"), nullptr);
    }
    state.depth = 0;
    if (committed) {
        for (const auto& [record, newState] : pending)
            record->SetEntityState(newState);
    } else if (state.lost) {
        reportConnectionEvent(ConnectionEvent{ConnectionEvent::Kind::WriteLost, serverName(),
                                              state.lostReason, state.tables});
    }
    state.failed = false;
    state.begun = false;
    state.lost = false;
    state.lostReason.clear();
    state.tables.clear();
    return committed;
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

void Connection::noteTable(const QString& table)
{
    ThreadState& state = threadConnections().states[m_id];
    if (state.depth > 0 && !state.tables.contains(table))
        state.tables.append(table);
}

} // namespace RecordStore::Database
