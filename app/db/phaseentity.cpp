/*
 * Wraps a shared cable phase record, either newly created or handed in, and passes index and cable
 * id through RecordAccess, so a wrapper without a record logs a warning and changes nothing.
 */
#include "db/phaseentity.h"

#include "db/recordaccess.h"

#include "cables/entities/phase.h"

namespace Db {

namespace {
const char* const Tag = "[PhaseEntity]:";
} // namespace

using Cables::Entities::Phase;
using Ferra::Entities::Enumerations::EntityState;

PhaseEntity::PhaseEntity()
    : AbstractEntity(std::make_shared<Phase>())
{
    entity()->SetEntityState(EntityState::New);
}

PhaseEntity::PhaseEntity(EntityPointer entity)
    : AbstractEntity(std::move(entity))
{}

PhaseEntity::PhaseEntity(const PhaseEntity& other) = default;
PhaseEntity& PhaseEntity::operator=(const PhaseEntity& other) = default;
PhaseEntity::~PhaseEntity() = default;

std::shared_ptr<Phase> PhaseEntity::phase() const
{
    return typed<Phase>();
}

unsigned int PhaseEntity::index() const
{
    // Without a record this gives 0, which is also a valid index.
    return RecordAccess::read(phase(), Tag, 0u, [](const Phase& phase) { return phase.Index(); });
}

void PhaseEntity::setIndex(unsigned int index)
{
    // The check only logs: an index of 3 gives the warning and is still written.
    if (index > 2) {
        qWarning() << Tag << "Phase Index Number is" << index << "but should be 0, 1 or 2";
    }
    RecordAccess::write(phase(), Tag, [&](Phase& phase) { phase.SetIndex(index); });
}

void PhaseEntity::setCableId(const QUuid& cableId)
{
    RecordAccess::write(phase(), Tag, [&](Phase& phase) { phase.SetCableId(cableId); });
}

} // namespace Db
