#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/segmenttypeentity.h"

#include <QUuid>

namespace Db {

// The segment kinds: cable pieces and joints. Makes sure both exist from the first start on.
class SegmentTypeRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentTypeRepository(QObject* parent = nullptr);
    ~SegmentTypeRepository() override;

    // Loads, then adds the missing default rows; true when both succeeded.
    bool init(std::shared_ptr<DatabaseManager> databaseManager) override;
    void shutdown() override;
    bool load() override;

    SegmentTypeEntity refresh(const QUuid& id, bool* valid = nullptr);
    // The cached wrapper, or a shared placeholder that is never cached.
    SegmentTypeEntity* entity(const QUuid& id) const;
    QList<SegmentTypeEntity*> entities() const;
    bool checkDefaults();

    QUuid cableTypeId() const;
    QUuid jointTypeId() const;

private:
    EntityCache<SegmentTypeEntity> m_cache;
    QUuid m_cableTypeId = SegmentTypeEntity::CableTypeId;
    QUuid m_jointTypeId = SegmentTypeEntity::JointTypeId;
};

} // namespace Db
