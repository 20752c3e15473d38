#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/segmentdescriptionentity.h"

namespace Db {

// The cable designs and joint designs. Makes sure that every insulation has a cable design, that
// the built-in joint designs exist and that the unknown cable piece exists.
class SegmentDescriptionRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentDescriptionRepository(QObject* parent = nullptr);
    ~SegmentDescriptionRepository() override;

    // Loads, then adds the missing default rows; true when both succeeded.
    bool init(std::shared_ptr<DatabaseManager> databaseManager) override;
    void shutdown() override;
    bool load() override;

    bool add(const SegmentDescriptionEntity& description);
    bool remove(const SegmentDescriptionEntity& description);
    // Only a cached description is saved.
    bool save(const SegmentDescriptionEntity& description);
    SegmentDescriptionEntity refresh(const QUuid& id, bool* valid = nullptr);
    // The cached wrapper, or a shared placeholder that is never cached.
    SegmentDescriptionEntity* entity(const QUuid& id) const;
    // Whether a description of that id is cached; the placeholder has an id of its own.
    bool contains(const QUuid& id) const;
    QList<SegmentDescriptionEntity*> entities() const;
    bool checkDefaults();

private:
    bool prepareCatalogues();

    EntityCache<SegmentDescriptionEntity> m_cache;
};

} // namespace Db
