#pragma once

#include "cables/cables_global.h"

#include <QtGlobal>

namespace Cables::Entities::Interfaces {
class ICable;
}

namespace Cables::Validators::PdCableValidator {

// Flags of what a cable lacks for PD work; 0 means fit.
enum Flag : quint16
{
    NoVoltage = 0x01,
    NoVelocity = 0x02,
    NoLength = 0x04,
    NoStationA = 0x08,
    NoStationB = 0x10,
    NoCableType = 0x20,
    NoCable = 0x40
};

// Checks that voltage, propagation velocity and length are present and positive, that both
// stations are linked and that a cable type is set. Changes nothing.
CABLES_EXPORT quint16 validate(Entities::Interfaces::ICable* cable);

} // namespace Cables::Validators::PdCableValidator
