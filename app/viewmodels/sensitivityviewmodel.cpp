/*
 * Keeps a panel's sensitivity level and measuring end in step with the open container, and queues
 * the jobs that filter a sensitivity measurement again. An observer reports parameters, each
 * accepted one gets a view, and the view's notices pass a key check before they become signals.
 * Writes go the other way, to the last matching parameter of the container. A level about to be
 * written is remembered first, by the panel's setter and by the filter settings alike, so that
 * older notices are held back until it arrives. Filter settings have to be set before applyFilter,
 * whose jobs work with them.
 */
#include "viewmodels/sensitivityviewmodel.h"

#include "core/corecontext.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "data/jobs/channelchangejobs.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/jobs/measurementjobs.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "data/timespan.h"
#include "devices/measurement.h"

#include <qxtlogger.h>

#include <limits>

namespace SensitivityCheck {

namespace {

const char Tag[] = "[SensitivityViewModel]:";

constexpr int LevelSemantic = 37;
constexpr int MeasuredAtSemantic = 51;
constexpr int ContainerAndDeviceParameters = 3;
constexpr int SensitivityMeasurement = 10;
constexpr int PdEventChannel = 10001;
constexpr int SensitivityChannel = 10011;

// A view's values reach this model queued from the worker: one posted before the model left
// its parameter (another measurement opened, the parameter removed) can still arrive, and
// carries that parameter's old value.
bool isViewOf(const QSharedPointer<ParameterView>& view, const ParameterKey& key)
{
    const QSharedPointer<Parameter> parameter = view ? view->parameter() : nullptr;
    return parameter && parameter->key() == key;
}

} // namespace

ModeWidgetViewModel::ModeWidgetViewModel(QObject* parent)
    : QObject(parent)
    , m_observer(new DataContainerObserver(-1, this))
{
    m_observer->addParameterFilter(LevelSemantic, ContainerAndDeviceParameters,
                                   DataContainerObserver::ReportParameter);
    m_observer->addParameterFilter(MeasuredAtSemantic, ContainerAndDeviceParameters,
                                   DataContainerObserver::ReportParameter);
    // No container is set yet at this point, so no parameter can be reported before both
    // connections exist.
    connect(m_observer, &DataContainerObserver::parameterAdded, this,
            [this](ParameterKey parameterKey, int) { addParameterView(parameterKey); });
    connect(m_observer, &DataContainerObserver::parameterRemoving, this,
            [this](ParameterKey parameterKey, int) { clearParameterView(parameterKey); });
}

ModeWidgetViewModel::~ModeWidgetViewModel() = default;

void ModeWidgetViewModel::setContainer(DataContainer* container)
{
    // Both levels belong to the container being left. An expectation carried over would hold back
    // the new container's level until a notice happened to match it, so they go before the
    // observer switches.
    m_expectedLevel.reset();
    m_shownLevel.reset();
    m_observer->setDataContainer(container);
}

// Null without a container, data or a match. The raw pointer keeps nothing alive, so callers use
// it at once and do not store it.
const Parameter* ModeWidgetViewModel::lastParameter(int semantic) const
{
    const DataContainer* container = m_observer->dataContainer();
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    if (!data)
        return nullptr;
    const QList<const Parameter*> parameters =
        qAsConst(*data).findParameters(ContainerAndDeviceParameters, semantic, -1);
    return parameters.isEmpty() ? nullptr : parameters.last();
}

// Without a level parameter nothing will be written, and a wait for its notice would not end. With
// 5 shown, expecting 10 arms the wait, while expecting 5 again arms none, since an unchanged value
// may bring no notice.
void ModeWidgetViewModel::expectLevel(double level)
{
    // The parameter's value belongs to the worker: what counts here is the level last shown.
    if (lastParameter(LevelSemantic) && (!m_shownLevel || *m_shownLevel != float(level)))
        m_expectedLevel = float(level);
}

bool ModeWidgetViewModel::shouldReprocessPdEvents(bool locked) const
{
    const DataContainer* container = m_observer->dataContainer();
    return container && container->semantic() == SensitivityMeasurement && !locked;
}

void ModeWidgetViewModel::addParameterView(ParameterKey parameterKey)
{
    DataContainer* container = m_observer->dataContainer();
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter)
        return;
    using Notify = void (ModeWidgetViewModel::*)(ParameterKey, ParameterInfo, QVariant, int);
    // The switch picks the member that holds the view and the handler that goes with it; the rest
    // of the method is the same for both semantics.
    QSharedPointer<ParameterView>* slot = nullptr;
    Notify notify = nullptr;
    switch (parameter->parameterInfo().semantic) {
    case LevelSemantic:
        slot = &m_levelView;
        notify = &ModeWidgetViewModel::notifySensitivityLevelChanged;
        break;
    case MeasuredAtSemantic:
        slot = &m_measuredAtView;
        notify = &ModeWidgetViewModel::notifyMeasuredAtChanged;
        break;
    default:
        return;
    }
    // A held slot is not replaced: another parameter of the same semantic gets no view as long as
    // the first one has it.
    if (*slot)
        return;
    *slot = CoreContext::instance()->parameterViewRepository()->view(container, parameter, -1);
    connect(slot->data(),
            QOverload<ParameterKey, ParameterInfo, QVariant, int>::of(&ParameterView::dataChanged),
            this, notify);
    // The view's first fill runs on the worker at once; when it came before the connection
    // above, its notice is lost, so the value is given from the event loop, as the notice would
    // have come. A view left by then sends nothing.
    if ((*slot)->data().isValid()) {
        // Key and info are copied because the parameter may be gone when the queued call runs. The
        // slot is captured by address instead, so the check sees the view held at that moment.
        const ParameterKey key = parameter->key();
        const ParameterInfo info = parameter->parameterInfo();
        QMetaObject::invokeMethod(
            this,
            [this, slot, notify, key, info] {
                if (isViewOf(*slot, key))
                    (this->*notify)(key, info, (*slot)->data(), -1);
            },
            Qt::QueuedConnection);
    }
}

