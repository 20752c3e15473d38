/*
 * Converts record values between their C++ types and the columns of an SQLite or PostgreSQL table.
 * toColumn() gives what is bound to a statement, and From reads a column's content back, so the
 * two must agree on the stored form. Lists, objects and maps are kept as JSON text, times as UTC
 * text and images as PNG bytes. Content that cannot be parsed reads as an empty or null value;
 * reportUnusableValue() passes a description of such a value to one handler shared by the whole
 * process.
 */
#include "tablemapping.h"

#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace RecordStore::Database {

QString sqlTypeName(ColumnType type, Connection::Engine engine)
{
    // PostgreSQL's own INTEGER and REAL are only four bytes wide, while SQLite can keep eight, so
    // the wider types are named there.
    const bool postgres = engine == Connection::Engine::PostgreSQL;
    switch (type) {
    case ColumnType::Integer:
        return postgres ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    case ColumnType::Real:
        return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    case ColumnType::Blob:
        return postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case ColumnType::Text:
        break;
    }
    return QStringLiteral("TEXT");
}

namespace {

UnusableValueHandler& unusableValueHandler()
{
    static UnusableValueHandler handler;
    return handler;
}

} // namespace

void setUnusableValueHandler(UnusableValueHandler handler)
{
    unusableValueHandler() = std::move(handler);
}

// Does nothing while no handler is set. A read ahead reports from its reader thread, so the
// handler must be able to run there.
void reportUnusableValue(const QString& table, const QUuid& id, const QString& reason)
{
    if (const UnusableValueHandler& handler = unusableValueHandler())
        handler(table, id, reason);
}

namespace Values {

QString numberProblem(const QVariant& value)
{
    // SQLite hands back what a row holds; a number column may hold text.
    if (value.isNull() || value.type() != QVariant::String)
        return QString();
    bool ok = false;
    // Spaces around a number are accepted: " 12.5 " passes, while "abc" gives the problem text,
    // which quotes at most 40 characters.
    value.toString().trimmed().toDouble(&ok);
    if (ok)
        return QString();
    return QStringLiteral("holds \"%1\", not a number").arg(value.toString().left(40));
}

namespace {

// The JSON text a list or map column holds; a null or empty value is an empty one.
QJsonDocument parseJson(const QVariant& value, bool array, QString* problem)
{
    const QByteArray text = value.toString().toUtf8();
    if (value.isNull() || text.trimmed().isEmpty())
        return QJsonDocument();
    QJsonParseError error{};
    // Text that is not valid JSON gives a null document here, whose array() and object() are
    // empty, so callers need no check of their own.
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (problem) {
        if (error.error != QJsonParseError::NoError)
            *problem = QStringLiteral("holds no JSON text (%1)").arg(error.errorString());
        else if (array ? !document.isArray() : !document.isObject())
            *problem = array ? QStringLiteral("holds no JSON list")
                             : QStringLiteral("holds no JSON object");
    }
    return document;
}

} // namespace

namespace {
const QString NullUuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
}

QVariant toColumn(const QUuid& value)
{
    return value.isNull() ? NullUuid : value.toString(QUuid::WithBraces);
}

QVariant toColumn(const QString& value)
{
    // An empty text is stored as empty, not as NULL, so reads give back what was written.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

QVariant toColumn(const QDateTime& value)
{
    if (!value.isValid())
        return QVariant(QVariant::String);
    // Stored in UTC and read back as local time: 14:30 in a zone two hours ahead is written as
    // 12:30 and comes back as 14:30 there.
    return value.toUTC().toString(Qt::ISODateWithMs);
}

QVariant toColumn(const QDate& value)
{
    if (!value.isValid())
        return QVariant(QVariant::String);
    return value.toString(Qt::ISODate);
}

QVariant toColumn(const QByteArray& value)
{
    return value.isNull() ? QByteArray("") : value;
}

QVariant toColumn(const QStringList& value)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
}

QVariant toColumn(const QJsonObject& value)
{
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

QVariant toColumn(const QMap<double, double>& value)
{
    // JSON object keys can only be text, so each entry becomes a pair: 1.5 to 20 and 3 to 40 give
    // [[1.5,20],[3,40]].
    QJsonArray pairs;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        pairs.append(QJsonArray{it.key(), it.value()});
    return QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
}

QVariant toColumn(const QImage& value)
{
    // Starts empty but not null, so a null image is stored as empty bytes and not as NULL.
    QByteArray bytes("");
    if (!value.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        value.save(&buffer, "PNG");
    }
    return bytes;
}

QVariant toColumn(double value)
{
    // SQLite keeps no NaN; NULL stands for it and reads back as NaN.
    if (std::isnan(value))
        return QVariant(QVariant::Double);
    return value;
}

QVariant toColumn(bool value)
{
    // sqlTypeName() has no boolean type, so a truth value is stored as the integer 0 or 1.
    return QVariant(static_cast<qlonglong>(value ? 1 : 0));
}

namespace {

// The form toColumn stores every time in, "yyyy-MM-ddTHH:mm:ss.zzzZ" (UTC), read without the
// general parser; null for any other text, which the general parser reads as before.
QDateTime storedUtcTime(const QString& text)
{
    if (text.size() != 24)
        return QDateTime();
    const QChar* c = text.constData();
    if (c[4] != QLatin1Char('-') || c[7] != QLatin1Char('-') || c[10] != QLatin1Char('T') ||
        c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':') || c[19] != QLatin1Char('.') ||
        c[23] != QLatin1Char('Z'))
        return QDateTime();
    bool digits = true;
    // A non-digit only clears the flag and leaves a meaningless number, which the test after the
    // date and time are built rejects. The digits 0, 1, 0 give 10.
    auto number = [c, &digits](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const ushort u = c[i].unicode();
            if (u < '0' || u > '9')
                digits = false;
            value = value * 10 + int(u - '0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!digits || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime From<QDateTime>::get(const QVariant& v)
{
    if (v.isNull())
        return QDateTime();
    const QString text = v.toString();
    QDateTime time = storedUtcTime(text);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

QDate From<QDate>::get(const QVariant& v)
{
    if (v.isNull())
        return QDate();
    return QDate::fromString(v.toString(), Qt::ISODate);
}

QStringList From<QStringList>::get(const QVariant& v, QString* problem)
{
    QStringList list;
    const QJsonArray array = parseJson(v, true, problem).array();
    // An item that is not text becomes an empty string, so the list keeps its length.
    for (const QJsonValue& item : array)
        list.append(item.toString());
    return list;
}

QJsonObject From<QJsonObject>::get(const QVariant& v, QString* problem)
{
    return parseJson(v, false, problem).object();
}

QMap<double, double> From<QMap<double, double>>::get(const QVariant& v, QString* problem)
{
    QMap<double, double> map;
    const QJsonArray pairs = parseJson(v, true, problem).array();
    for (const QJsonValue& pair : pairs) {
        const QJsonArray entry = pair.toArray();
        // Entries without exactly two items are skipped, and a key that occurs twice keeps its
        // last value.
        if (entry.size() == 2)
            map.insert(entry.at(0).toDouble(), entry.at(1).toDouble());
    }
    return map;
}

QImage From<QImage>::get(const QVariant& v)
{
    // NULL and empty bytes both read back as a null image.
    const QByteArray bytes = v.toByteArray();
    if (bytes.isEmpty())
        return QImage();
    return QImage::fromData(bytes, "PNG");
}

} // namespace Values

} // namespace RecordStore::Database
