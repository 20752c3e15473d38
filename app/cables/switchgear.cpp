/*
 * Wraps one switchgear record for reading, passing its translated name and kind through; reload
 * and save report failure because the catalogue is not edited here.
 */
#include "cables/switchgear.h"

SwitchGear::SwitchGear(const Db::SwitchGearEntity& entity, AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
    , m_entity(entity)
{}

SwitchGear::~SwitchGear() = default;

bool SwitchGear::isStored() const
{
    return m_entity.isStored();
}

QUuid SwitchGear::id() const
{
    return m_entity.id();
}

bool SwitchGear::reload()
{
    return false;
}

bool SwitchGear::save()
{
    return false;
}

QString SwitchGear::name() const
{
    return m_entity.translatedName();
}

int SwitchGear::kind() const
{
    return m_entity.switchgearKind();
}
