/*
 * Writes the collected report parameters and tables as one semicolon-separated text file. CsvText
 * builds the text line by line, and write() fills it in a fixed order: the cable section with its
 * label and value pairs, the data of both cable stations, then each table that has rows. The
 * finished text is turned into UTF-8 and passed to ReportFileWriter in one piece. Parameters and
 * tables must therefore be in place before write() is called.
 */
#include "reports/csvdatasource.h"

#include "reports/reportfilewriter.h"

#include <QDebug>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace {

const char Tag[] = "[CsvDataSource]:";

// The file's text, built in one buffer. Line ends are written as CR LF right away, also the
// line breaks inside quoted cells, so the text needs no second pass.
class CsvText
{
public:
    // Takes the wanted total size of the text, not the room to add.
    void reserve(int size) { m_text.reserve(size); }

    // A line whose cells are all empty is left out.
    void line(std::initializer_list<QString> cells)
    {
        beginLine();
        for (const QString& cell : cells)
            addCell(cell);
        endLine();
    }

    void beginLine()
    {
        // Remembers where the line starts, so that endLine() can take it back. Calls must run in
        // the order beginLine(), addCell(), endLine().
        m_lineStart = m_text.size();
        m_cells = 0;
        m_anyText = false;
    }
    void addCell(const QString& text)
    {
        // The separator goes before every cell but the first, and empty cells count as well. This
        // keeps later cells in their columns: an empty cell, "A" and another empty cell give
        // ";A;".
        if (m_cells++ > 0)
            m_text += QLatin1Char(';');
        if (text.isEmpty())
            return;
        // One cell with text is enough to keep the line; a single blank counts as text.
        m_anyText = true;
        appendCell(text);
    }
    void endLine()
    {
        if (!m_anyText) {
            // Removes the separators already written for the empty cells, so nothing of the line
            // remains.
            m_text.truncate(m_lineStart);
            return;
        }
        appendLineEnd();
    }

    // An empty line has to be asked for this way, as line() drops a line without text.
    void blank() { appendLineEnd(); }
    const QString& text() const { return m_text; }

private:
    // Must include the separator that addCell() writes; if one changes, the other has to follow.
    static bool isSpecial(QChar c)
    {
        const ushort u = c.unicode();
        return u == ';' || u == '"' || u == '\r' || u == '\n';
    }

    // A cell that holds the separator, a quote or a line break is quoted, so the row keeps its
    // columns in every spreadsheet program; every other cell is written as it is.
    void appendCell(const QString& text)
    {
        const QChar* const begin = text.constData();
        const QChar* const end = begin + text.size();
        // Cells without special characters are appended in one go, without looking at each
        // character again.
        if (std::none_of(begin, end, isSpecial)) {
            m_text += text;
            return;
        }
        m_text += QLatin1Char('"');
        for (const QChar* c = begin; c != end; ++c) {
            // A quote inside a quoted cell is doubled, so that it does not end the cell: a;"b" is
            // written as "a;""b""".
            if (*c == QLatin1Char('"'))
                m_text += QLatin1Char('"');
            if (*c == QLatin1Char('\n'))
                m_text += QLatin1Char('\r');
            m_text += *c;
        }
        m_text += QLatin1Char('"');
    }
    void appendLineEnd() { m_text += QLatin1String("\r\n"); }

    QString m_text;
    int m_lineStart = 0;
    int m_cells = 0;
    bool m_anyText = false;
};

} // namespace

// The file name is fixed, so each output folder holds one such file. The path is made absolute
// here, and a later change of the working folder does not move the output.
CsvDataSource::CsvDataSource(const QString& outputFolder, const QVariantMap& parameters)
    : AbstractReportDataSource(QDir(outputFolder).absoluteFilePath(QStringLiteral("output.csv")),
                               TypeCsv, parameters)
{}

