#pragma once

#include "db/segmententity.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QUuid>

class Cable;
class SegmentDescription;

// One cable section or joint of one phase. It keeps nothing but its id: every value is read
// on demand from its record in the parent cable, from its registered description or from the
// cable's distances. Created and owned by its cable; changes are announced by the cable.
class Segment : public QObject
{
    Q_OBJECT
public:
    Segment(const QUuid& id, Cable* cable);
    ~Segment() override;

    // Null when the parent is no cable.
    Cable* cable() const;
    // An empty record, with the record layer's warning, when the cable has none under the id.
    Db::SegmentEntity entity() const;
    // The record's id; differs from the key the cable knows it by after setEntityId.
    QUuid id() const;
    // -1 without phase.
    int phaseIndex() const;
    int position() const;
    QDate installationDate() const;
    // The cable type or joint type registered in the program's cable manager, or null.
    SegmentDescription* segmentDescription() const;
    bool isJoint() const;
    bool isCableSegment() const;
    // Metres: 0 for a joint, at least 0.001 for a cable section.
    double length() const;
    // What isJoint and length give for a record, for a caller that holds it already.
    static bool recordIsJoint(const Db::SegmentEntity& record);
    static double recordLength(const Db::SegmentEntity& record);
    // m/s; 0 without description.
    double velocity() const;
    double distance(bool fromB) const;
    QString distanceText(bool fromB) const;
    // `decimals` goes to the formatter as its prefix selector: callers pass 6.
    QString distanceTextWithDecimals(bool fromB, int decimals) const;
    // The distance from the measuring end as the cable length is shown: metres or feet, one
    // decimal without trailing zeros, no unit.
    QString positionText(bool fromB) const;
    // The stored length, a joint's included.
    QString lengthText(int decimals, double scale) const;
    bool isNew() const;
    bool isStored() const;

    void setEntityState(unsigned int state);
    // The record takes the new id and the state "replaced"; the cable keeps finding the segment
    // under its old id until it is stored and refreshed.
    void setEntityId(const QUuid& id);

private:
    Db::SegmentEntity* record() const;

    QUuid m_id;
};
