#include "reports/report.h"

#include "cables/cable.h"
#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/pathguard.h"
#include "devices/task.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const char Tag[] = "[Report]:";

Db::ReportEntity* reportEntityFor(const Db::ReportEntity& entity)
{
    auto* copy = new Db::ReportEntity(entity);
    copy->setSemantic(DataContainerSemanticReport);
    return copy;
}

} // namespace

Report::Report(const Db::ReportEntity& entity, QObject* parent)
    : Report(reportEntityFor(entity), parent)
{}

// The container owns the entity; the report keeps its typed view of it.
Report::Report(Db::ReportEntity* ownedEntity, QObject* parent)
    : DataContainer(nullptr, ownedEntity, Data(), parent)
    , m_reportEntity(ownedEntity)
{}

Report::~Report() = default;

QUuid Report::taskId() const
{
    return m_reportEntity->isNull() ? QUuid() : m_reportEntity->taskId();
}

QDateTime Report::date() const
{
    return m_reportEntity->isNull() ? QDateTime() : m_reportEntity->creationTimestamp();
}

bool Report::pdfExists() const
{
    const PathGuard::Verdict verdict =
        PathGuard::checkStored(GlobalConfiguration::instance()->dataPath(), path());
    return verdict.allowed && !verdict.isLink &&
           QFileInfo(QDir(verdict.absolutePath).filePath(QStringLiteral("Report.pdf"))).isFile();
}

Task* Report::task() const
{
    return m_task;
}

bool Report::addTask(Task* task)
{
    if (!task) {
        qWarning() << Tag << "Task is 0!";
        return false;
    }
    if (m_task == task)
        return true;
    if (m_task) {
        qWarning() << Tag << "Only one task supported!";
        return false;
    }
    m_task = task;
    if (!m_reportEntity->isNull())
        m_reportEntity->setTaskId(task->entityId());
    return true;
}

bool Report::addCable(const Cable* cable)
{
    if (!cable || cable->id().isNull()) {
        qWarning() << Tag << "Datasource is 0!";
        return false;
    }
    m_cableId = cable->id();
    return true;
}

void Report::setText(const QString& text)
{
    ParameterHelper::setReportText(this, text);
}
