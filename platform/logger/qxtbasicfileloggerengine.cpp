/*
 * Formats an entry as one line of UTF-8 text and writes it to the device that the base class
 * opened; without a device or parts it writes nothing.
 */
#include "qxtbasicfileloggerengine.h"

#include <QDateTime>
#include <QIODevice>

QxtBasicFileLoggerEngine::QxtBasicFileLoggerEngine(const QString& fileName)
    : QxtAbstractFileLoggerEngine(fileName,
                                  QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)
    , timeFormat(QStringLiteral("hh:mm:ss.zzz"))
{}

void QxtBasicFileLoggerEngine::setDateFormat(const QString& format)
{
    timeFormat = format;
}

QString QxtBasicFileLoggerEngine::dateFormat() const
{
    return timeFormat;
}

void QxtBasicFileLoggerEngine::writeToFile(const QString& level, const QVariantList& messages)
{
    QIODevice* file = device();
    if (!file || messages.isEmpty())
        return;
    QString line = QLatin1Char('[') + QDateTime::currentDateTime().toString(timeFormat) +
                   QStringLiteral("] [") + level + QStringLiteral("] ");
    for (const QVariant& part : messages)
        line += part.toString() + QLatin1Char(' ');
    // Each part added a trailing space, so "a" and "b" give "a b " and the last one goes. The
    // check above ensures there is a part.
    line.chop(1);
    line += QLatin1Char('\n');
    file->write(line.toUtf8());
}
