#pragma once

#include "db/datacontainerentity.h"

#include "cables/interfaces/irating.h"

#include <QMap>
#include <QMultiMap>

namespace Cables::Entities {
class Rating;
}

namespace Db {

// The operator's evaluation of a cable: one value per phase for each segment and for the
// terminations at both cable ends. Segment values are kept under the segment id in braces, the
// ends under "TermA-" and "TermB-" followed by the termination id.
class RatingEntity : public DataContainerEntity
{
public:
    using Tristate = Cables::Entities::Interfaces::IRating::Tristate;
    using EventSelection = Cables::Entities::Interfaces::IRating::EventSelection;
    // The phase argument that stands for all phases.
    static constexpr int AllPhases = 1000;

    // A fresh rating in state New, given the id when it is not null.
    explicit RatingEntity(const QUuid& id = QUuid());
    explicit RatingEntity(std::shared_ptr<Cables::Entities::Rating> rating);
    RatingEntity(const RatingEntity& other);
    RatingEntity& operator=(const RatingEntity& other);
    ~RatingEntity() override;

    Tristate automatic() const;
    void setAutomatic(Tristate automatic);
    Tristate oldCable() const;
    void setOldCable(Tristate oldCable);
    EventSelection eventSelectionModel() const;
    void setEventSelectionModel(EventSelection model);
    QString comment() const;
    void setComment(const QString& comment);
    QDateTime measureTime() const;
    void setMeasureTime(const QDateTime& time);
    int measureId() const;
    QUuid taskId() const;
    void setTaskId(const QUuid& taskId);
    QUuid cableId() const;
    void setCableId(const QUuid& cableId);

    // -1 when the rating holds no such value. A value below 0 removes the key.
    double segmentValue(int phase, const QUuid& segmentId) const;
    double terminationAValue(int phase, const QUuid& terminationId) const;
    double terminationBValue(int phase, const QUuid& terminationId) const;
    void setSegmentValue(int phase, const QUuid& segmentId, double value);
    // A phase holds one value per cable end: the value of another termination at that end goes.
    void setTerminationAValue(int phase, const QUuid& terminationId, double value);
    void setTerminationBValue(int phase, const QUuid& terminationId, double value);
    // Removes the segment's value, else the value of end B, else of end A under that id.
    void removeSegmentValue(int phase, const QUuid& id);
    // Every value of the phase under its key as stored: segment keys and the keys of both ends.
    QMap<QString, double> valuesOfPhase(int phase) const;
    // Removes the value under the key and under the other forms of the id it names (the
    // segment key and both end keys).
    void removeValue(int phase, const QString& key);

    QMultiMap<QUuid, double> ratingValuesBySegmentId(int phase) const;
    unsigned int segmentIdFingerprint(const QUuid& cableId) const;

    std::shared_ptr<Cables::Entities::Rating> rating() const;

    static QString segmentKey(const QUuid& id);
    static QString terminationAKey(const QUuid& id);
    static QString terminationBKey(const QUuid& id);
    // The segment or termination id that a value key names; null for a key that names none.
    static QUuid keyId(const QString& key);

private:
    void setTerminationValue(const QString& prefix, int phase, const QUuid& terminationId,
                             double value);
};

} // namespace Db
