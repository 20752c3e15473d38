#pragma once

#include <QUuid>

// Uuids of data containers. They are plain QUuid values; the names let them travel through
// queued signals under meta-type names of their own.
using DataContainerUuid = QUuid;
using MeasurementUuid = QUuid;
using TaskUuid = QUuid;
using ReportUuid = QUuid;
