#include "reports/csvdatasource.h"

#include "reports/reportfilewriter.h"

#include <QDebug>
#include <QDir>
#include <QStringList>

namespace {

const char Tag[] = "[CsvDataSource]:";

// A cell that holds the separator, a quote or a line break is quoted, so the row keeps its
// columns in every spreadsheet program; every other cell is written as it is.
QString csvCell(const QString& text)
{
    static const QString special = QStringLiteral(";\"\r\n");
    for (const QChar c : text) {
        if (special.contains(c)) {
            QString quoted = text;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return text;
}

class CsvText
{
public:
    // A line whose cells are all empty is left out.
    void line(const QStringList& cells)
    {
        bool empty = true;
        for (const QString& cell : cells)
            empty = empty && cell.isEmpty();
        if (empty)
            return;
        QStringList written;
        written.reserve(cells.size());
        for (const QString& cell : cells)
            written.append(csvCell(cell));
        m_text += written.join(QLatin1Char(';'));
        m_text += QLatin1Char('\n');
    }
    void blank() { m_text += QLatin1Char('\n'); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace

CsvDataSource::CsvDataSource(const QString& outputFolder, const QVariantMap& parameters)
    : AbstractReportDataSource(QDir(outputFolder).absoluteFilePath(QStringLiteral("output.csv")),
                               TypeCsv, parameters)
{}

bool CsvDataSource::write()
{
    const auto p = [this](const QString& name) { return valueText(parameter(name)); };
    CsvText csv;
    csv.line({QStringLiteral("CableSection"), p(QStringLiteral("CableSectionHeader"))});
    const char* const pairs[][2] = {
        {"CommonTesterLabel", "CommonTester"},
        {"CurrentDateLabel", "CurrentDate"},
        {"MeasurementDateLabel", "MeasurementDate"},
        {"SwVersionLabel", "SwVersion"},
        {"CableTypeLabel", "CableType"},
    };
    for (const auto& pair : pairs)
        csv.line({p(QLatin1String(pair[0])), p(QLatin1String(pair[1]))});
    csv.line({QStringLiteral("CableTypeId"), p(QStringLiteral("CableTypeId"))});
    csv.line({p(QStringLiteral("CableNumberLabel")), p(QStringLiteral("CableNumber"))});
    csv.line({p(QStringLiteral("CableLengthLabel")), p(QStringLiteral("CableLength")) +
                                                         QLatin1Char(' ') +
                                                         p(QStringLiteral("CableLengthUnit"))});
    const char* const cablePairs[][2] = {
        {"CableLocationLabel", "CableLocation"},
        {"CableOperationVoltageRmsLabel", "CableOperationVoltageRms"},
        {"CableLastModifiedLabel", "CableLastModified"},
        {"CableInstallationDateLabel", "CableInstallationDate"},
        {"CableAgeLabel", "CableAge"},
        {"CableRecommendationLabel", "CableRecommendation"},
        {"TaskCommentHeader", "TaskComment"},
    };
    for (const auto& pair : cablePairs)
        csv.line({p(QLatin1String(pair[0])), p(QLatin1String(pair[1]))});
    if (hasParameter(QStringLiteral("EvaluationCommentLabel"))) {
        csv.line(
            {p(QStringLiteral("EvaluationCommentLabel")), p(QStringLiteral("EvaluationComment"))});
        csv.line({p(QStringLiteral("AutoEvaluationLabel")), p(QStringLiteral("AutoEvaluation"))});
        csv.line({p(QStringLiteral("CableImportanceLabel")), p(QStringLiteral("CableImportance"))});
    }
    if (p(QStringLiteral("CableComment")) != p(QStringLiteral("TaskComment")))
        csv.line({p(QStringLiteral("CableCommentLabel")), p(QStringLiteral("CableComment"))});
    csv.blank();
    csv.line({QStringLiteral("CableData"), p(QStringLiteral("CableDataTitle"))});
    const auto station = [&p](const char* pattern, const char* end) {
        return p(QString::fromLatin1(pattern).arg(QLatin1String(end)));
    };
    csv.line({QString(), station("CableStation%1Location", "A"),
              station("CableStation%1Location", "B")});
    csv.line({p(QStringLiteral("CableStationDescriptionLabel")),
              station("CableStation%1Description", "A"),
              station("CableStation%1Description", "B")});
    csv.line({p(QStringLiteral("CableStationSwitchGearLabel")),
              station("CableStation%1SwitchGear", "A"), station("CableStation%1SwitchGear", "B")});
    csv.line({p(QStringLiteral("CableStationTerminatorLabel")),
              station("CableStation%1Terminator", "A"), station("CableStation%1Terminator", "B")});

    for (const ReportDataTable& table : tables()) {
        if (table.rows.isEmpty())
            continue;
        csv.blank();
        QString titleKey = table.id;
        titleKey.replace(QStringLiteral("DS"), QStringLiteral("Title"));
        QString title = p(titleKey);
        if (title.isEmpty())
            title = p(titleKey + QStringLiteral("Title"));
        if (title.isEmpty())
            title = p(titleKey + QStringLiteral("DSTitle"));
        QString first = table.id;
        first.remove(QStringLiteral("DS"));
        first.remove(QStringLiteral("Title"));
        csv.line({first, title});
        QStringList header;
        for (const ReportDataColumn& column : table.columns)
            header.append(column.name);
        csv.line(header);
        for (const QVariantList& row : table.rows) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i) {
                if (i >= table.columns.size()) {
                    qWarning() << Tag << "Row contains cells index" << i << " ( max" << row.size()
                               << "), but columns definition allow only" << table.columns.size();
                }
                cells.append(valueText(row.at(i)));
            }
            csv.line(cells);
        }
    }

    QByteArray bytes("\xEF\xBB\xBF");
    bytes += ReportFileWriter::withCrLf(csv.text().toUtf8());
    return ReportFileWriter::writeTextFile(Tag, filePath(), bytes);
}
