#include "cables/abstractcabledatasource.h"

#include "cables/cable.h"
#include "db/cableentity.h"

#include <utility>

AbstractCableDataSource::AbstractCableDataSource() = default;

AbstractCableDataSource::~AbstractCableDataSource()
{
    qDeleteAll(m_cables);
}

void AbstractCableDataSource::clearCables()
{
    const QHash<QUuid, Cable*> cables = std::exchange(m_cables, {});
    qDeleteAll(cables);
}

bool AbstractCableDataSource::unregisterCable(const QUuid& id)
{
    Cable* cable = m_cables.take(id);
    delete cable;
    return cable != nullptr;
}

Cable* AbstractCableDataSource::registerCable(const Db::CableEntity& entity)
{
    if (entity.isNull())
        return nullptr;
    const QUuid id = entity.id();
    if (id.isNull())
        return nullptr;
    if (Cable* registered = m_cables.value(id))
        return registered;
    auto* created = new Cable(entity, this);
    m_cables.insert(id, created);
    return created;
}

void AbstractCableDataSource::registerCables(const QList<Db::CableEntity>& entities)
{
    for (const Db::CableEntity& entity : entities)
        registerCable(entity);
}

Cable* AbstractCableDataSource::cable(const QUuid& id) const
{
    return m_cables.value(id);
}

bool AbstractCableDataSource::containsCable(const QUuid& id) const
{
    return !id.isNull() && m_cables.contains(id);
}

QList<Cable*> AbstractCableDataSource::cables() const
{
    return m_cables.values();
}

QList<QUuid> AbstractCableDataSource::cableIds() const
{
    return m_cables.keys();
}

QList<Cable*> AbstractCableDataSource::cablesOfStation(const QUuid& stationId) const
{
    QList<Cable*> result;
    if (stationId.isNull())
        return result;
    for (Cable* cable : m_cables) {
        if (cable->stationA() == stationId || cable->stationB() == stationId)
            result.append(cable);
    }
    return result;
}
