/*
 * Gives object access to one segment record that lives in its cable. A segment stores only its id
 * and finds the cable through its QObject parent; getters read the record anew through entity(),
 * so they show edits made on the cable's side at once. Changes of id and state go through record()
 * instead. Lengths and the joint test are static functions on a record, so they work without a
 * segment object.
 */
#include "cables/segment.h"

#include "cables/cable.h"
#include "cables/segmentdescription.h"
#include "cables/segmenttype.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"

#include <algorithm>

namespace {

constexpr double LeastSectionLength = 0.001;
constexpr unsigned int ReplacedState = 8;

ParameterInfo lengthInfo()
{
    return Common::Base::Model::ParameterHelper::cableLengthInfo();
}

} // namespace

Segment::Segment(const QUuid& id, Cable* cable)
    : QObject(cable)
    , m_id(id)
{}

Segment::~Segment() = default;

Cable* Segment::cable() const
{
    // Gives null without a parent, and also while the parent is being destroyed and is no more
    // than a plain QObject.
    return qobject_cast<Cable*>(parent());
}

// Non-const access for writing. The pointer leads into the cable's own record, so use it at once
// and don't keep it.
Db::SegmentEntity* Segment::record() const
{
    Cable* owner = cable();
    return owner ? &owner->m_entity.segment(m_id) : nullptr;
}

Db::SegmentEntity Segment::entity() const
{
    // Through the cable's record as it is: a look must not make the cable copy its segment
    // list, which it may share with the repository's cache.
    const Cable* owner = cable();
    return owner ? owner->m_entity.segment(m_id) : Db::SegmentEntity(nullptr, nullptr);
}

QUuid Segment::id() const
{
    return entity().id();
}

int Segment::phaseIndex() const
{
    return entity().phaseIndex();
}

int Segment::position() const
{
    return static_cast<int>(entity().index());
}

QDate Segment::installationDate() const
{
    return entity().installationDate();
}

SegmentDescription* Segment::segmentDescription() const
{
    // Resolved by id at each call; null if the id is null or can't be resolved.
    return Cable::descriptionById(entity().detailId());
}

bool Segment::isJoint() const
{
    return recordIsJoint(entity());
}

// The type decides if description and type can be found. Only without them does a stored length of
// exactly 0 mark a joint.
bool Segment::recordIsJoint(const Db::SegmentEntity& record)
{
    if (const SegmentDescription* description = Cable::descriptionById(record.detailId())) {
        if (const SegmentType* type = description->segmentType())
            return type->isJoint();
    }
    return record.length() == 0.0;
}

bool Segment::isCableSegment() const
{
    return !isJoint();
}

double Segment::length() const
{
    return recordLength(entity());
}

// A joint counts as 0 whatever its record says. Other segments get at least 0.001: a stored 0 with
// a non-joint type gives 0.001, so such a segment still takes up some length.
double Segment::recordLength(const Db::SegmentEntity& record)
{
    if (recordIsJoint(record))
        return 0.0;
    return std::max(record.length(), LeastSectionLength);
}

double Segment::velocity() const
{
    const SegmentDescription* description = segmentDescription();
    // 0.0 stands for an unknown velocity, so test it before dividing by it.
    return description ? description->velocity() : 0.0;
}

double Segment::distance(bool fromB) const
{
    const Cable* owner = cable();
    return owner ? owner->segmentDistance(m_id, fromB) : 0.0;
}

QString Segment::distanceText(bool fromB) const
{
    return ParameterHelper::formatValueScaled(distance(fromB), lengthInfo(), 1.0);
}

QString Segment::distanceTextWithDecimals(bool fromB, int decimals) const
{
    // The formatter takes the int as its prefix selector; 6 keeps the description's own rule.
    return ParameterHelper::formatValueWithPrefix(distance(fromB), lengthInfo(), decimals);
}

QString Segment::positionText(bool fromB) const
{
    QString unit;
    return ParameterHelper::formatValueRounded(distance(fromB), lengthInfo(), unit, 1.0, 0.0);
}

QString Segment::lengthText(int decimals, double scale) const
{
    return ParameterHelper::formatValueScaledWithDecimals(entity().length(), lengthInfo(), scale,
                                                          decimals);
}

bool Segment::isNew() const
{
    return entity().isNew();
}

bool Segment::isStored() const
{
    return entity().isStored();
}

void Segment::setEntityState(unsigned int state)
{
    if (Db::SegmentEntity* found = record())
        found->setEntityState(state);
}

// Marks the record as replaced even if the id is already the wanted one. Without a cable nothing
// happens.
void Segment::setEntityId(const QUuid& id)
{
    Db::SegmentEntity* found = record();
    if (!found)
        return;
    if (found->id() != id)
        found->setId(id);
    found->setEntityState(ReplacedState);
}
