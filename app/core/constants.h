#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Values that exist for the whole run, made before main() runs. Texts passed through translation
// here stay in the source language: no translation is loaded yet at that time.
namespace Constants {

// Header texts of the operator's message table, in column order.
extern const QStringList messageTableHeaders;

// What the database layer's entity wrappers answer when they hold no entity.
extern const QDateTime emptyDateTime;
extern const QString emptyString;

} // namespace Constants
