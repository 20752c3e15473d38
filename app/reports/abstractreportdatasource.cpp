/*
 * Collects the named values and tables of one report and defines the type codes and text forms for
 * writing them out. Values are merged by name, while tables are kept in the order they were added,
 * with short rows filled up on entry so that every column has a cell in every row. typeOf and
 * typeName share one set of codes: the first turns a value into a code, the second turns a code
 * into its name.
 */
#include "reports/abstractreportdatasource.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

namespace {
const char Tag[] = "[AbstractReportDataSource]:";
} // namespace

AbstractReportDataSource::AbstractReportDataSource(const QString& filePath, int type,
                                                   const QVariantMap& parameters)
    : m_filePath(filePath)
    , m_type(type)
    , m_parameters(parameters)
{}

AbstractReportDataSource::~AbstractReportDataSource() = default;

// With a stored value of 1, adding 1 again is silent, adding 2 keeps the 1 and warns, and adding 2
// with forceUpdate stores the 2.
void AbstractReportDataSource::addParameter(const QVariantMap& parameters, bool forceUpdate)
{
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        auto current = m_parameters.find(it.key());
        if (current == m_parameters.end()) {
            m_parameters.insert(it.key(), it.value());
        } else if (current.value() == it.value()) {
            continue;
        } else if (forceUpdate) {
            current.value() = it.value();
        } else {
            qWarning() << Tag << "Parameter" << it.key()
                       << "already contained, value differs but forceUpdate is false --> "
                          "skipped!";
        }
    }
}

void AbstractReportDataSource::addTable(const QList<ReportDataColumn>& columns,
                                        const QList<QVariantList>& rows, const QString& id)
{
    // The table takes its own copy of the rows, so the padding below does not change the caller's
    // list.
    ReportDataTable table{id, columns, rows};
    if (table.columns.isEmpty())
        qWarning() << Tag << "No columns defined!";
    for (int i = 0; i < table.rows.size(); ++i) {
        QVariantList& row = table.rows[i];
        // Three columns and a row of one cell give 2, so two empty texts are appended. A longer
        // row gives a negative number and keeps its extra cells; without columns no row is padded.
        const int missing = table.columns.size() - row.size();
        if (missing <= 0)
            continue;
        qWarning() << Tag << "Data row" << i << "is missing" << missing
                   << "columns. Appending empty columns.";
        for (int n = 0; n < missing; ++n)
            row.append(QString());
    }
    m_tables.append(table);
}

bool AbstractReportDataSource::fileExists() const
{
    return !m_filePath.isEmpty() && QFileInfo::exists(m_filePath);
}

QString AbstractReportDataSource::typeName(int columnType)
{
    switch (columnType) {
    case 0:
        return QStringLiteral("boolean");
    case 1:
        return QStringLiteral("date");
    case 2:
        return QStringLiteral("datetime");
    case 3:
        return QStringLiteral("numeric");
    case 5:
        return QStringLiteral("time");
    // Code 4, which typeOf returns for text, has no case of its own and ends here together with
    // unknown codes.
    default:
        return QStringLiteral("string");
    }
}

int AbstractReportDataSource::typeOf(const QVariant& value)
{
    // The cast lets the QVariant type be compared with QMetaType ids, which belong to a different
    // enum.
    switch (static_cast<int>(value.type())) {
    case QMetaType::Bool:
        return 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return 3;
    case QMetaType::QDate:
        return 1;
    case QMetaType::QTime:
        return 5;
    case QMetaType::QDateTime:
        return 2;
    // Whatever is not listed counts as text, an invalid value included.
    default:
        return 4;
    }
}

QString AbstractReportDataSource::valueText(const QVariant& value)
{
    switch (static_cast<int>(value.type())) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The common kinds directly, as the general conversion would write them.
    case QMetaType::QString:
        // Reading the stored object directly is allowed only because the case has established its
        // exact type; a cast that does not match the case would be undefined behaviour.
        return *static_cast<const QString*>(value.constData());
    case QMetaType::Int:
        return QString::number(*static_cast<const int*>(value.constData()));
    case QMetaType::UInt:
        return QString::number(*static_cast<const uint*>(value.constData()));
    case QMetaType::LongLong:
        return QString::number(*static_cast<const qlonglong*>(value.constData()));
    case QMetaType::ULongLong:
        return QString::number(*static_cast<const qulonglong*>(value.constData()));
    case QMetaType::Double:
        // Writes the fewest digits that read back as the same double, so 0.1 becomes "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        // Shortest for the widened double, not for the float: 0.1f becomes "0.10000000149011612".
        return QString::number(double(value.toFloat()), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        // Milliseconds are written even when zero: five past eight gives "08:05:00.000".
        return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return value.toString();
    }
}
