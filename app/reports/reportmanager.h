#pragma once

#include "core/abstractmanager.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QUuid>

class Report;

namespace Db {
class DatabaseManager;
class ReportEntity;
} // namespace Db

// Owns every report of the database and is the one way to create, load, refresh, save and delete
// them; prepares the report logo and layout file at start-up and copies stored PDFs out.
class ReportManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit ReportManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);
    ~ReportManager() override;

    // Registers every stored report, then prepares the logo and the layout file.
    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;
    // Forgets every report (announced, then deleted later) and loads them again.
    void reload();

    // Registers a stored report whose task and cable exist; null otherwise.
    Report* addReport(const Db::ReportEntity& entity);
    // Creates and stores a new report under the id (a fresh one for the null id); null when the
    // repository refuses it.
    Report* createReport(const QUuid& reportId);
    // Also called by the print and share jobs on the worker thread.
    Report* report(const QUuid& reportId) const;
    Report* findReport(const QUuid& reportId) const { return report(reportId); }
    // Newest first.
    QList<Report*> reports() const;
    // The registered reports of the task, newest first.
    QList<Report*> reportsOfTask(const QUuid& taskId) const;
    QList<Report*> findReportsOfTask(const QUuid& taskId) const { return reportsOfTask(taskId); }
    // Deletes the report's record; the report stays registered when that fails.
    bool removeReport(const QUuid& reportId);
    // Whether the registered report may be removed on its own: only when no task of the registry
    // holds it any more (a task's report goes with its task) and no print or share job holds it.
    bool isReportDeletable(const QUuid& reportId) const;
    bool refreshReport(const QUuid& reportId);
    bool saveReport(Report* report);
    bool saveReportData(Report* report);
    // The bytes of the registered report's PDF file, read from the database for this one use;
    // empty, with `error` naming the file, when it cannot be read.
    QByteArray reportFileData(const QUuid& reportId, QString* error = nullptr) const;

    // The overview repository holds a task-info record for the registered report.
    bool hasTaskInfo(const QUuid& reportId) const;
    bool createTaskInfo(const QUuid& reportId, const QString& softwareVersion,
                        const QString& systemType, const QString& serialNumber,
                        const QDateTime& calibrationDate);

    // Copies the report's stored PDF to the target; the target path, or empty on failure. An
    // existing target is replaced only by a complete copy.
    QString exportReport(const QUuid& reportId, const QString& targetPath, bool replace,
                         bool silent);
    // A private copy of the report's stored PDF in the cache folder; empty on failure.
    QString temporaryPdfPath(const QUuid& reportId);
    // Saves the logo, no taller than the configured logo is wide, as the report logo.
    void updateLogo(const QString& logoFile);

    bool isPrinting() const { return m_printing; }
    int printProgress() const { return m_printProgress; }
    bool isSharing() const { return m_sharing; }
    // A queued or running print or share job holds the report: the GUI side must not touch it
    // until `reportBusyChanged` reports the job's end.
    bool isReportBusy(const QUuid& reportUuid) const { return m_busyReports.contains(reportUuid); }
    // Start a print or a share of the registered report on the background worker; a report that
    // a job holds is refused, and only one print runs at a time.
    void printReport(const QUuid& reportId);
    void shareReport(const QUuid& reportId);

signals:
    void printingChanged(bool printing);
    void printingProgressChanged(int progress);
    void sharingChanged(bool sharing);
    void sharingProgressChanged(int progress);
    void reportPrinted(const QUuid& reportUuid);
    void reportShared(const QUuid& reportUuid);
    void reportAdded(const QUuid& reportId);
    void reportRemoving(const QUuid& reportId);
    void taskCurrentReportChanged(const QUuid& taskUuid, const QUuid& reportUuid);
    void reportBusyChanged(const QUuid& reportUuid, bool busy);

public slots:
    void onPrintFinished(bool result, const QUuid& reportUuid, const QByteArray& pdfData);
    void onShareFinished(bool result, const QUuid& reportUuid);
    void onCsvCreationDone(bool result);
    void onVrbCreationDone(bool result);
    void setPrintProgess(int progress);
    void setShareProgess(int progress);

private:
    void loadReports();
    void prepareLogo();
    void prepareLayoutFile();
    QString exportFile(const QUuid& reportId, const QString& targetPath, bool replace, bool silent,
                       QFileDevice::Permissions permissions);
    void startPrint(const QUuid& reportId);
    void startShare(const QUuid& reportId);
    // Sets the report's date, stores its task's summary and saves it; false when it is gone.
    bool saveFinishedReport(const QUuid& reportUuid, bool dated);
    void setPrinting(bool printing);
    void setSharing(bool sharing);
    void setReportBusy(const QUuid& reportUuid, bool busy);

    Db::DatabaseManager* m_databaseManager = nullptr;
    QHash<QUuid, Report*> m_reports;
    // The table changes only in the GUI thread, under the write lock; the jobs read it from the
    // worker under the read lock.
    mutable QReadWriteLock m_reportsLock;
    bool m_printing = false;
    bool m_sharing = false;
    // Set while a finished print or share is saved: its job stored the section records already.
    bool m_sectionRecordsStored = false;
    QSet<QUuid> m_busyReports;
    // The report of the running print, and the number of shares that have not reported yet.
    QUuid m_printReportUuid;
    int m_pendingShares = 0;
    int m_printProgress = 0;
    int m_shareProgress = 0;
};
