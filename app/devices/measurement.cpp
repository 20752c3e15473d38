#include "devices/measurement.h"

#include "data/data.h"
#include "data/jobs/measurementcontroller.h"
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
    : DataContainer(new MeasurementController, newEntity(path), parent)
{}

Measurement::Measurement(const Db::MeasurementEntity& entity, QObject* parent)
    : DataContainer(new MeasurementController, new Db::MeasurementEntity(entity), Data(), parent)
{}

Measurement::~Measurement() = default;

bool Measurement::isStored() const
{
    return entity().isStored();
}
