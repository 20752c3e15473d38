#pragma once

#include "db/datacontainerentity.h"

#include <QMap>
#include <QSet>

namespace PD::Entities {
class PdFile;
class PdReport;
} // namespace PD::Entities

namespace Db {

// The PDF file of a report.
class ReportFileEntity : public AbstractEntity
{
public:
    explicit ReportFileEntity(std::shared_ptr<PD::Entities::PdFile> record = nullptr);
    ReportFileEntity(const ReportFileEntity& other);
    ReportFileEntity& operator=(const ReportFileEntity& other);
    ~ReportFileEntity() override;

    QUuid reportId() const;
    QString fileName() const;
    // The size of the file's bytes as stored; the bytes themselves are read from the database
    // when they are used (`ReportRepository::reportFileData`).
    qint64 size() const;
    std::shared_ptr<PD::Entities::PdFile> fileRecord() const;
};

// A report of a task with its PDF file; a report has at most one file.
class ReportEntity : public DataContainerEntity
{
public:
    explicit ReportEntity(std::shared_ptr<PD::Entities::PdReport> record);
    // A new report record in state New; the id is kept unless it is null.
    explicit ReportEntity(const QUuid& id = QUuid());
    ReportEntity(const ReportEntity& other);
    ReportEntity& operator=(const ReportEntity& other);
    ~ReportEntity() override;

    // Same record, path and semantic, and files of the same records.
    bool operator==(const ReportEntity& other) const;
    bool operator!=(const ReportEntity& other) const { return !(*this == other); }

    QUuid taskId() const;
    void setTaskId(const QUuid& id);
    QDateTime creationTimestamp() const;
    void setCreationTimestamp(const QDateTime& time);
    QString recommendation() const;
    void setRecommendation(const QString& text);

    // Replaces the report's file.
    bool setFile(const ReportFileEntity& file);
    const QMap<QUuid, ReportFileEntity>& files() const { return m_files; }
    QSet<QUuid> fileIds() const;

    std::shared_ptr<PD::Entities::PdReport> reportRecord() const;

private:
    QMap<QUuid, ReportFileEntity> m_files;
};

} // namespace Db
