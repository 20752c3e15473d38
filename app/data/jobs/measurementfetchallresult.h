#pragma once

#include "db/measuremententity.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>

class Data;

namespace Jobs {

// One measurement folder of a task as it was loaded.
struct MeasurementFetchAllEntry
{
    Db::MeasurementEntity entity;
    // A copy of the loaded measurement's store: its channels, parameters and data sets.
    QSharedPointer<Data> data;
    // The measurement file was damaged: what came after the damage is missing, and a save would
    // make that loss permanent.
    bool incomplete = false;
};

// Result of loading every measurement of a task, one entry per loaded folder.
struct MeasurementFetchAllResult
{
    QList<MeasurementFetchAllEntry> entries;
};

} // namespace Jobs

Q_DECLARE_METATYPE(Jobs::MeasurementFetchAllResult)
