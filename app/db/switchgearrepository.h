#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/switchgearentity.h"

namespace Db {

// The switch-gear kinds. Makes sure the built-in ones exist from the first start on.
class SwitchGearRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SwitchGearRepository(QObject* parent = nullptr);
    ~SwitchGearRepository() override;

    // Loads, then adds the missing default rows; true when both succeeded.
    bool init(std::shared_ptr<DatabaseManager> databaseManager) override;
    void shutdown() override;
    bool load() override;

    QList<SwitchGearEntity*> entities() const;
    bool checkDefaults();

private:
    EntityCache<SwitchGearEntity> m_cache;
};

} // namespace Db
