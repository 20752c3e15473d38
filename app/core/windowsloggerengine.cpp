/*
 * Turns a log entry into one time-stamped text line and writes it as UTF-8 to standard error.
 * writeFormatted() runs filter() on the entry's parts, hands what is left to formatLine() and
 * loops on write() until the bytes are out or a call fails. The class adds no state of its own, so
 * starting and stopping do nothing and it reports itself ready at any time.
 */
#include "core/windowsloggerengine.h"

#include <QTime>

#include <unistd.h>

WindowsLoggerEngine::WindowsLoggerEngine() = default;

WindowsLoggerEngine::~WindowsLoggerEngine() = default;

void WindowsLoggerEngine::initLoggerEngine() {}

void WindowsLoggerEngine::killLoggerEngine() {}

bool WindowsLoggerEngine::isInitialized() const
{
    return true;
}

QString WindowsLoggerEngine::levelName(QxtLogger::LogLevel level)
{
    switch (level) {
    case QxtLogger::TraceLevel:
        return QStringLiteral("Trace");
    case QxtLogger::DebugLevel:
        return QStringLiteral("Debug");
    case QxtLogger::InfoLevel:
        return QStringLiteral("Info");
    case QxtLogger::WarningLevel:
        return QStringLiteral("Warning");
    case QxtLogger::ErrorLevel:
        return QStringLiteral("Error");
    case QxtLogger::CriticalLevel:
        return QStringLiteral("Critical");
    case QxtLogger::FatalLevel:
        return QStringLiteral("!!FATAL!!");
    default:
        return QStringLiteral("Unknown");
    }
}

QString WindowsLoggerEngine::formatLine(QxtLogger::LogLevel level, const QVariantList& parts)
{
    if (parts.isEmpty())
        return QString();
    QString line = QLatin1Char('[') +
                   QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) +
                   QStringLiteral("] [") + levelName(level) + QStringLiteral("] ");
    // Null parts are skipped, and simplified() below turns inner line breaks into single spaces,
    // so an entry stays on one line.
    for (const QVariant& part : parts) {
        if (!part.isNull())
            line += part.toString().trimmed() + QLatin1Char(' ');
    }
    return line.simplified() + QLatin1Char('\n');
}

void WindowsLoggerEngine::writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages)
{
    const QString line = formatLine(level, filter(messages));
    if (line.isEmpty())
        return;
    const QByteArray bytes = line.toUtf8();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take fewer bytes than asked, so the loop resumes behind them; a result of zero
    // or below drops the rest.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}
