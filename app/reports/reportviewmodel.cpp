/*
 * Follows one report for display: it mirrors the recommendation text, keeps a view model for each
 * channel plot, and collects the PD events of the measurements so that a TDR plot can be built
 * from an event id. Data arrives through a chain of observers: the report observer announces
 * tasks, a task observer announces measurements, and a measurement observer announces the channels
 * whose events are gathered. Integer keys link the levels, and a slot that receives a key looks
 * its observer up again, so the maps must be filled before an observer is given its subject.
 * Changes requested while the report is busy are treated differently: text is held back until the
 * job ends, while adding or removing a plot is refused.
 */
#include "reports/reportviewmodel.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskobserver.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "data/timespan.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "reports/channelplotviewmodel.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "reports/reportobserver.h"
#include "viewmodels/channelplot.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDebug>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

const char Tag[] = "[ReportViewModel]:";

constexpr int PdEventSemantic = 10001;
constexpr int PdSemantic = 10002;
constexpr int ContainerParameters = 1;
constexpr int DeviceChannels = 2;
// Every system and user class and the sensitivity events; the selection mark is no class.
constexpr int TdrEventClasses = 383;

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// Null when no core context exists, so callers check the result before connecting or looking up a
// report.
ReportManager* reportManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->reportManager() : nullptr;
}

} // namespace

// The PD events known for one measurement. The view is the source and the container is rebuilt
// from it by refill, while addTdrPlot searches only the container. The map holds raw pointers, so
// whoever takes an entry out must delete it.
struct ReportViewModel::MeasurementContext
{
    QSharedPointer<PdEventChannelView> view;
    MappingEventContainer events;
};

// The signals are connected before setReport can be called, so whatever the observer announces for
// a report reaches the slots. Without a manager there is no busy signal, and held-back texts would
// not be written.
ReportViewModel::ReportViewModel(QObject* parent)
    : AbstractViewModel(parent)
    , m_reportObserver(new ReportObserver(-1, this))
{
    connect(m_reportObserver, &ReportObserver::parameterAdded, this,
            &ReportViewModel::onReportParameterAdded);
    connect(m_reportObserver, &ReportObserver::parameterRemoving, this,
            &ReportViewModel::onReportParameterRemove);
    connect(m_reportObserver, &ReportObserver::channelPlotAdded, this,
            &ReportViewModel::onReportChannelPlotAdded);
    connect(m_reportObserver, &ReportObserver::channelPlotRemove, this,
            &ReportViewModel::onReportChannelPlotRemove);
    connect(m_reportObserver, &ReportObserver::taskAdded, this,
            &ReportViewModel::onReportTaskAdded);
    connect(m_reportObserver, &ReportObserver::taskRemoved, this,
            &ReportViewModel::onReportTaskRemoved);
    m_reportObserver->addParameterFilter(ParameterSemanticReportText, -1, -1, ContainerParameters,
                                         DataContainerObserver::ReportParameter);
    if (ReportManager* manager = reportManager())
        connect(manager, &ReportManager::reportBusyChanged, this,
                &ReportViewModel::onReportBusyChanged);
}

ReportViewModel::~ReportViewModel()
{
    // The observers go before the contexts whose views they feed.
    qDeleteAll(m_measurementContexts);
    m_measurementContexts.clear();
    // Each key goes back to the pool together with its observer; the maps are the only record of
    // which keys are in use.
    for (auto it = m_measurementObservers.cbegin(); it != m_measurementObservers.cend(); ++it) {
        releaseObserverKey(it.key());
        delete it.value();
    }
    m_measurementObservers.clear();
    for (auto it = m_taskObservers.cbegin(); it != m_taskObservers.cend(); ++it) {
        releaseObserverKey(it.key());
        delete it.value();
    }
    m_taskObservers.clear();
    // Only the keys are returned here. The view models are children of this object and are deleted
    // by QObject.
    for (const int key : m_channelPlotViewModels.keys())
        releaseObserverKey(key);
}

// Nothing is read from the report here; text, plots and tasks come in through the slots connected
// in the constructor.
void ReportViewModel::setReport(Report* report)
{
    m_reportObserver->setReport(report);
}

// Null for an unknown key. The view model stays owned here and is already deleted when
// channelPlotViewModelRemoved is emitted, so a caller must not keep the pointer past the removal
// of the plot.
ChannelPlotViewModel* ReportViewModel::channelPlotViewModel(int key) const
{
    return m_channelPlotViewModels.value(key, nullptr);
}

