#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The cables with their phases, segments, stations and rating. Reads nothing yet: the records come
// with their own repository code.
class CableRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit CableRepository(QObject* parent = nullptr);
    ~CableRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
