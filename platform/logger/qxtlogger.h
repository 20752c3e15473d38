#pragma once

#include "loggerglobal.h"

#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariant>

class QxtLoggerEngine;

// The process-wide logger. Every entry is a level and a list of parts; it is handed to each
// registered engine that has the level enabled. Entries come from every thread, so one mutex
// serialises dispatch and every change of the engine registry: an engine never sees two entries
// at once and is never removed while it writes.
class CORVANE_LOGGER_EXPORT QxtLogger : public QObject
{
    Q_OBJECT

public:
    enum LogLevel
    {
        NoLevels = 0,
        TraceLevel = 1 << 0,
        DebugLevel = 1 << 1,
        InfoLevel = 1 << 2,
        WarningLevel = 1 << 3,
        ErrorLevel = 1 << 4,
        CriticalLevel = 1 << 5,
        FatalLevel = 1 << 6,
        AllLevels = 0xFF
    };
    Q_ENUM(LogLevel)
    Q_DECLARE_FLAGS(LogLevels, LogLevel)

    static QxtLogger* getInstance();

    // "Trace", "Debug", "Info", "Warning", "Error", "Critical", "Fatal"; anything else is "".
    static QString logLevelToString(LogLevel level);
    static LogLevel stringToLogLevel(const QString& level);

    // The logger owns every engine added to it. Adding fails for a null engine or a name that
    // is taken; the engine is initialised when it is not yet. A new engine keeps the levels it
    // was made with (all of them).
    bool addLoggerEngine(const QString& engineName, QxtLoggerEngine* engine);
    // Kills and deletes the engine.
    void removeLoggerEngine(const QString& engineName);
    void removeLoggerEngine(QxtLoggerEngine* engine);
    // Unregisters the engine and hands it back to the caller.
    QxtLoggerEngine* takeLoggerEngine(const QString& engineName);

    QxtLoggerEngine* engine(const QString& engineName) const;
    bool isLoggerEngine(const QString& engineName) const;
    QStringList allEngines() const;
    int getEngineCount() const;
    bool isLogLevelEnabled(const QString& engineName, LogLevel level) const;

    void enableLogLevels(const QString& engineName, LogLevels levels);
    void enableLogLevels(LogLevels levels);
    void disableLogLevels(const QString& engineName, LogLevels levels);
    void disableLogLevels(LogLevels levels);
    void enableAllLogLevels(const QString& engineName);
    void enableAllLogLevels();
    void disableAllLogLevels(const QString& engineName);
    void disableAllLogLevels();

    // Hands the entry to every engine that is initialised, enabled and has the level enabled.
    void log(LogLevel level, const QVariantList& parts);

    // Convenience calls per level. Parts left at their default (an invalid QVariant) are not
    // part of the entry.
#define CORVANE_QXT_LEVEL_CALLS(name)                                                              \
    void name(const QVariant& message, const QVariant& msg1 = QVariant(),                          \
              const QVariant& msg2 = QVariant(), const QVariant& msg3 = QVariant(),                \
              const QVariant& msg4 = QVariant(), const QVariant& msg5 = QVariant(),                \
              const QVariant& msg6 = QVariant(), const QVariant& msg7 = QVariant(),                \
              const QVariant& msg8 = QVariant(), const QVariant& msg9 = QVariant());               \
    void name(const QVariantList& parts);
    CORVANE_QXT_LEVEL_CALLS(trace)
    CORVANE_QXT_LEVEL_CALLS(debug)
    CORVANE_QXT_LEVEL_CALLS(info)
    CORVANE_QXT_LEVEL_CALLS(warning)
    CORVANE_QXT_LEVEL_CALLS(error)
    CORVANE_QXT_LEVEL_CALLS(critical)
    CORVANE_QXT_LEVEL_CALLS(fatal)
#undef CORVANE_QXT_LEVEL_CALLS

signals:
    void loggerEngineAdded(const QString& engineName);
    void loggerEngineRemoved(const QString& engineName);

private:
    QxtLogger();
    ~QxtLogger() override;

    int indexOf(const QString& engineName) const;
    QxtLoggerEngine* takeAt(int index);
    void setLevels(const QString& engineName, LogLevels levels, bool enable);
    void setLevels(LogLevels levels, bool enable);
    void logParts(LogLevel level, const QVariant& message, const QVariant& msg1,
                  const QVariant& msg2, const QVariant& msg3, const QVariant& msg4,
                  const QVariant& msg5, const QVariant& msg6, const QVariant& msg7,
                  const QVariant& msg8, const QVariant& msg9);

    struct Entry
    {
        QString name;
        QxtLoggerEngine* engine;
    };

    mutable QRecursiveMutex mutex;
    QList<Entry> engines; // in the order they were added
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QxtLogger::LogLevels)

#define qxtLog QxtLogger::getInstance()
