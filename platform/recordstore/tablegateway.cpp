/*
 * Reads and writes the records of one table with SQL built from its mapping. Reads go through
 * runRead(), which repeats a statement once if the connection was lost; inserts, updates and
 * deletes share write(), which puts all given records into one transaction. readAhead() starts a
 * full read on a thread of its own, and the next select() without a condition and with the same
 * columns takes over its result. m_ahead holds that pending read under m_aheadLock, and write()
 * drops it first, because its rows would be out of date.
 */
#include "recordstore/tablegateway.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "tablemapping.h"

#include "recordstore/connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace RecordStore::Database {

using Ferra::Entities::Enumerations::EntityState;

TableGateway::TableGateway(std::shared_ptr<Connection> connection, const TableMapping& mapping)
    : m_connection(std::move(connection))
    , m_mapping(mapping)
{}

// One full read running on its own thread. The thread fills ok and records without a lock, so they
// may be looked at only after reader has been joined.
struct TableGateway::Ahead
{
    QStringList skippedColumns;
    QStringList computedExpressions;
    std::thread reader;
    bool ok = false;
    QHash<QUuid, EntityPointer> records;
};

TableGateway::~TableGateway()
{
    // The reader thread uses this gateway, so it has to end before the members go away.
    dropReadAhead();
}

namespace {
// One count for all gateways in the process. It counts calls, not statements: a read that
// runRead() repeats still counts once, and a write of no records counts too.
std::atomic<quint64> calls{0};
} // namespace

quint64 TableGateway::callCount()
{
    return calls.load(std::memory_order_relaxed);
}

namespace {
// Only the expressions are compared when a read ahead is matched, so two computed values with the
// same expression count as equal even if their write functions differ.
QStringList expressionsOf(const std::vector<TableGateway::Computed>& computed)
{
    QStringList expressions;
    for (const TableGateway::Computed& value : computed)
        expressions.append(value.expression);
    return expressions;
}
} // namespace

void TableGateway::readAhead(const QStringList& skippedColumns,
                             const std::vector<Computed>& computed)
{
    // An earlier read ahead must be joined first: destroying a std::thread that is still joinable
    // ends the program.
    dropReadAhead();
    // Counted here, where it is asked for, not when its thread gets to it.
    calls.fetch_add(1, std::memory_order_relaxed);
    auto ahead = std::make_unique<Ahead>();
    ahead->skippedColumns = skippedColumns;
    ahead->computedExpressions = expressionsOf(computed);
    // The object stays at this address when the unique_ptr is moved into m_ahead, so the thread
    // can keep a plain pointer to it.
    Ahead* target = ahead.get();
    // The thread's own connection closes when the thread ends.
    ahead->reader = std::thread([this, target, skippedColumns, computed] {
        // Calls read() and not select(), which would count the call again and could take this very
        // read ahead and join its own thread.
        target->records = read(&target->ok, QString(), QVariantList(), skippedColumns, computed);
    });
    std::lock_guard<std::mutex> lock(m_aheadLock);
    m_ahead = std::move(ahead);
}

void TableGateway::dropReadAhead() const
{
    // The pending read is moved out under the lock but joined after the lock is released, so
    // nobody waits for the database while holding m_aheadLock.
    std::unique_ptr<Ahead> ahead;
    {
        std::lock_guard<std::mutex> lock(m_aheadLock);
        ahead = std::move(m_ahead);
    }
    if (ahead && ahead->reader.joinable())
        ahead->reader.join();
}

std::unique_ptr<TableGateway::Ahead>
TableGateway::takeAhead(const QStringList& skippedColumns,
                        const std::vector<Computed>& computed) const
{
    std::unique_ptr<Ahead> ahead;
    {
        std::lock_guard<std::mutex> lock(m_aheadLock);
        // Both lists must match in content and order: a read ahead that skips columns a, b is not
        // used for b, a. On a mismatch it stays in place for a later select().
        if (!m_ahead || m_ahead->skippedColumns != skippedColumns ||
            m_ahead->computedExpressions != expressionsOf(computed))
            return ahead;
        ahead = std::move(m_ahead);
    }
    if (ahead->reader.joinable())
        ahead->reader.join();
    return ahead;
}

QHash<QUuid, TableGateway::EntityPointer>
TableGateway::select(bool* ok, const QString& where, const QVariantList& values,
                     const QStringList& skippedColumns, const std::vector<Computed>& computed) const
{
    // Only a read of the whole table can be served from a read ahead. It was counted in
    // readAhead(), so no count is added here, and a failed one is passed on as failed with no
    // records.
    if (where.isEmpty() && values.isEmpty()) {
        if (std::unique_ptr<Ahead> ahead = takeAhead(skippedColumns, computed)) {
            if (ok)
                *ok = ahead->ok;
            return std::move(ahead->records);
        }
    }
    calls.fetch_add(1, std::memory_order_relaxed);
    return read(ok, where, values, skippedColumns, computed);
}

