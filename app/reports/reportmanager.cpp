#include "reports/reportmanager.h"

#include "db/databasemanager.h"
#include "db/reportrepository.h"
#include "reports/report.h"

#include <QDebug>

#include <algorithm>

namespace {
const char Tag[] = "[ReportManager]:";
} // namespace

ReportManager::ReportManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(5, parent)
    , m_databaseManager(databaseManager)
{}

ReportManager::~ReportManager()
{
    qDeleteAll(m_reports);
}

bool ReportManager::initialize()
{
    qDeleteAll(m_reports);
    m_reports.clear();
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!repository)
        return true;
    for (const Db::ReportEntity* entity : repository->reports())
        addReport(*entity);
    return true;
}

void ReportManager::shutdown() {}

void ReportManager::notificationAcknowledged(int) {}

Report* ReportManager::addReport(const Db::ReportEntity& entity)
{
    if (entity.isNull())
        return nullptr;
    if (Report* known = m_reports.value(entity.id()))
        return known;
    auto* report = new Report(entity);
    m_reports.insert(entity.id(), report);
    return report;
}

QList<Report*> ReportManager::reportsOfTask(const QUuid& taskId) const
{
    QList<Report*> result;
    for (Report* report : m_reports) {
        if (report->taskId() == taskId)
            result.append(report);
    }
    std::sort(result.begin(), result.end(), [](const Report* a, const Report* b) {
        return a->reportEntity().creationTimestamp() > b->reportEntity().creationTimestamp();
    });
    return result;
}

bool ReportManager::removeReport(const QUuid& reportId)
{
    Report* report = m_reports.value(reportId);
    if (!report) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return false;
    }
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!repository || !repository->removeReport(report->reportEntity()))
        return false;
    emit reportRemoving(reportId);
    m_reports.remove(reportId);
    delete report;
    return true;
}
