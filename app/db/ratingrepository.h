#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The ratings of cables and tasks. Reads nothing yet: the records come with their own repository
// code.
class RatingRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit RatingRepository(QObject* parent = nullptr);
    ~RatingRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
