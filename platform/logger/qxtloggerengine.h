#pragma once

#include "qxtlogger.h"

#include <atomic>

// Base of every log engine. The logger calls writeFormatted for each entry whose level the
// engine has enabled, one entry at a time.
class CORVANE_LOGGER_EXPORT QxtLoggerEngine
{
public:
    QxtLoggerEngine();
    virtual ~QxtLoggerEngine();

    virtual void initLoggerEngine() = 0;
    virtual void killLoggerEngine() = 0;
    virtual bool isInitialized() const = 0;
    virtual void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) = 0;

    virtual void setLoggingEnabled(bool enable = true);
    bool isLoggingEnabled() const;
    void enableLogging() { setLoggingEnabled(true); }
    void disableLogging() { setLoggingEnabled(false); }

    virtual void setLogLevelsEnabled(QxtLogger::LogLevels levels, bool enable = true);
    void enableLogLevels(QxtLogger::LogLevels levels) { setLogLevelsEnabled(levels, true); }
    void disableLogLevels(QxtLogger::LogLevels levels) { setLogLevelsEnabled(levels, false); }
    bool isLogLevelEnabled(QxtLogger::LogLevel level) const;
    QxtLogger::LogLevels logLevels() const;

private:
    Q_DISABLE_COPY(QxtLoggerEngine)

    // Atomics: the settings may be read by a query while another thread changes them.
    std::atomic<bool> enabled{true};
    std::atomic<int> levels{QxtLogger::AllLevels};
};
