/*
 * Routes log entries to named engines held in one process-wide list. The calls per level collect
 * their arguments into a list of parts and pass it to log, which hands it to the engines that are
 * initialized, enabled and set to that level. One mutex guards the list and stays locked while
 * engines write, so entries from several threads don't mix. An added engine belongs to the logger
 * until it is removed, which deletes it, or taken, which returns it to the caller. Signals about
 * the list follow once the locked block has ended.
 */
#include "qxtlogger.h"

#include "qxtloggerengine.h"

#include <QMutexLocker>

namespace {
struct LevelName
{
    QxtLogger::LogLevel level;
    const char* name;
};

// Serves both conversions, so a written name can be read back: InfoLevel gives "Info", and "Info"
// gives InfoLevel.
const LevelName levelNames[] = {
    {QxtLogger::TraceLevel, "Trace"}, {QxtLogger::DebugLevel, "Debug"},
    {QxtLogger::InfoLevel, "Info"},   {QxtLogger::WarningLevel, "Warning"},
    {QxtLogger::ErrorLevel, "Error"}, {QxtLogger::CriticalLevel, "Critical"},
    {QxtLogger::FatalLevel, "Fatal"},
};
} // namespace

QxtLogger::QxtLogger()
{
    // Engines that hand entries to another thread queue the level with them.
    qRegisterMetaType<QxtLogger::LogLevel>("QxtLogger::LogLevel");
}

QxtLogger::~QxtLogger() = default;

QxtLogger* QxtLogger::getInstance()
{
    // Never destroyed: objects that log from their own destructors at process exit must still
    // find it. Engines write every entry through at once, so nothing is left unwritten.
    static QxtLogger* const instance = new QxtLogger;
    return instance;
}

