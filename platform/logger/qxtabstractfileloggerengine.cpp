/*
 * Manages the life of a log file: init opens it, kill closes and deletes it, and in between it is
 * reached through the base class's device pointer. A failed open leaves that pointer unset, so a
 * later init can try again.
 */
#include "qxtabstractfileloggerengine.h"

#include <QFile>

QxtAbstractFileLoggerEngine::QxtAbstractFileLoggerEngine(const QString& fileName,
                                                         QIODevice::OpenMode mode)
    : fileName(fileName)
    , openMode(mode)
{}

QxtAbstractFileLoggerEngine::~QxtAbstractFileLoggerEngine()
{
    // Virtual dispatch in a destructor stops at this class, so an override in a derived engine is
    // not run.
    killLoggerEngine();
}

void QxtAbstractFileLoggerEngine::initLoggerEngine()
{
    if (isInitialized() || fileName.isEmpty())
        return;
    auto* file = new QFile(fileName);
    // Unbuffered: each entry reaches the operating system when it is written, so a crash right
    // after an entry does not lose it.
    if (!file->open(openMode | QIODevice::Unbuffered)) {
        delete file;
        return;
    }
    setDevice(file);
}

void QxtAbstractFileLoggerEngine::killLoggerEngine()
{
    QIODevice* file = device();
    // Cleared before the delete, so device() doesn't return a dead file.
    setDevice(nullptr);
    delete file;
}

bool QxtAbstractFileLoggerEngine::isInitialized() const
{
    return device() && device()->isOpen();
}

void QxtAbstractFileLoggerEngine::writeFormatted(QxtLogger::LogLevel level,
                                                 const QVariantList& messages)
{
    writeToFile(QxtLogger::logLevelToString(level), messages);
}

void QxtAbstractFileLoggerEngine::setLogFileName(const QString& name)
{
    // Read first, because killLoggerEngine clears it.
    const bool wasOpen = isInitialized();
    killLoggerEngine();
    fileName = name;
    if (wasOpen)
        initLoggerEngine();
}

QString QxtAbstractFileLoggerEngine::logFileName() const
{
    return fileName;
}
