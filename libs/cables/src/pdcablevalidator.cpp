#include "cables/validators/pdcablevalidator.h"

#include "cables/interfaces/icable.h"

namespace Cables::Validators::PdCableValidator {

namespace {

// "Not above 0" rather than "0 or less": a value that is not a number is as unusable for PD
// work as a missing one and must not pass.
bool notPositive(double value)
{
    return !(value > 0.0);
}

} // namespace

quint16 validate(Entities::Interfaces::ICable* cable)
{
    if (!cable)
        return NoCable;

    quint16 flags = 0;
    if (notPositive(cable->Voltage()))
        flags |= NoVoltage;
    if (notPositive(cable->MaxVelocity()))
        flags |= NoVelocity;
    if (notPositive(cable->Length()))
        flags |= NoLength;
    if (!cable->StationA())
        flags |= NoStationA;
    if (!cable->StationB())
        flags |= NoStationB;
    if (cable->Type() == Entities::Enumerations::NoCableType)
        flags |= NoCableType;
    return flags;
}

} // namespace Cables::Validators::PdCableValidator
