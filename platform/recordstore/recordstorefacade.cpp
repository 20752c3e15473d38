/*
 * Opens a database, brings its schema to the form the mappings describe and returns a manager for
 * its records. Connect runs these steps in order: create the connection, open it for the calling
 * thread, prepare the schema, read the engine's version, make the manager. The schema work is one
 * transaction, so a refused database keeps the form it had. The outcome is gathered in local
 * variables and stored under the mutex at the end, where the getters read it.
 */
#include "recordstore/recordstorefacade.h"

#include "recordstore/connection.h"
#include "recordstore/databaseconfig.h"
#include "recordstore/repositorymanager.h"
#include "schema.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace RecordStore {

using Database::Connection;

namespace {

const char* const LibraryVersion = "1.0.0";

// An empty text means the version could not be read; Connect then still succeeds and lists the
// engine without a version.
QString engineVersion(Connection& connection)
{
    QSqlQuery query(connection.database());
    const QString statement = connection.engine() == Connection::Engine::SQLite
                                  ? QStringLiteral("SELECT sqlite_version()")
                                  : QStringLiteral("SHOW server_version");
    if (query.exec(statement) && query.next())
        return query.value(0).toString();
    return QString();
}

bool exec(QSqlQuery& query, const QString& statement, const QVariantList& values, QString* error)
{
    // Statements without values are run directly: PostgreSQL cannot prepare DDL.
    bool done = values.isEmpty() ? query.exec(statement) : query.prepare(statement);
    if (done && !values.isEmpty()) {
        // Values are bound by position, so their order must be that of the question marks in the
        // statement.
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done && error)
        *error = query.lastError().text();
    return done;
}

// Creates the tables of a new database and upgrades those of an older one. Fails for a database
// whose tables lack columns of ours (for example one in the legacy numeric-key form) or that a
// newer program made, rather than working half on it.
bool prepareSchema(Connection& connection, QStringList* messages, QString* error)
{
    // A failed begin still opens a scope that has to be ended, hence the end with false before
    // returning.
    if (!connection.beginTransaction(error)) {
        connection.endTransaction(false);
        return false;
    }
    bool success = true;
    {
        // The query and the handle live only in this block, so no statement is left open when the
        // transaction ends below.
        QSqlDatabase db = connection.database();
        QSqlQuery query(db);
        success = exec(
            query,
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version "
                           "(component TEXT PRIMARY KEY, version %1 NOT NULL)")
                .arg(Database::sqlTypeName(Database::ColumnType::Integer, connection.engine())),
            {}, error);
        // Stays 0 when there is no row for this component, as in a new database; such a database
        // passes through the same steps as an old one.
        int version = 0;
        if (success) {
            success = exec(query,
                           QStringLiteral("SELECT version FROM schema_version WHERE component = ?"),
                           {QStringLiteral("recordstore")}, error);
            if (success && query.next())
                version = query.value(0).toInt();
        }
        // Checked before the record tables are touched. The roll-back also takes away a
        // schema_version table created just above.
        if (success && version > Database::Schema::Version) {
            *error =
                QStringLiteral("the database was made by a newer program (schema %1)").arg(version);
            success = false;
        }
        // Runs for existing databases too: a table they lack is created, while one they have is
        // left as it is, even if its columns differ.
        for (const Database::TableMapping* table : Database::Schema::tables().all()) {
            if (!success)
                break;
            QStringList columns{QStringLiteral("id TEXT PRIMARY KEY")};
            for (const Database::Column& column : table->columns)
                columns.append(column.name + QLatin1Char(' ') +
                               Database::sqlTypeName(column.type, connection.engine()));
            success = exec(query,
                           QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                               .arg(table->table, columns.join(QLatin1String(", "))),
                           {}, error);
        }
        // Upgrades of older schema versions go here, each adding its message for the operator
        // when there is something to tell.
        Q_UNUSED(messages)
        // 1 -> 2: the cables' time of last change; a cable stored before reads without one.
        if (success && version < 2) {
            const Database::TableMapping& cables = Database::Schema::tables().cables;
            // Read after the loop above, so a new database, with version 0, already shows
            // time_stamp here and is not altered. A cables table from version 1 lacks the column
            // and gets it added.
            const QSqlRecord record = db.record(cables.table);
            for (const Database::Column& column : cables.columns) {
                if (!success || column.name != QLatin1String("time_stamp") ||
                    record.indexOf(column.name) >= 0)
                    continue;
                success = exec(query,
                               QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                   .arg(cables.table, column.name,
                                        Database::sqlTypeName(column.type, connection.engine())),
                               {}, error);
            }
        }
        // Deleting first works with and without an earlier row and keeps the component unique. A
        // database already at the current version is not written to here.
        if (success && version != Database::Schema::Version) {
            success = exec(query, QStringLiteral("DELETE FROM schema_version WHERE component = ?"),
                           {QStringLiteral("recordstore")}, error) &&
                      exec(query,
                           QStringLiteral(
                               "INSERT INTO schema_version (component, version) VALUES (?, ?)"),
                           {QStringLiteral("recordstore"), Database::Schema::Version}, error);
        }
        // Comes after the upgrades, so it judges the final form. Only missing columns count: extra
        // ones and differing types pass. A failure here also undoes the new version row and the
        // added column.
        for (const Database::TableMapping* table : Database::Schema::tables().all()) {
            if (!success)
                break;
            const QSqlRecord record = db.record(table->table);
            for (const Database::Column& column : table->columns) {
                if (record.indexOf(column.name) < 0) {
                    *error = QStringLiteral("the table %1 has no column %2; the database is not "
                                            "in the form this program uses")
                                 .arg(table->table, column.name);
                    success = false;
                    break;
                }
            }
        }
    }
    // The scope is ended whatever the result; the answer is true only if the steps worked and the
    // transaction's end succeeded too.
    return connection.endTransaction(success) && success;
}

} // namespace

