/*
 * Runs the calibration of a task's devices and shows it on two plots, with a sidebar for set-up
 * and start or save. The constructor lays out the empty splitter and the sidebar, then queues the
 * plots, device panels and set-up panel as parts; whatever needs them calls ensureBuilt first. A
 * start hands the current measurement to the view model and both plots before the task controller
 * runs it, and the controller's finished signal unlocks the plots again. The charge cursor's value
 * then flows to the view model, and saving stores the measurement and opens the next one. Two
 * flags span these steps: one limits the failure warning to once per run, the other makes leaving
 * ask about unsaved data.
 */
#include "ui/measurement/calibrating.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/parameterfilter.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterviewmodel.h"
#include "devices/devicemanager.h"
#include "devices/deviceobserver.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebarmenu.h"
#include "ui/kit/splitter.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/calibrationmodewidget.h"
#include "ui/measurement/devicepanels.h"
#include "ui/measurement/partqueue.h"
#include "ui/measurement/phaseselectionwidget.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/calibrationviewmodel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

#include <qxtlogger.h>

namespace {

// The constructor and setupSidebar both select devices by this pair: only a device with semantic 1
// that has widget 2 gets a panel and is observed. The two tests must stay alike, or a panel would
// show for a device whose state nobody follows.
constexpr int PdDevice = 1;
constexpr int ControlPanel = 2;
constexpr int AllPhases = 1000;
// Used twice: to filter the parameters of the running measurement and to recognise the overflow
// flag in onParameterChanged.
constexpr int OverflowSemantic = 7;

TaskController* taskController()
{
    return CoreContext::instance()->taskController();
}

} // namespace

// Needs the sidebar areas from BaseForm and makes the control widget at once, so that setupSidebar
// can wire it. setupUi comes first because the queued parts put their plots into its splitter.
Calibrating::Calibrating(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                         QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_ui(new Ui)
    , m_parts(new PartQueue(this))
    , m_selections(new DevicePhaseSelections(
          [this](const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid) {
              // A mapping can arrive while parts are still being made, so the target may not count
              // on the plots being there.
              applyPhaseMapping(mapping, uuid);
          },
          this))
    , m_sidebarScrollLayout(sidebarScroll)
    , m_viewModel(new CalibrationViewModel(this))
    , m_parameterViewModel(new ParameterViewModel(this))
    , m_deviceObserver(new DeviceObserver(this))
    , m_controlWidget(new CalibrationControlWidget(0, sidebarBottomArea()))
{
    setupUi();
    // Three different signals share one slot, because it reads the combined state of the observed
    // devices afresh and does not care which device or which property changed.
    connect(m_deviceObserver, &DeviceObserver::connectionChanged, this,
            &Calibrating::onDeviceConnectionChanged);
    connect(m_deviceObserver, &DeviceObserver::measurementChanged, this,
            &Calibrating::onDeviceConnectionChanged);
    connect(m_deviceObserver, &DeviceObserver::openAndStartableChanged, this,
            &Calibrating::onDeviceConnectionChanged);
    setTitle(tr("Calibration"));

    // Distances on the TDR plot follow the length and velocity of the calibration, which it
    // finds from the calibrator's reflection: scaled by the cable's catalogue figures instead,
    // the reflection's cursor read a distance beyond the cable's end (a negative site).
    connect(m_viewModel, &CalibrationViewModel::cableLengthChanged, this,
            &Calibrating::scaleTdrPlot);
    connect(m_viewModel, &CalibrationViewModel::cableVelocityChanged, this,
            &Calibrating::scaleTdrPlot);

    setupSidebar();

    TaskController* controller = taskController();
    connect(m_parameterViewModel, &ParameterViewModel::parameterChanged, this,
            &Calibrating::onParameterChanged);
    connect(controller, &TaskController::currentMeasurementChanged, this,
            &Calibrating::onCurrentMeasurementChanged);
    connect(controller, &TaskController::currentMeasurementFinished, this,
            &Calibrating::onCurrentMeasurementFinished);

    auto* screenshot = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), this);
    // The shortcut works wherever the focus is in the window, including the sidebar, which lies
    // outside this widget.
    screenshot->setContext(Qt::WindowShortcut);
    connect(screenshot, &QShortcut::activated, this, &Calibrating::makeScreenshot);

    // Each part is a pass of its own: made together they held the first paint for several
    // frames. The plots come first, so that a device panel's first mapping finds them.
    m_parts->add([this] { makeTdrPlot(); });
    m_parts->add([this] { makeChargePlot(); });
    for (ManagedDevice* device : devicesOfCurrentTask()) {
        if (device->deviceSemantic() != PdDevice || !device->hasWidget(ControlPanel))
            continue;
        // The part runs later, when the device may already be deleted; the guard is then null and
        // no panel is made. The uuid is copied for the same reason, so the part after it needs no
        // device pointer.
        QPointer<ManagedDevice> guard(device);
        const ManagedDeviceUuid uuid = device->uuid();
        m_parts->add([this, guard] {
            if (guard)
                makeDevicePanel(guard);
        });
        m_parts->add([this, uuid] { m_selections->applyHeld(uuid); });
    }
    // Last in the queue, since it connects to the TDR plot and then feeds the measurement to the
    // plot and the panel.
    m_parts->add([this] { makeModeWidget(); });
    connect(m_parts, &PartQueue::done, this, &Calibrating::built);
}

