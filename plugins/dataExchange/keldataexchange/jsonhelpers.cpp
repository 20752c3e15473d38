#include "jsonhelpers.h"

#include <QDebug>
#include <QFile>
#include <QJsonParseError>

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm");

} // namespace

namespace JsonHelpers {

bool readJsonFile(const QString& filePath, QJsonDocument& document)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "[JsonHelpers]: " << file.errorString();
        return false;
    }
    const QByteArray content = file.readAll();
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        document = QJsonDocument();
        qCritical().noquote() << "[JsonHelpers]: " << error.errorString();
        return false;
    }
    document = parsed;
    return true;
}

QString dateTimeToString(const QDateTime& dateTime)
{
    return dateTime.isValid() ? dateTime.toString(DateTimeFormat) : QString();
}

QString dateToString(const QDate& date)
{
    return date.isValid() ? date.toString(DateFormat) : QString();
}

QJsonArray array(const QJsonObject& object, const QString& key)
{
    return object.value(key).toArray();
}

bool readDate(const QJsonObject& object, const QString& key, QDate& date)
{
    if (!object.contains(key))
        return true;
    date = QDate::fromString(object.value(key).toString(), DateFormat);
    return date.isValid();
}

bool readDateTime(const QJsonObject& object, const QString& key, QDateTime& dateTime)
{
    if (!object.contains(key))
        return true;
    dateTime = QDateTime::fromString(object.value(key).toString(), DateTimeFormat);
    if (dateTime.isValid())
        dateTime.setTimeSpec(Qt::LocalTime);
    return dateTime.isValid();
}

bool readUuid(const QJsonObject& object, const QString& key, QUuid& result)
{
    uuid(object, key, result);
    return !result.isNull();
}

void uuid(const QJsonObject& object, const QString& key, QUuid& result)
{
    result = QUuid(object.value(key).toString());
}

} // namespace JsonHelpers
