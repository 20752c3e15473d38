#pragma once

// Shared by the cable record tests: an embedded database in a temporary folder that can be
// started again on the same file, a saboteur connection for failures the program must survive,
// and a capture of the log lines.

#include "db/databasemanager.h"

#include "recordstore/databaseconfig.h"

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

// One embedded database file; `start` opens it the way the program does at start-up.
class TestDatabase
{
public:
    TestDatabase() { RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path()); }
    ~TestDatabase() { m_manager.reset(); }

    bool start()
    {
        m_manager.reset();
        m_manager = std::make_unique<Db::DatabaseManager>(false, QString());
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
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "saboteur");
            db.setDatabaseName(file());
            ok = db.open();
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
        return execute({QStringLiteral("CREATE TRIGGER broken_%1_%2 BEFORE %2 ON %1 BEGIN "
                                       "SELECT RAISE(ABORT, 'injected failure'); END")
                            .arg(table, operation)});
    }

    int count(const QString& table, const QString& where = QString())
    {
        int result = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "counter");
            db.setDatabaseName(file());
            if (db.open()) {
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
    QTemporaryDir m_folder;
    std::unique_ptr<Db::DatabaseManager> m_manager;
};

} // namespace CableDbFixture
