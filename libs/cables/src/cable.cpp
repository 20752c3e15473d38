/*
 * Implements the cable record: plain fields such as voltage and city, plus shared links to phases,
 * stations and other equipment. Apart from the rating's measure id, a setter that finds its value
 * unchanged returns without effect; otherwise it calls changeEntityState and hands the observers a
 * Property number. For most links the target's id is stored beside the object, so fromJson can
 * fill the ids first and the objects can be attached later. Length, velocities, joint count and
 * segment fingerprint are worked out from the phases at each call and not cached.
 */
#include "cables/entities/cable.h"

#include "cables/interfaces/iowner.h"
#include "cables/interfaces/iphase.h"
#include "cables/interfaces/irating.h"
#include "cables/interfaces/iroute.h"
#include "cables/interfaces/isegment.h"
#include "cables/interfaces/istation.h"
#include "cables/interfaces/iswitchgear.h"
#include "cables/interfaces/itermination.h"
#include "entityhelpers.h"

#include <QHash>

#include <algorithm>

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// Numbers handed to the observers with each change.
enum Property
{
    // The values are spelled out, with gaps at 10 and 32, so adding an entry does not shift the
    // numbers observers already compare against.
    OwnerIdProperty = 3,
    StationAIdProperty = 4,
    StationBIdProperty = 5,
    TerminationAIdProperty = 6,
    TerminationBIdProperty = 7,
    SwitchgearAIdProperty = 8,
    SwitchgearBIdProperty = 9,
    RouteIdProperty = 11,
    NumberProperty = 12,
    OwnerProperty = 13,
    VoltageProperty = 14,
    MaxVelocityProperty = 15,
    MinVelocityProperty = 16,
    InstallationDateProperty = 17,
    PhasesProperty = 18,
    StationAProperty = 19,
    StationBProperty = 20,
    TerminationAProperty = 21,
    TerminationBProperty = 22,
    SwitchgearAProperty = 23,
    SwitchgearBProperty = 24,
    RatingProperty = 25,
    RouteProperty = 26,
    DiagnosticStatusProperty = 27,
    CableStatusProperty = 28,
    CommentProperty = 29,
    CityProperty = 30,
    LengthProperty = 31,
    QrCodeProperty = 33,
    TypeProperty = 34,
    ImportanceProperty = 35
};

const QString ClassTag = QStringLiteral("cable");

} // namespace

// Owner, stations, terminations, switchgears and route are held twice, as object and as id. The id
// may be set while the object is still null, which is the state right after fromJson. Phases and
// rating have no such id.
struct CablePrivate
{
    QString number;
    std::shared_ptr<Interfaces::IOwner> owner;
    QUuid ownerId;
    double voltage = 0.0;
    double length = 0.0;
    QDate installationDate;
    QList<std::shared_ptr<Interfaces::IPhase>> phases;
    std::shared_ptr<Interfaces::IStation> stationA;
    std::shared_ptr<Interfaces::IStation> stationB;
    QUuid stationAId;
    QUuid stationBId;
    std::shared_ptr<Interfaces::ITermination> terminationA;
    std::shared_ptr<Interfaces::ITermination> terminationB;
    QUuid terminationAId;
    QUuid terminationBId;
    std::shared_ptr<Interfaces::ISwitchgear> switchgearA;
    std::shared_ptr<Interfaces::ISwitchgear> switchgearB;
    QUuid switchgearAId;
    QUuid switchgearBId;
    std::shared_ptr<Interfaces::IRating> rating;
    std::shared_ptr<Interfaces::IRoute> route;
    QUuid routeId;
    Enumerations::DiagnosticStatus diagnosticStatus = Enumerations::NotDiagnosed;
    int cableStatus = 0;
    QString comment;
    QString city;
    QByteArray qrCode;
    Enumerations::CableType type = Enumerations::NoCableType;
    int importance = 0;
    QString ratingMeasureId;
};

Cable::Cable()
    : d(std::make_unique<CablePrivate>())
{}

