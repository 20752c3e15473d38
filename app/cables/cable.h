#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/cableentity.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

class Segment;
class SegmentDescription;
class Station;
class SwitchGear;
class Terminator;

// The program's live object for one cable: a private copy of the cable's record with its
// phases, segments and rating, one Segment child per live segment record, the segment order of
// each phase and the geometry derived from it. End references are resolved by id through the
// data source at every access. GUI thread only.
class Cable : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
    friend class Segment;

public:
    // Picks segments; Segment::isJoint, Segment::isCableSegment or none.
    using SegmentFilter = std::function<bool(const Segment*)>;

    // The argument that stands for every phase.
    static constexpr int AllPhases = 1000;
    // `insertSegment`'s `after` that appends to the phase.
    static constexpr int AppendPosition = 2147483647;

    Cable(const Db::CableEntity& entity, AbstractCableDataSource* dataSource);
    ~Cable() override;

    bool isStored() const override;
    QUuid id() const override;
    bool reload() override;
    bool save() override;

    const Db::CableEntity& entity() const { return m_entity; }
    // Takes over a new state of the record and announces what changed.
    void setEntity(const Db::CableEntity& entity);

    bool isValid() const;
    // The record has never been stored.
    bool isNew() const;

    QString cableNumber() const;
    void setCableNumber(const QString& number);
    // 0 unknown, 1 single-core, 2 three-core, 3 three single-core.
    int cableType() const;
    // Announces even an unchanged value.
    void setCableType(int cableType);
    // The name of the record's owner.
    QString carrier() const;
    void setCarrier(const QString& carrier);
    QString comment() const;
    void setComment(const QString& comment);
    // Read within 0..3; stored as given, without any signal.
    int importance() const;
    void setImportance(int importance);
    QDate installationDate() const;
    void setInstallationDate(const QDate& date);
    QDateTime lastModified() const;
    void setLastModified(const QDateTime& lastModified);
    // Whether a time of last change was given since the cable's record was last read from the
    // database (an import brings the source's); a save stamps its own time otherwise.
    bool isLastModifiedGiven() const { return m_lastModifiedGiven; }
    // Station A's city while station A is registered, even an empty one; otherwise the
    // record's own city, which is what the setter writes.
    QString location() const;
    void setLocation(const QString& location);
    // Volts peak.
    double operationVoltage() const;
    void setOperationVoltage(double voltage);

    // Registered objects of the ends, or null.
    Station* stationA() const;
    Station* stationB() const;
    // Null clears the end.
    void setStationA(Station* station);
    void setStationB(Station* station);
    SwitchGear* switchgearA() const;
    SwitchGear* switchgearB() const;
    void setSwitchgearA(const QUuid& id);
    void setSwitchgearB(const QUuid& id);
    Terminator* terminationA() const;
    Terminator* terminationB() const;
    void setTerminationA(const QUuid& id);
    void setTerminationB(const QUuid& id);

    const Db::RatingEntity& rating() const { return m_entity.rating(); }
    QDateTime ratingMeasureTime() const;
    // Over all phases.
    double ratingSummary() const;
    // Stores the rating under this cable's id, without any signal.
    void setRating(const Db::RatingEntity& rating);
    int segmentIdFingerprint() const;

    // Segment structure.
    Segment* segment(const QUuid& id) const;
    // In no particular order; 1000 gives all.
    QList<Segment*> segments(int phase = AllPhases) const;
    QList<Segment*> findSegments(const SegmentFilter& filter = {}) const;
    QList<Segment*> allSegments() const;
    // Ids in position order.
    QList<QUuid> segmentsOfPhase(unsigned int phase) const;
    // Phases of every segment record, removed ones included until the cable is saved.
    QSet<int> phaseIndices() const;
    int phaseCount() const;
    bool hasSegments(unsigned int phase) const;
    QUuid segmentIdAt(int position, unsigned int phase) const;
    // The ordinal among the phase's segments that pass the filter; -1 when not among them.
    int segmentIndex(const QUuid& id, unsigned int phase, const SegmentFilter& filter = {}) const;
    QUuid nextSegmentId(const QUuid& id, unsigned int phase,
                        const SegmentFilter& filter = {}) const;
    QUuid previousSegmentId(const QUuid& id, int phase, const SegmentFilter& filter = {}) const;
    Segment* firstSegment(unsigned int phase) const;
    Segment* lastSegment(unsigned int phase) const;
    bool usesSegmentDescription(const QUuid& descriptionId) const;

    // Leaves the phase order, geometry and signals to the caller, who renumbers the phase.
    // `after` is the position behind which the segment goes; -1 puts it first. Null for an id
    // the cable already has.
    Segment* insertSegment(unsigned int phase, SegmentDescription* description,
                           const QDate& installationDate, double length, int after = AppendPosition,
                           const QUuid& id = QUuid());
    bool updateSegment(const QUuid& id, int phase, SegmentDescription* description,
                       const QDate& installationDate, double length);
    bool removeSegment(const QUuid& id);
    bool removeAllSegments();
    // Brings the phase order in line with the records' positions, numbered 0, 1, 2, ...
    void renumberPhase(unsigned int phase);

    // Geometry, in metres.
    // The summed stored lengths; 1000 gives the longest phase.
    double phaseLength(int phase) const;
    // The length-weighted mean propagation velocity v in m/s; 1000 gives the largest mean.
    double velocity(int phase) const;
    double segmentDistance(const QUuid& id, bool fromB) const;
    // The cable section holding the distance; a border belongs to the section starting there.
    Segment* segmentAtDistance(double distance, unsigned int phase) const;
    // Termination A, a segment or termination B; null and -1 outside 0 .. phase length.
    QUuid locationZoneAt(double distance, unsigned int phase, int* zoneIndex = nullptr) const;
    int lastLocationZone(unsigned int phase) const;
    void updateDistances();
    void updateLocationMaps();

