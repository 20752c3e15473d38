/*
 * Serialises the collected parameters and tables into an NCReport XML document. write builds the
 * whole document in memory, runs names, ids and values through xmlText, and leaves line ends and
 * file output to ReportFileWriter as the last step. Parameters come first, then one datasource
 * element per table with its columns before its rows. The file path is settled in the constructor
 * from the output folder.
 */
#include "reports/xmldatasource.h"

#include "reports/reportfilewriter.h"

#include <QBuffer>
#include <QDir>
#include <QXmlStreamWriter>

namespace {

const char Tag[] = "[XmlDataSource]:";

bool allowedInXml(uint c)
{
    // XML 1.0 allows tab, line feed and carriage return below 0x20 and excludes surrogates, 0xFFFE
    // and 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Characters XML 1.0 has no form for would make the file unreadable; they are left out.
QString xmlText(const QVariant& value)
{
    const QString text = AbstractReportDataSource::valueText(value);
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character above 0xFFFF, so both halves are copied together and
        // the index skips the second. A half without its partner is dropped, as is a forbidden
        // control character: A, 0x01, B becomes AB.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
        } else if (!c.isSurrogate() && allowedInXml(c.unicode())) {
            result.append(c);
        }
    }
    return result;
}

} // namespace

XmlDataSource::XmlDataSource(const QString& outputFolder, const QVariantMap& parameters)
    : AbstractReportDataSource(
          QDir(outputFolder).absoluteFilePath(QStringLiteral("NCReportData.xml")), TypeXml,
          parameters)
{}

bool XmlDataSource::write()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    // Set before the document starts, because the XML declaration names the encoding.
    xml.setCodec("UTF-8");
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeDTD(QStringLiteral("<!DOCTYPE NCReport-Data>"));
    xml.writeStartElement(QStringLiteral("NCReportData"));

    const QVariantMap values = parameters();
    // Without parameters the element is left out, while datasources is written even when there are
    // no tables.
    if (!values.isEmpty()) {
        xml.writeStartElement(QStringLiteral("parameters"));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            xml.writeStartElement(QStringLiteral("d"));
            xml.writeAttribute(QStringLiteral("type"), typeName(typeOf(it.value())));
            xml.writeAttribute(QStringLiteral("id"), xmlText(it.key()));
            const QString text = xmlText(it.value());
            if (!text.isEmpty())
                xml.writeCharacters(text);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    xml.writeStartElement(QStringLiteral("datasources"));
    for (const ReportDataTable& table : tables()) {
        xml.writeStartElement(QStringLiteral("datasource"));
        if (!table.id.isEmpty())
            xml.writeAttribute(QStringLiteral("id"), xmlText(table.id));
        xml.writeStartElement(QStringLiteral("columns"));
        for (const ReportDataColumn& column : table.columns) {
            xml.writeStartElement(QStringLiteral("column"));
            xml.writeAttribute(QStringLiteral("type"), typeName(column.type));
            const QString name = xmlText(column.name);
            if (!name.isEmpty())
                xml.writeCharacters(name);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        for (const QVariantList& row : table.rows) {
            xml.writeStartElement(QStringLiteral("row"));
            for (const QVariant& cell : row) {
                const QString text = xmlText(cell);
                // An empty cell still gets its element, so the cells after it keep their place
                // under the columns. Text that xmlText has emptied counts as empty too.
                if (text.isEmpty())
                    xml.writeEmptyElement(QStringLiteral("d"));
                else
                    xml.writeTextElement(QStringLiteral("d"), text);
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    buffer.close();
    return ReportFileWriter::writeTextFile(Tag, filePath(), ReportFileWriter::withCrLf(bytes));
}
