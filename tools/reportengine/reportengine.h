#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace reportengine {

// Exit codes of the program.
enum ExitCode
{
    Success = 0,
    BadCommandLine = 1,
    BadLayout = 2,
    BadData = 3,
    BadOutput = 4,
};

// An element of an XML file, with its attributes, text and children.
struct Node
{
    QString name;
    QHash<QString, QString> attributes;
    QString text;
    QVector<Node> children;

    QString attribute(const QString& key, const QString& fallback = QString()) const
    {
        return attributes.value(key, fallback);
    }
    double number(const QString& key, double fallback = 0) const;
    bool flag(const QString& key) const { return attributes.value(key) == QLatin1String("true"); }
};

// Reads a whole XML file; false with a reason when it cannot be read or is not well formed.
bool readXml(const QString& path, Node* root, QString* error);

// One table of the data file.
struct Table
{
    QStringList columns;
    QVector<QStringList> rows;

    QString cell(int row, const QString& column) const;
};

// The parameters and tables of a data file.
struct ReportData
{
    QHash<QString, QString> parameters;
    QHash<QString, Table> tables;
    // Folder of the data file: pictures are loaded only from inside it.
    QString folder;

    bool load(const QString& path, QString* error);
};

// Renders a layout with its data into a PDF file. Returns an exit code; error gets the reason.
int render(const Node& layout, const ReportData& data, const QString& pdfPath, QString* error,
           bool printPages);

// Checks that a layout is one this engine understands; false with a reason otherwise.
bool validateLayout(const Node& layout, QString* error);

// The text of a field template with every binding replaced.
struct Context
{
    const ReportData* data = nullptr;
    const Table* table = nullptr;
    int row = -1;
    int page = 0;
};
QString expand(const QString& text, const Context& context, bool* allBlank = nullptr);
// Evaluates a print-when condition; an empty condition is true.
bool condition(const QString& expression, const Context& context);

} // namespace reportengine
