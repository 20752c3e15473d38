#pragma once

#include <QString>

// The name of a socket state (QAbstractSocket::SocketState, 0 to 6) as the debug pages show it:
// "UnconnectedState" ... "ClosingState"; any other number gives an empty text. Callable from any
// thread.
QString socketStateName(int state);
