#pragma once

#include "recordstore/connection.h"
#include "recordstore/unusablevalues.h"

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace RecordStore::Database {

enum class ColumnType
{
    Text,
    Integer,
    Real,
    Blob
};

// How one field of a record class is kept in one column.
struct Column
{
    QString name;
    ColumnType type;
    std::function<QVariant(Ferra::Entities::Entity&)> read;
    // Sets the field from a stored value. Returns what is wrong with a value the field cannot
    // take (a number column holding text, a list that is no JSON), which leaves the field at its
    // default; empty when it can.
    std::function<QString(Ferra::Entities::Entity&, const QVariant&)> write;
};

// A record class and its table. The key column "id" holds the record's id as braced text.
struct TableMapping
{
    QString table;
    std::function<std::shared_ptr<Ferra::Entities::Entity>()> create;
    std::vector<Column> columns;
};

QString sqlTypeName(ColumnType type, Connection::Engine engine);

// Conversions between field values and column values. Ids are braced lower-case text, times are
// UTC ISO text with milliseconds, lists and maps are JSON text, images PNG bytes.
namespace Values {

QVariant toColumn(const QUuid& value);
QVariant toColumn(const QString& value);
QVariant toColumn(const QDateTime& value);
QVariant toColumn(const QDate& value);
QVariant toColumn(const QByteArray& value);
QVariant toColumn(const QStringList& value);
QVariant toColumn(const QJsonObject& value);
QVariant toColumn(const QMap<double, double>& value);
QVariant toColumn(const QImage& value);
QVariant toColumn(double value);
QVariant toColumn(bool value);

// What a stored value lacks to be read as a number; empty when it can be.
QString numberProblem(const QVariant& value);

template <class T>
std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, QVariant> toColumn(T value)
{
    return QVariant(static_cast<qlonglong>(value));
}

template <class T> struct From;

template <> struct From<QUuid>
{
    static QUuid get(const QVariant& v) { return QUuid(v.toString()); }
};
template <> struct From<QString>
{
    static QString get(const QVariant& v) { return v.toString(); }
};
template <> struct From<QDateTime>
{
    static QDateTime get(const QVariant& v);
};
template <> struct From<QDate>
{
    static QDate get(const QVariant& v);
};
template <> struct From<QByteArray>
{
    static QByteArray get(const QVariant& v) { return v.toByteArray(); }
};
template <> struct From<QStringList>
{
    // `problem`, when given, is told why a stored text is no JSON of the kind.
    static QStringList get(const QVariant& v, QString* problem = nullptr);
};
template <> struct From<QJsonObject>
{
    // `problem`, when given, is told why a stored text is no JSON of the kind.
    static QJsonObject get(const QVariant& v, QString* problem = nullptr);
};
template <> struct From<QMap<double, double>>
{
    // `problem`, when given, is told why a stored text is no JSON of the kind.
    static QMap<double, double> get(const QVariant& v, QString* problem = nullptr);
};
template <> struct From<QImage>
{
    static QImage get(const QVariant& v);
};
template <> struct From<double>
{
    static double get(const QVariant& v)
    {
        return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
    }
};
template <> struct From<bool>
{
    static bool get(const QVariant& v) { return v.toLongLong() != 0; }
};
template <class T> struct From
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "no column conversion");
    static T get(const QVariant& v) { return static_cast<T>(v.toLongLong()); }
};

template <class T> constexpr ColumnType columnType()
{
    if constexpr (std::is_same_v<T, double>)
        return ColumnType::Real;
    else if constexpr (std::is_same_v<T, QByteArray> || std::is_same_v<T, QImage>)
        return ColumnType::Blob;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return ColumnType::Integer;
    else
        return ColumnType::Text;
}

} // namespace Values

// Builds a table mapping of record class T from its getters and setters.
template <class T> class MappingBuilder
{
public:
    explicit MappingBuilder(const QString& table)
    {
        m_mapping.table = table;
        m_mapping.create = [] { return std::make_shared<T>(); };
    }

    // `get` and `set` are member functions or callables taking a T&.
    template <class V, class Get, class Set>
    MappingBuilder& column(const char* name, Get get, Set set)
    {
        Column column;
        column.name = QString::fromLatin1(name);
        column.type = Values::columnType<V>();
        column.read = [get](Ferra::Entities::Entity& record) {
            return Values::toColumn(static_cast<V>(std::invoke(get, static_cast<T&>(record))));
        };
        column.write = [set](Ferra::Entities::Entity& record, const QVariant& value) {
            QString problem;
            if constexpr (std::is_same_v<V, QJsonObject> || std::is_same_v<V, QStringList> ||
                          std::is_same_v<V, QMap<double, double>>) {
                std::invoke(set, static_cast<T&>(record), Values::From<V>::get(value, &problem));
            } else {
                if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>)
                    problem = Values::numberProblem(value);
                std::invoke(set, static_cast<T&>(record), Values::From<V>::get(value));
            }
            return problem;
        };
        m_mapping.columns.push_back(std::move(column));
        return *this;
    }

    TableMapping build() { return std::move(m_mapping); }

private:
    TableMapping m_mapping;
};

} // namespace RecordStore::Database
