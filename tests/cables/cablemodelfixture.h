#pragma once

// Shared by the cable model tests: the program's cable manager filled with the catalogue of an
// embedded database, cables registered directly in it, and phases built from a compact layout.

#include "../db/cabledbfixture.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationentity.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmenttypeentity.h"
#include "db/segmenttyperepository.h"
#include "db/stationentity.h"
#include "db/stationrepository.h"
#include "db/switchgearrepository.h"
#include "db/terminationrepository.h"

#include <QStringList>
#include <QUuid>

namespace CableModelFixture {

using CableDbFixture::LogCapture;
using CableDbFixture::TestDatabase;

inline CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

// An embedded database opened as the program opens it, with its catalogue (insulations, the
// two segment types, switchgears, terminations, the default cable and joint types) registered
// in the program's cable manager.
class Catalogue
{
public:
    bool start()
    {
        if (!m_database.start())
            return false;
        Db::DatabaseManager& db = m_database.manager();
        CableManager* cables = cableManager();
        for (const Db::SegmentTypeEntity* entity : db.segmentTypeRepository()->entities())
            cables->registerSegmentType(*entity);
        for (const Db::SegmentInsulationEntity* entity :
             db.segmentInsulationRepository()->entities())
            cables->registerSegmentIsolation(*entity);
        for (const Db::SegmentDescriptionEntity* entity :
             db.segmentDescriptionRepository()->entities())
            cables->registerSegmentDescription(*entity);
        for (const Db::SwitchGearEntity* entity : db.switchGearRepository()->entities())
            cables->registerSwitchGear(*entity);
        for (const Db::TerminationEntity* entity : db.terminationRepository()->entities())
            cables->registerTerminator(*entity);
        return cableType() && jointType();
    }

    TestDatabase& database() { return m_database; }

    static SegmentDescription* cableType()
    {
        return cableManager()->segmentDescription(
            Db::SegmentDescriptionEntity::UnknownCablePieceId);
    }
    static SegmentDescription* jointType()
    {
        return cableManager()->segmentDescription(Db::SegmentDescriptionEntity::UnknownJointId);
    }

private:
    TestDatabase m_database;
};

// A new cable type of the catalogue's segment type, registered in the cable manager; an own
// velocity of 0 makes it follow the insulation.
inline SegmentDescription* registerCableType(double ownVelocity,
                                             const QUuid& insulationId = QUuid(),
                                             const QString& name = QString())
{
    CableManager* cables = cableManager();
    Db::SegmentDescriptionEntity entity(QUuid::createUuid());
    entity.setType(cables->segmentType(Db::SegmentTypeEntity::CableTypeId)->entity());
    if (SegmentIsolation* isolation = cables->segmentIsolation(insulationId))
        entity.setInsulation(isolation->entity());
    entity.setVelocity(ownVelocity);
    entity.setName(name.isEmpty() ? entity.id().toString() : name);
    return cables->registerSegmentDescription(entity);
}

// A new insulation with the velocity, registered in the cable manager.
inline SegmentIsolation* registerIsolation(double velocity)
{
    Db::SegmentInsulationEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setName(entity.id().toString());
    entity.setVelocity(velocity);
    return cableManager()->registerSegmentIsolation(entity);
}

// Adds a phase built from a layout such as "S100 J S200" to the record: "S<metres>" is a
// section of the cable type, "J" a joint of the joint type stored with length 0 ("J<metres>"
// stores that length). Positions follow the layout; the ids come back in layout order.
inline QList<QUuid> addPhase(Db::CableEntity& entity, unsigned int phase, const QString& layout,
                             const SegmentDescription* cableType = Catalogue::cableType(),
                             const SegmentDescription* jointType = Catalogue::jointType())
{
    QList<QUuid> ids;
    const QStringList items = layout.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    unsigned int position = 0;
    for (const QString& item : items) {
        const bool joint = item.startsWith(QLatin1Char('J'));
        const QString digits = item.mid(1);
        const double length = digits.isEmpty() ? 0.0 : digits.toDouble();
        Db::SegmentEntity& segment = entity.createSegment(phase, QUuid::createUuid());
        segment.setIndex(position++);
        segment.setLength(length);
        const SegmentDescription* description = joint ? jointType : cableType;
        if (description)
            segment.setDetail(description->entity());
        ids.append(segment.id());
    }
    return ids;
}

// A cable record with a fresh id and one termination at each end (the catalogue's first two
// when registered).
inline Db::CableEntity cableRecord()
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    const QList<Terminator*> terminators = cableManager()->terminators();
    entity.setTerminationAId(terminators.size() > 1 ? terminators.at(0)->id()
                                                    : QUuid::createUuid());
    entity.setTerminationBId(terminators.size() > 1 ? terminators.at(1)->id()
                                                    : QUuid::createUuid());
    return entity;
}

// A cable registered in the cable manager with the layout as phase 0.
inline Cable* registerCable(const QString& layout, QList<QUuid>* ids = nullptr)
{
    Db::CableEntity entity = cableRecord();
    const QList<QUuid> added = addPhase(entity, 0, layout);
    if (ids)
        *ids = added;
    return cableManager()->registerCable(entity);
}

} // namespace CableModelFixture
