#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The catalogue as the device describes it, read from catalogue.tsv beside the tests.
struct CatalogueRow
{
    QString kind;       // "channel", "setting" or "parameter"
    QStringList fields; // the fields after the kind, id first
    int id() const { return fields.value(0).toInt(); }
};

inline QList<CatalogueRow> catalogueRows(const QString& kind)
{
    QList<CatalogueRow> rows;
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/catalogue.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList fields = line.split(QLatin1Char('\t'));
        const QString rowKind = fields.takeFirst();
        if (rowKind == kind)
            rows.append(CatalogueRow{rowKind, fields});
    }
    return rows;
}
