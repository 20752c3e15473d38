#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The segments. Reads nothing yet: the records come with their own repository code.
class SegmentRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentRepository(QObject* parent = nullptr);
    ~SegmentRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
