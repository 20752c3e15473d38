#pragma once

#include "ferraentity/entitystate.h"
#include "ferraentity/ferraentity_global.h"
#include "ferraentity/ientity.h"
#include "ferraentity/iobserver.h"

#include <QDateTime>
#include <QUuid>

#include <vector>

namespace Ferra::Entities {

// Base of every tracked entity. A new entity has a fresh random id, so that whoever creates one
// can store it at once, and is New until a repository marks it stored.
class FERRAENTITY_EXPORT Entity : public Interfaces::IEntity
{
public:
    Entity();
    ~Entity() override;

    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    Enumerations::EntityState EntityState() const override;
    void SetEntityState(Enumerations::EntityState state) override;
    const QUuid& Id() const override;
    void SetId(const QUuid& id) override;
    const QDateTime& Timestamp() const override;
    void SetTimestamp(const QDateTime& timestamp) override;
    bool Selected() override;
    void SetSelected(bool selected) override;

    void attach(Interfaces::IObserver* observer) override;
    void detach(Interfaces::IObserver* observer) override;

protected:
    // Marks a stored entity as changed so that the next save writes it. New, Deleted and
    // Replaced entities keep their state: the pending insert, delete or replacement covers
    // the change.
    void changeEntityState();

    void notify(Interfaces::IEntity* sender, int property);

private:
    QUuid m_id;
    QDateTime m_timestamp;
    std::vector<Interfaces::IObserver*> m_observers;
    Enumerations::EntityState m_state = Enumerations::EntityState::New;
    bool m_selected = false;
};

} // namespace Ferra::Entities
