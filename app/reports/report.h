#pragma once

#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "db/reportentity.h"

#include <QDateTime>

// A report of a task, registered with the report manager.
class Report : public DataContainer
{
    Q_OBJECT
public:
    explicit Report(const Db::ReportEntity& entity, QObject* parent = nullptr);
    ~Report() override;

    ReportUuid uuid() const { return ReportUuid(entityId()); }
    const Db::ReportEntity& reportEntity() const { return *m_reportEntity; }
    QUuid taskId() const;
    QDateTime date() const;
    // "Report.pdf" exists in the report's folder below the data folder.
    bool pdfExists() const;

private:
    Report(Db::ReportEntity* ownedEntity, QObject* parent);

    Db::ReportEntity* m_reportEntity;
};
