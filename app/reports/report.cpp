#include "reports/report.h"

#include "data/data.h"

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
