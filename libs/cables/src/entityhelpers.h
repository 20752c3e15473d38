#pragma once

// Helpers shared by the entity classes. Not exported: they are no part of the library's
// interface.

#include <ferraentity/entitystate.h>

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Internal {

inline const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// Numbers compare with != so that NaN always counts as a change; everything else by equality.
template <typename T> bool storeIfDifferent(T& field, const T& value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!(field != value))
            return false;
    } else {
        if (field == value)
            return false;
    }
    field = value;
    return true;
}

// A weak link counts as empty once its target is gone.
template <typename T>
bool storeIfDifferent(std::weak_ptr<T>& field, const std::shared_ptr<T>& value)
{
    if (field.lock() == value)
        return false;
    field = value;
    return true;
}

// Lists of links are equal when they hold the same pointers in the same order.
template <typename T>
bool storeIfDifferent(QList<std::shared_ptr<T>>& field, const QList<std::shared_ptr<T>>& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

template <typename T>
bool appendIfAbsent(QList<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    if (!item || list.contains(item))
        return false;
    list.append(item);
    return true;
}

template <typename T>
bool removeFirst(QList<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    const int at = list.indexOf(item);
    if (at < 0)
        return false;
    list.removeAt(at);
    return true;
}

// JSON reading: a missing key or a value of another kind gives the default of its kind.
inline QString readText(const QJsonObject& json, const QString& key)
{
    return json.value(key).toString();
}

inline double readNumber(const QJsonObject& json, const QString& key)
{
    return json.value(key).toDouble(0.0);
}

inline int readInt(const QJsonObject& json, const QString& key)
{
    return json.value(key).toInt(0);
}

inline bool readBool(const QJsonObject& json, const QString& key)
{
    return json.value(key).toBool(false);
}

inline QUuid readId(const QJsonObject& json, const QString& key)
{
    return QUuid(json.value(key).toString());
}

inline QDate readDate(const QJsonObject& json, const QString& key)
{
    return QDate::fromString(json.value(key).toString(), DateFormat);
}

// JSON writing: ids braced and lower case, an invalid date as an empty text.
inline QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

inline QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(DateFormat) : QString();
}

inline QJsonObject header(const QUuid& id, const QString& classTag)
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), idText(id));
    json.insert(QStringLiteral("class"), classTag);
    return json;
}

// The JSON form of the entities that are only a name (owner, switchgear, termination).
template <typename T> std::shared_ptr<T> namedFromJson(const QJsonObject& json)
{
    auto entity = std::make_shared<T>();
    entity->SetId(readId(json, QStringLiteral("id")));
    entity->SetName(readText(json, QStringLiteral("name")));
    entity->SetEntityState(Ferra::Entities::Enumerations::EntityState::New);
    return entity;
}

template <typename T> QJsonObject namedToJson(T& entity, const QString& classTag)
{
    QJsonObject json = header(entity.Id(), classTag);
    json.insert(QStringLiteral("name"), entity.Name());
    return json;
}

} // namespace Cables::Entities::Internal
