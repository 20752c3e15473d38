#pragma once

#include <QList>
#include <QMetaType>

namespace Jobs {

// Result of loading every measurement of a task. Entries come with the measurement loading code;
// the type exists now so it can already be registered and travel through queued signals.
struct MeasurementFetchAllResult
{
};

} // namespace Jobs

Q_DECLARE_METATYPE(Jobs::MeasurementFetchAllResult)
