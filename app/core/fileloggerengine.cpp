#include "core/fileloggerengine.h"

#include <QDateTime>

namespace {
bool isForOperator(const QVariantList& parts)
{
    for (const QVariant& part : parts) {
        if (part.toString().contains(QLatin1String("[UI]")))
            return true;
    }
    return false;
}

// Compact JSON text of a string: quotes, backslashes and control characters escaped, the rest as
// UTF-8.
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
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

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray date;
    QByteArray time;
    {
        QMutexLocker lock(&stampMutex);
        const qint64 second = now / 1000;
        if (second != stampSecond) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
            stampDate = local.toString(QStringLiteral("yyyy.MM.dd")).toUtf8();
            stampTime = local.toString(QStringLiteral("hh:mm:ss")).toUtf8();
            stampSecond = second;
        }
        date = stampDate;
        time = stampTime;
    }
    const int millisecond = int(now % 1000);
    time += '.';
    time += char('0' + millisecond / 100);
    time += char('0' + millisecond / 10 % 10);
    time += char('0' + millisecond % 10);

    // Written by hand rather than through QJsonObject, which costs several times as much per
    // line; the keys come in the order Date, Level, Messages, Time.
    QByteArray line;
    line.reserve(128);
    line += "{\"Date\":\"" + date + "\",\"Level\":";
    appendJsonString(line, level);
    line += ",\"Messages\":[";
    for (int i = 0; i < messages.size(); ++i) {
        if (i > 0)
            line += ',';
        appendJsonString(line, messages.at(i).toString());
    }
    line += "],\"Time\":\"" + time + "\"}\n";

    // One write per line on an unbuffered file: the line reaches the file whole and at once.
    file->write(line);
}
