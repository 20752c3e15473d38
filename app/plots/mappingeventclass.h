#pragma once

#include <QFlags>
#include <QMetaType>
#include <QPair>

// What the automatic evaluation (system group) and the operator (user group) decided about a
// located PD event; Selected is the plot's own mark and never part of an event's classification.
namespace MappingEventClass {

enum Flag : int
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
Q_DECLARE_FLAGS(Flags, Flag)

constexpr int SystemMask = 0x47;
constexpr int UserMask = 0x138;
constexpr int AllClassesMask = 0x17f;

// (system part, user part) of a classification.
inline QPair<int, int> split(int flags)
{
    return qMakePair(flags & SystemMask, flags & UserMask);
}

// Registers Flag and Flags under these names for queued connections and properties.
void registerMetaTypes();

} // namespace MappingEventClass

Q_DECLARE_OPERATORS_FOR_FLAGS(MappingEventClass::Flags)
Q_DECLARE_METATYPE(MappingEventClass::Flag)
Q_DECLARE_METATYPE(MappingEventClass::Flags)
