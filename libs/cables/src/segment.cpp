/*
 * Represents one stretch of a phase with its own length, index and installation date, and takes
 * further data from a detail object that it shares. References to the detail and the phase exist
 * twice, as an id that goes into JSON and as an object attached later. Setting an object also
 * updates its id, but setting an id leaves the object alone. Phase sums these lengths and weights
 * the velocity of each detail by them.
 */
#include "cables/entities/segment.h"

#include "cables/interfaces/iphase.h"
#include "cables/interfaces/isegmentdetail.h"
#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    DetailIdProperty = 3,
    PhaseIdProperty = 4,
    NameProperty = 5,
    IndexProperty = 6,
    DetailProperty = 7,
    LengthProperty = 8,
    PhaseProperty = 9,
    InstallationDateProperty = 10
};

const QString ClassTag = QStringLiteral("segment");

} // namespace

struct SegmentPrivate
{
    QUuid detailId;
    QUuid phaseId;
    QString name;
    unsigned int index = 0;
    // Strong, so the detail lives at least as long as this segment refers to it.
    std::shared_ptr<Interfaces::ISegmentDetail> detail;
    double length = 0.0;
    // Weak, because a phase holds its segments by shared_ptr; a strong pointer back would form a
    // cycle that is never freed.
    std::weak_ptr<Interfaces::IPhase> phase;
    QDate installationDate;
};

Segment::Segment()
    : d(std::make_unique<SegmentPrivate>())
{}

Segment::~Segment() = default;

const QUuid& Segment::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Segment> Segment::fromJson(QJsonObject json)
{
    auto segment = std::make_shared<Segment>();
    segment->SetId(readId(json, QStringLiteral("id")));
    segment->SetLength(readNumber(json, QStringLiteral("length")));
    segment->SetName(readText(json, QStringLiteral("name")));
    segment->SetDetailId(readId(json, QStringLiteral("detail")));
    segment->SetIndex(static_cast<unsigned int>(readInt(json, QStringLiteral("index"))));
    segment->SetPhaseId(readId(json, QStringLiteral("phase")));
    segment->SetInstallationDate(readDate(json, QStringLiteral("installationdate")));
    // Has to follow the setters, since those that find a difference change the entity state.
    segment->SetEntityState(EntityState::New);
    return segment;
}

QJsonObject Segment::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("length"), Length());
    json.insert(QStringLiteral("name"), Name());
    json.insert(QStringLiteral("detail"), idText(DetailId()));
    json.insert(QStringLiteral("index"), static_cast<qint64>(Index()));
    json.insert(QStringLiteral("phase"), idText(PhaseId()));
    json.insert(QStringLiteral("installationdate"), dateText(InstallationDate()));
    return json;
}

// An own name wins; with none, the name of the attached detail is used. With neither, the result
// is empty. toJson goes through this method too, so it writes the name that callers see.
const QString& Segment::Name() const
{
    if (d->name.isEmpty() && d->detail)
        return d->detail->Name();
    return d->name;
}

unsigned int Segment::Index() const
{
    return d->index;
}

std::shared_ptr<Interfaces::ISegmentDetail> Segment::Detail()
{
    return d->detail;
}

double Segment::Length() const
{
    return d->length;
}

// Null if no phase was set or if the phase has since been destroyed; PhaseId() stays usable in
// both cases.
std::shared_ptr<Interfaces::IPhase> Segment::Phase()
{
    return d->phase.lock();
}

const QDate& Segment::InstallationDate() const
{
    return d->installationDate;
}

void Segment::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

void Segment::SetLength(double length)
{
    if (storeIfDifferent(d->length, length)) {
        changeEntityState();
        notify(this, LengthProperty);
    }
}

void Segment::SetIndex(const unsigned int& index)
{
    if (storeIfDifferent(d->index, index)) {
        changeEntityState();
        notify(this, IndexProperty);
    }
}

void Segment::SetDetail(std::shared_ptr<Interfaces::ISegmentDetail> detail)
{
    if (!storeIfDifferent(d->detail, detail))
        return;
    // The id is stored and notified ahead of the detail itself, so an observer of DetailProperty
    // finds both in step. If the id was already known, for example from JSON, only DetailProperty
    // is notified. A null detail keeps the old id.
    if (detail && storeIfDifferent(d->detailId, detail->Id())) {
        changeEntityState();
        notify(this, DetailIdProperty);
    }
    changeEntityState();
    notify(this, DetailProperty);
}

void Segment::SetPhase(std::shared_ptr<Interfaces::IPhase> phase)
{
    if (!storeIfDifferent(d->phase, phase))
        return;
    // SetPhaseId notifies by itself if the id differs, so attaching a new phase can cause two
    // notifications, first PhaseIdProperty and then PhaseProperty.
    if (phase)
        SetPhaseId(phase->Id());
    changeEntityState();
    notify(this, PhaseProperty);
}

void Segment::SetInstallationDate(const QDate& date)
{
    if (storeIfDifferent(d->installationDate, date)) {
        changeEntityState();
        notify(this, InstallationDateProperty);
    }
}

const QUuid& Segment::DetailId() const
{
    return d->detailId;
}

void Segment::SetDetailId(const QUuid& id)
{
    if (storeIfDifferent(d->detailId, id)) {
        changeEntityState();
        notify(this, DetailIdProperty);
    }
}

const QUuid& Segment::PhaseId() const
{
    return d->phaseId;
}

void Segment::SetPhaseId(const QUuid& id)
{
    if (storeIfDifferent(d->phaseId, id)) {
        changeEntityState();
        notify(this, PhaseIdProperty);
    }
}

} // namespace Cables::Entities
