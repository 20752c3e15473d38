/*
 * Ties the cable entities to their database tables. Each builder chain pairs a column name with a
 * getter and a setter, the finished mappings are put into one Tables object, and fillCableUnit
 * then gives every collection a gateway made from its mapping and a shared connection. Most
 * columns bind directly to entity members; a cable's owner and a station's point are separate
 * objects stored in the parent's row, so their columns go through the helper functions. Those
 * helpers depend on column order, because the id column has to be applied before the values that
 * belong to it.
 */
#include "recordstore/repositorymanager.h"
#include "schema.h"

#include "cables/entities/cable.h"
#include "cables/entities/insulation.h"
#include "cables/entities/owner.h"
#include "cables/entities/phase.h"
#include "cables/entities/point.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/segmentdetail.h"
#include "cables/entities/segmenttype.h"
#include "cables/entities/station.h"
#include "cables/entities/switchgear.h"
#include "cables/entities/termination.h"

#include <cmath>

namespace RecordStore {

namespace Database::Schema {

using namespace Cables::Entities;
using Cables::Entities::Interfaces::IRating;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// The record store keeps no owner table: the owner's id and name travel with the cable row, and
// a loaded cable always gets an owner object.
void setOwnerId(Cable& cable, const QUuid& id)
{
    // A new object is made instead of changing the cable's present owner, so other holders of that
    // shared object keep their id and name.
    auto owner = std::make_shared<Owner>();
    owner->SetId(id);
    // Comes after SetId so that the owner ends as unchanged whatever the setter did to its state;
    // data just loaded is not an edit.
    owner->SetEntityState(EntityState::Unchanged);
    cable.SetOwner(owner);
    // Written after SetOwner, so the id from the row is the last value the cable receives.
    cable.SetOwnerId(id);
}

QString ownerName(Cable& cable)
{
    // A cable that was never given an owner yields a null string here.
    const auto owner = cable.Owner();
    return owner ? owner->Name() : QString();
}

void setOwnerName(Cable& cable, const QString& name)
{
    // Needs the owner made by setOwnerId; without one the name is dropped.
    if (const auto owner = cable.Owner()) {
        // The name goes in through the pointer the cable returns, but the state is reset only if
        // the object really is an Owner.
        owner->SetName(name);
        if (auto entity = std::dynamic_pointer_cast<Owner>(owner))
            entity->SetEntityState(EntityState::Unchanged);
    }
}

// The station's geographic point is kept in the station row. The point object exists after a
// load when the row names a point id; its values follow in the next columns.
std::shared_ptr<Point> pointOf(Station& station)
{
    // Reusing the point lets the index, latitude and longitude of a row end up in one object; the
    // first of these setters creates it and the later ones find it here.
    if (auto point = std::dynamic_pointer_cast<Point>(station.Point()))
        return point;
    // Without an id there is no point to build, and the calling setters then ignore their values.
    if (station.PointId().isNull())
        return nullptr;
    auto point = std::make_shared<Point>();
    // The new point takes the station's point id, so the two agree from the start.
    point->SetId(station.PointId());
    point->SetEntityState(EntityState::Unchanged);
    station.SetPoint(point);
    return point;
}

double coordinate(Station& station, bool latitude)
{
    const auto point = station.Point();
    // NaN says that there is no point; 0.0 could not, as it is a real latitude or longitude.
    if (!point)
        return std::numeric_limits<double>::quiet_NaN();
    return latitude ? point->latitude() : point->longitude();
}

void setCoordinate(Station& station, double value, bool latitude)
{
    if (const auto point = pointOf(station)) {
        if (latitude)
            point->setLatitude(value);
        else
            point->setLongitude(value);
        // Each setter resets the state again, because the value it has just stored may have marked
        // the point as changed.
        point->SetEntityState(EntityState::Unchanged);
    }
}

unsigned int pointIndex(Station& station)
{
    const auto point = station.Point();
    // Gives 0 both for a missing point and for a point with index 0. On load this does no harm to
    // the distinction, since setPointIndex creates a point only when the station has a point id.
    return point ? point->Index() : 0u;
}

void setPointIndex(Station& station, unsigned int index)
{
    if (const auto point = pointOf(station)) {
        point->SetIndex(index);
        point->SetEntityState(EntityState::Unchanged);
    }
}

template <class T> TableMapping namedTable(const QString& table)
{
    // Serves entities whose one column listed here is the name. The word "template" is required
    // because the builder's type depends on T; without it the "<" would be parsed as less-than.
    return MappingBuilder<T>(table).template column<QString>("name", &T::Name, &T::SetName).build();
}

} // namespace

// Fills only the cable-related members of the Tables object and leaves the rest untouched. The
// strings are the names used in the database, so changing one affects stored data, whereas
// renaming a C++ member does not.
void addCableTables(Tables& t)
{
    // A rating refers to both its cable and its task by id. qOverload selects the SetRating that
    // takes a QJsonObject, as the bare name of an overloaded member does not say which one is
    // meant.
    t.ratings =
        MappingBuilder<Rating>(QStringLiteral("ratings"))
            .column<QUuid>("cable_id", &Rating::cableID, &Rating::SetCableID)
            .column<QUuid>("task_id", &Rating::taskID, &Rating::SetTaskID)
            .column<int>("measure_id", &Rating::measureID, &Rating::SetMeasureID)
            .column<int>("mode_id", &Rating::modeId, &Rating::SetModeId)
            .column<QDateTime>("measure_time", &Rating::measureTime, &Rating::SetMeasureTime)
            .column<IRating::Tristate>("automatic", &Rating::automatic, &Rating::SetAutomatic)
            .column<IRating::Tristate>("old_cable", &Rating::oldCable, &Rating::SetOldCable)
            .column<IRating::EventSelection>("event_selection_model", &Rating::eventselectionmodel,
                                             &Rating::SetEventselectionmodel)
            .column<QString>("comment", &Rating::comment, &Rating::SetComment)
            .column<QJsonObject>("evaluation", &Rating::rating,
                                 qOverload<const QJsonObject&>(&Rating::SetRating))
            .column<QDateTime>("time_stamp", &Rating::Timestamp, &Rating::SetTimestamp)
            .build();

    // Keep point_id ahead of the three columns after it. For a row with a point id, index 4,
    // latitude 48.2 and longitude 16.3, SetPointId stores the id, setPointIndex creates the point
    // with index 4, and the two coordinate setters fill that same point. With point_id last, a
    // fresh station would have no id when those values arrive and would lose them.
    t.stations = MappingBuilder<Station>(QStringLiteral("stations"))
                     .column<QString>("name", &Station::Name, &Station::SetName)
                     .column<QString>("city", &Station::City, &Station::SetCity)
                     .column<QString>("description", &Station::Description, &Station::SetDescrition)
                     .column<QImage>("image", &Station::Image, &Station::SetImage)
                     .column<QUuid>("point_id", &Station::PointId, &Station::SetPointId)
                     .column<unsigned int>("point_index", pointIndex, setPointIndex)
                     .column<double>(
                         "latitude", [](Station& s) { return coordinate(s, true); },
                         [](Station& s, double v) { setCoordinate(s, v, true); })
                     .column<double>(
                         "longitude", [](Station& s) { return coordinate(s, false); },
                         [](Station& s, double v) { setCoordinate(s, v, false); })
                     .build();

    // owner_id must come before owner_name: setOwnerId installs a new, unnamed owner, so a name
    // applied earlier would be lost. Stations, terminations and switchgears are held as one id for
    // each cable end, A and B. Note that rating_measure_id is text, while measure_id in the
    // ratings table is an int.
    t.cables =
        MappingBuilder<Cable>(QStringLiteral("cables"))
            .column<QString>("number", &Cable::Number, &Cable::SetNumber)
            .column<QUuid>("owner_id", &Cable::OwnerId, setOwnerId)
            .column<QString>("owner_name", ownerName, setOwnerName)
            .column<double>("voltage", &Cable::Voltage, &Cable::SetVoltage)
            .column<double>("length", &Cable::Length, &Cable::SetLength)
            .column<QDate>("installation_date", &Cable::InstallationDate,
                           &Cable::SetInstallationDate)
            .column<QUuid>("station_a_id", &Cable::StationAId, &Cable::SetStationAId)
            .column<QUuid>("station_b_id", &Cable::StationBId, &Cable::SetStationBId)
            .column<QUuid>("termination_a_id", &Cable::TerminationAId, &Cable::SetTerminationAId)
            .column<QUuid>("termination_b_id", &Cable::TerminationBId, &Cable::SetTerminationBId)
            .column<QUuid>("switchgear_a_id", &Cable::SwitchgearAId, &Cable::SetSwitchgearAId)
            .column<QUuid>("switchgear_b_id", &Cable::SwitchgearBId, &Cable::SetSwitchgearBId)
            .column<QUuid>("route_id", &Cable::RouteId, &Cable::SetRouteId)
            .column<Enumerations::DiagnosticStatus>("diagnostic_status", &Cable::DiagnosticStatus,
                                                    &Cable::SetDiagnosticStatus)
            .column<int>("cable_status", &Cable::CableStatus, &Cable::SetCableStatus)
            .column<QString>("comment", &Cable::Comment, &Cable::SetComment)
            .column<QString>("city", &Cable::City, &Cable::SetCity)
            .column<QByteArray>("qr_code", &Cable::QrCode, &Cable::SetQrCode)
            .column<Enumerations::CableType>("cable_type", &Cable::Type, &Cable::SetType)
            .column<int>("importance", &Cable::Importance, &Cable::SetImportance)
            .column<QString>("rating_measure_id", &Cable::ratingMeasureID,
                             &Cable::SetRatingMeasureID)
            // The time of the cable's last change (schema 2 on).
            .column<QDateTime>("time_stamp", &Cable::Timestamp, &Cable::SetTimestamp)
            .build();

    // The link runs from child to parent: a phase names its cable, and the cable row has no list
    // of phases.
    t.phases = MappingBuilder<Phase>(QStringLiteral("phases"))
                   .column<QUuid>("cable_id", &Phase::CableId, &Phase::SetCableId)
                   .column<unsigned int>("phase_index", &Phase::Index, &Phase::SetIndex)
                   .build();

    // A segment points up to its phase and across to a detail row, so several segments can share
    // one description by using the same detail_id.
    t.segments = MappingBuilder<Segment>(QStringLiteral("segments"))
                     .column<QUuid>("detail_id", &Segment::DetailId, &Segment::SetDetailId)
                     .column<QUuid>("phase_id", &Segment::PhaseId, &Segment::SetPhaseId)
                     .column<QString>("name", &Segment::Name, &Segment::SetName)
                     .column<unsigned int>("segment_index", &Segment::Index, &Segment::SetIndex)
                     .column<double>("length", &Segment::Length, &Segment::SetLength)
                     .column<QDate>("installation_date", &Segment::InstallationDate,
                                    &Segment::SetInstallationDate)
                     .build();

    // The table name differs from the class name, so a search for one does not find the other.
    t.insulations = MappingBuilder<Insulation>(QStringLiteral("segment_isolations"))
                        .column<QString>("name", &Insulation::Name, &Insulation::SetName)
                        .column<double>("velocity", &Insulation::Velocity, &Insulation::SetVelocity)
                        .build();

    // Joins an insulation and a segment type by id. It has a velocity column of its own besides
    // the one in the insulation row, and reads it through OwnVelocity.
    t.segmentDetails =
        MappingBuilder<SegmentDetail>(QStringLiteral("segment_descriptions"))
            .column<QUuid>("insulation_id", &SegmentDetail::InsulationId,
                           &SegmentDetail::SetInsulationId)
            .column<QUuid>("type_id", &SegmentDetail::TypeId, &SegmentDetail::SetTypeId)
            .column<double>("velocity", &SegmentDetail::OwnVelocity, &SegmentDetail::SetVelocity)
            .column<QString>("name", &SegmentDetail::Name, &SegmentDetail::SetName)
            .column<bool>("is_favorite", &SegmentDetail::IsFavorite, &SegmentDetail::SetIsFavorite)
            .build();

    t.segmentTypes = MappingBuilder<SegmentType>(QStringLiteral("segment_types"))
                         .column<QString>("name", &SegmentType::Name, &SegmentType::SetName)
                         .column<bool>("is_joint", &SegmentType::IsJoint, &SegmentType::SetIsJoint)
                         .build();

    // Both classes need just a name column, so they share the helper; their table names again
    // differ from the class names.
    t.terminations = namedTable<Termination>(QStringLiteral("terminators"));
    t.switchgears = namedTable<Switchgear>(QStringLiteral("switch_gears"));
}

} // namespace Database::Schema

