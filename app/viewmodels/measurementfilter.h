#pragma once

#include <QHash>
#include <QUuid>

class DataContainer;
class Task;

// Which measurements of a task a follower wants: by kind (a `DataContainerSemantic`, 0 for any),
// optionally only the newest of that kind, or one measurement by uuid.
struct MeasurementFilter
{
    MeasurementFilter(int semantic, bool newestOnly);
    explicit MeasurementFilter(const QUuid& measurementUuid);
    MeasurementFilter(const MeasurementFilter& other) = default;
    MeasurementFilter& operator=(const MeasurementFilter& other) = default;

    bool matches(const Task& task, const DataContainer& measurement) const;
    bool operator==(const MeasurementFilter& other) const;
    bool operator!=(const MeasurementFilter& other) const { return !(*this == other); }

    qint32 kind = 0;
    qint32 semantic = 0;
    bool newestOnly = false;
    QUuid uuid;
};

uint qHash(const MeasurementFilter& filter, uint seed = 0);