QHash<QUuid, TableGateway::EntityPointer>
TableGateway::read(bool* ok, const QString& where, const QVariantList& values,
                   const QStringList& skippedColumns, const std::vector<Computed>& computed) const
{
    QHash<QUuid, EntityPointer> records;
    if (ok)
        *ok = false;

    // The order of names fixes the result positions: id is 0, column i is i + 1, and the computed
    // values follow all columns. With three columns and two computed values, these sit at 1 to 3
    // and at 4 and 5.
    std::vector<const Column*> columns;
    QStringList names{QStringLiteral("id")};
    for (const Column& column : m_mapping.columns) {
        if (skippedColumns.contains(column.name))
            continue;
        columns.push_back(&column);
        names.append(column.name);
    }
    for (const Computed& value : computed)
        names.append(value.expression);
    QString statement =
        QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1String(", ")), m_mapping.table);
    if (!where.isEmpty())
        statement += QStringLiteral(" WHERE ") + where;

    QString error;
    std::optional<QSqlQuery> ran = runRead(statement, values, &error);
    if (!ran) {
        qWarning("[RecordStore]: cannot read %s: %s", qUtf8Printable(m_mapping.table),
                 qUtf8Printable(error));
        return records;
    }
    QSqlQuery& query = *ran;
    while (query.next()) {
        EntityPointer record = m_mapping.create();
        const QUuid id(query.value(0).toString());
        record->SetId(id);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString problem =
                columns[i]->write(*record, query.value(static_cast<int>(i + 1)));
            if (!problem.isEmpty())
                reportUnusableValue(m_mapping.table, id,
                                    QStringLiteral("column %1 %2").arg(columns[i]->name, problem));
        }
        for (std::size_t i = 0; i < computed.size(); ++i)
            computed[i].write(*record, query.value(static_cast<int>(columns.size() + i + 1)));
        // Set after the column writes, so that a record fresh from the database counts as
        // unchanged whatever those writes did to its state.
        record->SetEntityState(EntityState::Unchanged);
        records.insert(id, record);
    }
    // next() returns false both at the end and on an error, so the error is checked here. Rows
    // read before it are thrown away, since a partial table would look like a complete one.
    if (query.lastError().isValid()) {
        qWarning("[RecordStore]: cannot read %s: %s", qUtf8Printable(m_mapping.table),
                 qUtf8Printable(query.lastError().text()));
        records.clear();
        return records;
    }
    if (ok)
        *ok = true;
    return records;
}

TableGateway::EntityPointer TableGateway::selectById(const QUuid& id, bool* ok) const
{
    // An empty pointer comes back both when there is no such row and when the read failed; only ok
    // tells the two apart.
    const auto records =
        select(ok, QStringLiteral("id = ?"), {Values::toColumn(id)}, QStringList());
    return records.value(id);
}

QSet<QUuid> TableGateway::selectIds(bool* ok) const
{
    const QHash<QUuid, QVariant> rows = selectColumn(QString(), ok);
    QSet<QUuid> ids;
    ids.reserve(rows.size());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

QHash<QUuid, QVariant> TableGateway::selectColumn(const QString& column, bool* ok) const
{
    calls.fetch_add(1, std::memory_order_relaxed);
    QHash<QUuid, QVariant> rows;
    if (ok)
        *ok = false;
    // Only a mapped column's name ever reaches the statement.
    const bool known = column.isEmpty() ||
                       std::any_of(m_mapping.columns.cbegin(), m_mapping.columns.cend(),
                                   [&](const Column& mapped) { return mapped.name == column; });
    if (!known) {
        qWarning("[RecordStore]: %s has no column %s", qUtf8Printable(m_mapping.table),
                 qUtf8Printable(column));
        return rows;
    }
    const QString names = column.isEmpty() ? QStringLiteral("id") : QStringLiteral("id, ") + column;
    QString error;
    std::optional<QSqlQuery> ran =
        runRead(QStringLiteral("SELECT %1 FROM %2").arg(names, m_mapping.table), {}, &error);
    if (!ran) {
        qWarning("[RecordStore]: cannot read %s: %s", qUtf8Printable(m_mapping.table),
                 qUtf8Printable(error));
        return rows;
    }
    QSqlQuery& query = *ran;
    while (query.next())
        rows.insert(QUuid(query.value(0).toString()),
                    column.isEmpty() ? QVariant() : query.value(1));
    if (query.lastError().isValid()) {
        qWarning("[RecordStore]: cannot read %s: %s", qUtf8Printable(m_mapping.table),
                 qUtf8Printable(query.lastError().text()));
        return {};
    }
    if (ok)
        *ok = true;
    return rows;
}

std::optional<QSqlQuery> TableGateway::runRead(const QString& statement, const QVariantList& values,
                                               QString* error) const
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = m_connection->database(error);
        if (!db.isOpen())
            return std::nullopt;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool done = query.prepare(statement);
        if (done) {
            for (const QVariant& value : values)
                query.addBindValue(value);
            done = query.exec();
        }
        if (done)
            return query;
        const QSqlError failure = query.lastError();
        if (error)
            *error = failure.text();
        // A read outside a transaction whose connection went away runs once more on the
        // connection opened again; inside one, the whole transaction has failed.
        if (!m_connection->noteFailure(db, failure) || m_connection->inTransaction())
            return std::nullopt;
    }
    // Reached only when the second attempt has lost its connection as well.
    return std::nullopt;
}

