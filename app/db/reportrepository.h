#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/reportentity.h"

namespace Db {

// The reports of the stored tasks and their PDF files.
class ReportRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit ReportRepository(QObject* parent = nullptr);
    ~ReportRepository() override;

    void shutdown() override;
    // False when a collection is missing or a read failed.
    bool load() override;

    bool addReport(const ReportEntity& report);
    // Reads one report from the database; the cache is not touched.
    ReportEntity loadReport(const QUuid& id, bool* ok = nullptr);
    // With an empty list every cached report; valid until the next load or the removal.
    QList<ReportEntity*> reports(const QList<QUuid>& ids = {}) const;
    virtual QList<ReportEntity*> reportsOfTasks(const QList<QUuid>& taskIds = {}) const;
    bool saveReport(const ReportEntity& report);
    // The report's file rows and its row go in one transaction; `reportRemoved` follows the
    // commit.
    bool removeReport(const ReportEntity& report);
    virtual bool removeReportFiles(const ReportEntity& report);
    // The bytes of the report's file, read from the database now: the cache keeps only each
    // file's name and size, so that memory does not grow with the files. Empty, with `error`
    // naming the file, when the report has no file or its file cannot be read.
    QByteArray reportFileData(const ReportEntity& report, QString* error = nullptr) const;

signals:
    void reportRemoved(const QUuid& reportId);

private:
    // A valid report that the cache holds; logs the refusal otherwise.
    bool isCached(const ReportEntity& report, const char* missingText) const;

    EntityCache<ReportEntity> m_cache;
};

} // namespace Db
