/*
 * Gathers two logs into one list of lines: the Qt message handler and the LibQxt engine both end
 * in append(), which takes the lock. The list belongs to the process, not to a LogCapture object,
 * so the constructor empties it first and messages() copies it under the same lock. Searches then
 * run on that copy, while other threads may go on logging.
 */
#include "logcapture.h"

#include "qxtlogger.h"
#include "qxtloggerengine.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

const QString engineName = QStringLiteral("testcapture");

QMutex& mutex()
{
    static QMutex m;
    return m;
}

// Takes no lock itself: the caller must hold mutex() for as long as it uses the reference.
QStringList& lines()
{
    static QStringList l;
    return l;
}

void append(const QString& line)
{
    QMutexLocker locker(&mutex());
    lines().append(line);
}

void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    append(text);
    // Warnings and worse stay visible in the test's output.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

class CaptureEngine : public QxtLoggerEngine
{
public:
    void initLoggerEngine() override { m_initialized = true; }
    void killLoggerEngine() override { m_initialized = false; }
    bool isInitialized() const override { return m_initialized; }
    void writeFormatted(QxtLogger::LogLevel, const QVariantList& messages) override
    {
        QStringList parts;
        for (const QVariant& part : messages)
            parts << part.toString();
        // Parts "port" and 5 become the single line "port 5".
        append(parts.join(QLatin1Char(' ')));
    }

private:
    bool m_initialized = false;
};

} // namespace

LogCapture::LogCapture()
{
    clear();
    m_previous = qInstallMessageHandler(&handler);
    qxtLog->addLoggerEngine(engineName, new CaptureEngine);
}

LogCapture::~LogCapture()
{
    qxtLog->removeLoggerEngine(engineName);
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::messages() const
{
    QMutexLocker locker(&mutex());
    return lines();
}

QStringList LogCapture::matching(const QString& part) const
{
    QStringList result;
    for (const QString& line : messages()) {
        if (line.contains(part))
            result << line;
    }
    return result;
}

void LogCapture::clear()
{
    QMutexLocker locker(&mutex());
    lines().clear();
}