// Defaulted here because unique_ptr needs the complete CablePrivate to delete it.
Cable::~Cable() = default;

// The qualified call reaches the base class; a plain Id() would call this override again without
// end.
const QUuid& Cable::Id() const
{
    return Entity::Id();
}

// Goes through the public setters, so a missing key yields the default of its kind (0, empty text,
// null id, invalid date) and no error. Links arrive as ids alone; phases and rating are not read
// here, and the caller has to attach the objects.
std::shared_ptr<Cable> Cable::fromJson(QJsonObject json)
{
    auto cable = std::make_shared<Cable>();
    cable->SetId(readId(json, QStringLiteral("id")));
    cable->SetNumber(readText(json, QStringLiteral("number")));
    cable->SetVoltage(readNumber(json, QStringLiteral("voltage")));
    cable->SetLength(readNumber(json, QStringLiteral("length")));
    cable->SetInstallationDate(readDate(json, QStringLiteral("installationdate")));
    cable->SetComment(readText(json, QStringLiteral("comment")));
    cable->SetCity(readText(json, QStringLiteral("city")));
    cable->SetOwnerId(readId(json, QStringLiteral("owner")));
    cable->SetStationAId(readId(json, QStringLiteral("stationA")));
    cable->SetStationBId(readId(json, QStringLiteral("stationB")));
    cable->SetTerminationAId(readId(json, QStringLiteral("terminationA")));
    cable->SetTerminationBId(readId(json, QStringLiteral("terminationB")));
    cable->SetSwitchgearAId(readId(json, QStringLiteral("switchgearA")));
    cable->SetSwitchgearBId(readId(json, QStringLiteral("switchgearB")));
    cable->SetRouteId(readId(json, QStringLiteral("route")));
    cable->SetCableStatus(readInt(json, QStringLiteral("state")));
    cable->SetDiagnosticStatus(
        static_cast<Enumerations::DiagnosticStatus>(readInt(json, QStringLiteral("diagnostic"))));
    cable->SetType(static_cast<Enumerations::CableType>(readInt(json, QStringLiteral("type"))));
    // The code is binary, so it travels as Base64 text. That alphabet is plain ASCII, hence
    // toLatin1 loses nothing.
    cable->SetQrCode(QByteArray::fromBase64(readText(json, QStringLiteral("qr")).toLatin1()));
    // Must stay last: the setters above call changeEntityState, and this fixes the state of a
    // freshly loaded cable as New whatever those calls did.
    cable->SetEntityState(EntityState::New);
    return cable;
}

// Writes the same keys fromJson reads, plus the class tag. The length comes from Length(), not
// from the stored field: with 1200 stored and phases of 1180 and 1210, the record gets 1210, and a
// cable read back from it stores 1210.
QJsonObject Cable::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("number"), Number());
    json.insert(QStringLiteral("voltage"), Voltage());
    json.insert(QStringLiteral("length"), Length());
    // An invalid date becomes an empty text, which readDate turns back into an invalid date.
    json.insert(QStringLiteral("installationdate"), dateText(InstallationDate()));
    json.insert(QStringLiteral("comment"), Comment());
    json.insert(QStringLiteral("city"), City());
    json.insert(QStringLiteral("owner"), idText(OwnerId()));
    json.insert(QStringLiteral("stationA"), idText(StationAId()));
    json.insert(QStringLiteral("stationB"), idText(StationBId()));
    json.insert(QStringLiteral("terminationA"), idText(TerminationAId()));
    json.insert(QStringLiteral("terminationB"), idText(TerminationBId()));
    json.insert(QStringLiteral("switchgearA"), idText(SwitchgearAId()));
    json.insert(QStringLiteral("switchgearB"), idText(SwitchgearBId()));
    json.insert(QStringLiteral("route"), idText(RouteId()));
    json.insert(QStringLiteral("state"), CableStatus());
    json.insert(QStringLiteral("diagnostic"), static_cast<int>(DiagnosticStatus()));
    json.insert(QStringLiteral("type"), static_cast<int>(Type()));
    json.insert(QStringLiteral("qr"), QString::fromLatin1(QrCode().toBase64()));
    return json;
}

