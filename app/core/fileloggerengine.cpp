#include "core/fileloggerengine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
bool isForOperator(const QVariantList& parts)
{
    for (const QVariant& part : parts) {
        if (part.toString().contains(QLatin1String("[UI]")))
            return true;
    }
    return false;
}
} // namespace

FileLoggerEngine::FileLoggerEngine(const QString& fileName)
    : QxtBasicFileLoggerEngine(fileName)
{}

FileLoggerEngine::~FileLoggerEngine() = default;

void FileLoggerEngine::writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages)
{
    if (level == QxtLogger::TraceLevel || level == QxtLogger::DebugLevel)
        return;
    const QVariantList kept = filter(messages);
    if (kept.isEmpty())
        return;
    // Operator notifications reach the operator; only warnings and worse also go to the file.
    if (level == QxtLogger::InfoLevel && isForOperator(messages))
        return;
    QxtBasicFileLoggerEngine::writeFormatted(level, kept);
}

void FileLoggerEngine::writeToFile(const QString& level, const QVariantList& messages)
{
    QIODevice* file = device();
    if (!file || messages.isEmpty())
        return;

    QJsonArray texts;
    for (const QVariant& part : messages)
        texts.append(part.toString());

    // QJsonObject orders its keys by name, which gives the order Date, Level, Messages, Time.
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject line;
    line.insert(QStringLiteral("Date"), now.toString(QStringLiteral("yyyy.MM.dd")));
    line.insert(QStringLiteral("Time"), now.toString(QStringLiteral("hh:mm:ss.zzz")));
    line.insert(QStringLiteral("Level"), level);
    line.insert(QStringLiteral("Messages"), texts);

    // One write per line on an unbuffered file: the line reaches the file whole and at once.
    file->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
