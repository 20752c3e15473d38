#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

// The text forms of the exchange document in one place, so that its writer and its readers
// agree: dates "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm" in local time, UUIDs in braces.
namespace JsonHelpers {

// Reads the file whole and parses it; false, with a critical log line naming the problem, when
// the file cannot be opened or is no JSON. An array at the top level reads successfully.
bool readJsonFile(const QString& filePath, QJsonDocument& document);

// Empty for an invalid value, so that writers leave the member out.
QString dateTimeToString(const QDateTime& dateTime);
QString dateToString(const QDate& date);

// The member as an array; empty when it is missing or no array.
QJsonArray array(const QJsonObject& object, const QString& key);

// True, leaving the value untouched, when the member is missing; otherwise whether its text
// parses. A member that is no text reads as the empty text.
bool readDate(const QJsonObject& object, const QString& key, QDate& date);
bool readDateTime(const QJsonObject& object, const QString& key, QDateTime& dateTime);

// The member's text as a UUID, in either letter case, with or without braces; the null UUID when
// it is missing or no UUID. True when the UUID is not null.
bool readUuid(const QJsonObject& object, const QString& key, QUuid& uuid);
void uuid(const QJsonObject& object, const QString& key, QUuid& uuid);

} // namespace JsonHelpers