signals:
    void cableNumberChanged();
    void cableTypeChanged();
    void carrierChanged();
    void changed(const QUuid& id);
    void commentChanged();
    void installationDateChanged();
    void lastModifiedChanged();
    void lengthChanged();
    void locationChanged();
    void operationVoltageChanged();
    void velocityChanged();
    void validChanged(bool valid);
    void segmentListChanged(const QUuid& id);
    void stationAChanged();
    void stationBChanged();
    void switchgearAChanged();
    void switchgearBChanged();
    void terminationAChanged();
    void terminationBChanged();

public slots:
    void emitChanged();
    void emitSegmentListChanged();
    void emitLengthChanged();
    void emitVelocityChanged();
    void emitValidChanged();
    void onSegmentDescriptionChanged();

private:
    void createSegmentObject(const QUuid& id);
    // `markDeleted` false keeps the record as it is, for records that a refresh replaces.
    bool removeSegmentObject(const QUuid& id, bool markDeleted = true);
    void registerSegmentDescription(SegmentDescription* description);
    void releaseSegmentDescription(SegmentDescription* description);
    // The description as the segments find it.
    static SegmentDescription* descriptionById(const QUuid& id);
    // What the zones take of a segment, read once from its record.
    struct SegmentShape
    {
        int phase;
        int position;
        bool joint;
        double length;
    };
    // Where the zone of the segment registered under `key` starts, with its phase's tolerance.
    double locationZoneStart(const QUuid& key, const SegmentShape& shape,
                             const QHash<QUuid, SegmentShape>& shapes, double tolerance) const;
    // Segment record ids in ascending order, so that the same record wins on every run.
    QList<QUuid> orderedSegmentIds() const;

    bool m_valid = false;
    bool m_lastModifiedGiven = false;
    QHash<unsigned int, QMap<int, QUuid>> m_phaseOrder;
    Db::CableEntity m_entity;
    QHash<QUuid, Segment*> m_segments;
    QHash<QUuid, QPair<double, double>> m_distances;
    QHash<QUuid, int> m_descriptionUseCounts;
    QHash<unsigned int, QMap<double, QUuid>> m_locationMaps;
};