const QString& Cable::Number() const
{
    return d->number;
}

std::shared_ptr<Interfaces::IOwner> Cable::Owner()
{
    return d->owner;
}

double Cable::Voltage() const
{
    return d->voltage;
}

// Highest velocity among the non-null phases, or -1.0 when there are none. A caller can thus tell
// a cable without phases from one whose phases report 0.0.
double Cable::MaxVelocity()
{
    bool any = false;
    double result = -1.0;
    for (const auto& phase : std::as_const(d->phases)) {
        if (!phase)
            continue;
        const double velocity = phase->Velocity();
        if (!any || velocity > result)
            result = velocity;
        any = true;
    }
    return result;
}

// Lowest velocity among the non-null phases, or -1.0 when there are none. The flag lets the first
// phase replace that placeholder: with 172.5 and 168.0 the result goes -1.0, 172.5, 168.0. Without
// it, neither value would be below -1.0 and the placeholder would be returned.
double Cable::MinVelocity()
{
    bool any = false;
    double result = -1.0;
    for (const auto& phase : std::as_const(d->phases)) {
        if (!phase)
            continue;
        const double velocity = phase->Velocity();
        if (!any || velocity < result)
            result = velocity;
        any = true;
    }
    return result;
}

const QDate& Cable::InstallationDate() const
{
    return d->installationDate;
}

// Returns a copy of the list, so adding to or removing from it leaves the cable alone; the phases
// themselves are shared. Use AddPhase, RemovePhase or SetPhases to change the membership.
QList<std::shared_ptr<Interfaces::IPhase>> Cable::Phases()
{
    return d->phases;
}

std::shared_ptr<Interfaces::IStation> Cable::StationA()
{
    return d->stationA;
}

std::shared_ptr<Interfaces::IStation> Cable::StationB()
{
    return d->stationB;
}

std::shared_ptr<Interfaces::ITermination> Cable::TerminationA()
{
    return d->terminationA;
}

std::shared_ptr<Interfaces::ITermination> Cable::TerminationB()
{
    return d->terminationB;
}

std::shared_ptr<Interfaces::ISwitchgear> Cable::SwitchGearA()
{
    return d->switchgearA;
}

std::shared_ptr<Interfaces::ISwitchgear> Cable::SwitchGearB()
{
    return d->switchgearB;
}

std::shared_ptr<Interfaces::IRating> Cable::Rating()
{
    return d->rating;
}

std::shared_ptr<Interfaces::IRoute> Cable::Route()
{
    return d->route;
}

Enumerations::DiagnosticStatus Cable::DiagnosticStatus()
{
    return d->diagnosticStatus;
}

int Cable::CableStatus() const
{
    return d->cableStatus;
}

const QString& Cable::Comment() const
{
    return d->comment;
}

const QString& Cable::City() const
{
    return d->city;
}

double Cable::Length() const
{
    // The measured phases win over the stored figure; the stored one stands in while no phase
    // has a length yet.
    double longest = 0.0;
    // The const of this method does not reach through the unique_ptr, so without as_const the loop
    // would use non-const iterators and could detach, copying the list while a caller still holds
    // one from Phases().
    for (const auto& phase : std::as_const(d->phases)) {
        if (phase)
            longest = std::max(longest, phase->Length());
    }
    // The search starts at 0.0, so that value means no phase has a positive length. Phases of 0.0
    // and 850.0 give 850.0 even when 900.0 is stored; with both at 0.0 the result is 900.0.
    return longest != 0.0 ? longest : d->length;
}

