#pragma once

// A cable registered with the core context's cable manager, for runs that bind a task to it.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"

#include <QUuid>

namespace CableTest {

// Cable phase 1 is 100 m long at 1.6e8 m/s; the other phases have no segments.
constexpr double Phase1Length = 100.0;
constexpr double Phase1Velocity = 1.6e8;

inline QUuid registerCable()
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setVoltage(12000.0);
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(Phase1Velocity);
    Db::SegmentEntity& segment = entity.createSegment(1, QUuid::createUuid());
    segment.setIndex(0);
    segment.setLength(Phase1Length);
    segment.setDetail(description);
    // Segments find their description in the cable manager.
    CableManager* cables = CoreContext::instance()->cableManager();
    cables->registerSegmentDescription(description);
    Cable* cable = cables->registerCable(entity);
    return cable ? cable->id() : QUuid();
}

} // namespace CableTest
