#pragma once

#include <cstdint>

// Class bits of a located PD event: a system part set by the statistics and a user part set by
// the operator. Selected is the mapping plot's own mark and never part of a stored class. The
// analysis library and the plots share this one definition.
namespace MappingEventClass {

enum Flag : int32_t
{
    NoClass = 0x0,
    SystemLow = 0x1,
    SystemMedium = 0x2,
    SystemHigh = 0x4,
    UserRejected = 0x8,
    UserUnknown = 0x10,
    UserValid = 0x20,
    SystemDefault = 0x40,
    Selected = 0x80,
    Sensitivity = 0x100
};

constexpr int32_t SystemMask = SystemLow | SystemMedium | SystemHigh | SystemDefault; // 0x47
constexpr int32_t UserMask = UserRejected | UserUnknown | UserValid | Sensitivity;    // 0x138
constexpr int32_t AllClassesMask = SystemMask | UserMask;                             // 0x17f

} // namespace MappingEventClass
