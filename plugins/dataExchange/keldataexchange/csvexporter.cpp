#include "csvexporter.h"

#include "csvexportdata.h"

#include <QDebug>
#include <QSaveFile>

QString CsvExporter::cell(const QString& text, const QString& separator)
{
    const bool quoted = (!separator.isEmpty() && text.contains(separator)) ||
                        text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r')) ||
                        text.contains(QLatin1Char('\n'));
    if (!quoted)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool CsvExporter::write(const QString& filePath, const CsvExportData& data,
                        const QString& separator)
{
    // A full or pulled stick must not leave a truncated table behind an export reported as good.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "CsvExporter"
                   << "Unable to open file " << filePath;
        return false;
    }
    QByteArray content;
    for (int index = 0; index < data.size().height(); ++index) {
        QStringList cells;
        for (const QString& text : data.row(index))
            cells.append(cell(text, separator));
        content += cells.join(separator).toUtf8();
        content += '\n';
    }
    if (file.write(content) != content.size() || !file.commit()) {
        qWarning() << "CsvExporter" << file.errorString() << filePath;
        file.cancelWriting();
        return false;
    }
    return true;
}