// Joints are segments of length exactly 0.0. They are counted per phase and the largest count
// wins, not the sum: phases with 2, 3 and 3 joints give 3. Without phases the result is 0.
int Cable::NrOfJoint() const
{
    int most = 0;
    for (const auto& phase : std::as_const(d->phases)) {
        if (!phase)
            continue;
        // Kept in a local so that cbegin and cend are sure to belong to the same list.
        const auto segments = phase->Segments();
        const auto joints = std::count_if(segments.cbegin(), segments.cend(),
                                          [](const auto& s) { return s && s->Length() == 0.0; });
        most = std::max(most, static_cast<int>(joints));
    }
    return most;
}

const QByteArray& Cable::QrCode() const
{
    return d->qrCode;
}

Enumerations::CableType Cable::Type()
{
    return d->type;
}

int Cable::Importance() const
{
    return d->importance;
}

// Hashes the cable's id followed by the sorted termination and segment ids. Lengths, names and
// other contents do not enter, so editing them keeps the value, while adding or removing a segment
// alters the hashed text. A cable without phases hashes its own id alone.
unsigned int Cable::segmentIdFingerprint() const
{
    // A rating built for this cable holds the same ids as keys, so both sides hash the same text
    // as long as the segment structure has not changed since.
    QList<QUuid> ids;
    for (const auto& phase : std::as_const(d->phases)) {
        if (!phase)
            continue;
        // Added once per non-null phase, so three phases put both termination ids in three times.
        // The duplicates stay in the text, and whoever rebuilds it must repeat them likewise.
        ids << d->terminationAId << d->terminationBId;
        const auto segments = phase->Segments();
        for (const auto& segment : segments) {
            if (segment)
                ids << segment->Id();
        }
    }
    // Sorting makes the result independent of the order of phases and of segments within them.
    std::sort(ids.begin(), ids.end());

    QString text = idText(Id());
    for (const auto& id : std::as_const(ids))
        text += idText(id);
    // The fixed seed keeps the random per-process seed of QHash out of the value.
    return qHash(text, 0);
}

void Cable::SetNumber(const QString& number)
{
    if (storeIfDifferent(d->number, number)) {
        changeEntityState();
        notify(this, NumberProperty);
    }
}

// Here the OwnerProperty notice goes out before the id follows, so an observer reading OwnerId()
// at that moment still gets the former one. The other link setters update the id first. A null
// owner drops the object and leaves the id as it was.
void Cable::SetOwner(std::shared_ptr<Interfaces::IOwner> owner)
{
    if (!storeIfDifferent(d->owner, owner))
        return;
    changeEntityState();
    notify(this, OwnerProperty);
    if (owner)
        SetOwnerId(owner->Id());
    changeEntityState();
}

void Cable::SetVoltage(const double& voltage)
{
    if (storeIfDifferent(d->voltage, voltage)) {
        changeEntityState();
        notify(this, VoltageProperty);
    }
}

void Cable::SetLength(double length)
{
    if (storeIfDifferent(d->length, length)) {
        changeEntityState();
        notify(this, LengthProperty);
    }
}

void Cable::SetInstallationDate(const QDate& date)
{
    if (storeIfDifferent(d->installationDate, date)) {
        changeEntityState();
        notify(this, InstallationDateProperty);
    }
}

namespace {

// Shared by the three methods that alter the phase list, so they all announce the same properties
// in the same order.
template <typename Notifier> void notifyPhasesChanged(Notifier&& notifyProperty)
{
    // The derived velocities follow the phase list.
    notifyProperty(PhasesProperty);
    notifyProperty(MaxVelocityProperty);
    notifyProperty(MinVelocityProperty);
}

} // namespace

// Compares pointers and their order: the same phases in another order count as a change, whereas
// an edit inside a phase goes unnoticed here.
void Cable::SetPhases(QList<std::shared_ptr<Interfaces::IPhase>>& phases)
{
    if (!storeIfDifferent(d->phases, phases))
        return;
    changeEntityState();
    notifyPhasesChanged([this](int property) { notify(this, property); });
}

// A null phase or one already in the list is ignored without a notice.
void Cable::AddPhase(std::shared_ptr<Interfaces::IPhase> phase)
{
    if (!appendIfAbsent(d->phases, phase))
        return;
    changeEntityState();
    notifyPhasesChanged([this](int property) { notify(this, property); });
}

