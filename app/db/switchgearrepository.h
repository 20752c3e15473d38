#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The switch gears. Reads nothing yet: the records come with their own repository code.
class SwitchGearRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SwitchGearRepository(QObject* parent = nullptr);
    ~SwitchGearRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
