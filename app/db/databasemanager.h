#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace Db {

// The one object through which the program reaches its database. Until the record store is
// connected it only keeps the connection settings and its life-cycle state.
class DatabaseManager : public QObject
{
    Q_OBJECT
public:
    DatabaseManager(bool verrunMode, const QString& connectionString, QObject* parent = nullptr);

    bool init();
    bool reload();
    void shutdown();
    QHash<QString, QString> libraryVersions() const;

    bool isInitialized() const { return m_initialised; }

signals:
    void reloaded();

private:
    bool m_initialised = false;
    bool m_verrunMode = false;
    QString m_connectionString;
};

} // namespace Db
