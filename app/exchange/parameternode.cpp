/*
 * Formats a parameter node as one line of debug output.
 */
#include "exchange/parameternode.h"

#include <QDebug>

QDebug operator<<(QDebug debug, const ParameterNode& node)
{
    // Restores the caller's spacing, which nospace() changes.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ParameterNode ["
                    << "name=" << node.name() << " id=" << node.id()
                    << " value=" << node.value().toString() << " unit=" << node.baseunit() << "]";
    return debug;
}
