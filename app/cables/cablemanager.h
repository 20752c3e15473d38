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

private:
    Db::DatabaseManager* m_databaseManager = nullptr;
};
