#pragma once

#include "ferraentity/entity.h"

#include <QDateTime>
#include <QUuid>

#include <memory>

namespace Db {

// Root of the wrappers of stored records: a value-like handle on one shared entity. Copies share
// the entity, so a change made through one copy is seen by all of them and by the repository
// cache that holds it. A wrapper without an entity is "null"; its getters give empty values
// and log instead of failing.
class AbstractEntity
{
public:
    using EntityPointer = std::shared_ptr<Ferra::Entities::Entity>;

    explicit AbstractEntity(EntityPointer entity = nullptr);
    AbstractEntity(const AbstractEntity& other);
    AbstractEntity& operator=(const AbstractEntity& other);
    virtual ~AbstractEntity();

    // The very same entity object, not merely equal ids.
    bool operator==(const AbstractEntity& other) const;
    bool operator!=(const AbstractEntity& other) const { return !(*this == other); }

    bool isNull() const { return !m_entity; }
    bool isValid() const;
    QUuid id() const;
    void setId(const QUuid& id);
    QDateTime timestamp() const;
    void setTimestamp(const QDateTime& timestamp);
    EntityPointer entity() const { return m_entity; }
    void setEntity(EntityPointer entity);

    // 0 unchanged, 1 new, 2 modified, 3 deleted, 8 replaced.
    void setEntityState(unsigned int state);

    bool isUnchanged() const;
    bool isNew() const;
    bool isModified() const;
    bool isDeleted() const;
    bool isReplaced() const;
    // The entity has a row in the database that is not marked for removal.
    bool isStored() const;

protected:
    // One warning line: the class tag and "Entity is Null!".
    static void logNull(const char* tag);
    bool hasState(Ferra::Entities::Enumerations::EntityState state) const;

    template <class T> std::shared_ptr<T> typed() const
    {
        return std::dynamic_pointer_cast<T>(m_entity);
    }
    // The same without a new owner, for the getters and setters of many records.
    template <class T> T* typedPointer() const { return dynamic_cast<T*>(m_entity.get()); }

private:
    EntityPointer m_entity;
};

} // namespace Db
