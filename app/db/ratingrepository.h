#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/ratingentity.h"

#include <QMap>
#include <QPair>

#include <memory>
#include <vector>

namespace Db {

// Every rating of the database.
class RatingRepository : public AbstractRepository
{
    Q_OBJECT
public:
    // Per phase, pairs of (old segment id, new segment id).
    using SegmentIdMap = QMap<int, QList<QPair<QUuid, QUuid>>>;

    explicit RatingRepository(QObject* parent = nullptr);
    ~RatingRepository() override;

    void shutdown() override;
    bool load() override;

    bool add(const RatingEntity& rating);
    // The cached rating; for an id that is not cached a new, empty rating that the repository
    // keeps until it is destroyed.
    RatingEntity* rating(const QUuid& id);
    RatingEntity* ratingOfCable(const QUuid& cableId) const;
    RatingEntity* ratingOfTaskWithoutCable(const QUuid& taskId) const;

    // The same answers for many look-ups, as loading every cable and task needs them: made once,
    // they are valid until the repository's next change.
    struct Index
    {
        QHash<QUuid, RatingEntity*> byCable;
        QHash<QUuid, RatingEntity*> byTaskWithoutCable;
    };
    Index index() const;
    bool remove(const RatingEntity& rating);
    bool save(const RatingEntity& rating);
    bool saveAll(const QList<RatingEntity*>& ratings);
    // Moves the values of each phase from old segment ids to new ones. True when that changed
    // the rating.
    bool remapSegmentValues(const QUuid& ratingId, const SegmentIdMap& segmentIds);

private:
    friend class CableRepository;
    // Drops a rating whose row the cable repository deleted in its own transaction.
    void forget(const QUuid& id);

    EntityCache<RatingEntity> m_cache;
    std::vector<std::unique_ptr<RatingEntity>> m_strays;
};

} // namespace Db
