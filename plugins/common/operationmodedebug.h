#pragma once

#include "devices/operationmode.h"

#include <QDebug>

// Writes the long display name of the mode, with no blank before it; the stream's spacing
// setting is left as it was.
QDebug operator<<(QDebug debug, OperationMode mode);
