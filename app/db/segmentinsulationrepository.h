#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The segment insulations. Reads nothing yet: the records come with their own repository code.
class SegmentInsulationRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentInsulationRepository(QObject* parent = nullptr);
    ~SegmentInsulationRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
