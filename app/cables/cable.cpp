#include "cables/cable.h"

Cable::Cable(const Db::CableEntity& entity, AbstractCableDataSource* dataSource)
    : m_dataSource(dataSource)
{
    setEntity(entity);
}

Cable::~Cable() = default;

QUuid Cable::id() const
{
    return m_entity.id();
}

void Cable::setEntity(const Db::CableEntity& entity)
{
    if (entity == m_entity)
        return;
    m_entity = entity;
}
