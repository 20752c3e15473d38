#include "common/operationmodedebug.h"

#include "data/displaytexts.h"

QDebug operator<<(QDebug debug, OperationMode mode)
{
    const bool spacing = debug.autoInsertSpaces();
    // Written as plain text, so the stream's quoting setting plays no part.
    debug.nospace() << operationModeText(mode, false).toUtf8().constData();
    debug.setAutoInsertSpaces(spacing);
    return debug;
}
