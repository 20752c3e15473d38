#pragma once

#include "recordstore/repositorymanager.h"

#include <QDebug>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace Db::CatalogDefaults {

using Rows = QList<QPair<QUuid, QString>>;

// Inserts the default rows of a name-only catalogue whose ids are not cached, in one call that
// runs also when none is missing, and reloads after it. Defaults are found by id: a default row
// the user renamed keeps its id and is not inserted again.
template <class T>
bool insertMissing(const std::shared_ptr<RecordStore::RepositoryManager>& manager,
                   const RecordStore::CollectionPointer<T>& collection, const char* tag,
                   const Rows& defaults, const std::function<bool(const QUuid&)>& isCached,
                   const std::function<bool()>& reload)
{
    if (!manager) {
        qWarning() << tag << "missing ferraRepositoryManager while checking default values";
        return false;
    }
    std::vector<std::shared_ptr<T>> missing;
    for (const auto& [id, name] : defaults) {
        if (isCached(id))
            continue;
        auto record = std::make_shared<T>();
        record->SetId(id);
        record->SetName(name);
        missing.push_back(record);
    }
    if (!collection || !collection->Insert(missing)) {
        qWarning() << tag << "not all default values where insert into DB";
        return false;
    }
    return reload();
}

} // namespace Db::CatalogDefaults
