#include "ferraentity/entity.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace Ferra::Entities {

namespace Interfaces {

// Out-of-line destructors anchor the virtual tables and type information of the interfaces in
// this library, so that down-casts see one type in every module of the process.
IObserver::~IObserver() = default;
ITrackable::~ITrackable() = default;
IObservable::~IObservable() = default;
IEntity::~IEntity() = default;

} // namespace Interfaces

namespace {

// A random (version 4) id from a generator of this thread, seeded once from the system's
// source. Ids must be unique, not unpredictable; asking the system's source for every record
// made costs more than reading the record from the database.
QUuid newId()
{
    thread_local QRandomGenerator64 generator = [] {
        quint32 seed[8];
        QRandomGenerator::system()->fillRange(seed);
        return QRandomGenerator64(seed, seed + 8);
    }();
    quint64 halves[2] = {generator.generate(), generator.generate()};
    uchar bytes[16];
    std::memcpy(bytes, halves, sizeof bytes);
    bytes[6] = uchar((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3f) | 0x80); // the variant of RFC 4122
    return QUuid::fromRfc4122(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), 16));
}

} // namespace

Entity::Entity()
    : m_id(newId())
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