Calibrating::~Calibrating()
{
    delete m_ui;
}

// Makes the parts still waiting right now instead of in later passes. The result tells whether
// everything exists: onStartCalibration gives up on false, while other callers go on and test the
// pointers they use.
bool Calibrating::ensureBuilt() const
{
    m_parts->finish();
    return m_parts->isDone();
}

// Only asks; unlike ensureBuilt it doesn't force the remaining parts.
bool Calibrating::isBuilt() const
{
    return m_parts->isDone();
}

const Calibrating::Ui& Calibrating::ui() const
{
    ensureBuilt();
    return *m_ui;
}

CalibrationModeWidget* Calibrating::modeWidget() const
{
    ensureBuilt();
    return m_modeWidget;
}

// Needs no ensureBuilt, as the constructor makes this widget and not a queued part.
CalibrationControlWidget* Calibrating::controlWidget() const
{
    return m_controlWidget;
}

PhaseSelectionWidget* Calibrating::phaseSelection(const ManagedDeviceUuid& uuid) const
{
    ensureBuilt();
    return m_selections->selection(uuid);
}

void Calibrating::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Calibrating"));
    QWidget* content = contentWidget();
    content->resize(400, 300);
    m_ui->verticalLayout = new QVBoxLayout(content);
    m_ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_ui->verticalLayout->setSpacing(4);
    m_ui->verticalLayout->setContentsMargins(4, 4, 4, 4);
    m_ui->splitter = new Splitter(content);
    m_ui->splitter->setObjectName(QStringLiteral("splitter"));
    m_ui->splitter->setOrientation(Qt::Vertical);
    m_ui->verticalLayout->addWidget(m_ui->splitter);
    content->setWindowTitle(tr("Form"));
}

void Calibrating::makeTdrPlot()
{
    auto* plot = new TdrPlot(m_ui->splitter);
    plot->setObjectName(QStringLiteral("tdrPlot"));
    plot->setOverviewVisible(false);
    plot->setUseCalibratedCableData(false);
    plot->setChargeAxisLabelVisible(false);
    // Index 0 keeps this plot above the charge plot, which is appended at the end of the vertical
    // splitter.
    m_ui->splitter->insertWidget(0, plot);
    m_ui->tdrPlot = plot;
    // Catches up on a length or velocity that changed before the plot existed.
    if (m_scalePending)
        scaleTdrPlot();
}

void Calibrating::makeChargePlot()
{
    auto* plot = new ChargeVoltagePlot(m_ui->splitter);
    plot->setObjectName(QStringLiteral("chargePlot"));
    plot->setOverviewVisible(false);
    plot->setVoltageVisible(false);
    plot->setAllPhasesVisible(true);
    plot->setUseCalibratedCableData(false);
    plot->setWholeTimeRange(true);
    plot->setChargeAxisLabelVisible(false);
    m_ui->splitter->addWidget(plot);
    m_ui->chargePlot = plot;
    connect(plot, &ChargeVoltagePlot::chargeCursorValueChanged, this,
            &Calibrating::onChargeCursorValueChanged);
}

