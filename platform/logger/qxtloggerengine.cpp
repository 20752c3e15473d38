/*
 * Holds the on/off switch and the level mask of an engine; the two are independent, so switching
 * logging off and on again leaves the chosen levels as they were.
 */
#include "qxtloggerengine.h"

QxtLoggerEngine::QxtLoggerEngine() = default;

QxtLoggerEngine::~QxtLoggerEngine() = default;

void QxtLoggerEngine::setLoggingEnabled(bool enable)
{
    enabled = enable;
}

bool QxtLoggerEngine::isLoggingEnabled() const
{
    return enabled;
}

void QxtLoggerEngine::setLogLevelsEnabled(QxtLogger::LogLevels levelsToChange, bool enable)
{
    const int bits = int(levelsToChange);
    // Each branch is one atomic step, so simultaneous changes to different levels both survive;
    // disabling InfoLevel (4) on 0xFF leaves 0xFB.
    if (enable)
        levels.fetch_or(bits);
    else
        levels.fetch_and(~bits);
}

bool QxtLoggerEngine::isLogLevelEnabled(QxtLogger::LogLevel level) const
{
    return (levels.load() & int(level)) != 0;
}

QxtLogger::LogLevels QxtLoggerEngine::logLevels() const
{
    return QxtLogger::LogLevels(levels.load());
}
