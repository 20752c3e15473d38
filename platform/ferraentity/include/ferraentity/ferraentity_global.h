/*
 * Exports marked symbols when the library itself is built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(FERRAENTITY_LIBRARY)
#define FERRAENTITY_EXPORT Q_DECL_EXPORT
#else
#define FERRAENTITY_EXPORT Q_DECL_IMPORT
#endif