// A null report, or one without a manager, counts as not busy.
bool ReportViewModel::isBusy(const Report* report) const
{
    const ReportManager* manager = report ? report->manager() : nullptr;
    return manager && manager->isReportBusy(report->uuid());
}

// Recommendation.

void ReportViewModel::onReportParameterAdded(ParameterKey parameterKey)
{
    Report* report = m_reportObserver->report();
    const QSharedPointer<Data> data = report ? report->data() : nullptr;
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter || parameter->parameterInfo().semantic != ParameterSemanticReportText ||
        m_recommendationView)
        return;
    // The first report text parameter wins; further ones are ignored until this view is released
    // in onReportParameterRemove.
    m_recommendationView =
        CoreContext::instance()->parameterViewRepository()->view(report, parameter, -1);
    if (!m_recommendationView)
        return;
    connect(m_recommendationView.data(), QOverload<int>::of(&ParameterView::dataChanged), this,
            &ReportViewModel::onRecommendationViewChanged);
    // dataChanged only covers later changes, so the text already present is fetched once by hand.
    onRecommendationViewChanged();
}

void ReportViewModel::onRecommendationViewChanged()
{
    if (!m_recommendationView)
        return;
    const QString text = m_recommendationView->data().toString();
    // Listeners hear only of real changes; without this check a notification that leaves the text
    // as it was would be passed on to them.
    if (text == m_recommendation)
        return;
    m_recommendation = text;
    emit recommendationChanged(m_recommendation);
}

void ReportViewModel::onReportParameterRemove(ParameterKey parameterKey)
{
    Report* report = m_reportObserver->report();
    const QSharedPointer<Data> data = report ? report->data() : nullptr;
    // The parameter must still be in the data at this point, since its semantic decides whether
    // the removal concerns the recommendation.
    const Parameter* parameter = data ? data->findParameter(parameterKey) : nullptr;
    if (!parameter || parameter->parameterInfo().semantic != ParameterSemanticReportText)
        return;
    m_recommendationView.reset();
    // Remembered before the text is cleared, so that an already empty recommendation raises no
    // signal.
    const bool changed = !m_recommendation.isEmpty();
    m_recommendation = QString();
    if (changed)
        emit recommendationChanged(QString());
}

// The comparison is with the text last entered here, not with the one last shown. While the report
// is busy, texts wait under its uuid and a newer one replaces the older: entering A and then AB
// during a job writes only AB, and it goes to that report even if another one is shown by then.
void ReportViewModel::setRecommendation(const QString& recommendation)
{
    if (recommendation == m_enteredRecommendation)
        return;
    m_enteredRecommendation = recommendation;
    Report* report = m_reportObserver->report();
    if (!report)
        return;
    if (isBusy(report)) {
        // The report is the worker's until the job ends; the newest text waits for that.
        m_pendingRecommendations.insert(report->uuid(), recommendation);
        return;
    }
    writeRecommendation(report, recommendation);
}

// Shared by the direct and the delayed path. A failed save is only logged; the text has been set
// on the report object by then.
void ReportViewModel::writeRecommendation(Report* report, const QString& recommendation)
{
    report->setText(recommendation);
    if (!report->save())
        qWarning() << Tag << "Recommendation of report" << report->uuid() << "could not be saved!";
}

void ReportViewModel::onReportBusyChanged(const QUuid& reportUuid, bool busy)
{
    if (busy || !m_pendingRecommendations.contains(reportUuid))
        return;
    // Looked up through the manager by uuid rather than taken from the report observer, because
    // the view may have moved on to another report during the job.
    ReportManager* manager = reportManager();
    Report* report = manager ? manager->findReport(reportUuid) : nullptr;
    // Taken out before the report is checked, so a text whose report is gone is dropped with a
    // warning instead of lingering in the map.
    const QString recommendation = m_pendingRecommendations.take(reportUuid);
    if (!report) {
        qWarning() << Tag << "Recommendation of report" << reportUuid
                   << "could not be saved! The report is gone.";
        return;
    }
    writeRecommendation(report, recommendation);
}

// Channel plot view models.

void ReportViewModel::onReportChannelPlotAdded(ChannelPlotUuid channelPlotUuid)
{
    Report* report = m_reportObserver->report();
    ChannelPlot* plot = report ? report->channelPlot(channelPlotUuid) : nullptr;
    if (!plot)
        return;
    if (m_channelPlotKeys.contains(channelPlotUuid)) {
        qWarning() << Tag << "ChannelPlot" << uuidText(channelPlotUuid) << "already contained!";
        return;
    }
    const int key = generateObserverKey();
    auto* viewModel = new ChannelPlotViewModel(plot, key, this);
    connect(viewModel, &ChannelPlotViewModel::changed, this,
            &ReportViewModel::channelPlotViewModelChanged);
    // Both maps are filled before the signal, so a receiver can call channelPlotViewModel with the
    // key straight away. The first map leads from plot to key, the second from key to view model.
    m_channelPlotKeys.insert(channelPlotUuid, key);
    m_channelPlotViewModels.insert(key, viewModel);
    emit channelPlotViewModelChanged(key);
}