// Replaces every collection assigned below with a new one. All of them share the given connection,
// while each gets its own gateway; a collection fetched from the unit earlier stays with its old
// gateway.
void RepositoryManager::fillCableUnit(CableUnit& unit,
                                      const std::shared_ptr<Database::Connection>& connection)
{
    const auto& t = Database::Schema::tables();
    // The collection's class is taken from the shared pointer it is assigned to. decay_t strips
    // the reference from the parameter's type, since a reference type has no element_type.
    auto make = [&connection](auto& collection, const Database::TableMapping& mapping) {
        using C = typename std::decay_t<decltype(collection)>::element_type;
        collection =
            std::make_shared<C>(std::make_shared<Database::TableGateway>(connection, mapping));
    };
    // Every mapping has the same C++ type, so the compiler cannot notice a collection paired with
    // the wrong table; check both names when adding a line.
    make(unit.m_ratings, t.ratings);
    make(unit.m_stations, t.stations);
    make(unit.m_cables, t.cables);
    make(unit.m_phases, t.phases);
    make(unit.m_segments, t.segments);
    make(unit.m_insulations, t.insulations);
    make(unit.m_segmentDetails, t.segmentDetails);
    make(unit.m_segmentTypes, t.segmentTypes);
    make(unit.m_terminations, t.terminations);
    make(unit.m_switchgears, t.switchgears);
}

} // namespace RecordStore
