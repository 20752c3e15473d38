#include "pdmodel/pdfile.h"
#include "pdmodel/pdiecoverview.h"
#include "pdmodel/pdmappingevent.h"
#include "pdmodel/pdreport.h"
#include "pdmodel/pdsummary.h"
#include "pdmodel/pdtask.h"
#include "pdmodel/pdtaskinfo.h"

// Out-of-line constructors and destructors give each record one home for its type information,
// so run-time down-casts work across the shared libraries that use them.
namespace PD::Entities {

PdTask::PdTask() = default;
PdTask::~PdTask() = default;
PdFile::PdFile() = default;
PdFile::~PdFile() = default;
PdReport::PdReport() = default;
PdReport::~PdReport() = default;
PdIecOverview::PdIecOverview() = default;
PdIecOverview::~PdIecOverview() = default;
PdMappingEvent::PdMappingEvent() = default;
PdMappingEvent::~PdMappingEvent() = default;
PdSummary::PdSummary() = default;
PdSummary::~PdSummary() = default;
PdTaskInfo::PdTaskInfo() = default;
PdTaskInfo::~PdTaskInfo() = default;

} // namespace PD::Entities
