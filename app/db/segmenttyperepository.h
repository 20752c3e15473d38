#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The segment types. Reads nothing yet: the records come with their own repository code.
class SegmentTypeRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentTypeRepository(QObject* parent = nullptr);
    ~SegmentTypeRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
