#include "csvexportdata.h"

#include <QDebug>

struct CsvExportData::Private
{
    QList<QStringList> table;
    bool hasHeaders = false;

    int width() const { return table.isEmpty() ? 0 : int(table.first().size()); }

    // Brings the table and the new row to one width.
    void widen(QStringList& cells)
    {
        const int wanted = int(cells.size());
        if (width() < wanted) {
            for (QStringList& row : table) {
                while (row.size() < wanted)
                    row.append(QString());
            }
        }
        while (!table.isEmpty() && cells.size() < width())
            cells.append(QString());
    }
};

CsvExportData::CsvExportData()
    : d(std::make_unique<Private>())
{}

CsvExportData::~CsvExportData() = default;

void CsvExportData::addRow(const QStringList& cells)
{
    if (cells.isEmpty()) {
        qWarning() << "[CsvExportData]"
                   << " No data added.";
        return;
    }
    QStringList row = cells;
    d->widen(row);
    d->table.append(row);
}

void CsvExportData::setHeaders(const QStringList& headers)
{
    if (headers.isEmpty()) {
        qWarning() << "[CsvExportData]"
                   << " No headers added.";
        return;
    }
    QStringList row = headers;
    d->widen(row);
    if (!d->hasHeaders) {
        d->table.prepend(row);
        d->hasHeaders = true;
    } else {
        d->table.first() = row;
    }
}

QStringList CsvExportData::row(int index) const
{
    if (index < 0 || index >= d->table.size()) {
        qWarning() << "[CsvExportData]"
                   << "Invalid row index.";
        return {};
    }
    return d->table.at(index);
}

QSize CsvExportData::size() const
{
    return QSize(d->width(), int(d->table.size()));
}
