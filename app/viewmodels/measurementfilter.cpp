/*
 * Decides whether a measurement of a task is wanted and lets filters serve as hash keys. The
 * constructor used fixes the kind, and the fields of the other kind keep their defaults.
 */
#include "viewmodels/measurementfilter.h"

#include "devices/measurement.h"
#include "devices/task.h"

MeasurementFilter::MeasurementFilter(int semantic, bool newestOnly)
    : kind(1)
    , semantic(semantic)
    , newestOnly(newestOnly)
{}

MeasurementFilter::MeasurementFilter(const QUuid& measurementUuid)
    : kind(2)
    , uuid(measurementUuid)
{}

bool MeasurementFilter::matches(const Task& task, const DataContainer& measurement) const
{
    switch (kind) {
    case 1: {
        if (semantic != 0 && semantic != measurement.semantic())
            return false;
        if (!newestOnly)
            return true;
        // The newest is the last of the task's list, narrowed to the semantic if one is given. It
        // is compared by address, so an equal copy does not match.
        const QList<Measurement*> list =
            semantic != 0 ? task.measurementList({semantic}) : task.measurementList();
        return !list.isEmpty() && list.last() == &measurement;
    }
    case 2:
        return measurement.entityId() == uuid;
    default:
        return false;
    }
}

bool MeasurementFilter::operator==(const MeasurementFilter& other) const
{
    return kind == other.kind && semantic == other.semantic && newestOnly == other.newestOnly &&
           uuid == other.uuid;
}

// Covers the same four fields as operator==, so equal filters hash equally.
uint qHash(const MeasurementFilter& filter, uint seed)
{
    return qHash(filter.kind, seed) ^ (qHash(filter.semantic, seed) * 31U) ^
           (filter.newestOnly ? 0x9e3779b9U : 0U) ^ qHash(filter.uuid, seed);
}