// Removes the first match only; AddPhase admits no duplicates, but a list given to SetPhases may
// hold some. An unknown phase changes nothing.
void Cable::RemovePhase(std::shared_ptr<Interfaces::IPhase> phase)
{
    if (!removeFirst(d->phases, phase))
        return;
    changeEntityState();
    notifyPhasesChanged([this](int property) { notify(this, property); });
}

// The id and the city are settled before the StationAProperty notice, so observers of it find both
// in place. If fromJson already set the same id, SetStationAId sees no difference and sends no
// notice of its own. A null station clears the link and leaves the id.
void Cable::SetStationA(std::shared_ptr<Interfaces::IStation> station)
{
    if (!storeIfDifferent(d->stationA, station))
        return;
    if (station) {
        SetStationAId(station->Id());
        // Fills a gap and never overwrites: a station that has a city keeps it, and an empty cable
        // city is not passed on.
        if (station->City().isEmpty() && !d->city.isEmpty())
            station->SetCity(d->city);
    }
    notify(this, StationAProperty);
    changeEntityState();
}

void Cable::SetStationB(std::shared_ptr<Interfaces::IStation> station)
{
    if (!storeIfDifferent(d->stationB, station))
        return;
    if (station) {
        SetStationBId(station->Id());
        if (station->City().isEmpty() && !d->city.isEmpty())
            station->SetCity(d->city);
    }
    notify(this, StationBProperty);
    changeEntityState();
}

void Cable::SetTerminationA(std::shared_ptr<Interfaces::ITermination> termination)
{
    if (!storeIfDifferent(d->terminationA, termination))
        return;
    if (termination)
        SetTerminationAId(termination->Id());
    notify(this, TerminationAProperty);
    changeEntityState();
}

void Cable::SetTerminationB(std::shared_ptr<Interfaces::ITermination> termination)
{
    if (!storeIfDifferent(d->terminationB, termination))
        return;
    if (termination)
        SetTerminationBId(termination->Id());
    notify(this, TerminationBProperty);
    changeEntityState();
}

void Cable::SetSwitchgearA(std::shared_ptr<Interfaces::ISwitchgear> switchgear)
{
    if (!storeIfDifferent(d->switchgearA, switchgear))
        return;
    if (switchgear)
        SetSwitchgearAId(switchgear->Id());
    notify(this, SwitchgearAProperty);
    changeEntityState();
}

void Cable::SetSwitchgearB(std::shared_ptr<Interfaces::ISwitchgear> switchgear)
{
    if (!storeIfDifferent(d->switchgearB, switchgear))
        return;
    if (switchgear)
        SetSwitchgearBId(switchgear->Id());
    notify(this, SwitchgearBProperty);
    changeEntityState();
}

// No id is kept for a rating, so there is nothing to bring in step before the notice.
void Cable::SetRating(std::shared_ptr<Interfaces::IRating> rating)
{
    if (!storeIfDifferent(d->rating, rating))
        return;
    notify(this, RatingProperty);
    changeEntityState();
}

void Cable::SetRoute(std::shared_ptr<Interfaces::IRoute> route)
{
    if (!storeIfDifferent(d->route, route))
        return;
    if (route)
        SetRouteId(route->Id());
    notify(this, RouteProperty);
    changeEntityState();
}

void Cable::SetDiagnosticStatus(const Enumerations::DiagnosticStatus& status)
{
    if (storeIfDifferent(d->diagnosticStatus, status)) {
        changeEntityState();
        notify(this, DiagnosticStatusProperty);
    }
}

void Cable::SetCableStatus(const int& status)
{
    if (storeIfDifferent(d->cableStatus, status)) {
        changeEntityState();
        notify(this, CableStatusProperty);
    }
}

void Cable::SetComment(const QString& comment)
{
    if (storeIfDifferent(d->comment, comment)) {
        changeEntityState();
        notify(this, CommentProperty);
    }
}

