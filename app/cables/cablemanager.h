#pragma once

#include "cables/abstractcabledatasource.h"
#include "core/abstractmanager.h"

#include <QUuid>

namespace Db {
class DatabaseManager;
} // namespace Db

// Keeps the cables of the database and their model objects; the program's cable registry.
class CableManager : public AbstractManager, public AbstractCableDataSource
{
    Q_OBJECT
public:
    explicit CableManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

signals:
    void cableAdded(const QUuid& id);

public slots:
    // Discards every cable object and registers the database's cables anew; pointers taken
    // before are invalid afterwards, holders look the cables up again by id.
    void reload();

private:
    void loadCables();

    Db::DatabaseManager* m_databaseManager = nullptr;
};
