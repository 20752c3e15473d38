#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// One column of a report data table: its type (see typeName) and its name.
struct ReportDataColumn
{
    int type = 4;
    QString name;
};

// A table that section generators hand to the report: typed columns, then rows of cells, cell i
// belonging to column i. The id is how the report layout addresses it and may repeat.
struct ReportDataTable
{
    QString id;
    QList<ReportDataColumn> columns;
    QList<QVariantList> rows;
};

// What the section generators of one report production collect, as named single values and as
// tables, and the contract of the kinds that write it out.
class AbstractReportDataSource
{
public:
    enum Type
    {
        TypeXml = 0,
        TypeCsv = 1,
        TypeVrb = 2,
    };

    AbstractReportDataSource(const QString& filePath, int type,
                             const QVariantMap& parameters = QVariantMap());
    virtual ~AbstractReportDataSource();

    // Without forceUpdate the first value of a name stays.
    void addParameter(const QVariantMap& parameters, bool forceUpdate = false);
    // Short rows are padded with empty texts; the table is kept even without columns.
    void addTable(const QList<ReportDataColumn>& columns, const QList<QVariantList>& rows,
                  const QString& id);

    QVariant parameter(const QString& name) const { return m_parameters.value(name); }
    bool hasParameter(const QString& name) const { return m_parameters.contains(name); }
    QVariantMap parameters() const { return m_parameters; }
    QList<ReportDataTable> tables() const { return m_tables; }

    QString filePath() const { return m_filePath; }
    int type() const { return m_type; }
    bool isType(int type) const { return m_type == type; }
    bool fileExists() const;

    static QString typeName(int columnType);
    static int typeOf(const QVariant& value);
    // The standard text form of a value as both file kinds write it.
    static QString valueText(const QVariant& value);

    virtual bool write() = 0;

private:
    QString m_filePath;
    int m_type;
    QVariantMap m_parameters;
    QList<ReportDataTable> m_tables;
};
