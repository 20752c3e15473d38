#include "tablemapping.h"

#include <QJsonValue>

#include <cmath>

namespace RecordStore::Database {

QString sqlTypeName(ColumnType type, Connection::Engine engine)
{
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

namespace Values {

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
    QJsonArray pairs;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        pairs.append(QJsonArray{it.key(), it.value()});
    return QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
}

QVariant toColumn(const QImage& value)
{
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
    return QVariant(static_cast<qlonglong>(value ? 1 : 0));
}

QDateTime From<QDateTime>::get(const QVariant& v)
{
    if (v.isNull())
        return QDateTime();
    QDateTime time = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

QDate From<QDate>::get(const QVariant& v)
{
    if (v.isNull())
        return QDate();
    return QDate::fromString(v.toString(), Qt::ISODate);
}

QStringList From<QStringList>::get(const QVariant& v)
{
    QStringList list;
    const QJsonArray array = QJsonDocument::fromJson(v.toString().toUtf8()).array();
    for (const QJsonValue& item : array)
        list.append(item.toString());
    return list;
}

QJsonObject From<QJsonObject>::get(const QVariant& v)
{
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}

QMap<double, double> From<QMap<double, double>>::get(const QVariant& v)
{
    QMap<double, double> map;
    const QJsonArray pairs = QJsonDocument::fromJson(v.toString().toUtf8()).array();
    for (const QJsonValue& pair : pairs) {
        const QJsonArray entry = pair.toArray();
        if (entry.size() == 2)
            map.insert(entry.at(0).toDouble(), entry.at(1).toDouble());
    }
    return map;
}

QImage From<QImage>::get(const QVariant& v)
{
    const QByteArray bytes = v.toByteArray();
    if (bytes.isEmpty())
        return QImage();
    return QImage::fromData(bytes, "PNG");
}

} // namespace Values

} // namespace RecordStore::Database
