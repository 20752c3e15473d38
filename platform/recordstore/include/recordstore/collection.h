#pragma once

#include "recordstore/tablegateway.h"

#include <QHash>
#include <QUuid>

#include <memory>
#include <vector>

namespace RecordStore::Repositories {

// The stored records of one kind. Reads give records in state Unchanged; `ok`, when given,
// tells a failed read from an empty table. Each write is one transaction: true means every
// record was written, false that none was. Inserted and updated records become Unchanged when
// the transaction commits. Insert of an existing id and Update of a missing record fail;
// Delete of records already gone counts as done.
template <class T> class Collection
{
public:
    using Pointer = std::shared_ptr<T>;
    using Records = std::vector<Pointer>;

    explicit Collection(std::shared_ptr<Database::TableGateway> gateway)
        : m_gateway(std::move(gateway))
    {}
    virtual ~Collection() = default;

    virtual QHash<QUuid, Pointer> GetAll(bool* ok = nullptr) const
    {
        return typed(m_gateway->select(ok));
    }

    // Reads every record on a thread of its own; the next GetAll takes what it read (see
    // TableGateway::readAhead). DropReadAhead forgets a read no GetAll took.
    void ReadAhead() const { m_gateway->readAhead(); }
    void DropReadAhead() const { m_gateway->dropReadAhead(); }

    QSet<QUuid> GetIds(bool* ok = nullptr) const { return m_gateway->selectIds(ok); }
    // One column of every record by id, as the database holds it (ids are braced text).
    QHash<QUuid, QVariant> GetColumn(const QString& column, bool* ok = nullptr) const
    {
        return m_gateway->selectColumn(column, ok);
    }

    virtual Pointer GetById(const QUuid& id, bool* ok = nullptr) const
    {
        return std::dynamic_pointer_cast<T>(m_gateway->selectById(id, ok));
    }

    virtual bool Insert(const Records& records) const
    {
        return m_gateway->insert(untyped(records));
    }
    virtual bool Update(const Records& records) const
    {
        return m_gateway->update(untyped(records));
    }
    virtual bool Delete(const Records& records) const
    {
        return m_gateway->remove(untyped(records));
    }

protected:
    static QHash<QUuid, Pointer>
    typed(const QHash<QUuid, Database::TableGateway::EntityPointer>& records)
    {
        QHash<QUuid, Pointer> result;
        result.reserve(records.size());
        for (auto it = records.cbegin(); it != records.cend(); ++it)
            result.insert(it.key(), std::static_pointer_cast<T>(it.value()));
        return result;
    }

    static std::vector<Database::TableGateway::EntityPointer> untyped(const Records& records)
    {
        return std::vector<Database::TableGateway::EntityPointer>(records.begin(), records.end());
    }

    std::shared_ptr<Database::TableGateway> m_gateway;
};

} // namespace RecordStore::Repositories
