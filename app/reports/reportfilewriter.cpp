/*
 * Converts text to CR LF line ends and writes byte arrays to files, logging a failure under the
 * caller's tag.
 */
#include "reports/reportfilewriter.h"

#include <QDebug>
#include <QFile>

namespace ReportFileWriter {

QByteArray withCrLf(const QByteArray& text)
{
    QByteArray result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Expects bare LF: "a\nb" becomes "a\r\nb", but a line that already ends with CR LF would
        // get a second CR.
        if (c == '\n')
            result.append('\r');
        result.append(c);
    }
    return result;
}

bool writeTextFile(const char* tag, const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << tag << "Can't create text file" << path;
        return false;
    }
    // The flush pushes buffered bytes out, so a full disk is noticed here.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning() << tag << "Can't write text file" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace ReportFileWriter
