#pragma once

#include "exchange/basenode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// A report as it travels in an exchange tree.
struct ReportRecord
{
    QUuid uuid;
    QDateTime createdAt;
    QString filePath;
    // The tasks the report belongs to.
    QList<QUuid> taskUuids;
};

class ReportNode : public BaseNode
{
public:
    explicit ReportNode(const ReportRecord& record = ReportRecord())
        : m_record(record)
    {}

    const ReportRecord& record() const { return m_record; }
    const QUuid& uuid() const { return m_record.uuid; }

private:
    ReportRecord m_record;
};
