#pragma once

#include "db/abstractentity.h"

#include <QDate>

namespace Cables::Entities {
class Phase;
class Segment;
} // namespace Cables::Entities

namespace Db {

class PhaseEntity;
class SegmentDescriptionEntity;

// One segment of a cable (a cable piece or a joint), together with the phase it belongs to.
class SegmentEntity : public AbstractEntity
{
public:
    using PhasePointer = std::shared_ptr<Cables::Entities::Phase>;

    // A fresh segment in state New on a fresh phase of its own, until `setPhase` gives it the
    // real one.
    SegmentEntity();
    SegmentEntity(std::shared_ptr<Cables::Entities::Segment> segment, PhasePointer phase);
    SegmentEntity(const SegmentEntity& other);
    SegmentEntity& operator=(const SegmentEntity& other);
    ~SegmentEntity() override;

    // Same segment record and same phase object.
    bool operator==(const SegmentEntity& other) const;
    bool operator!=(const SegmentEntity& other) const { return !(*this == other); }

    QDate installationDate() const;
    void setInstallationDate(const QDate& date);
    // Metres; a negative length is stored as 0.
    double length() const;
    void setLength(double length);
    // Position in the phase.
    unsigned int index() const;
    void setIndex(unsigned int index);
    QUuid phaseId() const;
    QUuid detailId() const;
    void setDetail(const SegmentDescriptionEntity& description);
    void setPhase(const PhaseEntity& phase);
    PhasePointer phase() const { return m_phase; }
    // -1 without a phase.
    int phaseIndex() const;

    // Gives the segment a new identity. The id under which its row is stored is remembered, so
    // that saving the segment in state Replaced swaps exactly that row.
    void setId(const QUuid& id);
    // The stored id this segment replaces; null when it was never re-identified.
    QUuid replacedId() const { return m_replacedId; }

    std::shared_ptr<Cables::Entities::Segment> segment() const;

private:
    PhasePointer m_phase;
    QUuid m_replacedId;
};

} // namespace Db
