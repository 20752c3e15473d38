/*
 * Gives PostgreSQL test runs databases of their own. Settings are read from the environment again
 * on each call, and administrative statements go through short-lived connections to the
 * maintenance database. A test either makes and drops databases itself or uses the one
 * process-wide name: processArguments picks it, prepareProcess creates the database and
 * finishProcess drops it. When PostgreSQL was not requested, these process-wide calls do nothing
 * and return 0 or empty values.
 */
#include "testpostgres.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>

namespace TestPostgres {

namespace {

// The pairs of CORVANE_TEST_PG_SERVER, keys lower case.
QHash<QString, QString> serverPairs()
{
    QHash<QString, QString> pairs;
    const QString text = qEnvironmentVariable("CORVANE_TEST_PG_SERVER");
    for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        // An entry without an equals sign, or with nothing before it, is dropped. Only the key is
        // trimmed and lowered: " Port=5999" is stored as port with 5999, while a value keeps its
        // spaces and any further equals signs.
        if (equals > 0)
            pairs.insert(pair.left(equals).trimmed().toLower(), pair.mid(equals + 1));
    }
    return pairs;
}

QSqlDatabase configured(const QString& connectionName, const QString& database)
{
    const Server given = server();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(given.host);
    // A missing or unreadable port arrives here as 0 and leaves the choice to the driver.
    if (given.port != 0)
        db.setPort(given.port);
    db.setUserName(given.user);
    if (!given.password.isEmpty())
        db.setPassword(given.password);
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    return db;
}

// Qt connection names are global to the process, so each administer call takes a new number
// instead of replacing a connection that is in use.
QAtomicInteger<int> adminCount(0);

// Runs one statement on the server's maintenance database.
bool administer(const QString& statement, QString* reason)
{
    const QString name =
        QStringLiteral("testpostgres-admin-%1").arg(adminCount.fetchAndAddRelaxed(1));
    bool done = false;
    {
        // The query and the handle must be gone before removeDatabase below, which otherwise warns
        // that the connection is still in use; hence the inner block.
        QSqlDatabase db = configured(name, QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery query(db);
            done = query.exec(statement);
            if (!done && reason)
                *reason = query.lastError().text();
        } else if (reason) {
            *reason = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QString& processDatabase()
{
    static QString name;
    return name;
}

// The 32 hex digits of a UUID are cut to 20, which makes 33 characters with the prefix, within
// PostgreSQL's limit of 63 bytes for a name.
QString freshName()
{
    // Lower case letters and digits only: the name goes into statements as it is.
    return QStringLiteral("corvane_test_") +
           QUuid::createUuid().toString(QUuid::Id128).left(20).toLower();
}

int skip(const QString& reason)
{
    std::printf("SKIP: PostgreSQL variant not run: %s\n", qPrintable(reason));
    std::fflush(stdout);
    return SkipCode;
}

} // namespace

Server server()
{
    const QHash<QString, QString> pairs = serverPairs();
    Server given;
    given.host = pairs.value(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    given.port = pairs.value(QStringLiteral("port")).toInt();
    given.user = pairs.value(QStringLiteral("uid"));
    given.password = pairs.value(QStringLiteral("pwd"));
    return given;
}

bool requested()
{
    return qEnvironmentVariable("CORVANE_TEST_DATABASE")
               .compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString unavailableReason()
{
    if (qEnvironmentVariableIsEmpty("CORVANE_TEST_PG_SERVER"))
        return QStringLiteral("no server given in CORVANE_TEST_PG_SERVER (./test.sh starts one)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("the Qt driver QPSQL is not installed");
    QString reason;
    if (!administer(QStringLiteral("SELECT 1"), &reason))
        return QStringLiteral("the server does not answer: ") + reason.trimmed();
    return QString();
}

QString createDatabase(QString* reason)
{
    const QString name = freshName();
    if (!administer(QStringLiteral("CREATE DATABASE %1").arg(name), reason))
        return QString();
    return name;
}

bool dropDatabase(const QString& name)
{
    // An empty name, as a failed createDatabase returns it, counts as dropped.
    if (name.isEmpty())
        return true;
    QString reason;
    const bool dropped =
        administer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), &reason);
    if (!dropped)
        qWarning("cannot drop the test database %s: %s", qPrintable(name), qPrintable(reason));
    return dropped;
}

QString connectionString(const QString& database)
{
    QString text;
    const QHash<QString, QString> pairs = serverPairs();
    for (const char* key : {"server", "port", "uid", "pwd"}) {
        const QString name = QString::fromLatin1(key);
        if (pairs.contains(name))
            text += name + QLatin1Char('=') + pairs.value(name) + QLatin1Char(';');
    }
    return text + QStringLiteral("db=%1;driver=postgresql;").arg(database);
}

QSqlDatabase open(const QString& connectionName, const QString& database)
{
    QSqlDatabase db = configured(connectionName, database);
    // The handle is returned even when opening failed, so a caller has to check isOpen.
    if (!db.open())
        qWarning("cannot open the test database %s: %s", qPrintable(database),
                 qPrintable(db.lastError().text()));
    return db;
}

QStringList processArguments()
{
    if (!requested())
        return {};
    if (processDatabase().isEmpty())
        processDatabase() = freshName();
    return {QStringLiteral("--db"), connectionString(processDatabase())};
}

QString processDatabaseName()
{
    return requested() ? processDatabase() : QString();
}

int prepareProcess()
{
    if (!requested())
        return 0;
    const QString reason = unavailableReason();
    if (!reason.isEmpty())
        return skip(reason);
    QString failure;
    // Keeps the name that processArguments already handed out; a new one is picked only when none
    // was chosen before.
    if (processDatabase().isEmpty())
        processDatabase() = freshName();
    if (!administer(QStringLiteral("CREATE DATABASE %1").arg(processDatabase()), &failure))
        return skip(QStringLiteral("cannot make a database: ") + failure.trimmed());
    return 0;
}

void finishProcess()
{
    if (!requested() || processDatabase().isEmpty())
        return;
    dropDatabase(processDatabase());
}

int checkAvailable()
{
    if (!requested())
        return 0;
    const QString reason = unavailableReason();
    return reason.isEmpty() ? 0 : skip(reason);
}

} // namespace TestPostgres
