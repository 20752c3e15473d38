/*
 * Defines the message table's four header texts, the first left blank, and two shared empty
 * values.
 */
#include "core/constants.h"

#include <QObject>

namespace Constants {

const QStringList messageTableHeaders{QString(), QObject::tr("Date"), QObject::tr("Title"),
                                      QObject::tr("Message")};

const QDateTime emptyDateTime;
const QString emptyString;

} // namespace Constants
