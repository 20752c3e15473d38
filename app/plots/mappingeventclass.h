#pragma once

#include "processing/pdanalysis/pdloceventclass.h"

#include <QFlags>
#include <QMetaType>
#include <QPair>

// Flag itself lives with the analysis library, which writes the system classes.
namespace MappingEventClass {

Q_DECLARE_FLAGS(Flags, Flag)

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