// Either signal passes both current values, so the plot gets a matching pair. Without a plot the
// call is only noted: a cableLengthChanged before makeTdrPlot sets m_scalePending to true,
// makeTdrPlot calls again, and the flag falls back to false as the values go through.
void Calibrating::scaleTdrPlot()
{
    m_scalePending = !m_ui->tdrPlot;
    if (m_ui->tdrPlot)
        m_ui->tdrPlot->setMeasuredCableData(m_viewModel->cableLength(),
                                            m_viewModel->cableVelocity());
}

void Calibrating::setupSidebar()
{
    auto* menu = new SideBarMenu(sidebarTopArea());
    PushButton* exitButton =
        createExitButton(tr("Exit"), tr("Close this menu and leave claibration mode"), menu);
    connect(exitButton, &QPushButton::clicked, this, &Calibrating::onExit);
    menu->addWidget(exitButton);
    addSidebarTopWidget(menu);

    // Devices are observed here, ahead of their panels, because the control widget's first enabled
    // state below already depends on the observer.
    for (ManagedDevice* device : devicesOfCurrentTask()) {
        if (device->deviceSemantic() == PdDevice && device->hasWidget(ControlPanel))
            m_deviceObserver->observe(device);
    }
    // The panels and the set-up panel go in above the stretch as they are made.
    addSidebarScrollStretch();

    if (m_controlWidget) {
        Task* task = taskController()->currentTask();
        // A task without devices leaves the control disabled, whatever the observer answers for an
        // empty set.
        m_controlWidget->setEnabled(task && !task->deviceUuidList().isEmpty() &&
                                    m_deviceObserver->allOpenAndStartable());
        connect(m_controlWidget, &CalibrationControlWidget::start, this,
                &Calibrating::onStartCalibration);
        connect(m_controlWidget, &CalibrationControlWidget::save, this,
                &Calibrating::onSaveCalibration);
        connect(taskController(), &TaskController::currentMeasurementSaved, m_controlWidget,
                &CalibrationControlWidget::dataSaved);
        connect(this, &Calibrating::calibrationStarted, m_controlWidget,
                &CalibrationControlWidget::dataChanged);
        addSidebarBottomWidget(m_controlWidget);
    }
}

// The scroll layout must end with the stretch, so count() - 1 is the place just above it. With the
// stretch alone the count is 1 and the first panel goes to 0; the second finds a count of 2 and
// goes to 1, which keeps the panels in the order of the queue.
void Calibrating::makeDevicePanel(ManagedDevice* device)
{
    BaseSidebarWidget* panel =
        m_selections->makePanel(device, true, AllPhases, sidebarScrollArea());
    if (m_sidebarScrollLayout)
        m_sidebarScrollLayout->insertWidget(m_sidebarScrollLayout->count() - 1, panel);
}

void Calibrating::makeModeWidget()
{
    m_modeWidget = new CalibrationModeWidget(sidebarScrollArea());
    connect(m_modeWidget, &CalibrationModeWidget::showDistanceCursor, m_ui->tdrPlot,
            &TdrPlot::setDistanceCursorVisibility);
    m_modeWidget->setViewModel(m_viewModel);
    if (m_sidebarScrollLayout)
        m_sidebarScrollLayout->insertWidget(m_sidebarScrollLayout->count() - 1, m_modeWidget);
    connect(m_modeWidget, &CalibrationModeWidget::calibrationModeChanged, this,
            &Calibrating::onCalibrationModeChanged);
    // The view model tells the set-up panel and the TDR plot the measurement's mode, length and
    // velocity as it takes the measurement: it takes it once both are there to hear it.
    m_viewModel->setMeasurement(taskController()->currentMeasurement());
}

