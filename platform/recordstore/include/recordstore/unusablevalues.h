#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace RecordStore::Database {

// Told of every stored row with a value its field cannot take (a number column holding text, a
// list that is no JSON), as the row is read; the row is read all the same and the field takes its
// default. Set by the program; none by default.
using UnusableValueHandler =
    std::function<void(const QString& table, const QUuid& id, const QString& reason)>;
void setUnusableValueHandler(UnusableValueHandler handler);
void reportUnusableValue(const QString& table, const QUuid& id, const QString& reason);

} // namespace RecordStore::Database
