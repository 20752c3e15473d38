#pragma once

#include "ferraentity/entity.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace RecordStore::Database {

class Connection;
struct TableMapping;

// Reads and writes the records of one table. Every value is bound, never put into SQL text;
// each write call is one transaction (or part of the caller's), and each failure is logged
// with the database's own error text.
class TableGateway
{
public:
    using EntityPointer = std::shared_ptr<Ferra::Entities::Entity>;

    TableGateway(std::shared_ptr<Connection> connection, const TableMapping& mapping);
    ~TableGateway();

    const std::shared_ptr<Connection>& connection() const { return m_connection; }
    const TableMapping& mapping() const { return m_mapping; }

    // A value computed by the database for each record read, e.g. the size of a column that is
    // not read; `write` hands it to the record.
    struct Computed
    {
        QString expression;
        std::function<void(Ferra::Entities::Entity&, const QVariant&)> write;
    };

    // `where` is a condition on columns with "?" for each value of `values`.
    QHash<QUuid, EntityPointer> select(bool* ok, const QString& where = QString(),
                                       const QVariantList& values = QVariantList(),
                                       const QStringList& skippedColumns = QStringList(),
                                       const std::vector<Computed>& computed = {}) const;
    // Starts reading every record on a thread of its own, as select(ok) with these skipped and
    // computed columns would; the first such select then takes what that read gave (records,
    // failure and its warning) instead of reading again. A write through this gateway first
    // waits for the read and drops it, so no record read before a write is handed out after it.
    void readAhead(const QStringList& skippedColumns = QStringList(),
                   const std::vector<Computed>& computed = {});
    // Waits for a read started by readAhead that no select took, and forgets it.
    void dropReadAhead() const;
    EntityPointer selectById(const QUuid& id, bool* ok) const;
    // The ids of every record, for a caller that needs no more of them.
    QSet<QUuid> selectIds(bool* ok) const;
    // One mapped column of every record, by id, as the column holds it.
    QHash<QUuid, QVariant> selectColumn(const QString& column, bool* ok) const;
    bool insert(const std::vector<EntityPointer>& records) const;
    // Skipped columns keep their stored values.
    bool update(const std::vector<EntityPointer>& records,
                const QStringList& skippedColumns = QStringList()) const;
    bool remove(const std::vector<EntityPointer>& records) const;

    // Reads and writes asked of all gateways since the program started, for benchmarks.
    static quint64 callCount();

private:
    enum class Write
    {
        Insert,
        Update,
        Delete
    };
    bool write(Write kind, const std::vector<EntityPointer>& records,
               const QStringList& skippedColumns = QStringList()) const;
    // Prepares and runs a read on this thread's connection; nothing, and the reason, on failure.
    std::optional<QSqlQuery> runRead(const QString& statement, const QVariantList& values,
                                     QString* error) const;
    QHash<QUuid, EntityPointer> read(bool* ok, const QString& where, const QVariantList& values,
                                     const QStringList& skippedColumns,
                                     const std::vector<Computed>& computed) const;

    struct Ahead;
    std::unique_ptr<Ahead> takeAhead(const QStringList& skippedColumns,
                                     const std::vector<Computed>& computed) const;

    std::shared_ptr<Connection> m_connection;
    const TableMapping& m_mapping;
    mutable std::mutex m_aheadLock;
    mutable std::unique_ptr<Ahead> m_ahead;
};

} // namespace RecordStore::Database
