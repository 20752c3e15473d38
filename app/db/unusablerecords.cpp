/*
 * Logs each distinct problem with a stored row once and counts it for a later summary. Both
 * functions share one state behind a mutex: report adds to the count, notifyOperator takes it and
 * sets it back to zero, while the set of seen problems lasts for the whole run. Log calls are made
 * after the mutex is released.
 */
#include "db/unusablerecords.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <qxtlogger.h>

namespace Db {

namespace {

struct Reported
{
    QMutex mutex;
    // Every row and reason told of in this run: a row read again is not told of twice.
    QSet<QString> seen;
    int sinceNotice = 0;
};

Reported& reported()
{
    // Built on the first call, which C++ makes thread-safe, so it does not depend on the order in
    // which static objects are set up.
    static Reported instance;
    return instance;
}

} // namespace

void UnusableRecords::report(const QString& table, const QUuid& id, const QString& reason)
{
    Reported& state = reported();
    {
        QMutexLocker lock(&state.mutex);
        // The reason is part of the key: one row with two different reasons is logged twice and
        // adds 2 to the count.
        const QString key = table + QLatin1Char('\n') + id.toString() + QLatin1Char('\n') + reason;
        if (state.seen.contains(key))
            return;
        state.seen.insert(key);
        ++state.sinceNotice;
    }
    qxtLog->warning(QStringLiteral("[Database]"),
                    QStringLiteral("Stored record not usable: table %1, id %2: %3")
                        .arg(table, id.toString(QUuid::WithoutBraces), reason));
}

int UnusableRecords::notifyOperator()
{
    int count = 0;
    {
        Reported& state = reported();
        QMutexLocker lock(&state.mutex);
        // Reading and resetting under one lock loses no report; one that arrives later counts for
        // the next notice.
        count = state.sinceNotice;
        state.sinceNotice = 0;
    }
    if (count == 1)
        qxtLog->warning(QStringLiteral("[UI]"),
                        QCoreApplication::translate("UnusableRecords",
                                                    "1 stored record could not be read; see the "
                                                    "log"));
    else if (count > 1)
        qxtLog->warning(QStringLiteral("[UI]"),
                        QCoreApplication::translate("UnusableRecords",
                                                    "%1 stored records could not be read; see "
                                                    "the log")
                            .arg(count));
    return count;
}

} // namespace Db
