#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/stationentity.h"

namespace Db {

// The substations at the ends of the cables.
class StationRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit StationRepository(QObject* parent = nullptr);
    ~StationRepository() override;

    void shutdown() override;
    bool load() override;

    bool add(const StationEntity& station);
    bool remove(const StationEntity& station);
    // Drops a cached station that was never stored; a stored one stays.
    void discard(const QUuid& id);
    // Caches a station saved for the first time.
    bool save(const StationEntity& station);
    StationEntity refresh(const QUuid& id, bool* valid = nullptr);
    // The cached wrapper, or a shared placeholder with the null id that is never cached.
    StationEntity* entity(const QUuid& id) const;
    QList<StationEntity*> entities() const;

private:
    friend class CableRepository;
    // Drops a station whose row the cable repository deleted in its own transaction.
    void forget(const QUuid& id);

    EntityCache<StationEntity> m_cache;
};

} // namespace Db
