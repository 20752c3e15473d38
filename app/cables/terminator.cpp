/*
 * Wraps one cable termination record for reading and passes its translated name through; reload
 * and save report failure because the catalogue is not edited here.
 */
#include "cables/terminator.h"

Terminator::Terminator(const Db::TerminationEntity& entity, AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
    , m_entity(entity)
{}

Terminator::~Terminator() = default;

bool Terminator::isStored() const
{
    return m_entity.isStored();
}

QUuid Terminator::id() const
{
    return m_entity.id();
}

bool Terminator::reload()
{
    return false;
}

bool Terminator::save()
{
    return false;
}

QString Terminator::name() const
{
    return m_entity.translatedName();
}