bool TableGateway::insert(const std::vector<EntityPointer>& records) const
{
    return write(Write::Insert, records);
}

bool TableGateway::update(const std::vector<EntityPointer>& records,
                          const QStringList& skippedColumns) const
{
    return write(Write::Update, records, skippedColumns);
}

bool TableGateway::remove(const std::vector<EntityPointer>& records) const
{
    return write(Write::Delete, records);
}

bool TableGateway::write(Write kind, const std::vector<EntityPointer>& records,
                         const QStringList& skippedColumns) const
{
    calls.fetch_add(1, std::memory_order_relaxed);
    dropReadAhead();
    if (records.empty())
        return true;
    // Checked before the transaction begins, so an empty record makes the whole call fail with
    // nothing written.
    for (const EntityPointer& record : records) {
        if (!record) {
            qWarning("[RecordStore]: empty record given to %s", qUtf8Printable(m_mapping.table));
            return false;
        }
    }

    QString statement;
    QStringList names;
    std::vector<const Column*> columns;
    for (const Column& column : m_mapping.columns) {
        if (kind == Write::Update && skippedColumns.contains(column.name))
            continue;
        names.append(column.name);
        columns.push_back(&column);
    }
    switch (kind) {
    case Write::Insert: {
        names.prepend(QStringLiteral("id"));
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks.append(QStringLiteral("?"));
        statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(m_mapping.table, names.join(QLatin1String(", ")),
                             marks.join(QLatin1String(", ")));
        break;
    }
    case Write::Update:
        // Joining the names leaves the last one without its mark, which the pattern adds: a and b
        // become SET a = ?, b = ? WHERE id = ?.
        statement = QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?")
                        .arg(m_mapping.table, names.join(QLatin1String(" = ?, ")));
        break;
    case Write::Delete:
        statement = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_mapping.table);
        break;
    }

    QString error;
    const bool begun = m_connection->beginTransaction(&error);
    m_connection->noteTable(m_mapping.table);
    if (!begun) {
        qWarning("[RecordStore]: cannot write %s: %s", qUtf8Printable(m_mapping.table),
                 qUtf8Printable(error));
        m_connection->endTransaction(false);
        return false;
    }

    bool success = true;
    {
        QSqlDatabase db = m_connection->database(&error);
        const bool opened = db.isOpen();
        QSqlQuery query(db);
        // Prepared once and run once per record; exec() starts the positional binding over, so
        // each turn binds a full set of values.
        success = opened && query.prepare(statement);
        for (std::size_t i = 0; success && i < records.size(); ++i) {
            Ferra::Entities::Entity& record = *records[i];
            // Binding follows the order of the marks: the id comes first for an insert, last for
            // an update, and alone for a delete.
            const QVariant id = Values::toColumn(record.Id());
            if (kind == Write::Insert)
                query.addBindValue(id);
            if (kind != Write::Delete) {
                for (const Column* column : columns)
                    query.addBindValue(column->read(record));
            }
            if (kind != Write::Insert)
                query.addBindValue(id);
            success = query.exec();
            // An update that meets no row is a failure without an SQL error, so it is logged here
            // and not below. A delete of a missing row passes as success.
            if (success && kind == Write::Update && query.numRowsAffected() < 1) {
                qWarning("[RecordStore]: cannot update %s %s: no such record",
                         qUtf8Printable(m_mapping.table), qUtf8Printable(id.toString()));
                success = false;
                break;
            }
        }
        if (!success && !opened) {
            qWarning("[RecordStore]: cannot write %s: %s", qUtf8Printable(m_mapping.table),
                     qUtf8Printable(error));
        } else if (!success && query.lastError().isValid()) {
            qWarning("[RecordStore]: cannot write %s: %s", qUtf8Printable(m_mapping.table),
                     qUtf8Printable(query.lastError().text()));
            // A connection that went away fails the whole transaction, which reports it.
            m_connection->noteFailure(db, query.lastError());
        }
        // The state is handed to the connection instead of being set here, because whether the
        // rows stay is settled only when the transaction ends.
        if (success && kind != Write::Delete) {
            // A deleted record keeps its state: no row is left for it.
            for (const EntityPointer& record : records)
                m_connection->setStateOnCommit(record, EntityState::Unchanged);
        }
        // Ended while the statement still exists: PostgreSQL frees a prepared statement only
        // outside a failed transaction.
        return m_connection->endTransaction(success) && success;
    }
}

} // namespace RecordStore::Database
