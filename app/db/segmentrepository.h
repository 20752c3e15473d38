#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/segmententity.h"

#include <QHash>
#include <QList>

namespace Db {

// Every segment row of every cable. The cable repository uses it to give segments new ids.
class SegmentRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit SegmentRepository(QObject* parent = nullptr);
    ~SegmentRepository() override;

    void shutdown() override;
    bool load() override;

    // The cached segments on the phases of the cable the cable model holds under that id;
    // empty when the model holds no such cable or the segments cannot be read (logged).
    QList<QUuid> segmentIdsOfCable(const QUuid& cableId) const;
    // Swaps the row of each re-identified segment (state Replaced) for one under its new id:
    // the row under the id it had before is deleted and the segment inserted. False when a
    // segment does not know which row it replaces or a write failed.
    bool replaceSegments(const QList<SegmentEntity>& replaced);

private:
    // Reads the phase of every segment row once after a load; false when that read fails.
    bool readPhases() const;

    // The phase of each segment row: all that the look-up by cable needs, so the rows are not
    // made into segments a second time beside the cable repository's.
    mutable QHash<QUuid, QUuid> m_phaseOfSegment;
    mutable bool m_phasesRead = false;
};

} // namespace Db
