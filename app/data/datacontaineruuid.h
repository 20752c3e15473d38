#pragma once

#include <QHash>
#include <QMetaType>
#include <QUuid>

// Uuid of a data container (task, measurement, report, channel plot). A type of its own so that
// it travels through queued signals and QVariant under its own meta-type name; it converts from
// and to QUuid freely.
class DataContainerUuid : public QUuid
{
public:
    DataContainerUuid() = default;
    DataContainerUuid(const QUuid& uuid)
        : QUuid(uuid)
    {}
};

inline uint qHash(const DataContainerUuid& uuid, uint seed = 0)
{
    return qHash(static_cast<const QUuid&>(uuid), seed);
}

Q_DECLARE_METATYPE(DataContainerUuid)

// The container kinds' own names, registered as names of QUuid.
using MeasurementUuid = QUuid;
using TaskUuid = QUuid;
using ReportUuid = QUuid;