// With the cable's city set to "X", a station in "Y" stays there and one without a city gets "X".
// Changing the cable to "Z" later leaves that station at "X", since it is no longer empty.
// Clearing the cable's city does not touch the stations.
void Cable::SetCity(const QString& city)
{
    if (!storeIfDifferent(d->city, city))
        return;
    // A station's own city is kept; only stations without one take the cable's.
    if (!city.isEmpty()) {
        for (const auto& station : {d->stationA, d->stationB}) {
            if (station && station->City().isEmpty())
                station->SetCity(city);
        }
    }
    changeEntityState();
    notify(this, CityProperty);
}

void Cable::SetQrCode(const QByteArray& code)
{
    if (storeIfDifferent(d->qrCode, code)) {
        changeEntityState();
        notify(this, QrCodeProperty);
    }
}

void Cable::SetType(const Enumerations::CableType& type)
{
    if (storeIfDifferent(d->type, type)) {
        changeEntityState();
        notify(this, TypeProperty);
    }
}

void Cable::SetImportance(int importance)
{
    if (storeIfDifferent(d->importance, importance)) {
        changeEntityState();
        notify(this, ImportanceProperty);
    }
}

QString Cable::ratingMeasureID()
{
    return d->ratingMeasureId;
}

void Cable::SetRatingMeasureID(const QString& id)
{
    // Bookkeeping of the rating's source only: not a field of the cable record, so no change.
    d->ratingMeasureId = id;
}

const QUuid& Cable::OwnerId() const
{
    return d->ownerId;
}

// Changes the id alone and leaves a linked owner object as it is; the other id setters below work
// the same way. They serve both fromJson and the setters that take an object.
void Cable::SetOwnerId(const QUuid& id)
{
    if (storeIfDifferent(d->ownerId, id)) {
        changeEntityState();
        notify(this, OwnerIdProperty);
    }
}

const QUuid& Cable::StationAId() const
{
    return d->stationAId;
}

void Cable::SetStationAId(const QUuid& id)
{
    if (storeIfDifferent(d->stationAId, id)) {
        changeEntityState();
        notify(this, StationAIdProperty);
    }
}

const QUuid& Cable::StationBId() const
{
    return d->stationBId;
}

void Cable::SetStationBId(const QUuid& id)
{
    if (storeIfDifferent(d->stationBId, id)) {
        changeEntityState();
        notify(this, StationBIdProperty);
    }
}

const QUuid& Cable::TerminationAId() const
{
    return d->terminationAId;
}

void Cable::SetTerminationAId(const QUuid& id)
{
    if (storeIfDifferent(d->terminationAId, id)) {
        changeEntityState();
        notify(this, TerminationAIdProperty);
    }
}

const QUuid& Cable::TerminationBId() const
{
    return d->terminationBId;
}

void Cable::SetTerminationBId(const QUuid& id)
{
    if (storeIfDifferent(d->terminationBId, id)) {
        changeEntityState();
        notify(this, TerminationBIdProperty);
    }
}

const QUuid& Cable::SwitchgearAId() const
{
    return d->switchgearAId;
}

void Cable::SetSwitchgearAId(const QUuid& id)
{
    if (storeIfDifferent(d->switchgearAId, id)) {
        changeEntityState();
        notify(this, SwitchgearAIdProperty);
    }
}

const QUuid& Cable::SwitchgearBId() const
{
    return d->switchgearBId;
}

void Cable::SetSwitchgearBId(const QUuid& id)
{
    if (storeIfDifferent(d->switchgearBId, id)) {
        changeEntityState();
        notify(this, SwitchgearBIdProperty);
    }
}

const QUuid& Cable::RouteId() const
{
    return d->routeId;
}

void Cable::SetRouteId(const QUuid& id)
{
    if (storeIfDifferent(d->routeId, id)) {
        changeEntityState();
        notify(this, RouteIdProperty);
    }
}

} // namespace Cables::Entities
