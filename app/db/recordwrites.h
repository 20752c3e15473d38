#pragma once

#include "recordstore/repositorymanager.h"

#include <QDebug>
#include <QHash>

#include <memory>

namespace Db::RecordWrites {

using Ferra::Entities::Enumerations::EntityState;

// The collection of the cable unit that `pick` chooses; empty when the database is not
// connected or the record store lacks it.
template <class Pick>
auto cableCollection(const std::shared_ptr<RecordStore::RepositoryManager>& manager, Pick&& pick)
    -> decltype(pick(std::declval<RecordStore::CableUnit&>()))
{
    if (!manager || !manager->CableRepositories())
        return nullptr;
    return pick(*manager->CableRepositories());
}

// Every record of a collection; false when the collection is missing or the read failed, so
// that an empty cache never passes for an empty table.
template <class T>
bool readAll(const RecordStore::CollectionPointer<T>& collection,
             QHash<QUuid, std::shared_ptr<T>>& records)
{
    records.clear();
    if (!collection)
        return false;
    bool ok = false;
    records = collection->GetAll(&ok);
    return ok;
}

// Writes one record as its state asks: New and Modified go in as a new row or over the stored
// one, whichever the table needs, Deleted is deleted, Unchanged left alone. Any other state is
// refused with a warning. The row is looked up first rather than tried with a failing insert,
// because a failed statement would doom the caller's transaction.
template <class T>
bool writeByState(const RecordStore::CollectionPointer<T>& collection,
                  const std::shared_ptr<T>& record, const char* tag)
{
    if (!record)
        return false;
    const EntityState state = record->EntityState();
    const std::vector<std::shared_ptr<T>> records{record};
    if (state == EntityState::Unchanged)
        return true;
    if (state != EntityState::New && state != EntityState::Modified &&
        state != EntityState::Deleted) {
        qWarning() << tag << "Can't handle entity state" << int(state);
        return false;
    }
    if (!collection)
        return false;
    if (state == EntityState::Deleted)
        return collection->Delete(records);
    bool ok = false;
    const bool stored = collection->GetById(record->Id(), &ok) != nullptr;
    if (!ok)
        return false;
    return stored ? collection->Update(records) : collection->Insert(records);
}

} // namespace Db::RecordWrites
