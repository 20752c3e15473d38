#pragma once

#include "db/datacontainerentity.h"

namespace Db {

// Persistence wrapper of a measurement.
class MeasurementEntity : public DataContainerEntity
{
public:
    MeasurementEntity();
    MeasurementEntity(const MeasurementEntity& other);
    MeasurementEntity& operator=(const MeasurementEntity& other);
    ~MeasurementEntity() override;
};

} // namespace Db
