#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The segment descriptions (cable and joint designs). Reads nothing yet: the records come with
// their own repository code.
class SegmentDescriptionRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentDescriptionRepository(QObject* parent = nullptr);
    ~SegmentDescriptionRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
