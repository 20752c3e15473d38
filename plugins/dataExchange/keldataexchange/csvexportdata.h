#pragma once

#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

// A rectangular table of text cells, the first row optionally a header row: every row has the
// width of the widest row given, missing cells are empty.
class CsvExportData
{
public:
    CsvExportData();
    ~CsvExportData();
    CsvExportData(const CsvExportData&) = delete;
    CsvExportData& operator=(const CsvExportData&) = delete;

    // An empty row is refused.
    void addRow(const QStringList& cells);
    // Row 0; set again, it is overwritten.
    void setHeaders(const QStringList& headers);
    // Empty for an index outside the table.
    QStringList row(int index) const;
    // Width and height (header row included).
    QSize size() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
