#pragma once

#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"

namespace Db {
class MeasurementEntity;
}

// One recorded measurement of a task, kept in its own folder inside the task folder.
class Measurement : public DataContainer
{
    Q_OBJECT
public:
    // A new, never saved measurement in the folder given relative to the data folder.
    explicit Measurement(const QString& path, QObject* parent = nullptr);
    // A stored measurement.
    Measurement(const Db::MeasurementEntity& entity, QObject* parent = nullptr);
    ~Measurement() override;

    MeasurementUuid uuid() const { return MeasurementUuid(entityId()); }
    // The measurement has a row in the database.
    bool isStored() const;
};
