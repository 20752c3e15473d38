#pragma once

#include "core/abstractmanager.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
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
    // Creates and stores a new report under the id (a fresh one for the null id); null when the
    // repository refuses it.
    Report* createReport(const QUuid& reportId);
    bool saveReport(Report* report);
    // The bytes of the registered report's PDF file, read from the database for this one use;
    // empty, with `error` naming the file, when it cannot be read.
    QByteArray reportFileData(const QUuid& reportId, QString* error = nullptr) const;

    // The overview repository holds a task-info record for the registered report.
    bool hasTaskInfo(const QUuid& reportId) const;
    bool createTaskInfo(const QUuid& reportId, const QString& softwareVersion,
                        const QString& systemType, const QString& serialNumber,
                        const QDateTime& calibrationDate);

    bool isPrinting() const { return m_printing; }
    bool isSharing() const { return m_sharing; }
    // The print and share engines are not part of this build: both only announce the request.
    void printReport(const QUuid& reportId);
    void shareReport(const QUuid& reportId);

signals:
    void printingChanged(bool printing);
    void printingProgressChanged(int progress);
    void sharingChanged(bool sharing);
    void sharingProgressChanged(int progress);
    void reportPrinted(const QUuid& reportUuid);
    void reportShared(const QUuid& reportUuid);
    void reportRemoving(const QUuid& reportId);
    void reportAdded(const QUuid& reportId);
    void taskCurrentReportChanged(const QUuid& taskId, const QUuid& reportId);

private:
    Db::DatabaseManager* m_databaseManager = nullptr;
    QHash<QUuid, Report*> m_reports;
    bool m_printing = false;
    bool m_sharing = false;
};