void ReportViewModel::onReportChannelPlotRemove(ChannelPlotUuid channelPlotUuid)
{
    if (!m_channelPlotKeys.contains(channelPlotUuid)) {
        qWarning() << Tag << "ChannelPlot" << uuidText(channelPlotUuid) << "not contained!";
        return;
    }
    const int key = m_channelPlotKeys.take(channelPlotUuid);
    releaseObserverKey(key);
    // Deleted before the signal, so receivers can use the key only to identify what they have to
    // drop; it no longer resolves to a view model.
    delete m_channelPlotViewModels.take(key);
    emit channelPlotViewModelRemoved(key);
}

// Takes the key of the view model, not the id of the plot. Only the report is changed here; the
// maps and the view model are cleaned up in onReportChannelPlotRemove once the observer announces
// the removal.
void ReportViewModel::removePlot(int channelPlotViewModelKey)
{
    ChannelPlotViewModel* viewModel = m_channelPlotViewModels.value(channelPlotViewModelKey);
    if (!viewModel) {
        qWarning() << Tag << "channelPlotViewModelKey" << channelPlotViewModelKey
                   << "not contained!";
        return;
    }
    ChannelPlot* plot = viewModel->channelPlot();
    Report* report = m_reportObserver->report();
    if (!plot || !report)
        return;
    if (isBusy(report)) {
        qWarning() << Tag << "Report" << report->uuid() << "is busy!";
        return;
    }
    report->removeChannelPlot(plot->entityId());
}

// Tasks and measurements.

void ReportViewModel::onReportTaskAdded(QUuid taskUuid)
{
    Report* report = m_reportObserver->report();
    Task* task = report ? report->findTask(taskUuid) : nullptr;
    if (!task || m_taskKeys.contains(taskUuid))
        return;
    const int key = generateObserverKey();
    auto* observer = new TaskObserver(key, this);
    // Registered before the task is set, because onTaskMeasurementAdded finds the observer through
    // its key and would ignore a measurement announced earlier.
    m_taskKeys.insert(taskUuid, key);
    m_taskObservers.insert(key, observer);
    connect(observer, &TaskObserver::measurementAdded, this,
            &ReportViewModel::onTaskMeasurementAdded, Qt::UniqueConnection);
    connect(observer, &TaskObserver::measurementRemoving, this,
            &ReportViewModel::onTaskMeasurementRemoving, Qt::UniqueConnection);
    observer->setTask(task);
    // The filter is built from the measurements the task holds at this moment.
    QSet<DataContainer*> measurements;
    for (Measurement* measurement : task->measurementList())
        measurements.insert(measurement);
    observer->addMeasurementFilters(measurements);
}

void ReportViewModel::onReportTaskRemoved(QUuid taskUuid)
{
    if (!m_taskKeys.contains(taskUuid))
        return;
    const int key = m_taskKeys.take(taskUuid);
    releaseObserverKey(key);
    TaskObserver* observer = m_taskObservers.take(key);
    if (!observer)
        return;
    // Detached while its signals are still connected. The slot for removed measurements works from
    // the measurement uuid alone, so it does not matter that the observer has already left the
    // map.
    observer->setTask(nullptr);
    delete observer;
}

void ReportViewModel::onTaskMeasurementAdded(MeasurementUuid measurementUuid, int taskObserverKey)
{
    const TaskObserver* taskObserver = m_taskObservers.value(taskObserverKey, nullptr);
    const Task* task = taskObserver ? taskObserver->task() : nullptr;
    Measurement* measurement = task ? task->measurement(measurementUuid) : nullptr;
    // A measurement is followed once, even if it is announced again or by a second task observer.
    if (!measurement || m_measurementKeys.contains(measurementUuid))
        return;
    const int key = generateObserverKey();
    auto* observer = new DataContainerObserver(key, this);
    m_measurementKeys.insert(measurementUuid, key);
    m_measurementObservers.insert(key, observer);
    connect(observer, &DataContainerObserver::channelAdded, this,
            &ReportViewModel::onMeasurementChannelAdded);
    connect(observer, &DataContainerObserver::channelRemoving, this,
            &ReportViewModel::onMeasurementChannelRemove);
    observer->addChannelFilter(PdEventSemantic, -1, DeviceChannels);
    // The context has to exist before the container is set below, since onMeasurementChannelAdded
    // gives up when it finds none and the events would never be collected.
    if (!m_measurementContexts.contains(measurementUuid))
        m_measurementContexts.insert(measurementUuid, new MeasurementContext);
    observer->setDataContainer(measurement);
}

