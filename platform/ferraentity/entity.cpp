#include "ferraentity/entity.h"

#include <algorithm>

namespace Ferra::Entities {

namespace Interfaces {

// Out-of-line destructors anchor the virtual tables and type information of the interfaces in
// this library, so that down-casts see one type in every module of the process.
IObserver::~IObserver() = default;
ITrackable::~ITrackable() = default;
IObservable::~IObservable() = default;
IEntity::~IEntity() = default;

} // namespace Interfaces

Entity::Entity()
    : m_id(QUuid::createUuid())
{}

Entity::~Entity() = default;

Enumerations::EntityState Entity::EntityState() const
{
    return m_state;
}

void Entity::SetEntityState(Enumerations::EntityState state)
{
    m_state = state;
}

const QUuid& Entity::Id() const
{
    return m_id;
}

void Entity::SetId(const QUuid& id)
{
    m_id = id;
}

const QDateTime& Entity::Timestamp() const
{
    return m_timestamp;
}

void Entity::SetTimestamp(const QDateTime& timestamp)
{
    m_timestamp = timestamp;
}

bool Entity::Selected()
{
    return m_selected;
}

void Entity::SetSelected(bool selected)
{
    m_selected = selected;
}

void Entity::attach(Interfaces::IObserver* observer)
{
    if (observer &&
        std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Entity::detach(Interfaces::IObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void Entity::changeEntityState()
{
    if (m_state == Enumerations::EntityState::Unchanged)
        m_state = Enumerations::EntityState::Modified;
}

void Entity::notify(Interfaces::IEntity* sender, int property)
{
    // A copy, so that an observer may detach itself (or another) while being told.
    const auto observers = m_observers;
    for (auto* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            observer->update(sender, property);
    }
}

} // namespace Ferra::Entities
