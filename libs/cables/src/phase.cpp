/*
 * Models one phase of a cable as a list of segments from which length and velocity are computed on
 * request, not stored. A setter acts when the new value differs: it marks the entity as changed
 * and, as a rule, notifies with a property number. The JSON form carries the id, index and cable
 * id but no segments, so after fromJson the segments and the cable object still have to be
 * attached through the setters.
 */
#include "cables/entities/phase.h"

#include "cables/interfaces/icable.h"
#include "cables/interfaces/isegment.h"
#include "cables/interfaces/isegmentdetail.h"
#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// Numbers are local to each entity class: IndexProperty is 4 here, 3 for a point and 6 for a
// segment.
enum Property
{
    CableIdProperty = 3,
    IndexProperty = 4,
    SegmentsProperty = 5,
    // The derived length follows the segment list.
    LengthProperty = 8
};

const QString ClassTag = QStringLiteral("phase");

} // namespace

struct PhasePrivate
{
    QUuid cableId;
    unsigned int index = 0;
    QList<std::shared_ptr<Interfaces::ISegment>> segments;
    // Weak, so the phase does not keep its cable alive; Cable() returns null once the cable is
    // gone.
    std::weak_ptr<Interfaces::ICable> cable;
};

Phase::Phase()
    : d(std::make_unique<PhasePrivate>())
{}

Phase::~Phase() = default;

const QUuid& Phase::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Phase> Phase::fromJson(QJsonObject json)
{
    auto phase = std::make_shared<Phase>();
    phase->SetId(readId(json, QStringLiteral("id")));
    phase->SetIndex(static_cast<unsigned int>(readInt(json, QStringLiteral("index"))));
    phase->SetCableId(readId(json, QStringLiteral("cable")));
    // Must stay last: SetIndex and SetCableId may mark the entity as changed, and this sets the
    // state to New again.
    phase->SetEntityState(EntityState::New);
    return phase;
}

QJsonObject Phase::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    // QJsonValue has no constructor for unsigned int; the wider signed type holds the full range.
    json.insert(QStringLiteral("index"), static_cast<qint64>(Index()));
    json.insert(QStringLiteral("cable"), idText(CableId()));
    return json;
}

unsigned int Phase::Index() const
{
    return d->index;
}

QList<std::shared_ptr<Interfaces::ISegment>> Phase::Segments()
{
    return d->segments;
}

std::shared_ptr<Interfaces::ICable> Phase::Cable()
{
    return d->cable.lock();
}

// Summed anew on each call, so a later change to a segment's length is included. Null entries are
// skipped, and an empty list gives 0.
double Phase::Length()
{
    double sum = 0.0;
    for (const auto& segment : std::as_const(d->segments)) {
        if (segment)
            sum += segment->Length();
    }
    return sum;
}

// Lengths 100 and 300 with velocities 80 and 100 give 0.25 * 80 + 0.75 * 100 = 95. If the second
// segment has no detail, the result is 20.
double Phase::Velocity()
{
    // Length-weighted mean over the segments. A segment without a detail has no known velocity
    // and adds nothing, so it lowers the mean as a velocity of 0 would.
    const double length = Length();
    // Guards the division below when there are no segments or their lengths add up to 0.
    if (length == 0.0)
        return 0.0;
    double velocity = 0.0;
    for (const auto& segment : std::as_const(d->segments)) {
        if (!segment)
            continue;
        if (const auto detail = segment->Detail())
            velocity += segment->Length() / length * detail->Velocity();
    }
    return velocity;
}

void Phase::SetIndex(const unsigned int& index)
{
    if (storeIfDifferent(d->index, index)) {
        changeEntityState();
        notify(this, IndexProperty);
    }
}

void Phase::SetSegments(QList<std::shared_ptr<Interfaces::ISegment>>& segments)
{
    if (!storeIfDifferent(d->segments, segments))
        return;
    changeEntityState();
    notify(this, LengthProperty);
    notify(this, SegmentsProperty);
}

void Phase::AddSegment(std::shared_ptr<Interfaces::ISegment> segment)
{
    if (!appendIfAbsent(d->segments, segment))
        return;
    changeEntityState();
    notify(this, LengthProperty);
    notify(this, SegmentsProperty);
}

void Phase::RemoveSegment(std::shared_ptr<Interfaces::ISegment> segment)
{
    if (!removeFirst(d->segments, segment))
        return;
    changeEntityState();
    notify(this, LengthProperty);
    notify(this, SegmentsProperty);
}

void Phase::SetCable(std::shared_ptr<Interfaces::ICable> cable)
{
    if (!storeIfDifferent(d->cable, cable))
        return;
    // The id follows the cable, while a null cable leaves the last id in place.
    if (cable)
        SetCableId(cable->Id());
    changeEntityState();
}

const QUuid& Phase::CableId() const
{
    return d->cableId;
}

void Phase::SetCableId(const QUuid& id)
{
    if (storeIfDifferent(d->cableId, id)) {
        changeEntityState();
        notify(this, CableIdProperty);
    }
}

} // namespace Cables::Entities
