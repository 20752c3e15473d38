#include "reports/reportmanager.h"

ReportManager::ReportManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(5, parent)
    , m_databaseManager(databaseManager)
{}

bool ReportManager::initialize()
{
    return true;
}

void ReportManager::shutdown() {}

void ReportManager::notificationAcknowledged(int) {}
