#pragma once

#include "pdmodel/pdrecord.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace PD::Entities {

// The PDF of a report, held in the database with the report it belongs to.
class PdFile : public PdRecord
{
public:
    PdFile();
    ~PdFile() override;

    const QUuid& ReportId() const { return m_reportId; }
    void SetReportId(const QUuid& id) { setField(m_reportId, id, 3); }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { setField(m_fileName, name, 4); }
    const QByteArray& Data() const { return m_data; }
    void SetData(const QByteArray& data) { setField(m_data, data, 5); }

private:
    QUuid m_reportId;
    QString m_fileName;
    QByteArray m_data;
};

} // namespace PD::Entities
