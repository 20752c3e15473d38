#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

// The thresholds of one equipment type as a rating threshold file (".rat") holds them, in
// coulomb.
struct RatingThresholds
{
    QUuid scope;
    double agedLower = 0.0;
    double agedUpper = 0.0;
    double newLower = 0.0;
    double newUpper = 0.0;

    bool operator==(const RatingThresholds& other) const;
};

// Rating threshold files: a UTF-8 JSON array with one object per equipment type, holding
// "scope" (the type's uuid in braces) and "agedValues" and "newValues", each with "lower" and
// "upper".
namespace RatingThresholdFile {

// An indented document of the entries in the order given.
QByteArray write(const QList<RatingThresholds>& entries);

// The file's entries, only when the whole file is one: a non-empty array of objects, each with
// a scope that names a uuid and four finite numbers. Otherwise false, with the reason naming the
// first bad element (counted from 1); extra keys are allowed.
bool read(const QByteArray& bytes, QList<RatingThresholds>* entries, QString* error);

} // namespace RatingThresholdFile
