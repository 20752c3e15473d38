#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/segmentinsulationentity.h"

#include <map>
#include <memory>
#include <mutex>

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
    // The cached wrapper, or a placeholder that is never cached and carries the id asked for.
    // Each missing id has a placeholder of its own, made once and never changed afterwards, so
    // callers on different threads never write one object and a description linked to one
    // keeps the insulation id it names. The pointer stays valid as long as the repository.
    SegmentInsulationEntity* entity(const QUuid& id) const;
    QList<SegmentInsulationEntity*> entities() const;
    bool checkDefaults();

private:
    EntityCache<SegmentInsulationEntity> m_cache;
    // One per id that was asked for and missing: as many as the ids the stored descriptions
    // name, never more than a handful.
    mutable std::mutex m_placeholderLock;
    mutable std::map<QUuid, std::unique_ptr<SegmentInsulationEntity>> m_placeholders;
};

} // namespace Db
