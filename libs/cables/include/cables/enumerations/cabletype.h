#pragma once

namespace Cables::Entities::Enumerations {

// Stored and compared by value only; values without a name here are kept as they come.
enum CableType : int
{
    NoCableType = 0,
    ThreeSingleCore = 3
};

} // namespace Cables::Entities::Enumerations
