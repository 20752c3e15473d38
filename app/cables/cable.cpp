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

QList<QUuid> Cable::segmentsOfPhase(int phase) const
{
    return segmentsByPhase().value(phase);
}

QHash<int, QList<QUuid>> Cable::segmentsByPhase() const
{
    QHash<int, QList<QUuid>> result;
    const Db::CableEntity::Segments& segments = m_entity.segmentMap();
    for (auto it = segments.cbegin(); it != segments.cend(); ++it)
        result[it.value().phaseIndex()].append(it.key());
    return result;
}
