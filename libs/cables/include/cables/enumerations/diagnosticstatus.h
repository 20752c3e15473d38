#pragma once

namespace Cables::Entities::Enumerations {

// Stored and compared by value only; values without a name here are kept as they come.
enum DiagnosticStatus : int
{
    NotDiagnosed = 0
};

} // namespace Cables::Entities::Enumerations