void ModeWidgetViewModel::clearParameterView(ParameterKey parameterKey)
{
    // Removal may come after the parameter has left the store: the views know their own key.
    for (QSharedPointer<ParameterView>* view : {&m_levelView, &m_measuredAtView}) {
        // Only the view of this very key is dropped. The empty slot can then take another
        // parameter, and notices still queued from the old view fail the isViewOf check.
        if (*view && (*view)->parameter() && (*view)->parameter()->key() == parameterKey)
            view->reset();
    }
}

void ModeWidgetViewModel::notifySensitivityLevelChanged(ParameterKey paramKey,
                                                        ParameterInfo paramInfo, QVariant data, int)
{
    if (paramInfo.semantic != LevelSemantic || !isViewOf(m_levelView, paramKey))
        return;
    const double level = data.toDouble();
    if (m_expectedLevel) {
        // Both sides are compared as float, so a level such as 0.1 matches whether it comes back
        // in single or double precision. With 10 awaited, a late notice of 5 ends here and leaves
        // the shown level as it was; the notice of 10 ends the wait and is passed on.
        if (float(level) != *m_expectedLevel)
            return;
        m_expectedLevel.reset();
    }
    // Recorded before the signal, so that a slot which sets the same level again in response finds
    // it already shown and starts no new wait.
    m_shownLevel = float(level);
    emit sensitivityLevelChanged(level);
}

// Nothing is awaited for the measuring end: a notice that comes from the current view is passed
// on, even while a write is under way.
void ModeWidgetViewModel::notifyMeasuredAtChanged(ParameterKey paramKey, ParameterInfo paramInfo,
                                                  QVariant data, int)
{
    if (paramInfo.semantic == MeasuredAtSemantic && isViewOf(m_measuredAtView, paramKey))
        emit measuredAtChanged(data.toBool());
}

void ModeWidgetViewModel::writeLast(int semantic, const QVariant& value)
{
    // A parameter found implies a container, so dataContainer() needs no null check of its own
    // here.
    if (const Parameter* parameter = lastParameter(semantic))
        m_observer->dataContainer()->setParameterValue(parameter->key(), value);
}

void ModeWidgetViewModel::setSensitivityLevel(double level)
{
    // Comes before the write, so that the notice it causes is compared with this level and not
    // with one still awaited from an earlier call.
    expectLevel(level);
    writeLast(LevelSemantic, QVariant(level));
}

void ModeWidgetViewModel::setMeasuredAt(bool measuredAtFarEnd)
{
    writeLast(MeasuredAtSemantic, QVariant(measuredAtFarEnd));
}

SensitivityViewModel::SensitivityViewModel(QObject* parent)
    : QObject(parent)
    , m_modeViewModel(new ModeWidgetViewModel(this))
    , m_observer(new DataContainerObserver(-1, this))
{}

// The two observers are separate and must follow the same container: levels are written through
// the first, filters are applied through the second.
void SensitivityViewModel::setMeasurement(DataContainer* container)
{
    m_modeViewModel->setContainer(container);
    m_observer->setDataContainer(container);
}

void SensitivityViewModel::setFilterParameters(const QList<QPair<int, QVariant>>& settings)
{
    // The cast gives null for no container as well as for one that is not a Measurement. Returning
    // before the loop leaves no level awaited that nobody is going to write.
    auto* measurement = qobject_cast<Measurement*>(m_observer->dataContainer());
    if (!measurement)
        return;
    for (const auto& setting : settings) {
        if (setting.first == LevelSemantic)
            m_modeViewModel->expectLevel(setting.second.toDouble());
    }
    measurement->applySensitivityFilterSettings(settings);
}

void SensitivityViewModel::applyFilter()
{
    DataContainer* container = m_observer->dataContainer();
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    if (!data)
        return;
    const QList<const AbstractChannel*> events =
        qAsConst(*data).findChannels(ContainerAndDeviceParameters, PdEventChannel, -1);
    const QList<const AbstractChannel*> sensitivity =
        qAsConst(*data).findChannels(ContainerAndDeviceParameters, SensitivityChannel, -1);
    // Half a filter run would clear the events without showing anything new.
    if (events.isEmpty()) {
        qxtLog->warning(Tag, "No PD event channel found, the filter is not applied!");
        return;
    }
    if (sensitivity.isEmpty()) {
        qxtLog->warning(Tag, "No sensitivity channel found, the filter is not applied!");
        return;
    }
    DataContainerController* controller = container->controller();
    // Without a controller the jobs are still queued, with a null controllerData.
    const QSharedPointer<Data> controllerData =
        controller ? controller->controllerData() : QSharedPointer<Data>();
    CoreContext* core = CoreContext::instance();
    // The processing reads its settings from the controller's store, which took the values at
    // the start: the filter settings just set reach it first, or the check would be filtered
    // as before and its events, cleared here, never located again.
    core->addJob(new Jobs::MeasurementResetController(data, controllerData, false));
    // Queued before the refresh, so the old events are cleared ahead of it. The job gets the
    // channel's key, not the raw pointer found above.
    core->addJob(new Jobs::ChannelClearData(data, controllerData, events.first()->key(),
                                            SensitivityMeasurement));
    // The span covers every finite time. It starts at lowest() because min() is the smallest
    // positive normal double and would leave out zero and negative times.
    core->addJob(new Jobs::ChannelRefreshViews(
        data, controllerData, sensitivity.first()->key(),
        Timespan(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()), 0));
}

} // namespace SensitivityCheck
