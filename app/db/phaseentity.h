#pragma once

#include "db/abstractentity.h"

namespace Cables::Entities {
class Phase;
}

namespace Db {

// One phase of a cable. The cable wrapper keeps the phase's segments in its own segment map.
class PhaseEntity : public AbstractEntity
{
public:
    // A fresh record in state New.
    PhaseEntity();
    explicit PhaseEntity(EntityPointer entity);
    PhaseEntity(const PhaseEntity& other);
    PhaseEntity& operator=(const PhaseEntity& other);
    ~PhaseEntity() override;

    // 0, 1 or 2.
    unsigned int index() const;
    void setIndex(unsigned int index);
    void setCableId(const QUuid& cableId);

    std::shared_ptr<Cables::Entities::Phase> phase() const;
};

} // namespace Db
