/*
 * Exports the logger's symbols in its own build and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(CORVANE_LOGGER_LIBRARY)
#define CORVANE_LOGGER_EXPORT Q_DECL_EXPORT
#else
#define CORVANE_LOGGER_EXPORT Q_DECL_IMPORT
#endif
