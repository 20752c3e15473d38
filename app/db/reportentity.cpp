/*
 * Wraps the records of a report and of its PDF file. The getters fetch the typed record and, when
 * there is none, log and return an empty value; the setters log and drop the change. A report
 * keeps its file in two places: its own map, which `files()` shows, and the record's file list,
 * which `fileIds()` reads and a save writes. `setFile` fills both together.
 */
#include "db/reportentity.h"

#include "pdmodel/pdfile.h"
#include "pdmodel/pdreport.h"

#include <QDebug>

namespace Db {

namespace {
const char* const ReportTag = "[Db::ReportEntity]:";
const char* const FileTag = "[Db::ReportFileEntity]:";
} // namespace

using Ferra::Entities::Enumerations::EntityState;
using PD::Entities::PdFile;
using PD::Entities::PdReport;

ReportFileEntity::ReportFileEntity(std::shared_ptr<PdFile> record)
    : AbstractEntity(std::move(record))
{}

ReportFileEntity::ReportFileEntity(const ReportFileEntity& other) = default;
ReportFileEntity& ReportFileEntity::operator=(const ReportFileEntity& other) = default;
ReportFileEntity::~ReportFileEntity() = default;

// Null when the wrapper was built without a record, which the constructor's default argument
// allows; the getters below therefore test the result before using it.
std::shared_ptr<PdFile> ReportFileEntity::fileRecord() const
{
    return typed<PdFile>();
}

QUuid ReportFileEntity::reportId() const
{
    const auto record = fileRecord();
    if (!record) {
        logNull(FileTag);
        return QUuid();
    }
    return record->ReportId();
}

QString ReportFileEntity::fileName() const
{
    const auto record = fileRecord();
    if (!record) {
        logNull(FileTag);
        return QString();
    }
    return record->FileName();
}

// Taken from the record's own size field, so it needs no file bytes in memory. A 0 can also mean
// that there is no record.
qint64 ReportFileEntity::size() const
{
    const auto record = fileRecord();
    if (!record) {
        logNull(FileTag);
        return 0;
    }
    return record->DataSize();
}

// The file map starts empty even if the record already lists files; only `setFile` fills it.
ReportEntity::ReportEntity(std::shared_ptr<PdReport> record)
    : DataContainerEntity(std::move(record))
{}

ReportEntity::ReportEntity(const QUuid& id)
    : DataContainerEntity(std::make_shared<PdReport>())
{
    // A null id is not written over the id the new record may already have.
    if (!id.isNull())
        entity()->SetId(id);
    // State New is what later sends the record to the insert list when the report is saved.
    entity()->SetEntityState(EntityState::New);
}

ReportEntity::ReportEntity(const ReportEntity& other) = default;
ReportEntity& ReportEntity::operator=(const ReportEntity& other) = default;
ReportEntity::~ReportEntity() = default;

std::shared_ptr<PdReport> ReportEntity::reportRecord() const
{
    return typed<PdReport>();
}

bool ReportEntity::operator==(const ReportEntity& other) const
{
    // With equal sizes, finding each of our files in the other map proves that both hold the same
    // ones, so one pass is enough.
    if (!DataContainerEntity::operator==(other) || m_files.size() != other.m_files.size())
        return false;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const auto theirs = other.m_files.constFind(it.key());
        // The end test comes first, because the iterator of a key that was not found must not be
        // dereferenced.
        if (theirs == other.m_files.cend() || !(theirs.value() == it.value()))
            return false;
    }
    return true;
}

QUuid ReportEntity::taskId() const
{
    const auto record = reportRecord();
    if (!record) {
        qWarning() << ReportTag << "Entity is Null!" << 117;
        return QUuid();
    }
    return record->TaskId();
}

void ReportEntity::setTaskId(const QUuid& id)
{
    if (const auto record = reportRecord())
        record->SetTaskId(id);
    else
        logNull(ReportTag);
}

QDateTime ReportEntity::creationTimestamp() const
{
    const auto record = reportRecord();
    if (!record) {
        qWarning() << ReportTag << "Entity is Null!" << 128;
        return QDateTime();
    }
    return record->CreationTimestamp();
}

void ReportEntity::setCreationTimestamp(const QDateTime& time)
{
    if (const auto record = reportRecord())
        record->SetCreationTimestamp(time);
    else
        logNull(ReportTag);
}

QString ReportEntity::recommendation() const
{
    const auto record = reportRecord();
    if (!record) {
        qWarning() << ReportTag << "Entity is Null!" << 54;
        return QString();
    }
    return record->Recommentation();
}

void ReportEntity::setRecommendation(const QString& text)
{
    if (const auto record = reportRecord())
        record->SetRecommentation(text);
    else
        logNull(ReportTag);
}

// Both refusals come before anything is cleared, so a failed call leaves the earlier file in
// place.
bool ReportEntity::setFile(const ReportFileEntity& file)
{
    if (!file.isValid()) {
        qWarning() << ReportTag << "ReportFileEntity has no id!";
        return false;
    }
    const auto record = reportRecord();
    if (!record) {
        logNull(ReportTag);
        return false;
    }
    m_files.clear();
    m_files.insert(file.id(), file);
    // Keeps the record's list in step with the map; without it a save would not see the new file.
    record->SetFiles({file.fileRecord()});
    return true;
}

// Reads the record's list and not the map, so it also gives ids for a report whose map was never
// filled.
QSet<QUuid> ReportEntity::fileIds() const
{
    QSet<QUuid> ids;
    if (const auto record = reportRecord()) {
        for (const auto& file : record->Files()) {
            if (file)
                ids.insert(file->Id());
        }
    }
    return ids;
}

} // namespace Db
