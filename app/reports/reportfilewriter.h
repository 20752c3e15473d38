#pragma once

#include <QByteArray>
#include <QString>

namespace ReportFileWriter {

// The data files are read on Windows too, where every line ends with CR LF.
QByteArray withCrLf(const QByteArray& text);

// Writes the bytes to the path, replacing the file; logs "Can't create text file" with the tag
// and gives false when the file cannot be made or written completely.
bool writeTextFile(const char* tag, const QString& path, const QByteArray& bytes);

} // namespace ReportFileWriter
