#pragma once

#include "pdmodel/pdfile.h"
#include "pdmodel/pdrecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <vector>

namespace PD::Entities {

// A report of a task. Its files are held as objects only; each file names its report by id.
class PdReport : public PdRecord
{
public:
    using FileList = std::vector<std::shared_ptr<PdFile>>;

    PdReport();
    ~PdReport() override;

    const QUuid& TaskId() const { return m_taskId; }
    void SetTaskId(const QUuid& id) { setField(m_taskId, id, 3); }
    const QDateTime& CreationTimestamp() const { return m_creationTimestamp; }
    void SetCreationTimestamp(const QDateTime& time) { setField(m_creationTimestamp, time, 4); }
    const QString& Recommentation() const { return m_recommendation; }
    void SetRecommentation(const QString& text) { setField(m_recommendation, text, 5); }
    const FileList& Files() const { return m_files; }
    void SetFiles(const FileList& files) { setField(m_files, files, 6); }

private:
    QUuid m_taskId;
    QDateTime m_creationTimestamp;
    QString m_recommendation;
    FileList m_files;
};

} // namespace PD::Entities