// Serves as start and as cancel: the same signal from the control widget stops a measurement that
// is running. Nothing starts without a task or with a set-up value the panel rejects.
void Calibrating::onStartCalibration()
{
    if (!ensureBuilt())
        return;
    m_failureReported = false;
    m_unsavedData = false;
    // Cancelling goes through the measurement manager and leaves before the plots are touched; the
    // run is given up, so nothing counts as unsaved.
    if (m_deviceObserver->allOnline() && m_deviceObserver->anyMeasuring()) {
        CoreContext::instance()->measurementManager()->cancel();
        return;
    }
    TaskController* controller = taskController();
    Task* task = controller->currentTask();
    if (!task)
        return;
    // A calibration never starts on a value the operator typed and the field does not take.
    if (m_modeWidget && !m_modeWidget->checkValueForStart())
        return;
    Measurement* measurement = controller->currentMeasurement();
    // View model, plots and overflow filter all take the measurement before the controller starts
    // it, so that they are attached when its first data arrive.
    m_viewModel->setMeasurement(measurement);
    m_ui->tdrPlot->setMeasurement(task, measurement);
    m_ui->chargePlot->setMeasurement(task, measurement);
    // Stays locked until onCurrentMeasurementFinished turns interaction on again.
    m_ui->tdrPlot->setInteractionEnabled(false);
    m_parameterViewModel->setDataContainer(measurement,
                                           {ParameterFilter(OverflowSemantic, -1, -1, 3)});
    controller->startCurrentMeasurement(0);
    emit calibrationStarted();
}

// Ends what onStartCalibration began. The data count as unsaved even when the calibration failed
// and default parameters are used, so leaving still asks.
void Calibrating::onCurrentMeasurementFinished()
{
    ensureBuilt();
    if (m_ui->chargePlot)
        m_ui->chargePlot->setChargeCursorVisible(true);
    if (m_ui->tdrPlot)
        m_ui->tdrPlot->setInteractionEnabled(true);
    // The flag is shared with onCalibrationInvalid: whichever notices the failure first warns, and
    // the other stays silent until the next start clears it.
    if (m_ui->tdrPlot && m_ui->tdrPlot->calibrationFailed() && !m_failureReported) {
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("Calibration failed. Using default parameters!"));
        m_failureReported = true;
    }
    m_unsavedData = true;
}

void Calibrating::onChargeCursorValueChanged(qreal value)
{
    m_viewModel->setActualCharge(value);
}

void Calibrating::onSaveCalibration()
{
    ensureBuilt();
    TaskController* controller = taskController();
    // Has to come before newMeasurement, while the view model still works on the measurement being
    // saved.
    m_viewModel->carryOverToNext();
    controller->saveCurrentMeasurement(0);
    // The next measurement keeps the mode chosen in the panel, so the operator can calibrate again
    // straight away.
    controller->newMeasurement(m_modeWidget ? m_modeWidget->calibrationMode() : 0);
    m_unsavedData = false;
}

void Calibrating::onCalibrationModeChanged(int semantic)
{
    TaskController* controller = taskController();
    Measurement* current = controller->currentMeasurement();
    // A change to the mode already in use must not discard the current measurement. This also ends
    // the echo when the view model passes a measurement's own mode to the panel.
    if (current && current->semantic() == semantic)
        return;
    // The old measurement is cancelled before its successor is made. The plots are handed the new
    // one below; the view model takes it through onCurrentMeasurementChanged.
    controller->cancelCurrentMeasurement();
    controller->newMeasurement(semantic);
    ensureBuilt();
    if (m_ui->chargePlot)
        m_ui->chargePlot->setMeasurement(controller->currentTask(),
                                         controller->currentMeasurement());
    if (m_ui->tdrPlot)
        m_ui->tdrPlot->setMeasurement(controller->currentTask(), controller->currentMeasurement());
}

