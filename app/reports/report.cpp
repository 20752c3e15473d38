#include "reports/report.h"

#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/pathguard.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
