#pragma once

#include <QtGlobal>

// The library is built with hidden visibility: only what carries this mark is reachable from
// outside, so a consumer that relies on anything else fails to link.
#if defined(CABLES_LIBRARY)
#define CABLES_EXPORT Q_DECL_EXPORT
#else
#define CABLES_EXPORT Q_DECL_IMPORT
#endif
