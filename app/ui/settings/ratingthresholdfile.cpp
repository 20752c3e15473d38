/*
 * Converts rating thresholds to JSON text and back. Writing takes the entries as they are, while
 * reading checks the document step by step, from syntax through the array to each element, and
 * stops at the first problem. Both directions share the key constants, so a renamed key changes
 * them together. The caller's list is replaced only after the last element has passed.
 */
#include "ui/settings/ratingthresholdfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace {

const QString KeyScope = QStringLiteral("scope");
const QString KeyAged = QStringLiteral("agedValues");
const QString KeyNew = QStringLiteral("newValues");
const QString KeyLower = QStringLiteral("lower");
const QString KeyUpper = QStringLiteral("upper");

// QJsonObject keeps its keys sorted, so the order of the insert calls has no effect on the text
// written.
QJsonObject pair(double lower, double upper)
{
    QJsonObject object;
    object.insert(KeyLower, lower);
    object.insert(KeyUpper, upper);
    return object;
}

// Reads "lower" and "upper" of the pair under the key; false with the reason otherwise.
bool readPair(const QJsonObject& element, const QString& key, double* lower, double* upper,
              QString* reason)
{
    // An absent key gives an undefined value, which lets the message tell a missing pair from one
    // of the wrong type.
    const QJsonValue value = element.value(key);
    if (!value.isObject()) {
        *reason = QStringLiteral("\"%1\" is %2")
                      .arg(key, value.isUndefined() ? QStringLiteral("missing")
                                                    : QStringLiteral("no object"));
        return false;
    }
    const QJsonObject object = value.toObject();
    double* targets[] = {lower, upper};
    const QString names[] = {KeyLower, KeyUpper};
    for (int i = 0; i < 2; ++i) {
        const QJsonValue number = object.value(names[i]);
        if (number.isUndefined()) {
            *reason = QStringLiteral("\"%1\" missing in \"%2\"").arg(names[i], key);
            return false;
        }
        // A number in quotes fails here as well, since isDouble() looks at the JSON type and
        // converts nothing.
        if (!number.isDouble() || !std::isfinite(number.toDouble())) {
            *reason = QStringLiteral("\"%1\" in \"%2\" is not a number").arg(names[i], key);
            return false;
        }
        *targets[i] = number.toDouble();
    }
    return true;
}

} // namespace

// The doubles are compared exactly, without a tolerance.
bool RatingThresholds::operator==(const RatingThresholds& other) const
{
    return scope == other.scope && agedLower == other.agedLower && agedUpper == other.agedUpper &&
           newLower == other.newLower && newUpper == other.newUpper;
}

namespace RatingThresholdFile {

// read() accepts the result only if the list is not empty, each scope is a non-null uuid and the
// numbers are finite; an empty list is written as an empty array, which read() refuses.
QByteArray write(const QList<RatingThresholds>& entries)
{
    QJsonArray array;
    for (const RatingThresholds& entry : entries) {
        QJsonObject object;
        object.insert(KeyScope, entry.scope.toString());
        object.insert(KeyAged, pair(entry.agedLower, entry.agedUpper));
        object.insert(KeyNew, pair(entry.newLower, entry.newUpper));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool read(const QByteArray& bytes, QList<RatingThresholds>* entries, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON (%1 at offset %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    if (!document.isArray()) {
        *error = QStringLiteral("not a JSON array");
        return false;
    }
    const QJsonArray array = document.array();
    if (array.isEmpty()) {
        *error = QStringLiteral("an empty array");
        return false;
    }
    // Collected aside so that a failure halfway leaves the caller's list untouched.
    QList<RatingThresholds> result;
    result.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        QString reason;
        RatingThresholds entry;
        const QJsonValue value = array.at(i);
        if (!value.isObject()) {
            reason = QStringLiteral("not an object");
        } else {
            const QJsonObject element = value.toObject();
            const QJsonValue scope = element.value(KeyScope);
            // The chain ends at the first check that fails, so the reason describes one problem.
            // Text that is no uuid gives a null QUuid. The result of the last readPair() can be
            // dropped because a failure also fills the reason.
            if (scope.isUndefined())
                reason = QStringLiteral("\"scope\" is missing");
            else if (!scope.isString())
                reason = QStringLiteral("\"scope\" is not a text");
            else if ((entry.scope = QUuid(scope.toString())).isNull())
                reason = QStringLiteral("\"scope\" names no uuid");
            else if (readPair(element, KeyAged, &entry.agedLower, &entry.agedUpper, &reason))
                readPair(element, KeyNew, &entry.newLower, &entry.newUpper, &reason);
        }
        // An empty reason is the sign of a good element, so each failing branch has to set one.
        // With a number as its second element, an array fails with "element 2: not an object".
        if (!reason.isEmpty()) {
            *error = QStringLiteral("element %1: %2").arg(i + 1).arg(reason);
            return false;
        }
        result.append(entry);
    }
    *entries = result;
    return true;
}

} // namespace RatingThresholdFile
