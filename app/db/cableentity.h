#pragma once

#include "db/abstractentity.h"
#include "db/phaseentity.h"
#include "db/ratingentity.h"
#include "db/segmententity.h"

#include "cables/enumerations/cabletype.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>

namespace Cables::Entities {
class Cable;
}

namespace Db {

class StationEntity;

// One stored cable together with its phases, its segments and its current rating, so that it is
// loaded, edited and saved in one piece. Copies share the cable record and the records of its
// parts; the maps themselves are copied (cheaply, Qt's implicit sharing).
class CableEntity : public AbstractEntity
{
public:
    using Segments = QHash<QUuid, SegmentEntity>;
    using Phases = QHash<QUuid, PhaseEntity>;

    // A fresh cable in state New with a new owner and a new, empty rating.
    CableEntity();
    // A loaded cable; its parts are filed by whoever loads it.
    explicit CableEntity(std::shared_ptr<Cables::Entities::Cable> cable);
    CableEntity(const CableEntity& other);
    CableEntity& operator=(const CableEntity& other);
    ~CableEntity() override;

    // Same cable record, equal segment and phase maps, equal rating.
    bool operator==(const CableEntity& other) const;
    bool operator!=(const CableEntity& other) const { return !(*this == other); }

    QString number() const;
    void setNumber(const QString& number);
    Cables::Entities::Enumerations::CableType type() const;
    void setType(Cables::Entities::Enumerations::CableType type);
    QString ownerName() const;
    void setOwnerName(const QString& name);
    QString comment() const;
    void setComment(const QString& comment);
    int importance() const;
    void setImportance(int importance);
    QDate installationDate() const;
    void setInstallationDate(const QDate& date);
    QString city() const;
    void setCity(const QString& city);
    // Volts peak; the record keeps the rms value.
    double voltage() const;
    void setVoltage(double voltage);
    // A station wrapper without record clears the end.
    void setStationA(const StationEntity& station);
    void setStationB(const StationEntity& station);
    QUuid stationAId() const;
    QUuid stationBId() const;
    QUuid switchgearAId() const;
    void setSwitchgearAId(const QUuid& id);
    QUuid switchgearBId() const;
    void setSwitchgearBId(const QUuid& id);
    QUuid terminationAId() const;
    void setTerminationAId(const QUuid& id);
    QUuid terminationBId() const;
    void setTerminationBId(const QUuid& id);
    // True when the cable has all a PD measurement needs.
    bool validate() const;
    unsigned int segmentIdFingerprint() const;

    bool addPhase(const PhaseEntity& phase);
    bool addSegment(const SegmentEntity& segment);
    SegmentEntity& createSegment(unsigned int phaseIndex, const QUuid& id);
    // Marks the segment Deleted; its row goes when the cable is saved.
    bool removeSegment(const SegmentEntity& segment);
    // A miss gives a shared default wrapper.
    SegmentEntity& segment(const QUuid& id);
    const SegmentEntity& segment(const QUuid& id) const;
    PhaseEntity& phaseByIndex(unsigned int index);
    bool hasPhaseIndex(unsigned int index) const;
    QList<PhaseEntity> phases() const;
    QSet<QUuid> segmentIds() const;
    bool clearPhasesAndSegments();
    bool setRating(const RatingEntity& rating);

    Segments& segmentMap() { return m_segments; }
    const Segments& segmentMap() const { return m_segments; }
    Phases& phaseMap() { return m_phases; }
    const Phases& phaseMap() const { return m_phases; }
    RatingEntity& rating() { return m_rating; }
    const RatingEntity& rating() const { return m_rating; }

    std::shared_ptr<Cables::Entities::Cable> cable() const;

private:
    Segments m_segments;
    Phases m_phases;
    RatingEntity m_rating;
};

} // namespace Db