// Matches a single level exactly; a value that is not in the table gives a null string.
QString QxtLogger::logLevelToString(LogLevel level)
{
    for (const LevelName& entry : levelNames) {
        if (entry.level == level)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

// Ignores case, so "WARNING" gives WarningLevel. Unknown text gives NoLevels.
QxtLogger::LogLevel QxtLogger::stringToLogLevel(const QString& level)
{
    for (const LevelName& entry : levelNames) {
        if (level.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.level;
    }
    return NoLevels;
}

// Takes no lock itself: callers hold the mutex, and the index is good only as long as they do.
int QxtLogger::indexOf(const QString& engineName) const
{
    for (int i = 0; i < engines.size(); ++i) {
        if (engines.at(i).name == engineName)
            return i;
    }
    return -1;
}

// On false the caller still owns the engine. True means it was listed, not that it opened: an
// engine whose init failed stays in the list, and log passes over it while it is uninitialized.
bool QxtLogger::addLoggerEngine(const QString& engineName, QxtLoggerEngine* engine)
{
    if (!engine || engineName.isEmpty())
        return false;
    {
        QMutexLocker lock(&mutex);
        if (indexOf(engineName) >= 0)
            return false;
        // An engine may be listed only once, even under another name, since removing both entries
        // would delete it twice.
        for (const Entry& entry : qAsConst(engines)) {
            if (entry.engine == engine)
                return false;
        }
        if (!engine->isInitialized())
            engine->initLoggerEngine();
        engines.append({engineName, engine});
    }
    // Emitted after the block has released its lock, so a slot run directly here doesn't hold up
    // threads that are logging.
    emit loggerEngineAdded(engineName);
    return true;
}

// The caller must hold the mutex and pass a valid index. The engine is neither closed nor deleted.
QxtLoggerEngine* QxtLogger::takeAt(int index)
{
    QxtLoggerEngine* engine = engines.at(index).engine;
    engines.removeAt(index);
    return engine;
}

void QxtLogger::removeLoggerEngine(const QString& engineName)
{
    QxtLoggerEngine* engine = nullptr;
    {
        QMutexLocker lock(&mutex);
        const int index = indexOf(engineName);
        if (index < 0)
            return;
        // Closing and deleting happen under the lock, so no other thread can be inside this
        // engine's writeFormatted through log.
        engine = takeAt(index);
        if (engine->isInitialized())
            engine->killLoggerEngine();
        delete engine;
    }
    emit loggerEngineRemoved(engineName);
}

// Only looks up the name; the overload by name does the closing, the deleting and the signal. The
// pointer is compared but not dereferenced, so an unknown engine is simply ignored.
void QxtLogger::removeLoggerEngine(QxtLoggerEngine* engine)
{
    QString name;
    {
        QMutexLocker lock(&mutex);
        for (const Entry& entry : qAsConst(engines)) {
            if (entry.engine == engine) {
                name = entry.name;
                break;
            }
        }
    }
    // An empty name can stand for "not found" because addLoggerEngine refuses empty names.
    if (!name.isEmpty())
        removeLoggerEngine(name);
}

// Hands ownership to the caller with the engine in its present state: an open one stays open. An
// unknown name gives null and no signal.
QxtLoggerEngine* QxtLogger::takeLoggerEngine(const QString& engineName)
{
    QxtLoggerEngine* engine = nullptr;
    {
        QMutexLocker lock(&mutex);
        const int index = indexOf(engineName);
        if (index < 0)
            return nullptr;
        engine = takeAt(index);
    }
    emit loggerEngineRemoved(engineName);
    return engine;
}

// The lock covers the lookup only. The logger still owns the engine, so the pointer is dead once
// removeLoggerEngine has run for it.
QxtLoggerEngine* QxtLogger::engine(const QString& engineName) const
{
    QMutexLocker lock(&mutex);
    const int index = indexOf(engineName);
    return index < 0 ? nullptr : engines.at(index).engine;
}

bool QxtLogger::isLoggerEngine(const QString& engineName) const
{
    QMutexLocker lock(&mutex);
    return indexOf(engineName) >= 0;
}

QStringList QxtLogger::allEngines() const
{
    QMutexLocker lock(&mutex);
    QStringList names;
    for (const Entry& entry : engines)
        names.append(entry.name);
    return names;
}

int QxtLogger::getEngineCount() const
{
    QMutexLocker lock(&mutex);
    return engines.size();
}

// An unknown engine also gives false, the same answer as a disabled level.
bool QxtLogger::isLogLevelEnabled(const QString& engineName, LogLevel level) const
{
    QMutexLocker lock(&mutex);
    const int index = indexOf(engineName);
    return index >= 0 && engines.at(index).engine->isLogLevelEnabled(level);
}

// The named enable and disable calls all end here; an unknown engine name is ignored without a
// message.
void QxtLogger::setLevels(const QString& engineName, LogLevels levels, bool enable)
{
    QMutexLocker lock(&mutex);
    const int index = indexOf(engineName);
    if (index >= 0)
        engines.at(index).engine->setLogLevelsEnabled(levels, enable);
}

// Changes the engines listed now; one added later keeps its own levels.
void QxtLogger::setLevels(LogLevels levels, bool enable)
{
    QMutexLocker lock(&mutex);
    for (const Entry& entry : qAsConst(engines))
        entry.engine->setLogLevelsEnabled(levels, enable);
}

void QxtLogger::enableLogLevels(const QString& engineName, LogLevels levels)
{
    setLevels(engineName, levels, true);
}

void QxtLogger::enableLogLevels(LogLevels levels)
{
    setLevels(levels, true);
}

void QxtLogger::disableLogLevels(const QString& engineName, LogLevels levels)
{
    setLevels(engineName, levels, false);
}

void QxtLogger::disableLogLevels(LogLevels levels)
{
    setLevels(levels, false);
}

void QxtLogger::enableAllLogLevels(const QString& engineName)
{
    setLevels(engineName, AllLevels, true);
}

void QxtLogger::enableAllLogLevels()
{
    setLevels(AllLevels, true);
}

void QxtLogger::disableAllLogLevels(const QString& engineName)
{
    setLevels(engineName, AllLevels, false);
}

void QxtLogger::disableAllLogLevels()
{
    setLevels(AllLevels, false);
}

void QxtLogger::log(LogLevel level, const QVariantList& parts)
{
    // Recursive, so that an engine whose output leads to another entry on the same thread (a
    // notification slot that logs) does not lock itself out.
    QMutexLocker lock(&mutex);
    // qAsConst keeps the loop from detaching, and so copying, the implicitly shared Qt container.
    for (const Entry& entry : qAsConst(engines)) {
        QxtLoggerEngine* engine = entry.engine;
        if (engine->isInitialized() && engine->isLoggingEnabled() &&
            engine->isLogLevelEnabled(level))
            engine->writeFormatted(level, parts);
    }
}

// Drops invalid variants, which is how unused arguments vanish: a message and one valid argument
// give two parts. An invalid one in the middle closes up, leaving no gap. If all are invalid, log
// still receives the empty list.
void QxtLogger::logParts(LogLevel level, const QVariant& message, const QVariant& msg1,
                         const QVariant& msg2, const QVariant& msg3, const QVariant& msg4,
                         const QVariant& msg5, const QVariant& msg6, const QVariant& msg7,
                         const QVariant& msg8, const QVariant& msg9)
{
    QVariantList parts;
    parts.reserve(10);
    for (const QVariant* part :
         {&message, &msg1, &msg2, &msg3, &msg4, &msg5, &msg6, &msg7, &msg8, &msg9}) {
        if (part->isValid())
            parts.append(*part);
    }
    log(level, parts);
}

// Each use defines two overloads for a level: one with up to ten separate values, which goes
// through logParts, and one with a ready list, which goes straight to log and keeps invalid
// variants.
#define CORVANE_QXT_LEVEL_CALLS(name, level)                                                       \
    void QxtLogger::name(const QVariant& message, const QVariant& msg1, const QVariant& msg2,      \
                         const QVariant& msg3, const QVariant& msg4, const QVariant& msg5,         \
                         const QVariant& msg6, const QVariant& msg7, const QVariant& msg8,         \
                         const QVariant& msg9)                                                     \
    {                                                                                              \
        logParts(level, message, msg1, msg2, msg3, msg4, msg5, msg6, msg7, msg8, msg9);            \
    }                                                                                              \
    void QxtLogger::name(const QVariantList& parts)                                                \
    {                                                                                              \
        log(level, parts);                                                                         \
    }

// A further level needs its declarations in the class and a row in levelNames, or its name comes
// out as a null string.
CORVANE_QXT_LEVEL_CALLS(trace, TraceLevel)
CORVANE_QXT_LEVEL_CALLS(debug, DebugLevel)
CORVANE_QXT_LEVEL_CALLS(info, InfoLevel)
CORVANE_QXT_LEVEL_CALLS(warning, WarningLevel)
CORVANE_QXT_LEVEL_CALLS(error, ErrorLevel)
CORVANE_QXT_LEVEL_CALLS(critical, CriticalLevel)
CORVANE_QXT_LEVEL_CALLS(fatal, FatalLevel)

#undef CORVANE_QXT_LEVEL_CALLS
