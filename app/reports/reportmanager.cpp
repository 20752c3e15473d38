#include "reports/reportmanager.h"

#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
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

Report* ReportManager::createReport(const QUuid& reportId)
{
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!repository)
        return nullptr;
    Db::ReportEntity entity(reportId.isNull() ? QUuid::createUuid() : reportId);
    entity.setCreationTimestamp(QDateTime::currentDateTime());
    if (m_reports.contains(entity.id()) || !repository->addReport(entity))
        return nullptr;
    auto* report = new Report(entity);
    m_reports.insert(entity.id(), report);
    emit reportAdded(entity.id());
    return report;
}

bool ReportManager::saveReport(Report* report)
{
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!report || !repository)
        return false;
    if (!repository->saveReport(report->reportEntity()))
        return false;
    if (!report->taskId().isNull())
        emit taskCurrentReportChanged(report->taskId(), report->entityId());
    return true;
}

QByteArray ReportManager::reportFileData(const QUuid& reportId, QString* error) const
{
    const Report* report = m_reports.value(reportId);
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!report || !repository) {
        const QString text = QStringLiteral("Can't find Report %1").arg(reportId.toString());
        qWarning().noquote() << Tag << text;
        if (error)
            *error = text;
        return QByteArray();
    }
    return repository->reportFileData(report->reportEntity(), error);
}

bool ReportManager::hasTaskInfo(const QUuid& reportId) const
{
    Db::OverviewRepository* overviews =
        m_databaseManager ? m_databaseManager->overviewRepository() : nullptr;
    return m_reports.contains(reportId) && overviews &&
           !overviews->taskInfoEntities(reportId).isEmpty();
}

bool ReportManager::createTaskInfo(const QUuid& reportId, const QString& softwareVersion,
                                   const QString& systemType, const QString& serialNumber,
                                   const QDateTime& calibrationDate)
{
    if (!m_reports.contains(reportId)) {
        qWarning() << Tag << "Failed to create task info for report: " << reportId
                   << " - no report found for this id!";
        return false;
    }
    Db::OverviewRepository* overviews =
        m_databaseManager ? m_databaseManager->overviewRepository() : nullptr;
    if (!overviews)
        return false;
    auto info = Db::TaskInfoEntityPtr::create();
    info->setId(QUuid::createUuid());
    info->setReportId(reportId);
    info->setSoftwareVersion(softwareVersion);
    info->setSystemType(systemType);
    info->setSerialNumber(serialNumber);
    info->setCalibrationDate(calibrationDate);
    return overviews->addTaskInfoEntity(info);
}

void ReportManager::printReport(const QUuid& reportId)
{
    if (!m_reports.contains(reportId)) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return;
    }
    emit reportPrinted(reportId);
}

void ReportManager::shareReport(const QUuid& reportId)
{
    if (!m_reports.contains(reportId)) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return;
    }
    emit reportShared(reportId);
}
