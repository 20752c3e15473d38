#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The stations at the cable ends. Reads nothing yet: the records come with their own repository
// code.
class StationRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit StationRepository(QObject* parent = nullptr);
    ~StationRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
