#include "cables/interfaces/icable.h"
#include "cables/interfaces/iinsulation.h"
#include "cables/interfaces/iowner.h"
#include "cables/interfaces/iphase.h"
#include "cables/interfaces/ipoint.h"
#include "cables/interfaces/irating.h"
#include "cables/interfaces/iroute.h"
#include "cables/interfaces/isegment.h"
#include "cables/interfaces/isegmentdetail.h"
#include "cables/interfaces/isegmenttype.h"
#include "cables/interfaces/iserializeable.h"
#include "cables/interfaces/istation.h"
#include "cables/interfaces/iswitchgear.h"
#include "cables/interfaces/itermination.h"

namespace Cables::Entities::Interfaces {

// Out-of-line destructors anchor each interface's virtual table and type information in this
// library, so that a down-cast in any module of the process sees the one type.
ISerializeable::~ISerializeable() = default;
ICable::~ICable() = default;
IPhase::~IPhase() = default;
ISegment::~ISegment() = default;
ISegmentDetail::~ISegmentDetail() = default;
ISegmentType::~ISegmentType() = default;
IStation::~IStation() = default;
ISwitchgear::~ISwitchgear() = default;
ITermination::~ITermination() = default;
IInsulation::~IInsulation() = default;
IOwner::~IOwner() = default;
IRoute::~IRoute() = default;
IPoint::~IPoint() = default;
IRating::~IRating() = default;

} // namespace Cables::Entities::Interfaces
