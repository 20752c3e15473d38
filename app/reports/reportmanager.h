#pragma once

#include "core/abstractmanager.h"

#include <QHash>
#include <QList>
#include <QUuid>

class Report;

namespace Db {
class DatabaseManager;
class ReportEntity;
} // namespace Db

// Keeps the reports of the tasks.
class ReportManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit ReportManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);
    ~ReportManager() override;

    // Registers every stored report.
    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // Registers a report of the report repository; the registered one when the id is known.
    Report* addReport(const Db::ReportEntity& entity);
    // The registered report of the id; null when unknown.
    Report* report(const QUuid& reportId) const { return m_reports.value(reportId); }
    // The registered reports of the task, newest first.
    QList<Report*> reportsOfTask(const QUuid& taskId) const;
    // Deletes the report's record; the report stays registered when that fails.
    bool removeReport(const QUuid& reportId);

signals:
    void reportRemoving(const QUuid& reportId);

private:
    Db::DatabaseManager* m_databaseManager = nullptr;
    QHash<QUuid, Report*> m_reports;
};