bool CsvDataSource::write()
{
    // Looks up a parameter and returns its value as cell text.
    const auto p = [this](const QString& name) { return valueText(parameter(name)); };
    CsvText csv;
    // The fixed first cell keeps this line in the file even when the header text is empty.
    csv.line({QStringLiteral("CableSection"), p(QStringLiteral("CableSectionHeader"))});
    // Each pair names the parameter of the label, then that of the value. A line is dropped only
    // if both are empty; a label alone keeps it.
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
    // One label decides about all three evaluation lines.
    if (hasParameter(QStringLiteral("EvaluationCommentLabel"))) {
        csv.line(
            {p(QStringLiteral("EvaluationCommentLabel")), p(QStringLiteral("EvaluationComment"))});
        csv.line({p(QStringLiteral("AutoEvaluationLabel")), p(QStringLiteral("AutoEvaluation"))});
        csv.line({p(QStringLiteral("CableImportanceLabel")), p(QStringLiteral("CableImportance"))});
    }
    // The cable's comment is left out when it reads the same as the task's comment, which is
    // already written above.
    if (p(QStringLiteral("CableComment")) != p(QStringLiteral("TaskComment")))
        csv.line({p(QStringLiteral("CableCommentLabel")), p(QStringLiteral("CableComment"))});
    csv.blank();
    csv.line({QStringLiteral("CableData"), p(QStringLiteral("CableDataTitle"))});
    // Puts the cable end into the parameter name: "CableStation%1Location" with "A" looks up
    // "CableStationALocation".
    const auto station = [&p](const char* pattern, const char* end) {
        return p(QString::fromLatin1(pattern).arg(QLatin1String(end)));
    };
    // The empty first cell keeps the two locations above the columns of ends A and B, as the lines
    // below start with a label.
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
        // A table without rows leaves no trace, neither title nor column names.
        if (table.rows.isEmpty())
            continue;
        csv.blank();
        // Derives the title's parameter name from the table id and tries three forms in turn. For
        // the id "XDS" these are "XTitle", "XTitleTitle" and "XTitleDSTitle"; the first with a
        // text wins.
        QString titleKey = table.id;
        titleKey.replace(QStringLiteral("DS"), QStringLiteral("Title"));
        QString title = p(titleKey);
        if (title.isEmpty())
            title = p(titleKey + QStringLiteral("Title"));
        if (title.isEmpty())
            title = p(titleKey + QStringLiteral("DSTitle"));
        // The first cell of the title line is the bare table name, "X" for the id "XDS".
        QString first = table.id;
        first.remove(QStringLiteral("DS"));
        first.remove(QStringLiteral("Title"));
        csv.line({first, title});
        csv.beginLine();
        for (const ReportDataColumn& column : table.columns)
            csv.addCell(column.name);
        csv.endLine();
        // Room for the rows at a typical width, so the text grows a few times at most.
        csv.reserve(csv.text().size() + table.rows.size() * 8 * table.columns.size());
        for (const QVariantList& row : table.rows) {
            csv.beginLine();
            // Runs over the cells of the row, not over the columns: a short row ends early, and a
            // cell beyond the last column is reported in the log and written too.
            for (int i = 0; i < row.size(); ++i) {
                if (i >= table.columns.size()) {
                    qWarning() << Tag << "Row contains cells index" << i << " ( max" << row.size()
                               << "), but columns definition allow only" << table.columns.size();
                }
                csv.addCell(valueText(row.at(i)));
            }
            csv.endLine();
        }
    }

    const QByteArray text = csv.text().toUtf8();
    QByteArray bytes;
    // The three extra bytes are for the UTF-8 byte order mark added next, by which spreadsheet
    // programs recognise the encoding.
    bytes.reserve(text.size() + 3);
    bytes += "\xEF\xBB\xBF";
    bytes += text;
    // The result of writing the file is the result of the whole export.
    return ReportFileWriter::writeTextFile(Tag, filePath(), bytes);
}
