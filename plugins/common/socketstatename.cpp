#include "common/socketstatename.h"

#include <QStringList>

QString socketStateName(int state)
{
    // Built once; a function-local static is initialised safely under concurrent first calls.
    static const QStringList names{
        QStringLiteral("UnconnectedState"), QStringLiteral("HostLookupState"),
        QStringLiteral("ConnectingState"),  QStringLiteral("ConnectedState"),
        QStringLiteral("BoundState"),       QStringLiteral("ListeningState"),
        QStringLiteral("ClosingState")};
    return names.value(state);
}
