#pragma once

#include "pdmodel/pdrecord.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace PD::Entities {

// The PDF of a report, held in the database with the report it belongs to. A record read
// without its bytes knows their size; its bytes are read from the database when they are used.
class PdFile : public PdRecord
{
public:
    PdFile();
    ~PdFile() override;

    const QUuid& ReportId() const { return m_reportId; }
    void SetReportId(const QUuid& id) { setField(m_reportId, id, 3); }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { setField(m_fileName, name, 4); }
    // Empty on a record read without its bytes.
    const QByteArray& Data() const { return m_data; }
    void SetData(const QByteArray& data)
    {
        m_dataLoaded = true;
        m_dataSize = data.size();
        setField(m_data, data, 5);
    }

    bool IsDataLoaded() const { return m_dataLoaded; }
    qint64 DataSize() const { return m_dataSize; }
    // For the record store: the record was read without its bytes, which hold `size` bytes.
    void SetDataNotLoaded(qint64 size)
    {
        m_data.clear();
        m_dataSize = size;
        m_dataLoaded = false;
    }

private:
    QUuid m_reportId;
    QString m_fileName;
    QByteArray m_data;
    qint64 m_dataSize = 0;
    bool m_dataLoaded = true;
};

} // namespace PD::Entities
