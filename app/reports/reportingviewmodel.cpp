/*
 * Keeps the set of selected event ids in step with the mapping plot and passes the whole selection
 * on as a list of events, next to one visibility flag for each event class. A sensitivity level
 * goes into the IEC entity at once; the save follows directly or, while a job holds the report,
 * after the manager's busy signal. The manager and the repository are looked up at each use and
 * may be missing.
 */
#include "reports/reportingviewmodel.h"

#include "core/corecontext.h"
#include "db/databasemanager.h"
#include "db/overviewrepository.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/plotscreens/mappingplot.h"

#include <QDebug>

namespace {

ReportManager* reportManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->reportManager() : nullptr;
}

Db::OverviewRepository* overviewRepository()
{
    CoreContext* core = CoreContext::existingInstance();
    Db::DatabaseManager* database = core ? core->databaseManager() : nullptr;
    return database ? database->overviewRepository() : nullptr;
}

} // namespace

ReportingViewModel::ReportingViewModel()
    : QObject(nullptr)
{
    // Without a manager at this moment the busy signal is not connected later either.
    if (ReportManager* manager = reportManager())
        connect(manager, &ReportManager::reportBusyChanged, this,
                &ReportingViewModel::onReportBusyChanged);
}

ReportingViewModel::~ReportingViewModel() = default;

void ReportingViewModel::setMappingView(MappingPlot* mappingView)
{
    // The pointer is guarded: it turns null by itself when the plot is destroyed.
    m_mappingView = mappingView;
    if (!mappingView)
        return;
    connect(mappingView, &MappingPlot::eventsSelected, this,
            &ReportingViewModel::onMappingEventsSelected);
    connect(mappingView, &MappingPlot::eventsDeselected, this,
            &ReportingViewModel::onMappingEventsDeselected);
}

QList<UiMappingEvent> ReportingViewModel::selectedEvents() const
{
    QList<UiMappingEvent> events;
    // There is one entry per selected id, a default event when no plot is set. The order is that
    // of the set, so it means nothing.
    for (const int id : m_selectedEventIds)
        events.append(m_mappingView ? m_mappingView->eventById(id) : UiMappingEvent());
    return events;
}

void ReportingViewModel::onAcceptedEventsVisibilityChanged(bool visible)
{
    // The flag is set before the signal goes out, so a slot that asks the getter sees the new
    // value; the other visibility slots do the same.
    m_acceptedEventsVisible = visible;
    emit acceptedEventsVisibilityChanged(visible);
}

void ReportingViewModel::onRejectedEventsVisibilityChanged(bool visible)
{
    m_rejectedEventsVisible = visible;
    emit rejectedEventsVisibilityChanged(visible);
}

void ReportingViewModel::onUnknownEventsVisibilityChanged(bool visible)
{
    m_unknownEventsVisible = visible;
    emit unknownEventsVisibilityChanged(visible);
}

void ReportingViewModel::onUnlocalizedEventsVisibilityChanged(bool visible)
{
    m_unlocalizedEventsVisible = visible;
    emit unlocalizedEventsVisibilityChanged(visible);
}

void ReportingViewModel::onSensitivityEventsVisibilityChanged(bool visible)
{
    m_sensitivityEventsVisible = visible;
    emit sensitivityEventsVisibilityChanged(visible);
}

void ReportingViewModel::onMappingEventsSelected(QSet<int> eventIds)
{
    m_selectedEventIds.unite(eventIds);
    // Sends the whole selection, not just the added ids: with 3 selected and 7 added, the list
    // holds both.
    if (!m_selectedEventIds.isEmpty())
        emit eventsSelected(selectedEvents());
}

void ReportingViewModel::onMappingEventsDeselected(QSet<int> eventIds)
{
    const bool wasEmpty = m_selectedEventIds.isEmpty();
    m_selectedEventIds.subtract(eventIds);
    const bool isEmpty = m_selectedEventIds.isEmpty();
    // Sends the rest of the selection while something is left. From {3, 7}, deselecting 7 sends
    // the event of 3; deselecting 3 as well sends allEventsDeselected() instead. Deselecting from
    // an empty selection sends nothing.
    if ((wasEmpty || !isEmpty) && !isEmpty)
        emit eventsSelected(selectedEvents());
    if (!wasEmpty && isEmpty)
        emit allEventsDeselected();
}

void ReportingViewModel::setLevel(const QUuid& reportUuid, int phaseIndex, double sensitivityLevel)
{
    Db::OverviewRepository* repository = overviewRepository();
    if (!repository)
        return;
    Db::IecEntityPtr entity = repository->iecEntity(reportUuid, phaseIndex);
    // A new entity gets its report and phase before it is added; the level is then set in one
    // place for old and new.
    if (!entity) {
        entity = Db::IecEntityPtr::create();
        entity->setReportId(reportUuid);
        entity->setPhaseIndex(phaseIndex);
        repository->addIecEntity(entity);
    }
    entity->setSensitivityLevel(sensitivityLevel);
}

void ReportingViewModel::saveReport(const QUuid& reportUuid)
{
    ReportManager* manager = reportManager();
    Report* report = manager ? manager->findReport(reportUuid) : nullptr;
    if (!report || !report->save())
        qWarning() << "[ReportingViewModel]"
                   << "Report with " << reportUuid << "could not be saved!";
}

void ReportingViewModel::saveSensitivity(const QUuid& reportUuid, int phaseIndex,
                                         double sensitivityLevel)
{
    setLevel(reportUuid, phaseIndex, sensitivityLevel);
    const ReportManager* manager = reportManager();
    // A second level for the same phase replaces the waiting one. A report the manager doesn't
    // know is not held back but goes on to saveReport(), which logs the failure.
    if (manager && manager->findReport(reportUuid) && manager->isReportBusy(reportUuid)) {
        // The report is the worker's until the job ends; it is saved then.
        m_pendingSensitivities[reportUuid].insert(phaseIndex, sensitivityLevel);
        return;
    }
    saveReport(reportUuid);
}

void ReportingViewModel::onReportBusyChanged(const QUuid& reportUuid, bool busy)
{
    if (busy || !m_pendingSensitivities.contains(reportUuid))
        return;
    // Taking the levels out before the save means that a further busy signal finds nothing to
    // write twice.
    const QHash<int, double> levels = m_pendingSensitivities.take(reportUuid);
    // The job may have replaced the report's overviews meanwhile; the operator's level stays.
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        setLevel(reportUuid, it.key(), it.value());
    // One save covers the levels of all phases that were waiting.
    saveReport(reportUuid);
}
