/*
 * Runs the sensitivity check screen: it starts, cancels, saves and filters the current measurement
 * and keeps the controls in step with the devices. The constructor sets up the sidebar at once and
 * queues the plot, the device panels and the set-up panel in m_parts, so the slots either call
 * ensureBuilt first or test a part for null before using it. Device changes go from the observer
 * through updateControlWidget to the control panel. That panel's own state comes back through
 * configureFilterButton, which sets m_running and the Filter button.
 */
#include "ui/measurement/sensitivity.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/parameterfilter.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterviewmodel.h"
#include "data/timespan.h"
#include "devices/devicemanager.h"
#include "devices/deviceobserver.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebarmenu.h"
#include "ui/measurement/devicepanels.h"
#include "ui/measurement/partqueue.h"
#include "ui/measurement/phaseselectionwidget.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/plotscreens/plotpresets.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/sensitivityviewmodel.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <limits>

#include <qxtlogger.h>

namespace SensitivityCheck {

namespace {

constexpr int PdDevice = 1;
constexpr int ControlPanel = 2;
constexpr int OverflowSemantic = 7;
constexpr int PdEventsSemantic = 10001;
constexpr int AnyOrigin = 3;
constexpr int SensitivityCheckKind = 10;

TaskController* taskController()
{
    return CoreContext::instance()->taskController();
}

} // namespace

Sensitivity::Sensitivity(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                         QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_parts(new PartQueue(this))
    , m_selections(new DevicePhaseSelections(
          [this](const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid) {
              setPhaseMappingOnDevice(mapping, uuid);
          },
          this))
    , m_sidebarScrollLayout(sidebarScroll)
    , m_deviceObserver(new DeviceObserver(this))
    , m_viewModel(new SensitivityViewModel(this))
    , m_parameterViewModel(new ParameterViewModel(this))
    , m_controlWidget(new CalibrationControlWidget(1, sidebarBottomArea()))
{
    m_contentLayout = new QVBoxLayout(contentWidget());
    setTitle(QStringLiteral("Sensitivity Check"));

    // The three signals can share one slot because updateControlWidget reads the combined state
    // from the observer afresh.
    connect(m_deviceObserver, &DeviceObserver::connectionChanged, this,
            &Sensitivity::updateControlWidget);
    connect(m_deviceObserver, &DeviceObserver::measurementChanged, this,
            &Sensitivity::updateControlWidget);
    connect(m_deviceObserver, &DeviceObserver::openAndStartableChanged, this,
            &Sensitivity::updateControlWidget);

    TaskController* controller = taskController();
    // A missing measurement is only logged; onCurrentMeasurementChanged supplies one when it
    // arrives.
    if (Measurement* measurement = controller->currentMeasurement())
        m_viewModel->setMeasurement(measurement);
    else
        qxtLog->warning(QStringLiteral("[Sensitivity]"),
                        QStringLiteral("SensitivityViewModel was instantiated without a "
                                       "measurement!"));
    connect(controller, &TaskController::currentMeasurementChanged, this,
            &Sensitivity::onCurrentMeasurementChanged);
    connect(m_parameterViewModel, &ParameterViewModel::parameterChanged, this,
            &Sensitivity::onParameterChanged);

    // Has to come before the parts run: it adds the stretch above which they insert their panels.
    setupSidebar();

    // Each part is a pass of its own: made together they held the first paint for several
    // frames.
    m_parts->add([this] { makeTdrPlot(); });
    // Every HV source offers a control panel, so only PD devices get a panel here.
    for (ManagedDevice* device : devicesOfCurrentTask()) {
        // Both conditions are needed to skip a device, so one of another kind without a control
        // panel still gets a panel here. setupSidebar observes exactly the same devices.
        if (device->deviceSemantic() != PdDevice && device->hasWidget(ControlPanel))
            continue;
        // The device may be deleted before its turn comes. The guard is then null and the panel is
        // left out, while the part after it needs only the copied uuid.
        QPointer<ManagedDevice> guard(device);
        const ManagedDeviceUuid uuid = device->uuid();
        m_parts->add([this, guard] {
            if (guard)
                makeDevicePanel(guard);
        });
        // Queued behind the panel's part, so the panel has had its turn when the held mapping is
        // applied.
        m_parts->add([this, uuid] { m_selections->applyHeld(uuid); });
    }
    m_parts->add([this] { makeModeWidget(); });
    // Connecting after the parts were added misses nothing, since add only schedules them and the
    // first one runs in a later pass of the event loop.
    connect(m_parts, &PartQueue::done, this, &Sensitivity::built);
}

Sensitivity::~Sensitivity()
{
    m_filterFingerprint.clear();
}

// Returns false when called while a part is being made, for example one that waits in a dialog,
// because finish then does nothing. Callers that go on to use the parts must check the result.
bool Sensitivity::ensureBuilt() const
{
    m_parts->finish();
    return m_parts->isDone();
}

bool Sensitivity::isBuilt() const
{
    return m_parts->isDone();
}

// May still return null if a part is being made at the time, as the result of ensureBuilt is not
// checked here. The same holds for modeWidget.
TdrPlot* Sensitivity::tdrPlot() const
{
    ensureBuilt();
    return m_tdrPlot;
}

ModeWidget* Sensitivity::modeWidget() const
{
    ensureBuilt();
    return m_modeWidget;
}

PhaseSelectionWidget* Sensitivity::phaseSelection(const ManagedDeviceUuid& uuid) const
{
    ensureBuilt();
    return m_selections->selection(uuid);
}

void Sensitivity::makeTdrPlot()
{
    m_tdrPlot = new TdrPlot(contentWidget());
    m_tdrPlot->setObjectName(QStringLiteral("tdrPlot"));
    m_contentLayout->addWidget(m_tdrPlot);
    PlotPresets::applySensitivityTdr(m_tdrPlot);
}

void Sensitivity::setupSidebar()
{
    auto* menu = new SideBarMenu(sidebarTopArea());
    PushButton* exitButton =
        createExitButton(tr("Exit"), tr("Close this menu and leave sensitivity check mode"), menu);
    connect(exitButton, &QPushButton::clicked, this, &Sensitivity::onExit);
    menu->addWidget(exitButton);
    addSidebarTopWidget(menu);

    for (ManagedDevice* device : devicesOfCurrentTask()) {
        if (device->deviceSemantic() == PdDevice || !device->hasWidget(ControlPanel))
            m_deviceObserver->observe(device);
    }

    // At first the task must also name devices. Later updates through updateControlWidget go by
    // the observer alone.
    Task* task = taskController()->currentTask();
    m_controlWidget->setEnabled(task && !task->deviceUuidList().isEmpty() &&
                                m_deviceObserver->allOpenAndStartable());
    connect(m_controlWidget, &CalibrationControlWidget::start, this,
            &Sensitivity::startSensitivityCheck);
    connect(m_controlWidget, &CalibrationControlWidget::save, this,
            &Sensitivity::saveSensitivityCheck);
    connect(taskController(), &TaskController::currentMeasurementSaved, m_controlWidget,
            &CalibrationControlWidget::dataSaved);
    connect(this, &Sensitivity::sensitivityCheckStarted, m_controlWidget,
            &CalibrationControlWidget::dataChanged);
    // Connected before the set-up panel exists, so configureFilterButton has to cope without it
    // and makeModeWidget catches up on the state.
    connect(m_controlWidget, &CalibrationControlWidget::stateChanged, this,
            &Sensitivity::configureFilterButton);
    addSidebarBottomWidget(m_controlWidget);
    // The panels and the set-up panel go in above the stretch as they are made.
    addSidebarScrollStretch();
}

void Sensitivity::makeDevicePanel(ManagedDevice* device)
{
    BaseSidebarWidget* panel = m_selections->makePanel(device, false, 0, sidebarScrollArea());
    // The stretch is the last item, so count minus one is its index and the panel lands just above
    // it. With the stretch alone the first panel goes to index 0 and the next to index 1, which
    // keeps the order of the queue.
    if (m_sidebarScrollLayout)
        m_sidebarScrollLayout->insertWidget(m_sidebarScrollLayout->count() - 1, panel);
}

void Sensitivity::makeModeWidget()
{
    const auto defaults = GlobalConfiguration::instance()->defaultSensitivityCheckParameters();
    // The view model and the panel get the same defaults, so they agree before the operator
    // changes anything.
    m_viewModel->setFilterParameters(defaults);
    m_modeWidget = new ModeWidget(m_viewModel->modeViewModel(), 0, sidebarScrollArea());
    m_modeWidget->setParameters(defaults);
    // The Filter button takes the state the control panel reached before the panel was made.
    m_modeWidget->setFilterButtonEnabled(m_controlWidget->state() == ControlState::DataToSave);
    // Connected after the defaults are set, so that setting them cannot run
    // onFilterParameterChanged and override the button state chosen above.
    connect(m_modeWidget, &ModeWidget::parameterChanged, this,
            &Sensitivity::onFilterParameterChanged);
    connect(m_modeWidget, &ModeWidget::startFilter, this, &Sensitivity::filterSensitivityCheck);
    if (m_sidebarScrollLayout)
        m_sidebarScrollLayout->insertWidget(m_sidebarScrollLayout->count() - 1, m_modeWidget);
}

void Sensitivity::startSensitivityCheck()
{
    if (!ensureBuilt())
        return;
    // The start signal also serves as stop: while a device is measuring and all are online, it
    // cancels instead of starting again.
    if (m_deviceObserver->allOnline() && m_deviceObserver->anyMeasuring()) {
        CoreContext::instance()->measurementManager()->cancel();
        return;
    }
    TaskController* controller = taskController();
    Task* task = controller->currentTask();
    Measurement* measurement = controller->currentMeasurement();
    if (!task || !measurement)
        return;
    // The overflow watch and the plot are attached before the start, so they are in place when the
    // first data arrives.
    m_parameterViewModel->setDataContainer(measurement, {ParameterFilter(OverflowSemantic)});
    m_tdrPlot->setMeasurement(task, measurement);
    controller->startCurrentMeasurement(0);
    emit sensitivityCheckStarted();
}

void Sensitivity::onCurrentMeasurementChanged()
{
    // The result is ignored on purpose of the null tests below: the measurement may change while a
    // part is being made, and the view model must still follow it.
    ensureBuilt();
    TaskController* controller = taskController();
    if (m_tdrPlot)
        m_tdrPlot->setMeasurement(controller->currentTask(), controller->currentMeasurement());
    m_viewModel->setMeasurement(controller->currentMeasurement());
    // Before the set-up panel is made, it hands the measurement its defaults itself.
    if (m_modeWidget)
        m_viewModel->setFilterParameters(m_modeWidget->parameters());
}

void Sensitivity::saveSensitivityCheck()
{
    if (!ensureBuilt())
        return;
    TaskController* controller = taskController();
    Measurement* measurement = controller->currentMeasurement();
    if (!measurement)
        return;
    // The filter settings go into the measurement before it is saved. They stay applied even if
    // the missing channel below ends the save.
    measurement->applySensitivityFilterSettings(m_modeWidget->parameters());
    const QList<AbstractChannel*> channels =
        measurement->data()->findChannels(AnyOrigin, PdEventsSemantic, -1);
    if (channels.isEmpty()) {
        qxtLog->warning(QStringLiteral("[Sensitivity]"),
                        QStringLiteral("Failed to save sensitivity check: no pdEventChannel in "
                                       "measurement!"));
        return;
    }
    // The smallest double is the negated max, as min gives the smallest positive value. The span
    // therefore covers the whole channel. If several channels match, only the first is saved.
    constexpr double Largest = std::numeric_limits<double>::max();
    CoreContext::instance()->addJob(
        new Jobs::ChannelSave(channels.first(), Timespan(-Largest, Largest)));
    controller->saveCurrentMeasurement(0);
    // Must follow the save, which acts on whatever measurement is current.
    controller->newMeasurement(SensitivityCheckKind);
}

void Sensitivity::filterSensitivityCheck()
{
    // The button is off while measuring; a call by name must not re-filter a running one.
    if (m_running || !ensureBuilt())
        return;
    const auto parameters = m_modeWidget->parameters();
    // Remembers the settings being applied, so the button stays off until the operator's settings
    // differ from them.
    m_filterFingerprint = m_modeWidget->filterFingerprint();
    m_modeWidget->setFilterButtonEnabled(false);
    // The old curves go before the filter is applied, so they cannot stay beside the new result.
    m_tdrPlot->clearSensitivityCurves();
    m_viewModel->setFilterParameters(parameters);
    m_viewModel->applyFilter();
}

// Compares the settings as a whole, so it does not matter which one changed. Changing a value and
// then setting it back turns the button off again.
void Sensitivity::onFilterParameterChanged(int semantic, const QVariant& value)
{
    Q_UNUSED(semantic)
    Q_UNUSED(value)
    if (m_modeWidget)
        m_modeWidget->setFilterButtonEnabled(!m_running && m_modeWidget->filterFingerprint() !=
                                                               m_filterFingerprint);
}

// The fingerprint is left out here: new data can be filtered even with the settings used last
// time. m_running is set first because it is needed whether or not the panel exists.
void Sensitivity::configureFilterButton(ControlState state)
{
    m_running = state == ControlState::Running;
    if (m_modeWidget)
        m_modeWidget->setFilterButtonEnabled(state == ControlState::DataToSave);
}

void Sensitivity::onParameterChanged(int key)
{
    // The key is the view model's own, so the semantic has to be looked up. An overflow that
    // clears logs nothing.
    if (m_parameterViewModel->parameterInfo(key).semantic == OverflowSemantic &&
        m_parameterViewModel->value(key).toBool())
        qxtLog->error(QStringLiteral("[UI]"),
                      tr("Overflow! Please adjust the Q range!", "Q = symbol of the unit charge"));
}

void Sensitivity::updateControlWidget()
{
    const bool startable = m_deviceObserver->allOpenAndStartable();
    const bool measuring = m_deviceObserver->anyMeasuring();
    m_controlWidget->setEnabled(startable);
    m_controlWidget->setIsMeasuring(measuring);
    m_selections->setRunning(measuring);
    // Sent on each update, even when the value is the same as before, so receivers must accept
    // repeats.
    emit sensitivityCheckRunning(measuring);
}

void Sensitivity::setPhaseMappingOnDevice(const QHash<int, int>& mapping,
                                          const ManagedDeviceUuid& uuid)
{
    // A device the manager does not know is passed over. The reset that follows still covers every
    // device of the task, and it comes after the new mapping is set.
    if (ManagedDevice* device = CoreContext::instance()->deviceManager()->managedDevice(uuid))
        device->setPhaseMapping(mapping);
    for (ManagedDevice* device : devicesOfCurrentTask())
        device->resetSettings();
}

void Sensitivity::onExit()
{
    // A second exit while the prompt is open is ignored, so the measurement is not cancelled again
    // and no further prompt is requested.
    if (calibratorPromptShowing(this))
        return;
    taskController()->cancelCurrentMeasurement();
    closeAfterCalibratorPrompt(this);
}

} // namespace SensitivityCheck
