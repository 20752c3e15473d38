#pragma once

#include "core/abstractmanager.h"

#include <QUuid>

namespace Db {
class DatabaseManager;
} // namespace Db

// Keeps the tasks and their folders below the data folder.
class TaskManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit TaskManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

signals:
    void taskAdded(const QUuid& id);

private:
    Db::DatabaseManager* m_databaseManager = nullptr;
};
