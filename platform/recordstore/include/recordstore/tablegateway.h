#pragma once

#include "ferraentity/entity.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <memory>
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

    std::shared_ptr<Connection> m_connection;
    const TableMapping& m_mapping;
};

} // namespace RecordStore::Database
