#pragma once

#include <QUuid>

// Identity of a managed device; also the device part of every channel and parameter key.
using ManagedDeviceUuid = QUuid;