void ReportViewModel::onTaskMeasurementRemoving(MeasurementUuid measurementUuid)
{
    if (!m_measurementKeys.contains(measurementUuid))
        return;
    const int key = m_measurementKeys.take(measurementUuid);
    releaseObserverKey(key);
    if (DataContainerObserver* observer = m_measurementObservers.take(key)) {
        observer->setDataContainer(nullptr);
        delete observer;
    }
    // Releases the hold on the view and discards the collected events, so addTdrPlot no longer
    // finds them.
    delete m_measurementContexts.take(measurementUuid);
}

void ReportViewModel::onMeasurementChannelAdded(ChannelKey channelKey, int measurementObserverKey)
{
    const DataContainerObserver* observer =
        m_measurementObservers.value(measurementObserverKey, nullptr);
    DataContainer* measurement = observer ? observer->dataContainer() : nullptr;
    const QSharedPointer<Data> data = measurement ? measurement->data() : nullptr;
    const AbstractChannel* channel = data ? data->findChannel(channelKey) : nullptr;
    if (!channel || channel->semantic() != PdEventSemantic)
        return;
    MeasurementContext* context = m_measurementContexts.value(measurement->entityId(), nullptr);
    // One PD event channel per measurement is used; while a view is held, further channels are
    // ignored.
    if (!context || context->view)
        return;
    // The view is requested with the key of the measurement observer, and
    // onMeasurementPdEventViewChanged uses the key it receives to get back to the measurement.
    context->view = CoreContext::instance()->channelViewRepository()->pdEventChannelView(
        measurement, channelKey, measurementObserverKey);
    if (!context->view)
        return;
    connect(context->view.data(), &AbstractChannelView::dataChanged, this,
            &ReportViewModel::onMeasurementPdEventViewChanged, Qt::UniqueConnection);
    // Loads the events that exist already; later ones arrive through dataChanged.
    refill(context);
}

// Letting go of the view also frees the place for the next PD event channel added to the same
// measurement.
void ReportViewModel::onMeasurementChannelRemove(ChannelKey channelKey, int measurementObserverKey)
{
    const DataContainerObserver* observer =
        m_measurementObservers.value(measurementObserverKey, nullptr);
    DataContainer* measurement = observer ? observer->dataContainer() : nullptr;
    const QSharedPointer<Data> data = measurement ? measurement->data() : nullptr;
    const AbstractChannel* channel = data ? data->findChannel(channelKey) : nullptr;
    if (!channel || channel->semantic() != PdEventSemantic)
        return;
    if (MeasurementContext* context =
            m_measurementContexts.value(QUuid(channelKey.containerUuid), nullptr))
        context->view.reset();
}

void ReportViewModel::onMeasurementPdEventViewChanged(int measurementObserverKey)
{
    const DataContainerObserver* observer =
        m_measurementObservers.value(measurementObserverKey, nullptr);
    const DataContainer* measurement = observer ? observer->dataContainer() : nullptr;
    if (!measurement)
        return;
    if (MeasurementContext* context = m_measurementContexts.value(measurement->entityId(), nullptr))
        refill(context);
}

// Rebuilds the container from the view instead of adding to it. Without the clearing, each change
// of the view would add the events already held once more.
void ReportViewModel::refill(MeasurementContext* context)
{
    if (!context->view)
        return;
    context->events.clearEvents();
    context->events.setClassMask(TdrEventClasses);
    context->events.addEvents(*context->view);
    context->events.process(MappingEventContainer::AllPhases, false, false);
}

// TDR plots.

