#pragma once

#include "data/timespan.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QVariant>

// Time-scoped annotations that travel with channel data: kind number -> values valid over spans.
// The kind numbers belong to the producers of the data (device plugins, processors).
using Metadata = QHash<int, QMap<Timespan, QVariant>>;

// The entries of every kind whose span contains or intersects `timespan`; with `clip` each is
// keyed by the part of its span inside `timespan`. A kind keeps its (possibly empty) map, so a
// consumer still sees which kinds the producer delivered.
Metadata restrictMetadata(const Metadata& metadata, const Timespan& timespan, bool clip);

Q_DECLARE_METATYPE(Metadata)
