#pragma once

namespace Ferra::Entities::Enumerations {

// Drives what the repositories do with an entity on save: insert New, update Modified, delete
// Deleted and replace Replaced (a segment that took the place of a stored one under a new id).
enum class EntityState : int
{
    Unchanged = 0,
    New = 1,
    Modified = 2,
    Deleted = 3,
    Replaced = 8
};

} // namespace Ferra::Entities::Enumerations