bool ReportViewModel::addTdrPlot(PdEventId pdEventId)
{
    if (m_measurementContexts.isEmpty())
        qWarning() << Tag << "No measurement context's found";
    PdEventData event;
    DataContainer* measurement = nullptr;
    for (auto it = m_measurementContexts.cbegin(); it != m_measurementContexts.cend(); ++it) {
        PdEventData candidate;
        if (!it.value()->events.event(pdEventId, &candidate) && candidate.isNull())
            continue;
        event = candidate;
        // Leads from the measurement uuid to its key, from there to the observer and on to the
        // container. A missing key becomes -1, which yields no observer and so no measurement.
        const DataContainerObserver* observer =
            m_measurementObservers.value(m_measurementKeys.value(it.key(), -1), nullptr);
        measurement = observer ? observer->dataContainer() : nullptr;
        break;
    }
    if (!measurement) {
        qWarning() << Tag << "Can't find measurement for" << pdEventId;
        return false;
    }
    const QSharedPointer<Data> data = measurement->data();
    if (!data) {
        qWarning() << Tag << "dataPtr is 0!";
        return false;
    }
    // The event itself carries only the key of its channel; the phase, which selects title, PD
    // channel and cable values below, comes from the channel.
    const AbstractChannel* eventChannel = data->findChannel(event.channelKey());
    if (!eventChannel) {
        qWarning() << Tag << "Can't find channel for pd events!";
        return false;
    }
    const int phase = eventChannel->channelInfo().phaseId;

    Report* report = m_reportObserver->report();
    if (!report)
        return false;
    // Refused rather than queued as the recommendation is; the caller learns of it from the return
    // value.
    if (isBusy(report)) {
        qWarning() << Tag << "Report" << report->uuid() << "is busy!";
        return false;
    }
    ChannelPlot* plot = report->addChannelPlot(ChannelPlot::TdrPlot);
    if (!plot)
        return false;
    // Kept because the plot is created before everything it needs is known; the failure paths
    // below use it to take the half-built plot out again.
    const ChannelPlotUuid plotUuid = plot->entityId();
    const GlobalConfiguration* config = GlobalConfiguration::instance();
    ParameterHelper::setChannelPlotTitle(plot, config->phaseName(phase));
    // The position is converted to the configured display unit and shown without decimals: 123.6
    // with the unit text m becomes 124 m.
    ParameterHelper::setChannelPlotAdditionalTitle(
        plot, QStringLiteral("%1 %2").arg(
                  QLocale().toString(config->metersToDisplayLength(event.position()), 'f', 0),
                  config->lengthUnitText()));
    // Keeps the id of the event with the plot, so the plot can be traced back to the event it was
    // made from.
    ParameterHelper::setChannelPlotUserData(plot, QVariant(pdEventId.id()));

    // The PD channel must share container, device and phase with the event channel; otherwise the
    // curve would not belong to the event that is marked in it.
    const DataContainerUuid container = eventChannel->key().containerUuid;
    const AbstractChannel* pdChannel = data->findChannel(eventChannel->key().deviceUuid, PdSemantic,
                                                         -1, phase, nullptr, &container);
    if (!pdChannel) {
        qWarning() << Tag << "Can't find pdChannel in measurement" << measurement->entityId();
        report->removeChannelPlot(plotUuid);
        return false;
    }

    // The span follows the cable the report was made for, never the task open elsewhere.
    const Task* owner = nullptr;
    // The task whose measurement list contains the event's measurement supplies the cable id,
    // which is then resolved among the cables of the report.
    for (const TaskObserver* observer : qAsConst(m_taskObservers)) {
        const Task* task = observer->task();
        if (task && task->measurement(measurement->entityId())) {
            owner = task;
            break;
        }
    }
    const Cable* cable = owner ? report->cable(owner->cableId()) : nullptr;
    if (!cable) {
        qWarning() << Tag << "Can't find cable of report" << report->uuid();
        report->removeChannelPlot(plotUuid);
        return false;
    }
    const double velocity = cable->velocity(phase);
    // Time for a pulse to run the length of the phase and back: length 800 and velocity 160 give 2
    // * 800 / 160 = 10. A velocity of zero would divide by zero, so the period becomes 0 and the
    // span shrinks to the two event times.
    const double period = velocity != 0.0 ? 2.0 * cable->phaseLength(phase) / velocity : 0.0;
    // The two times may come in either order; sorting them keeps the span from running backwards.
    const double lo = std::min(event.time(), event.secondTime());
    const double hi = std::max(event.time(), event.secondTime());
    // Shows at least one full period from the earlier time, with a fifth of a period as margin on
    // both sides. With period 10 and times 2 and 5 the span is 0 to 14, as 2 + 10 lies beyond 5;
    // with times 2 and 15 the later time decides and it is 0 to 17.
    plot->addChannel(measurement, pdChannel->key(),
                     Timespan(lo - 0.2 * period, std::max(hi, lo + period) + 0.2 * period));
    // For the event channel the span counts event indices, not time, and covers just this one
    // event: index 7 gives 7 to 8.
    plot->addChannel(measurement, eventChannel->key(), Timespan(event.index(), event.index() + 1));
    return true;
}
