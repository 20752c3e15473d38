#pragma once

#include "core/abstractmanager.h"

namespace Db {
class DatabaseManager;
} // namespace Db

// Keeps the reports of the tasks.
class ReportManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit ReportManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

private:
    Db::DatabaseManager* m_databaseManager = nullptr;
};
