/*
 * Forwards id, timestamp and state calls to the shared entity behind a wrapper. The accessors
 * check for a null handle first, so that a call on an empty wrapper logs a warning and gives an
 * empty value or does nothing. The state queries go through hasState(), which answers false for a
 * null handle without logging.
 */
#include "db/abstractentity.h"

#include <QDebug>

namespace Db {

namespace {
// The base shares its tag with the cable wrapper.
const char* const Tag = "[Cable]:";
} // namespace

using Ferra::Entities::Enumerations::EntityState;

AbstractEntity::AbstractEntity(EntityPointer entity)
    : m_entity(std::move(entity))
{}

AbstractEntity::AbstractEntity(const AbstractEntity& other) = default;
AbstractEntity& AbstractEntity::operator=(const AbstractEntity& other) = default;
AbstractEntity::~AbstractEntity() = default;

// A null wrapper equals nothing, not even itself, so != is true between two null wrappers.
bool AbstractEntity::operator==(const AbstractEntity& other) const
{
    if (isNull()) {
        logNull(Tag);
        return false;
    }
    return m_entity == other.m_entity;
}

bool AbstractEntity::isValid() const
{
    if (isNull()) {
        logNull(Tag);
        return false;
    }
    // Having an entity is not enough: it also needs an id that is not null.
    return !m_entity->Id().isNull();
}

QUuid AbstractEntity::id() const
{
    if (isNull()) {
        logNull(Tag);
        return QUuid();
    }
    return m_entity->Id();
}

void AbstractEntity::setId(const QUuid& id)
{
    if (isNull()) {
        logNull(Tag);
        return;
    }
    m_entity->SetId(id);
}

QDateTime AbstractEntity::timestamp() const
{
    if (isNull()) {
        logNull(Tag);
        return QDateTime();
    }
    return m_entity->Timestamp();
}

void AbstractEntity::setTimestamp(const QDateTime& timestamp)
{
    if (isNull()) {
        logNull(Tag);
        return;
    }
    m_entity->SetTimestamp(timestamp);
}

void AbstractEntity::setEntity(EntityPointer entity)
{
    // Redirects this wrapper only; copies made earlier keep the previous entity.
    m_entity = std::move(entity);
}

void AbstractEntity::setEntityState(unsigned int state)
{
    if (isNull()) {
        logNull(Tag);
        return;
    }
    m_entity->SetEntityState(static_cast<EntityState>(state));
}

bool AbstractEntity::hasState(EntityState state) const
{
    return m_entity && m_entity->EntityState() == state;
}

bool AbstractEntity::isUnchanged() const
{
    return hasState(EntityState::Unchanged);
}
bool AbstractEntity::isNew() const
{
    return hasState(EntityState::New);
}
bool AbstractEntity::isModified() const
{
    return hasState(EntityState::Modified);
}
bool AbstractEntity::isDeleted() const
{
    return hasState(EntityState::Deleted);
}
bool AbstractEntity::isReplaced() const
{
    return hasState(EntityState::Replaced);
}

bool AbstractEntity::isStored() const
{
    // New entities have no row yet, so they do not count, nor do Deleted or Replaced ones.
    return hasState(EntityState::Unchanged) || hasState(EntityState::Modified);
}

void AbstractEntity::logNull(const char* tag)
{
    qWarning() << tag << "Entity is Null!";
}

} // namespace Db
