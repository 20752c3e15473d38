#pragma once

// The PostgreSQL variant of a database test. ./test.sh starts a private server and gives its
// connection pairs in CORVANE_TEST_PG_SERVER (for example
// "server=127.0.0.1;port=5999;uid=corvane;"); CTest runs the labelled tests a second time with
// CORVANE_TEST_DATABASE=postgresql. Such a run works on databases of its own on that server, made
// for it and dropped after it, so that tests running at the same time never meet. Where no server
// is given or it does not answer, the run ends with SkipCode and the reason, which CTest reports as
// skipped.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace TestPostgres {

// The exit code CTest takes as "skipped" for these runs.
constexpr int SkipCode = 77;

// This run is the PostgreSQL variant.
bool requested();

// Why the variant cannot run here; empty when it can. Needs the application object.
QString unavailableReason();

// Makes an empty database of a name no other run uses; empty, with the reason, on failure.
QString createDatabase(QString* reason = nullptr);
// Drops it, closing whatever is still connected to it.
bool dropDatabase(const QString& name);

// The test server as CORVANE_TEST_PG_SERVER names it; port 0 when none is given.
struct Server
{
    QString host;
    int port = 0;
    QString user;
    QString password;
};
Server server();

// The program's connection string for that database ("--db").
QString connectionString(const QString& database);

// A connection of the test's own to that database, under the given Qt connection name, opened;
// remove it with QSqlDatabase::removeDatabase when done.
QSqlDatabase open(const QString& connectionName, const QString& database);

// For a test whose program reads its connection string from the command line: the arguments
// that point it at a database of its own (none when this is no PostgreSQL run). Its name is
// chosen at once, the database is made by prepareProcess once the application object exists.
QStringList processArguments();
// The name processArguments chose; empty when this is no PostgreSQL run. A test that reads the
// program's tables through a connection of its own opens it with open().
QString processDatabaseName();
// Makes the database that processArguments named. 0, or SkipCode after printing the reason.
int prepareProcess();
// Drops it; nothing when there is none.
void finishProcess();

// For a test with its own entry: 0 when it may run, or SkipCode after printing the reason. Needs
// the application object.
int checkAvailable();

} // namespace TestPostgres

// Entry of a test that runs on both databases (the test includes QtTest): a PostgreSQL run that
// cannot reach its server ends as skipped, before any test function runs.
#define CORVANE_DATABASE_TEST_MAIN(App, TestObject)                                                \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        App app(argc, argv);                                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        if (const int skipped = TestPostgres::checkAvailable())                                    \
            return skipped;                                                                        \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