RecordStoreFacade::RecordStoreFacade() = default;
RecordStoreFacade::~RecordStoreFacade() = default;

std::shared_ptr<RecordStoreFacade> RecordStoreFacade::Instance()
{
    // Made at the first call, once even when several threads ask together. The constructor is
    // public, so a facade made separately keeps its own results.
    static const std::shared_ptr<RecordStoreFacade> instance =
        std::make_shared<RecordStoreFacade>();
    return instance;
}

std::shared_ptr<RepositoryManager>
RecordStoreFacade::Connect(const std::shared_ptr<Interfaces::IConfig>& config)
{
    QString error;
    QStringList messages;
    std::shared_ptr<RepositoryManager> manager;
    QHash<QString, QString> versions{
        {QStringLiteral("RecordStore Version"), QString::fromLatin1(LibraryVersion)}};

    if (!config) {
        error = QStringLiteral("no configuration given");
    } else if (auto connection = Connection::create(*config, &error)) {
        if (!connection->database(&error).isOpen()) {
            // The old error text is used as the reason inside the new message before it is
            // overwritten.
            error = QStringLiteral("cannot open the database %1: %2")
                        .arg(config->DatabaseName(), error);
        } else if (prepareSchema(*connection, &messages, &error)) {
            const QString engine = connection->engine() == Connection::Engine::SQLite
                                       ? QStringLiteral("SQLite Version")
                                       : QStringLiteral("PostgreSQL Version");
            versions.insert(engine, engineVersion(*connection));
            versions.insert(QStringLiteral("Schema Version"),
                            QString::number(Database::Schema::Version));
            // Made last, so having a manager means that opening and preparing succeeded; the code
            // below tells success from failure by it.
            manager = std::make_shared<RepositoryManager>(connection);
        } else {
            error = QStringLiteral("cannot prepare the database %1: %2")
                        .arg(config->DatabaseName(), error);
        }
    }
    if (!manager)
        qWarning("[RecordStore]: %s", qUtf8Printable(error));

    // Locked only now, so a slow server does not block the getters. When two threads connect at
    // once, the later one to get here leaves its results.
    QMutexLocker lock(&m_mutex);
    m_lastError = manager ? QString() : error;
    m_migrationMessages = messages;
    // After a failure this holds just the library's version, so versions from an earlier
    // successful Connect are not kept.
    m_versions = versions;
    return manager;
}

QHash<QString, QString> RecordStoreFacade::Versions() const
{
    QMutexLocker lock(&m_mutex);
    // The map is empty until the first Connect has finished; the library's version is known
    // without a database.
    return m_versions.isEmpty() ? QHash<QString, QString>{{QStringLiteral("RecordStore Version"),
                                                           QString::fromLatin1(LibraryVersion)}}
                                : m_versions;
}

QStringList RecordStoreFacade::MigrationMessages() const
{
    QMutexLocker lock(&m_mutex);
    // The copy is made while the lock is held, so a Connect in another thread cannot change it
    // halfway.
    return m_migrationMessages;
}

QString RecordStoreFacade::LastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

} // namespace RecordStore
