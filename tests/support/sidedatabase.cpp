/*
 * Opens the database file under the fixed connection name "side", runs the statement and removes
 * the connection; a failed open or statement gives false.
 */
#include "sidedatabase.h"

#include "recordstore/databaseconfig.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

bool runSideStatement(const QString& databaseFolder, const QString& statement)
{
    const QString connection = QStringLiteral("side");
    bool ok = false;
    {
        // The inner block ends the query and the handle before removeDatabase, which warns when a
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(databaseFolder)
                               .filePath(QString::fromLatin1(
                                   RecordStore::Database::DatabaseConfig::DefaultFileName)));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