// Leaves at once in remote mode, where no question is put; otherwise unsaved data need a Yes. A
// click while the calibrator prompt shows is ignored.
void Calibrating::onExit()
{
    if (calibratorPromptShowing(this))
        return;
    if (!GlobalConfiguration::instance()->isRemoteMode()) {
        // exec() below runs its own event loop, so another exit request can come in while the
        // question is open; it returns here instead of opening a second box.
        if (m_exitQuestionOpen)
            return;
        if (m_unsavedData) {
            auto* box = new QMessageBox(QMessageBox::Question, tr("Cancel Calibration?"),
                                        tr("Calibration not saved! Do you really want to cancel "
                                           "the calibration?"),
                                        QMessageBox::Yes | QMessageBox::No, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->button(QMessageBox::Yes)->setText(tr("Yes"));
            box->button(QMessageBox::No)->setText(tr("No"));
            // Enter therefore keeps the data; any answer but Yes stays on the screen.
            box->setDefaultButton(QMessageBox::No);
            m_exitQuestionOpen = true;
            const int answer = box->exec();
            m_exitQuestionOpen = false;
            if (answer != QMessageBox::Yes)
                return;
        }
    }
    taskController()->cancelCurrentMeasurement();
    closeAfterCalibratorPrompt(this);
}

void Calibrating::onParameterChanged(int key)
{
    // Only the flag turning true is reported; its return to false also arrives here and logs
    // nothing.
    if (m_parameterViewModel->parameterInfo(key).semantic == OverflowSemantic &&
        m_parameterViewModel->value(key).toBool())
        qxtLog->error(QStringLiteral("[UI]"),
                      tr("Overflow! Please adjust the Q range and calibrate again!",
                         "Q = symbol of the unit charge"));
}

void Calibrating::onCurrentMeasurementChanged()
{
    // Before the set-up panel is made, the view model takes the measurement with the panel.
    if (m_modeWidget)
        m_viewModel->setMeasurement(taskController()->currentMeasurement());
}

// Passes the observed devices' combined state to the control widget, the phase selections and
// listeners of calibrationRunning. One measuring device is enough to count as running.
void Calibrating::onDeviceConnectionChanged()
{
    const bool startable = m_deviceObserver->allOpenAndStartable();
    const bool measuring = m_deviceObserver->anyMeasuring();
    if (m_controlWidget) {
        m_controlWidget->setEnabled(startable);
        m_controlWidget->setIsMeasuring(measuring);
    }
    m_selections->setRunning(measuring);
    emit calibrationRunning(measuring);
}

void Calibrating::applyPhaseMapping(const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid)
{
    // The device is looked up by uuid at the time of the call; if it is gone, the mapping is
    // dropped but the rest still happens.
    if (ManagedDevice* device = CoreContext::instance()->deviceManager()->managedDevice(uuid))
        device->setPhaseMapping(mapping);
    // The cursor shows again when the next measurement finishes. The plot may not be made yet,
    // hence the test.
    if (m_ui->chargePlot)
        m_ui->chargePlot->setChargeCursorVisible(false);
    // Resets each device of the task, not just the one whose mapping changed.
    for (ManagedDevice* device : devicesOfCurrentTask())
        device->resetSettings();
}

void Calibrating::onCalibrationInvalid(bool invalid)
{
    if (invalid && !m_failureReported) {
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("Calibration failed. Using default parameters!"));
        m_failureReported = true;
    }
}

void Calibrating::makeScreenshot()
{
    ensureBuilt();
    // Grabbed before the dialog opens, so the picture shows the plots as they were when the
    // shortcut was pressed. Only the splitter is taken, without the sidebar.
    const QPixmap pixmap = m_ui->splitter->grab();
    if (pixmap.isNull())
        return;
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Save Screenshot"));
    dialog.selectFile(tr("Calibration"));
    dialog.setNameFilter(QStringLiteral("%1 (*.png)").arg(tr("Image")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString file = dialog.selectedFile(true);
    // With a null format Qt picks the image type from the file name's suffix. A cancelled dialog,
    // an empty name or a failed save leaves the remembered folder unchanged.
    if (file.isEmpty() || !pixmap.save(file, nullptr, 100))
        return;
    GlobalConfiguration::instance()->setPathsValue(QStringLiteral("CalibrationImage"),
                                                   QFileInfo(file).absolutePath());
}
