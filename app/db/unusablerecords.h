#pragma once

#include <QString>
#include <QUuid>

namespace Db {

// Stored rows the program cannot use, found as it reads them: each is logged once per run at
// warning level with its table, its id and what is wrong, and after a load of the database the
// operator gets one message with how many there were. The rows stay as they are stored. Any
// thread.
class UnusableRecords
{
public:
    static void report(const QString& table, const QUuid& id, const QString& reason);
    // Tells the operator how many rows were reported since the last call, when there were any,
    // and starts counting afresh. Returns that number.
    static int notifyOperator();
};

} // namespace Db
