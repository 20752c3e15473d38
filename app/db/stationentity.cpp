/*
 * Wraps a Station record and passes the getters and setters on to it through RecordAccess, with
 * station() supplying the typed record. The wrapper keeps no copies of the fields, and a getter
 * hands in an empty value as its fallback. A setter changes only the record in memory; storing it
 * takes a call to StationRepository::save.
 */
#include "db/stationentity.h"

#include "db/recordaccess.h"

#include "cables/entities/station.h"

namespace Db {

namespace {
const char* const Tag = "[StationEntity]:";
} // namespace

using Cables::Entities::Station;
using Ferra::Entities::Enumerations::EntityState;

StationEntity::StationEntity(const QUuid& id)
    : AbstractEntity(std::make_shared<Station>())
{
    // A null id is written too, unlike in TaskEntity; the placeholder of StationRepository gets
    // its null id this way.
    entity()->SetId(id);
    // Set after the id, so the record ends up New whatever SetId did to its state.
    entity()->SetEntityState(EntityState::New);
}

// Takes the record as it comes: neither its id nor its state is touched.
StationEntity::StationEntity(EntityPointer entity)
    : AbstractEntity(std::move(entity))
{}

StationEntity::StationEntity(const StationEntity& other) = default;
StationEntity& StationEntity::operator=(const StationEntity& other) = default;
StationEntity::~StationEntity() = default;

std::shared_ptr<Station> StationEntity::station() const
{
    return typed<Station>();
}

QString StationEntity::name() const
{
    return RecordAccess::read(station(), Tag, QString(),
                              [](const Station& station) { return station.Name(); });
}

void StationEntity::setName(const QString& name)
{
    RecordAccess::write(station(), Tag, [&](Station& station) { station.SetName(name); });
}

QString StationEntity::city() const
{
    return RecordAccess::read(station(), Tag, QString(),
                              [](const Station& station) { return station.City(); });
}

void StationEntity::setCity(const QString& city)
{
    RecordAccess::write(station(), Tag, [&](Station& station) { station.SetCity(city); });
}

QString StationEntity::description() const
{
    return RecordAccess::read(station(), Tag, QString(),
                              [](const Station& station) { return station.Description(); });
}

void StationEntity::setDescription(const QString& description)
{
    RecordAccess::write(station(), Tag,
                        [&](Station& station) { station.SetDescrition(description); });
}

QImage StationEntity::image() const
{
    return RecordAccess::read(station(), Tag, QImage(),
                              [](Station& station) { return station.Image(); });
}

void StationEntity::setImage(const QImage& image)
{
    RecordAccess::write(station(), Tag, [&](Station& station) { station.SetImage(image); });
}

} // namespace Db
