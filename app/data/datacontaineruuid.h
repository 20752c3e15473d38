#pragma once

#include "data/typeduuid.h"

#include <QMetaType>

// Uuid of a data container (task, measurement, report, channel plot).
class DataContainerUuid : public TypedUuid<DataContainerUuid>
{
public:
    using TypedUuid::TypedUuid;
};

Q_DECLARE_METATYPE(DataContainerUuid)

// The container kinds' own names, registered as names of QUuid.
using MeasurementUuid = QUuid;
using TaskUuid = QUuid;
using ReportUuid = QUuid;
using ChannelPlotUuid = QUuid;
