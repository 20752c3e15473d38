#include "devices/measurement.h"

#include "data/data.h"
#include "db/measuremententity.h"

namespace {

Db::MeasurementEntity* newEntity(const QString& path)
{
    auto* entity = new Db::MeasurementEntity;
    entity->setPath(path);
    entity->setSemantic(DataContainerSemanticMeasurement);
    return entity;
}

} // namespace

Measurement::Measurement(const QString& path, QObject* parent)
    : DataContainer(nullptr, newEntity(path), parent)
{}

Measurement::Measurement(const Db::MeasurementEntity& entity, QObject* parent)
    : DataContainer(nullptr, new Db::MeasurementEntity(entity), Data(), parent)
{}

Measurement::~Measurement() = default;

bool Measurement::isStored() const
{
    return entity().isStored();
}
