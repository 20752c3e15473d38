#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The terminations. Reads nothing yet: the records come with their own repository code.
class TerminationRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit TerminationRepository(QObject* parent = nullptr);
    ~TerminationRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
