/*
 * Puts the shared logger into working order: the previous log file is moved aside, the file engine
 * is registered, and toolkit messages are then routed into the logger. setupFileLogging has to run
 * before the debugger and UI engines are registered, because it removes the engines it finds.
 * Levels and filters belong to an engine, so each registration sets its own. From then on
 * messageHandler carries toolkit messages to the engines.
 */
#include "core/logsetup.h"

#include "core/fileloggerengine.h"
#include "core/globalconfiguration.h"
#include "core/uiloggerengine.h"
#include "core/windowsloggerengine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <qxtlogger.h>

#include <cstdio>
#include <cstdlib>

const QString LogSetup::logFileName = QStringLiteral("corvane.log");
const QString LogSetup::fileLoggerName = QStringLiteral("FileLogger");
const QString LogSetup::windowsLoggerName = QStringLiteral("WindowsLogger");
const QString LogSetup::uiLoggerName = QStringLiteral("UiLogger");

// The UTC stamp keeps names in time order even when local clocks change for daylight saving. For
// example, a log rotated on 5 March 2024 at 14:07:09.042 UTC becomes
// corvane_20240305140709042.log. An existing target is not overwritten, since QFile::rename then
// fails.
QString LogSetup::rotateLogFile(const QString& folder)
{
    const QDir dir(folder);
    const QString current = dir.filePath(logFileName);
    if (!QFileInfo::exists(current))
        return QString();
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    const QString rotated = dir.filePath(QFileInfo(current).baseName() + QLatin1Char('_') + stamp +
                                         QStringLiteral(".log"));
    return QFile::rename(current, rotated) ? rotated : QString();
}

QString LogSetup::setupFileLogging(const QString& folder, const QStringList& filters,
                                   bool whitelist, int levels)
{
    QDir().mkpath(folder);
    // Rotation comes before the new engine is created for the same path, so that the engine starts
    // with an empty file whenever the rename worked.
    rotateLogFile(folder);

    // Clearing the list first means a repeated set-up does not meet its own earlier engine under
    // the same name.
    for (const QString& name : qxtLog->allEngines())
        qxtLog->removeLoggerEngine(name);

    // An absolute path keeps the file and the returned text valid if the working directory changes
    // later.
    const QString path = QDir(QDir(folder).absolutePath()).filePath(logFileName);
    auto* engine = new FileLoggerEngine(path);
    engine->setFilters(filters, whitelist);
    // An empty list switches filtering off, so an empty whitelist does not mean that everything is
    // held back.
    engine->setFilterEnabled(!filters.isEmpty());
    qxtLog->addLoggerEngine(fileLoggerName, engine);
    // The handler is not installed yet, so this reaches standard error: without a log file it
    // is the only place that can tell.
    if (!engine->isInitialized())
        qWarning("[LogSetup]: Can't open log file %s", qUtf8Printable(path));

    // These calls act on registered engines, so they follow addLoggerEngine. Switching all levels
    // off first makes the result exactly the given set, and the mask drops bits that are no log
    // level.
    qxtLog->disableAllLogLevels();
    qxtLog->enableLogLevels(QxtLogger::LogLevels(levels & QxtLogger::AllLevels));

    qInstallMessageHandler(&LogSetup::messageHandler);
    return path;
}

QString LogSetup::setupFileLogging()
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    return setupFileLogging(configuration->logDir(), configuration->loggingFilters(),
                            configuration->isLoggingWhitelist(), configuration->loggingLevels());
}

WindowsLoggerEngine* LogSetup::registerDebuggerLogger()
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    return registerDebuggerLogger(configuration->loggingFilters(),
                                  configuration->isLoggingWhitelist(),
                                  configuration->loggingLevels());
}

// The levels are set on the engine itself, which leaves those of the other engines alone. The
// result is null when the logger refuses the engine; callers have to test for that.
WindowsLoggerEngine* LogSetup::registerDebuggerLogger(const QStringList& filters, bool whitelist,
                                                      int levels)
{
    auto* engine = new WindowsLoggerEngine;
    engine->setFilterEnabled(!filters.isEmpty());
    engine->setFilters(filters, whitelist);
    engine->setLogLevelsEnabled(QxtLogger::AllLevels, false);
    engine->setLogLevelsEnabled(QxtLogger::LogLevels(levels & QxtLogger::AllLevels), true);
    if (!qxtLog->addLoggerEngine(windowsLoggerName, engine)) {
        delete engine;
        return nullptr;
    }
    return engine;
}

UiLoggerEngine* LogSetup::registerUiLogger()
{
    qxtLog->removeLoggerEngine(uiLoggerName);
    auto* engine = new UiLoggerEngine;
    qxtLog->addLoggerEngine(uiLoggerName, engine);
    // Naming the engine limits both calls to it; without the name they would also change the
    // levels of the log file.
    qxtLog->disableAllLogLevels(uiLoggerName);
    qxtLog->enableLogLevels(uiLoggerName,
                            QxtLogger::InfoLevel | QxtLogger::WarningLevel | QxtLogger::ErrorLevel);
    return engine;
}

void LogSetup::messageHandler(QtMsgType type, const QMessageLogContext& context,
                              const QString& text)
{
    Q_UNUSED(context)
    // An engine that makes the toolkit complain while it writes would otherwise feed its own
    // complaint back into the logger without end.
    static thread_local bool handling = false;

    // A fatal message bypasses the engines, as one of them may be the cause. The handler is
    // removed before the abort so that later output cannot come back here.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Fatal: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
        qInstallMessageHandler(nullptr);
        std::abort();
    }
    if (handling) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }

    handling = true;
    switch (type) {
    case QtDebugMsg:
        qxtLog->debug(text);
        break;
    case QtWarningMsg:
        qxtLog->warning(text);
        break;
    case QtCriticalMsg:
        qxtLog->critical(text);
        break;
    default:
        break;
    }
    handling = false;
}

QString LogSetup::bannerText(const QString& name, const QString& version, const QString& buildId,
                             const QString& localeName)
{
    // One call with four arguments replaces the markers in a single pass, so a "%2" inside the
    // name stays as it is. Bench, 2.1, 77 and de_DE give "--- Bench v2.1 Build 77 (de_DE) ---".
    return QStringLiteral("--- %1 v%2 Build %3 (%4) ---").arg(name, version, buildId, localeName);
}

void LogSetup::logBuildBanner()
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    qxtLog->info(bannerText(QCoreApplication::applicationName(),
                            QCoreApplication::applicationVersion(), configuration->buildId(),
                            QLocale().name()));
    qDebug("Using config file: %s", qUtf8Printable(configuration->fileName()));
}
