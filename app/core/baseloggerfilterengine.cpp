/*
 * Decides which parts of a log entry an engine may write. Setters replace the settings and
 * filter() reads them under one mutex, so an entry is judged by a single consistent set of
 * patterns. filter() hands each string part to passes(), which relies on that lock being held.
 */
#include "core/baseloggerfilterengine.h"

#include <QMutexLocker>

BaseLoggerFilterEngine::BaseLoggerFilterEngine() = default;

BaseLoggerFilterEngine::~BaseLoggerFilterEngine() = default;

void BaseLoggerFilterEngine::setFilterEnabled(bool enabled)
{
    QMutexLocker lock(&mutex);
    filterEnabled = enabled;
}

bool BaseLoggerFilterEngine::isFilterEnabled() const
{
    QMutexLocker lock(&mutex);
    return filterEnabled;
}

// Patterns are compiled before the lock is taken, which keeps the locked section down to three
// assignments.
void BaseLoggerFilterEngine::setFilters(const QStringList& patterns, bool whitelistMode)
{
    QVector<QRegExp> compiled;
    compiled.reserve(patterns.size());
    for (const QString& pattern : patterns)
        compiled.append(QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp));

    QMutexLocker lock(&mutex);
    filters = patterns;
    whitelist = whitelistMode;
    compiledFilters = compiled;
}

QStringList BaseLoggerFilterEngine::filterPatterns() const
{
    QMutexLocker lock(&mutex);
    return filters;
}

bool BaseLoggerFilterEngine::isWhitelist() const
{
    QMutexLocker lock(&mutex);
    return whitelist;
}

// Needs the mutex held by the caller, since indexIn() changes the expression. The search is
// unanchored: "err" matches "stderr". With no patterns, whitelist mode rejects every string and
// blacklist mode accepts every string.
bool BaseLoggerFilterEngine::passes(const QString& text) const
{
    for (QRegExp& expression : compiledFilters) {
        if (expression.indexIn(text) >= 0)
            return whitelist;
    }
    return !whitelist;
}

QVariantList BaseLoggerFilterEngine::filter(const QVariantList& parts) const
{
    QMutexLocker lock(&mutex);
    if (!filterEnabled)
        return parts;
    QVariantList kept;
    kept.reserve(parts.size());
    for (const QVariant& part : parts) {
        if (part.userType() == QMetaType::QString && passes(part.toString()))
            kept.append(part);
    }
    return kept;
}
