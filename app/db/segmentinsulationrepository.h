#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/segmentinsulationentity.h"

namespace Db {

// The insulation materials with their propagation velocities. Makes sure the built-in ones exist
// from the first start on.
class SegmentInsulationRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentInsulationRepository(QObject* parent = nullptr);
    ~SegmentInsulationRepository() override;

    // Loads, then adds the missing default rows; true when both succeeded.
    bool init(std::shared_ptr<DatabaseManager> databaseManager) override;
    void shutdown() override;
    bool load() override;

    // Only a cached insulation is saved.
    bool save(const SegmentInsulationEntity& insulation);
    SegmentInsulationEntity refresh(const QUuid& id, bool* valid = nullptr);
    // The cached wrapper, or a shared placeholder that is never cached and carries the id
    // asked for last.
    SegmentInsulationEntity* entity(const QUuid& id) const;
    QList<SegmentInsulationEntity*> entities() const;
    bool checkDefaults();

private:
    EntityCache<SegmentInsulationEntity> m_cache;
};

} // namespace Db
