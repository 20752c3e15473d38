#pragma once

#include "db/abstractrepository.h"
#include "db/cableentity.h"
#include "db/entitycache.h"
#include "db/ratingrepository.h"

namespace Db {

// The cables with their phases, segments, end stations, terminations and rating, each cable
// loaded and saved in one piece.
class CableRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit CableRepository(QObject* parent = nullptr);
    ~CableRepository() override;

    void shutdown() override;
    bool load() override;

    // Caches a new cable and files its rating with the rating repository.
    bool add(const CableEntity& cable);
    // A copy of the cached cable; a fresh default cable for an id that is not cached.
    CableEntity cable(const QUuid& id) const;
    // The cached cables that are not marked Deleted; valid until the next load.
    QList<CableEntity*> cables() const;
    CableEntity createCable(const QUuid& id) const;
    bool contains(const QUuid& id) const;
    // Drops a cached cable that was never stored; a stored one stays.
    void discard(const QUuid& id);
    // Re-reads a cached cable with its stations and segments.
    CableEntity refresh(const QUuid& id, bool* valid = nullptr);
    void attachRating(CableEntity* cable, const RatingRepository::Index& ratings);
    // Deletes the cable, its phases, segments and rating and the stations no other cable uses,
    // all or nothing.
    bool remove(const CableEntity& cable);
    // Writes the stations, phases, segments and the cable row in one transaction. A cable must
    // be cached before it is saved.
    bool save(const CableEntity& cable);
    bool savePhases(const CableEntity& cable);
    bool saveSegments(const CableEntity& cable);

private:
    // Initialises a repository this one relies on when that has not happened yet.
    bool prepare(AbstractRepository* repository) const;
    // Puts the cable and its parts back into the state they were read in: filing the parts
    // into the cable is no change of the stored rows.
    static void markAsRead(const CableEntity& cable);

    EntityCache<CableEntity> m_cache;
};

} // namespace Db
