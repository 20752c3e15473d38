#pragma once

#include <QString>

class CsvExportData;

// Writes a table as separated UTF-8 text, one line per row, through a save file.
class CsvExporter
{
public:
    // False, with a warning naming the problem, when the file could not be written whole; an
    // earlier file then stays as it was.
    static bool write(const QString& filePath, const CsvExportData& data, const QString& separator);
    // A cell as it goes into the file: one that holds the separator, a double quote or a line
    // break is quoted, its double quotes doubled; any other is written as it is.
    static QString cell(const QString& text, const QString& separator);
};
