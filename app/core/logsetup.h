#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <qxtlogger.h>

class UiLoggerEngine;
class WindowsLoggerEngine;

// Sets up the program's log engines and the log file. The start-up sequence calls the forms
// without arguments, which read the configuration; the others take the settings directly.
class LogSetup
{
public:
    static const QString logFileName;       // "corvane.log"
    static const QString fileLoggerName;    // "FileLogger"
    static const QString windowsLoggerName; // "WindowsLogger"
    static const QString uiLoggerName;      // "UiLogger"

    // Renames an existing "corvane.log" in the folder to "corvane_<UTC yyyyMMddhhmmsszzz>.log".
    // Returns the new path, or an empty text when there was nothing to rename or the rename
    // failed; the engine then appends to the old file, so nothing is lost either way.
    static QString rotateLogFile(const QString& folder);

    // Creates the folder, rotates the previous file, replaces every registered engine by the
    // file engine ("FileLogger") with the given filter, enables exactly the given levels and
    // installs the message handler. Returns the log file's path.
    static QString setupFileLogging(const QString& folder, const QStringList& filters,
                                    bool whitelist, int levels);
    // The same with the configured log folder, filters, whitelist mode and levels.
    static QString setupFileLogging();

    // Registers the debugger-output engine ("WindowsLogger") with the given levels enabled.
    static WindowsLoggerEngine* registerDebuggerLogger(const QStringList& filters, bool whitelist,
                                                       int levels = QxtLogger::AllLevels);
    // The same with the configured filters, whitelist mode and levels, so the console shows
    // what the configuration asks for and no more.
    static WindowsLoggerEngine* registerDebuggerLogger();

    // Registers a new UI engine ("UiLogger", levels Info, Warning and Error), replacing one that
    // an earlier main window left. The caller connects UiLoggerEngine::newMessages.
    static UiLoggerEngine* registerUiLogger();

    // The toolkit message handler: debug, warning and critical messages become log entries with
    // the text as their only part, informational ones are dropped, and a fatal one is written to
    // standard error before the process aborts.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context,
                               const QString& text);

    // "--- <name> v<version> Build <id> (<locale>) ---"
    static QString bannerText(const QString& name, const QString& version, const QString& buildId,
                              const QString& localeName);
    // Logs the banner (application name and version, the configured build id and the default
    // locale) at Info level, then the configuration file's path as a toolkit debug message.
    static void logBuildBanner();
};
