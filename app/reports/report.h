#pragma once

#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "db/reportentity.h"

#include <QDateTime>
#include <QPointer>

// A report of a task, registered with the report manager.
class Cable;
class Task;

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

    // The report's single task; null until one is attached or after it was destroyed.
    Task* task() const;
    // Attaches the task and records its id; false for null or for a second, different task.
    bool addTask(Task* task);
    // The report covers this cable; false for null or a cable without id.
    bool addCable(const Cable* cable);
    QUuid cableId() const { return m_cableId; }
    // Stores the text in the report's "Report Text" parameter.
    void setText(const QString& text);

private:
    Report(Db::ReportEntity* ownedEntity, QObject* parent);

    Db::ReportEntity* m_reportEntity;
    QPointer<Task> m_task;
    QUuid m_cableId;
};
