#pragma once

#include "data/timespan.h"

#include <QHash>
#include <QMap>
#include <QVariant>

// Time-scoped annotations that travel with channel data: kind number -> values valid over spans.
using Metadata = QHash<int, QMap<Timespan, QVariant>>;
