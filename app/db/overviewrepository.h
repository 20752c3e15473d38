#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The evaluation records of reports. Reads nothing yet: the records come with their own repository
// code.
class OverviewRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit OverviewRepository(QObject* parent = nullptr);
    ~OverviewRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
