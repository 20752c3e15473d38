#pragma once

// The LON network that the Ostra or Mivex plugin hands to the LON stack: subnet 6 with the
// program as node 22, the source's nodes recognised by their program identifiers ("VT1_USER"
// node 18, "VT3_CTRL" node 20, "VT2_PROT" node 19), the host's six network variables and nine
// host presets (one per known version of node 20) that bind the host's outputs to nodes 18 and
// 20. With host presets present the stack starts up in host-preset mode.

#include "common/lon/lonsocket.h"

namespace OstraLon {

constexpr quint8 subnet = 6;
constexpr quint8 hostNode = 22;

// The versions of node 20 that a host preset exists for, in the order they are added.
extern const quint16 presetVersions[9];

LonSocketConfig networkConfiguration(int interfaceType);

} // namespace OstraLon
