#pragma once

// Registers the records the protocol handler and a source's device object exchange across the
// threads. OperationMode and OperationModeInfo are registered by the core.
void registerHvSourceMetaTypes();
