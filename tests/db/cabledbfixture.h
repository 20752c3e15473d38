#pragma once

// Shared by the cable record tests: a database (embedded in a temporary folder, or on the
// PostgreSQL test server in that run) that can be started again on the same data, a saboteur
// connection for failures the program must survive, and a capture of the log lines.

#include "db/databasemanager.h"

#include "recordstore/databaseconfig.h"
#include "testpostgres.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace CableDbFixture {

// Collects every log line while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    bool contains(const QString& part) const
    {
        for (const QString& line : lines()) {
            if (line.contains(part))
                return true;
        }
        return false;
    }

private:
    QtMessageHandler m_previous;
};

// One database: an embedded file in a temporary folder, or in the PostgreSQL run a database of
// its own on the test server. `start` opens it the way the program does at start-up.
class TestDatabase
{
public:
    TestDatabase()
    {
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path());
        if (TestPostgres::requested()) {
            QString reason;
            m_serverDatabase = TestPostgres::createDatabase(&reason);
            if (m_serverDatabase.isEmpty())
                qWarning() << "no test database on the server:" << reason;
        }
    }
    ~TestDatabase()
    {
        m_manager.reset();
        if (!m_serverDatabase.isEmpty())
            TestPostgres::dropDatabase(m_serverDatabase);
    }

    bool onServer() const { return TestPostgres::requested(); }

    bool start()
    {
        m_manager.reset();
        if (onServer() && m_serverDatabase.isEmpty())
            return false;
        m_manager = std::make_unique<Db::DatabaseManager>(
            false, onServer() ? TestPostgres::connectionString(m_serverDatabase) : QString());
        return m_manager->init();
    }
    Db::DatabaseManager& manager() { return *m_manager; }

    QString file() const
    {
        return m_folder.filePath(
            QString::fromLatin1(RecordStore::Database::DatabaseConfig::DefaultFileName));
    }

    // Runs statements on a connection of its own, as another program would.
    bool execute(const QStringList& statements)
    {
        bool ok = true;
        {
            QSqlDatabase db = open(QStringLiteral("saboteur"));
            ok = db.isOpen();
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (ok && !query.exec(statement)) {
                    qWarning() << "saboteur:" << statement << query.lastError().text();
                    ok = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("saboteur"));
        return ok;
    }

    // Makes every `operation` (INSERT, UPDATE or DELETE) on `table` fail from now on.
    bool breakWrites(const QString& table, const QString& operation)
    {
        if (!onServer())
            return execute({QStringLiteral("CREATE TRIGGER broken_%1_%2 BEFORE %2 ON %1 BEGIN "
                                           "SELECT RAISE(ABORT, 'injected failure'); END")
                                .arg(table, operation)});
        return execute({QStringLiteral("CREATE OR REPLACE FUNCTION injected_failure() RETURNS "
                                       "trigger AS $$ BEGIN RAISE EXCEPTION 'injected failure'; "
                                       "END $$ LANGUAGE plpgsql"),
                        QStringLiteral("CREATE TRIGGER broken_%1_%2 BEFORE %2 ON %1 FOR EACH ROW "
                                       "EXECUTE FUNCTION injected_failure()")
                            .arg(table, operation)});
    }

    // Lets those writes work again.
    bool mendWrites(const QString& table, const QString& operation)
    {
        return execute(
            {onServer() ? QStringLiteral("DROP TRIGGER broken_%1_%2 ON %1").arg(table, operation)
                        : QStringLiteral("DROP TRIGGER broken_%1_%2").arg(table, operation)});
    }

    int count(const QString& table, const QString& where = QString())
    {
        int result = -1;
        {
            QSqlDatabase db = open(QStringLiteral("counter"));
            if (db.isOpen()) {
                QSqlQuery query(db);
                const QString condition = where.isEmpty() ? QString() : " WHERE " + where;
                if (query.exec("SELECT COUNT(*) FROM " + table + condition) && query.next())
                    result = query.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("counter"));
        return result;
    }

private:
    QSqlDatabase open(const QString& name)
    {
        if (onServer())
            return TestPostgres::open(name, m_serverDatabase);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file());
        db.open();
        return db;
    }

    QTemporaryDir m_folder;
    QString m_serverDatabase;
    std::unique_ptr<Db::DatabaseManager> m_manager;
};

} // namespace CableDbFixture
