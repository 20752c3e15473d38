#include "ui/measurement/measuring.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/measurementtestroutine.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cableplan.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/messageboxes.h"
#include "ui/kit/middletoolbutton.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/sidebarmenu.h"
#include "ui/kit/splitter.h"
#include "ui/kit/toolbutton.h"
#include "ui/measurement/devicepanels.h"
#include "ui/measurement/fulltexttoolbutton.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/phaseselectionwidget.h"
#include "ui/measurement/routinesettingsselectdialog.h"
#include "ui/measurement/wrappingcheckbox.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/developerplot.h"
#include "ui/plotscreens/leakcurrentplot.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/plotpresets.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/plotscreens/uimappingevent.h"
#include "ui/plotscreens/vwdplot.h"
#include "viewmodels/measuringviewmodel.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <qxtlogger.h>

#include <cmath>
#include <initializer_list>

namespace {
// Paints a widget's background itself, so that Qt takes the widget for opaque and repaints
// nothing beneath it when only the widget changes.
class OwnBackground : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            painter.fillRect(static_cast<QPaintEvent*>(event)->rect(),
                             widget->palette().brush(QPalette::Window));
        }
        return false;
    }
};

constexpr int HvSource = 0;
constexpr int PdDevice = 1;
constexpr int ControlPanel = 2;
constexpr int AllPhases = 1000;
constexpr int PinpointingPhase = 4;
constexpr int HvVoltageChannel = 1000;
constexpr int HvCurrentChannel = 1001;
constexpr int MeasurementKind = 7;
constexpr int PinpointingKind = 11;
constexpr int PdevKind = 5;
constexpr int DisturbanceLevelMode = 4;

TaskController* taskController()
{
    return CoreContext::instance()->taskController();
}

// The operating voltage U0 of the task's cable, which the measurement carries as well (that
// copy belongs to the worker); false when there is no cable or it gives no voltage.
bool cableOperatingVoltage(const Task* task, double* uo)
{
    const Cable* cable =
        task ? CoreContext::instance()->cableManager()->cable(task->cableId()) : nullptr;
    if (!cable)
        return false;
    const double value = cable->operationVoltage();
    if (!std::isfinite(value) || value <= 0.0)
        return false;
    *uo = value;
    return true;
}

} // namespace

Measuring::Measuring(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                     QVBoxLayout* sidebarBottom, QWidget* parent, bool pinpointing)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_ui(new Ui)
    , m_viewModel(new MeasuringViewModel(this))
    , m_testRoutine(new MeasurementTestRoutine(m_viewModel, this))
    , m_saveSemantic(pinpointing ? PinpointingKind : MeasurementKind)
{
    m_closeRetryTimer.setSingleShot(true);
    m_closeRetryTimer.setInterval(CloseRetryMs);
    m_plotStepTimer.setSingleShot(true);
    m_plotStepTimer.setInterval(0);
    connect(&m_plotStepTimer, &QTimer::timeout, this, &Measuring::runPlotStep);
    connect(&m_closeRetryTimer, &QTimer::timeout, this, &Measuring::onExit);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(0);
    connect(&m_releaseTimer, &QTimer::timeout, this, &Measuring::runReleasePass);

    setupUi();
    setTitle(tr("Measurement"));
    m_viewModel->setPinpointing(pinpointing);

    MeasuringViewModel* model = m_viewModel;
    connect(model, &MeasuringViewModel::maxChargeChanged, this, &Measuring::onMaxChargeChanged);
    connect(model, &MeasuringViewModel::overflowChanged, this, &Measuring::onOverflowChanged);
    connect(model, &MeasuringViewModel::measurementStartRequested, this,
            &Measuring::onMeasurementStartRequested);
    connect(model, &MeasuringViewModel::nextMeasurementRequested, this,
            &Measuring::queueNextMeasurementSteps);
    connect(model, &MeasuringViewModel::measuringStarted, this, &Measuring::onMeasuringStarted);
    connect(model, &MeasuringViewModel::isMeasuringChanged, this, &Measuring::measuringRunning);
    connect(model, &MeasuringViewModel::isRoutineStateChanged, this,
            &Measuring::onRoutineStateChanged);
    connect(model, &MeasuringViewModel::operationModeChanged, this,
            &Measuring::onOperationModeChanged);
    connect(m_ui->chargeOverviewCheckbox, &QAbstractButton::toggled, this,
            &Measuring::onChargeOverviewCheckboxToggled);
    connect(m_ui->vwdCountDomainCheckbox, &QAbstractButton::toggled, this,
            &Measuring::onVwdCountDomainCheckboxToggled);

    const QList<QPair<ToolButton*, int>> pages{
        {m_ui->chargeVoltageToolButton, ChargeVoltagePage},
        {m_ui->localisationToolButton, LocalisationPage},
        {m_ui->vwdToolButton, VwdPage},
        {m_ui->leakCurrentToolButton, LeakCurrentPage},
        {m_ui->prPdToolButton, PrPdPage},
        {m_ui->developerToolButton, DeveloperPage},
    };
    for (const auto& page : pages)
        m_ui->toolbarButtonGroup->setId(page.first, page.second);
    connect(m_ui->toolbarButtonGroup, &QButtonGroup::idToggled, this,
            &Measuring::onToolbarButtonToggled);

    auto* menu = new SideBarMenu(sidebarTopArea());
    PushButton* exitButton =
        createExitButton(tr("Exit"), tr("Close this menu and leave measurement mode"), menu);
    exitButton->setIcon(QIcon());
    connect(exitButton, &QPushButton::clicked, this, &Measuring::onExit);
    m_exitButton = exitButton;
    menu->addWidget(exitButton);
    addSidebarTopWidget(menu);

    prepareDeviceSidebar();

    GlobalConfiguration* config = GlobalConfiguration::instance();
    auto* nextView = new QShortcut(
        QKeySequence::fromString(config->shortcut(QStringLiteral("ShortcutMeasurementView")),
                                 QKeySequence::NativeText),
        this);
    nextView->setContext(Qt::WindowShortcut);
    connect(nextView, &QShortcut::activated, this, &Measuring::nextTab);
    auto* screenshot = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), this);
    screenshot->setContext(Qt::WindowShortcut);
    connect(screenshot, &QShortcut::activated, this, &Measuring::makeScreenshot);

    showPage(ChargeVoltagePage);
    m_savedPageIndex = m_ui->stackedWidget->currentIndex();

    m_ui->vwdCountDomainCheckbox->setText(
        QCoreApplication::translate("VwdPlotWidget", "Show period count"));

    m_ui->chargeOverviewCheckbox->setChecked(
        config->defaultsValue(QStringLiteral("MeasuringChargeVoltagePlot_overviewVisible"))
            .toBool());
    m_ui->autoSwitchViewCheckbox->setChecked(
        config->defaultsValue(QStringLiteral("Measuring_autoSwitchView")).toBool());

    // Only an HV source that measures its own voltage and current feeds the leakage page.
    for (ManagedDevice* device : devicesOfCurrentTask()) {
        if (!device || device->deviceSemantic() != HvSource)
            continue;
        const QList<int> channels = device->channels();
        if (channels.contains(HvCurrentChannel) && channels.contains(HvVoltageChannel))
            m_hasLeakCurrentChannels = true;
    }
    m_ui->leakCurrentToolButton->hide();

    queueBuildSteps();
}

Measuring::~Measuring()
{
    releaseCablePlans();
    m_releaseTimer.stop();
    m_closeRetryTimer.stop();
    m_plotStepTimer.stop();
    m_plotSteps.clear();
    delete m_closeProgress;
    m_pendingPanels.clear();
    delete m_ui;
    if (m_routineSettingsDialog)
        m_routineSettingsDialog->close();
    m_phaseSelectionWidgets.clear();
}

void Measuring::setupUi()
{
    setObjectName(QStringLiteral("Measuring"));
    QWidget* content = contentWidget();
    content->resize(1237, 551);

    Ui* ui = m_ui;
    ui->verticalLayout = new QVBoxLayout(content);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(6);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);

    ui->combinedSplitter = new Splitter(content);
    ui->combinedSplitter->setObjectName(QStringLiteral("combinedSplitter"));
    ui->combinedSplitter->setOrientation(Qt::Vertical);
    // The mapping plot and the pages come after the screen first shows (see queueBuildSteps);
    // until then each has an empty place of its own, so that the page indices stay.
    m_mappingPlaceholder = new QWidget(ui->combinedSplitter);
    m_mappingPlaceholder->setObjectName(QStringLiteral("mappingPlaceholder"));
    ui->combinedSplitter->addWidget(m_mappingPlaceholder);
    ui->stackedWidget = new QStackedWidget(ui->combinedSplitter);
    ui->stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    for (int page = ChargeVoltagePage; page < PageCount; ++page) {
        auto* placeholder = new QWidget(ui->stackedWidget);
        placeholder->setObjectName(QStringLiteral("pagePlaceholder"));
        ui->stackedWidget->addWidget(placeholder);
    }
    ui->combinedSplitter->addWidget(ui->stackedWidget);
    // The stack would take the largest minimum of all its pages (the developer page's lists are
    // wide) and push the screen past the window; each page makes do with the room it gets.
    ui->stackedWidget->setMinimumSize(QSize(200, 200));
    ui->verticalLayout->addWidget(ui->combinedSplitter);
    // The mapping plot and the page share the height evenly until the operator moves the handle.
    ui->combinedSplitter->setStretchFactor(0, 1);
    ui->combinedSplitter->setStretchFactor(1, 1);
    ui->combinedSplitter->setSizes({400, 400});

    ui->bottomToolbarWidget = new QWidget(content);
    ui->bottomToolbarWidget->setObjectName(QStringLiteral("bottomToolbarWidget"));
    ui->bottomToolbarWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    ui->horizontalLayout_2 = new QHBoxLayout(ui->bottomToolbarWidget);
    ui->horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The plots above already keep their distance from the frame.
    ui->horizontalLayout_2->setContentsMargins(0, 4, 0, 2);
    ui->horizontalLayout = new QHBoxLayout();
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(0);

    auto pageButton = [ui](ToolButton* button, const char* name) {
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        ui->horizontalLayout->addWidget(button);
        return button;
    };
    // The page buttons always show their whole names; the check boxes beside them make do
    // with the width that is left.
    QWidget* bar = ui->bottomToolbarWidget;
    ui->chargeVoltageToolButton =
        pageButton(new FullTextToolButton<LeftToolButton>(bar), "chargeVoltageToolButton");
    ui->localisationToolButton =
        pageButton(new FullTextToolButton<MiddleToolButton>(bar), "localisationToolButton");
    ui->vwdToolButton = pageButton(new FullTextToolButton<MiddleToolButton>(bar), "vwdToolButton");
    ui->leakCurrentToolButton =
        pageButton(new FullTextToolButton<MiddleToolButton>(bar), "leakCurrentToolButton");
    ui->prPdToolButton = pageButton(new FullTextToolButton<RightToolButton>(bar), "prPdToolButton");
    ui->horizontalLayout_2->addLayout(ui->horizontalLayout);

    ui->developerToolButton = new FullTextToolButton<ToolButton>(bar);
    ui->developerToolButton->setObjectName(QStringLiteral("developerToolButton"));
    ui->developerToolButton->setCheckable(true);
    ui->developerToolButton->setAutoExclusive(true);
    ui->developerToolButton->setText(QStringLiteral("Develop"));
    ui->horizontalLayout_2->addWidget(ui->developerToolButton);

    ui->chargeOverviewCheckbox = new WrappingCheckBox(bar);
    ui->chargeOverviewCheckbox->setObjectName(QStringLiteral("chargeOverviewCheckbox"));
    ui->horizontalLayout_2->addWidget(ui->chargeOverviewCheckbox);
    ui->vwdCountDomainCheckbox = new WrappingCheckBox(bar);
    ui->vwdCountDomainCheckbox->setObjectName(QStringLiteral("vwdCountDomainCheckbox"));
    ui->horizontalLayout_2->addWidget(ui->vwdCountDomainCheckbox);
    ui->autoSwitchViewCheckbox = new WrappingCheckBox(bar);
    ui->autoSwitchViewCheckbox->setObjectName(QStringLiteral("autoSwitchViewCheckbox"));
    ui->horizontalLayout_2->addWidget(ui->autoSwitchViewCheckbox);
    ui->horizontalLayout_2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->verticalLayout->addWidget(ui->bottomToolbarWidget);

    ui->toolbarButtonGroup = new QButtonGroup(this);
    ui->toolbarButtonGroup->setObjectName(QStringLiteral("toolbarButtonGroup"));
    for (ToolButton* button :
         {ui->chargeVoltageToolButton, ui->localisationToolButton, ui->vwdToolButton,
          ui->leakCurrentToolButton, ui->prPdToolButton, ui->developerToolButton})
        ui->toolbarButtonGroup->addButton(button);

    content->setWindowTitle(tr("Form"));
    ui->chargeVoltageToolButton->setText(tr("Q(t)/U(t)"));
    ui->localisationToolButton->setText(tr("Localisation"));
    ui->vwdToolButton->setText(tr("VWD"));
    ui->leakCurrentToolButton->setText(tr("I-Leak"));
    ui->prPdToolButton->setText(tr("PRPD"));
    ui->chargeOverviewCheckbox->setText(tr("Show Overview"));
    ui->autoSwitchViewCheckbox->setText(tr("Switch to this view on any new event"));
}

int Measuring::currentPage() const
{
    return m_ui->stackedWidget->currentIndex();
}

const Measuring::Ui& Measuring::ui() const
{
    // Whoever looks at the parts from outside finds them all made.
    const_cast<Measuring*>(this)->makeAllParts();
    return *m_ui;
}

MeasurementControlWidget* Measuring::controlWidget() const
{
    // Whoever drives the panel from outside finds it made.
    const_cast<Measuring*>(this)->makeControlWidget();
    return m_controlWidget;
}

void Measuring::makeControlWidget()
{
    if (m_controlWidget || m_released)
        return;
    // It takes the view model's state as it is when it is made; the measurement it follows is
    // the controller's, which the screen's entry has made already.
    m_controlWidget = new MeasurementControlWidget(m_viewModel, m_testRoutine, sidebarBottomArea());
    connect(m_controlWidget, &MeasurementControlWidget::autoSaveEnabled, this,
            &Measuring::onAutoSaveEnabled);
    TaskController* controller = taskController();
    connect(controller, &TaskController::currentMeasurementSaved, m_controlWidget,
            &MeasurementControlWidget::onMeasurementSaved);
    connect(controller, &TaskController::currentMeasurementChanged, m_controlWidget,
            &MeasurementControlWidget::onMeasurementChanged);
    addSidebarBottomWidget(m_controlWidget);
    // In the side bar shown already the layout would show it only in a pass after this.
    m_controlWidget->show();
    Task* task = controller->currentTask();
    m_controlWidget->setEnabled(task && !task->deviceUuidList().isEmpty() &&
                                m_viewModel->isStartable());
}

RoutineSettingsSelectDialog* Measuring::routineSettingsDialog() const
{
    // Made at its first use: most visits of the screen never run the routine.
    if (!m_routineSettingsDialog)
        m_routineSettingsDialog = new RoutineSettingsSelectDialog(const_cast<Measuring*>(this));
    return m_routineSettingsDialog;
}

void Measuring::queueBuildSteps()
{
    // The screen shows with its bars; the control panel, the mapping plot, each device panel,
    // and then the pages follow in passes of the event loop of their own. A device's page shows
    // the device as it is when the page is made, so a panel made after the device began to open
    // misses nothing. The pages wait for the panels: the phase their selections choose decides
    // what they show.
    queuePlotStep([this] { makeControlWidget(); });
    queuePlotStep([this] { mappingPlot(); });
    for (size_t panel = 0; panel < m_pendingPanels.size(); ++panel)
        queuePlotStep([this] { addNextDevicePanel(); });
    queuePlotStep([this] { settleSidebar(); });
    // Nothing starts before the plots are made; a change of the devices' state waits for it.
    m_viewModel->setScreenReady(false);
}

void Measuring::settleSidebar()
{
    if (m_sidebarSettled)
        return;
    m_sidebarSettled = true;
    addSidebarScrollStretch();
    // The pinpointing phase holds whatever the panels chose.
    if (m_viewModel->isPinpointing())
        m_selectedPhase = PinpointingPhase;
    queueNextMeasurementSteps();
    for (int page = ChargeVoltagePage; page < PageCount; ++page) {
        if (!isPageMade(page))
            queuePlotStep([this, page] { makePage(page); });
    }
    queuePlotStep([this] { completeScreen(); });
}

void Measuring::makeAllParts()
{
    if (m_released)
        return;
    makeControlWidget();
    mappingPlot();
    while (addNextDevicePanel()) {
    }
    settleSidebar();
    for (int page = ChargeVoltagePage; page < PageCount; ++page)
        makePage(page);
}

void Measuring::completeScreen()
{
    if (m_complete)
        return;
    m_complete = true;
    Task* task = taskController()->currentTask();
    m_viewModel->setScreenReady(true);
    if (MeasurementControlWidget* panel = controlWidget())
        panel->setEnabled(task && !task->deviceUuidList().isEmpty() && m_viewModel->isStartable());
}

void Measuring::finishBuilding()
{
    // The queued steps make the parts in their order and hand the task to the plots.
    if (!m_complete)
        finishPlotSteps();
}

bool Measuring::isPageMade(int page) const
{
    switch (page) {
    case ChargeVoltagePage:
        return m_ui->chargeVoltagePlot;
    case LocalisationPage:
        return m_ui->localisationPlot;
    case PrPdPage:
        return m_ui->prPdPlot;
    case VwdPage:
        return m_ui->vwdPlot;
    case LeakCurrentPage:
        return m_ui->leakCurrentPlot;
    case DeveloperPage:
        return m_ui->developerPlot;
    default:
        return true;
    }
}

void Measuring::makePage(int page)
{
    switch (page) {
    case ChargeVoltagePage:
        chargeVoltagePlot();
        break;
    case LocalisationPage:
        localisationPlot();
        break;
    case PrPdPage:
        prPdPlot();
        break;
    case VwdPage:
        vwdPlot();
        break;
    case LeakCurrentPage:
        leakCurrentPlot();
        break;
    case DeveloperPage:
        developerPlot();
        break;
    default:
        break;
    }
}

void Measuring::placePage(int page, QWidget* plot)
{
    // The page takes its place's index; shown when its place was. It shows before the place
    // goes: the stack would show the next place instead.
    QStackedWidget* stack = m_ui->stackedWidget;
    QWidget* placeholder = stack->widget(page);
    const bool shown = stack->currentWidget() == placeholder;
    stack->insertWidget(page, plot);
    if (shown)
        stack->setCurrentWidget(plot);
    stack->removeWidget(placeholder);
    delete placeholder;
}

MappingPlot* Measuring::mappingPlot()
{
    Ui* ui = m_ui;
    if (ui->mappingPlot || !m_mappingPlaceholder)
        return ui->mappingPlot;
    // Made outside the splitter, which takes it in the place of the placeholder.
    auto* plot = new MappingPlot(contentWidget());
    plot->setObjectName(QStringLiteral("mappingPlot"));
    plot->setStyleSheet(QString());
    ui->mappingPlot = plot;
    connect(plot, &MappingPlot::eventsSelected, this, &Measuring::onMappingEventsSelected);
    connect(plot, &MappingPlot::eventsDeselected, this, &Measuring::onMappingEventsDeselected);
    PlotPresets::applyMeasuringMapping(plot);
    plot->setEventsSelectable(false);
    plot->setPpPhaseEnabled(m_viewModel->isPinpointing());
    const int index = ui->combinedSplitter->indexOf(m_mappingPlaceholder);
    delete ui->combinedSplitter->replaceWidget(index, plot);
    m_mappingPlaceholder = nullptr;
    ui->combinedSplitter->setStretchFactor(index, 1);
    return plot;
}

ChargeVoltagePlot* Measuring::chargeVoltagePlot()
{
    Ui* ui = m_ui;
    if (ui->chargeVoltagePlot)
        return ui->chargeVoltagePlot;
    auto* plot = new ChargeVoltagePlot(ui->stackedWidget);
    plot->setObjectName(QStringLiteral("chargeVoltagePlot"));
    ui->chargeVoltagePlot = plot;
    PlotPresets::applyMeasuringChargeVoltage(plot);
    if (m_hasMaxCharge)
        plot->setMaxCharge(m_maxCharge);
    placePage(ChargeVoltagePage, plot);
    return plot;
}

TdrPlot* Measuring::localisationPlot()
{
    Ui* ui = m_ui;
    if (ui->localisationPlot)
        return ui->localisationPlot;
    auto* plot = new TdrPlot(ui->stackedWidget);
    plot->setObjectName(QStringLiteral("localisationPlot"));
    ui->localisationPlot = plot;
    connect(plot, &TdrPlot::eventSelected, this, &Measuring::onLocalisationEventSelected);
    PlotPresets::applyMeasuringTdr(plot);
    placePage(LocalisationPage, plot);
    return plot;
}

PrPdPlot* Measuring::prPdPlot()
{
    Ui* ui = m_ui;
    if (ui->prPdPlot)
        return ui->prPdPlot;
    auto* plot = new PrPdPlot(ui->stackedWidget);
    plot->setObjectName(QStringLiteral("prPdPlot"));
    ui->prPdPlot = plot;
    PlotPresets::applyMeasuringPrPd(plot);
    placePage(PrPdPage, plot);
    return plot;
}

VwdPlot* Measuring::vwdPlot()
{
    Ui* ui = m_ui;
    if (ui->vwdPlot)
        return ui->vwdPlot;
    auto* plot = new VwdPlot(ui->stackedWidget);
    plot->setObjectName(QStringLiteral("vwdPlot"));
    ui->vwdPlot = plot;
    if (m_hasPagePhase)
        plot->setPhaseId(m_pagePhase);
    placePage(VwdPage, plot);
    ui->vwdCountDomainCheckbox->setChecked(!plot->isTimeDomain());
    return plot;
}

LeakCurrentPlot* Measuring::leakCurrentPlot()
{
    Ui* ui = m_ui;
    if (ui->leakCurrentPlot)
        return ui->leakCurrentPlot;
    auto* plot = new LeakCurrentPlot(ui->stackedWidget);
    plot->setObjectName(QStringLiteral("leakCurrentPlot"));
    ui->leakCurrentPlot = plot;
    if (m_hasPagePhase)
        plot->setPhaseId(m_pagePhase);
    placePage(LeakCurrentPage, plot);
    return plot;
}

DeveloperPlot* Measuring::developerPlot()
{
    Ui* ui = m_ui;
    if (ui->developerPlot)
        return ui->developerPlot;
    auto* plot = new DeveloperPlot(ui->stackedWidget);
    plot->setObjectName(QStringLiteral("developerPlot"));
    ui->developerPlot = plot;
    placePage(DeveloperPage, plot);
    return plot;
}

void Measuring::prepareDeviceSidebar()
{
    const QList<ManagedDevice*> devices = devicesOfCurrentTask();
    for (ManagedDevice* device : devices) {
        if (!device)
            continue;
        const bool hvSource = device->deviceSemantic() == HvSource;
        if ((hvSource && m_viewModel->isPinpointing()) || !device->hasWidget(ControlPanel))
            continue;
        // Observed from the start, so that the screen follows the devices while their panels
        // are made.
        m_viewModel->addDevice(device);
        m_pendingPanels.emplace_back(device);
    }

    TaskController* controller = taskController();
    connect(m_viewModel, &MeasuringViewModel::measurementSaveRequested, this,
            &Measuring::onSaveData);
    connect(m_viewModel, &MeasuringViewModel::pdevPreparationRequested, this,
            &Measuring::onPrepareExtinctionVoltage);
    connect(m_viewModel, &MeasuringViewModel::tagAsVwdRequested, this, &Measuring::onTagAsVwd);
    connect(controller, &TaskController::currentMeasurementSaved, this, [this] {
        // A page not made yet shows no cursor.
        if (m_ui->chargeVoltagePlot)
            m_ui->chargeVoltagePlot->hidePdevCursor();
    });
    connect(controller, &TaskController::currentMeasurementFinished, this,
            &Measuring::onMeasurementFinished);
}

bool Measuring::addNextDevicePanel()
{
    while (!m_pendingPanels.empty()) {
        const QPointer<ManagedDevice> next = m_pendingPanels.front();
        m_pendingPanels.pop_front();
        if (next) {
            addDevicePanel(next);
            return true;
        }
    }
    return false;
}

void Measuring::addDevicePanel(ManagedDevice* device)
{
    {
        const bool hvSource = device->deviceSemantic() == HvSource;
        auto* panel = new BaseSidebarWidget(sidebarScrollArea());
        panel->setTitle(device->name());
        auto* box = new QVBoxLayout(panel->contentWidget());
        box->setContentsMargins(0, 0, 0, 0);
        if (!hvSource) {
            auto* selection = new PhaseSelectionWidget(device->uuid(), panel->contentWidget());
            m_phaseSelectionWidgets.insert(device->uuid(), selection);
            connect(selection, &PhaseSelectionWidget::phaseMappingChanged, this,
                    &Measuring::onPhaseMappingChangedByWidget);
            connect(device, &ManagedDevice::phaseMappingChanged, this,
                    &Measuring::onPhaseMappingChangedByDevice);
            m_phaseMappingSources.append(device);
            connect(this, &Measuring::measuringRunning, selection, &QWidget::setDisabled);
            selection->populate(device->phaseNames(), false, m_viewModel->isPinpointing());
            offerCalibratedPhases(selection, device);
            box->addWidget(selection);
        }
        device->createWidget(ControlPanel, box);
        device->resetSettings();
        addExpertPanel(panel, device);
        addSidebarScrollWidget(panel);
        // In the side bar shown already the layout would show it only in a pass after this.
        panel->show();
    }
}

void Measuring::offerCalibratedPhases(PhaseSelectionWidget* widget, ManagedDevice* device)
{
    QSet<int> calibrated;
    if (Task* task = taskController()->currentTask()) {
        for (Measurement* calibration : task->measurementList({2, 3})) {
            if (calibration && calibration->data())
                calibrated.unite(calibration->data()->phaseIds());
        }
    }
    calibrated.remove(-1);
    if (calibrated.contains(AllPhases))
        calibrated.unite({0, 1, 2});
    if (!calibrated.isEmpty())
        calibrated.insert(PinpointingPhase);

    const QList<int> phases = GlobalConfiguration::phaseList(true, false);
    const QList<int> physical = device->phaseNames().keys();
    for (int h : physical) {
        bool chosen = false;
        for (int v : phases) {
            const bool offered = calibrated.contains(v);
            widget->setPhaseOptionEnabled(h, v, offered);
            if (offered && !chosen) {
                widget->selectPhase(h, v);
                chosen = true;
            }
        }
    }
}

bool Measuring::canClose()
{
    if (!m_viewModel->hasUnsavedMeasurement())
        return BaseForm::canClose();
    const QMessageBox::StandardButton answer = askUnsavedQuestion(true);
    return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
}

void Measuring::releaseInPasses()
{
    if (m_released)
        return;
    m_released = true;
    m_closeRetryTimer.stop();
    m_plotStepTimer.stop();
    m_plotSteps.clear();
    delete m_closeProgress;
    // Nothing outside reaches the screen or the parts it still holds: their slots use parts
    // deleted by then, and the side bar's widgets go on their own meanwhile.
    TaskController* controller = taskController();
    disconnect(controller, nullptr, this, nullptr);
    disconnect(m_viewModel, nullptr, this, nullptr);
    if (m_controlWidget)
        disconnect(m_controlWidget, nullptr, this, nullptr);
    if (m_exitButton)
        disconnect(m_exitButton, nullptr, this, nullptr);
    for (const QPointer<QObject>& device : qAsConst(m_phaseMappingSources)) {
        if (device)
            disconnect(device, nullptr, this, nullptr);
    }
    for (PhaseSelectionWidget* selection : qAsConst(m_phaseSelectionWidgets))
        disconnect(selection, nullptr, this, nullptr);
    m_phaseSelectionWidgets.clear();
    m_pendingPanels.clear();
    for (QObject* sender : std::initializer_list<QObject*>{
             m_ui->mappingPlot, m_ui->localisationPlot, m_ui->chargeOverviewCheckbox,
             m_ui->vwdCountDomainCheckbox, m_ui->toolbarButtonGroup}) {
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    }
    for (QShortcut* shortcut : findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        shortcut->setEnabled(false);
        disconnect(shortcut, nullptr, this, nullptr);
    }
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_releaseTimer.start();
}

void Measuring::finishRelease()
{
    if (!m_released)
        return;
    m_releaseTimer.stop();
    while (releaseNextPart()) {
    }
    deleteLater();
}

void Measuring::runReleasePass()
{
    if (releaseNextPart())
        m_releaseTimer.start();
    else
        deleteLater();
}

namespace {
template <typename Part> bool deletePart(Part*& part)
{
    if (!part)
        return false;
    delete part;
    part = nullptr;
    return true;
}
} // namespace

bool Measuring::releaseNextPart()
{
    // A few milliseconds each, most of them in the plots' scales and Qt's caches of each widget.
    Ui* ui = m_ui;
    if (ui->mappingPlot) {
        releaseCablePlans();
        return deletePart(ui->mappingPlot);
    }
    // The page on display goes last: the stack shows another one when it goes.
    QWidget* shown = ui->stackedWidget->currentWidget();
    const auto hidden = [shown](auto*& page) { return page != shown && deletePart(page); };
    const auto any = [](auto*& page) { return deletePart(page); };
    return hidden(ui->localisationPlot) || hidden(ui->developerPlot) ||
           hidden(ui->chargeVoltagePlot) || hidden(ui->vwdPlot) || hidden(ui->leakCurrentPlot) ||
           hidden(ui->prPdPlot) || any(ui->localisationPlot) || any(ui->developerPlot) ||
           any(ui->chargeVoltagePlot) || any(ui->vwdPlot) || any(ui->leakCurrentPlot) ||
           any(ui->prPdPlot);
}

void Measuring::releaseCablePlans()
{
    // The mapping plot's cable plan, a Qt Quick scene of its own, takes about as long to tear
    // down as the mapping plot: it goes hidden under the window, in a later pass of the event
    // loop. Its scene refers only to objects of its own.
    QWidget* keeper = window();
    if (keeper == this || !m_ui->mappingPlot)
        return;
    for (CablePlan* plan : m_ui->mappingPlot->findChildren<CablePlan*>()) {
        plan->hide();
        plan->setParent(keeper);
        QTimer::singleShot(0, plan, [plan] { delete plan; });
    }
}

bool Measuring::isClosePending() const
{
    return m_closeRetryTimer.isActive();
}

QString Measuring::closeProgressText() const
{
    return m_closeProgress && !m_closeProgress->isHidden() ? m_closeProgressLabel->text()
                                                           : QString();
}

bool Measuring::hasQueuedJobs() const
{
    return CoreContext::instance()->backgroundWorker()->hasQueuedJobs();
}

void Measuring::retryCloseLater()
{
    // One pending retry at a time, however often the close is asked for meanwhile.
    if (!m_closeRetryTimer.isActive())
        m_closeRetryTimer.start();
    setEnabled(false);
}

bool Measuring::stopRunForClose()
{
    const MeasurementState& run = CoreContext::instance()->measurementManager()->state();
    // A run that is stopping already only needs waiting for.
    if (m_stopForClose || !run.isActive())
        return true;
    if (!isUnattended() && isVisible()) {
        // A screen already let go of has no panel left to name the recording.
        const MeasurementControlWidget* panel = controlWidget();
        const QSharedPointer<QMessageBox> box =
            makeStopRunningMeasurementBox(panel ? panel->recordingName() : QString(), this);
        if (box->exec() != QMessageBox::Yes)
            return false;
    }
    m_stopForClose = true;
    // As the Stop button does: the recording ends and waits unsaved.
    CoreContext::instance()->measurementManager()->cancel();
    return true;
}

void Measuring::waitBeforeClosing(QCloseEvent* event, const QString& text)
{
    showCloseProgress(text);
    retryCloseLater();
    event->ignore();
}

bool Measuring::closeWaitExpired() const
{
    return m_closeWait.isValid() && m_closeWait.elapsed() > CloseWaitBoundMs;
}

void Measuring::giveUpClose()
{
    m_stopForClose = false;
    m_closeWait.invalidate();
    m_closeRetryTimer.stop();
    hideCloseProgress();
    setEnabled(true);
    if (!m_plotSteps.empty())
        m_plotStepTimer.start();
    emit closeGivenUp();
}

void Measuring::showCloseProgress(const QString& text)
{
    // Over the middle of the screen, but not a part of it: the screen is disabled while it
    // waits, and the text must stay readable.
    if (!m_closeProgress) {
        m_closeProgress = new QFrame(window());
        m_closeProgress->setObjectName(QStringLiteral("closeProgress"));
        m_closeProgress->setFrameShape(QFrame::StyledPanel);
        m_closeProgress->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(m_closeProgress);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(12);
        m_closeProgressIndicator = new QProgressIndicator(m_closeProgress);
        m_closeProgressIndicator->setObjectName(QStringLiteral("closeProgressIndicator"));
        // It turns many times a second above the plots, which are greyed while the screen
        // waits: a greyed plot is rendered whole again for any repaint that reaches it. Drawn
        // on the frame's colour of its own, a turn repaints the indicator alone.
        m_closeProgressIndicator->setAttribute(Qt::WA_OpaquePaintEvent);
        m_closeProgressIndicator->installEventFilter(new OwnBackground(m_closeProgressIndicator));
        layout->addWidget(m_closeProgressIndicator);
        m_closeProgressLabel = new Label(m_closeProgress);
        m_closeProgressLabel->setObjectName(QStringLiteral("closeProgressLabel"));
        m_closeProgressLabel->setTextFormat(Qt::PlainText);
        layout->addWidget(m_closeProgressLabel);
    }
    m_closeProgressLabel->setText(text);
    m_closeProgress->adjustSize();
    const QPoint centre = mapTo(window(), rect().center());
    m_closeProgress->move(centre - m_closeProgress->rect().center());
    m_closeProgress->show();
    m_closeProgress->raise();
    m_closeProgressIndicator->startAnimation();
}

void Measuring::hideCloseProgress()
{
    if (!m_closeProgress)
        return;
    m_closeProgressIndicator->stopAnimation();
    m_closeProgress->hide();
}

void Measuring::closeEvent(QCloseEvent* event)
{
    // The parts still to be made wait while a close is pending: each would queue more work for
    // the worker that the close waits for, and the question would only come once every part is
    // made. They go on when the close is given up.
    m_plotStepTimer.stop();
    if (!m_closeWait.isValid())
        m_closeWait.start();
    const bool expired = closeWaitExpired();
    // A run is stopped before anything else: while it runs it keeps queueing work, so waiting
    // for the worker first would never end.
    if (!stopRunForClose()) {
        giveUpClose();
        event->ignore();
        return;
    }
    const MeasurementState& run = CoreContext::instance()->measurementManager()->state();
    if (!run.isStopped() && !expired) {
        waitBeforeClosing(event, tr("Stopping the measurement..."));
        return;
    }
    if (hasQueuedJobs() && !expired) {
        waitBeforeClosing(event, tr("Finishing the measurement's work..."));
        return;
    }
    hideCloseProgress();
    // A question is answered on a usable screen. A close that goes on leaves the screen as it
    // is: it hides next, and enabling its plots again would take a frame for nothing.
    const bool mayAsk = !m_closeConfirmed && !isUnattended();
    if (mayAsk && m_viewModel->hasUnsavedMeasurement())
        setEnabled(true);
    if (mayAsk && !canClose()) {
        giveUpClose();
        event->ignore();
        return;
    }
    // The operator has agreed to drop the measurement: a retry must not ask again, also when
    // the cancelled run reports its end only later.
    m_closeConfirmed = true;
    taskController()->cancelCurrentMeasurement();
    m_viewModel->setUnsavedMeasurement(false);
    if (hasQueuedJobs()) {
        if (!closeWaitExpired()) {
            waitBeforeClosing(event, tr("Finishing the measurement's work..."));
            return;
        }
        QStringList queued;
        for (const BackgroundWorker::JobInfo& job :
             CoreContext::instance()->backgroundWorker()->unfinishedJobs())
            queued << job.name;
        qxtLog->warning(
            QStringLiteral("[Measuring]:"),
            QStringLiteral("Closed after %1 ms with jobs still queued:").arg(CloseWaitBoundMs),
            queued.join(QStringLiteral(", ")));
    }
    m_closeRetryTimer.stop();
    hideCloseProgress();
    emit closed(0);
    event->accept();
}

void Measuring::onExit()
{
    close();
}

bool Measuring::confirmUnsavedMeasurement(bool exiting)
{
    if (!m_viewModel->hasUnsavedMeasurement())
        return true;
    if (exiting) {
        const QMessageBox::StandardButton answer = askUnsavedQuestion(true);
        return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
    }
    GlobalConfiguration* config = GlobalConfiguration::instance();
    if (config->messageBoxValue(QStringLiteral("StartNextMeasurementWithoutAsking")).toBool())
        return true;
    switch (askUnsavedQuestion(false)) {
    case QMessageBox::YesToAll:
        config->setMessageBoxValue(QStringLiteral("StartNextMeasurementWithoutAsking"), true);
        return true;
    case QMessageBox::Yes:
        return true;
    default:
        return false;
    }
}

QMessageBox::StandardButton Measuring::askUnsavedQuestion(bool exiting)
{
    // Nobody sees a hidden screen, so nobody could answer.
    if (!isVisible())
        return QMessageBox::Yes;
    const QSharedPointer<QMessageBox> box =
        exiting ? makeExitMeasurementBox(this) : makeStartNewMeasurementBox(this);
    if (!box) {
        qxtLog->debug(QStringLiteral("[Measuring]:"),
                      QStringLiteral("Error creating dialog. Save measurement to continue."));
        return QMessageBox::NoButton;
    }
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

void Measuring::onMeasurementStartRequested()
{
    // A run starts on a complete screen, with every device's settings reset.
    finishBuilding();
    if (!confirmUnsavedMeasurement(false))
        return;
    if (!prepareRoutineStep())
        return;
    m_viewModel->requestNextMeasurement();
}

bool Measuring::prepareRoutineStep()
{
    Measurement* measurement = taskController()->currentMeasurement();
    const int state = m_viewModel->routineState();
    const int hvMode = m_viewModel->lastTestOperationMode();
    const QList<MeasurementTestRoutine::StepPair> steps = m_testRoutine->stepListForState(state);
    double uo = 0.0;
    const bool hasUo = cableOperatingVoltage(taskController()->currentTask(), &uo);

    // Every step but the plain measurement step sets its voltage from U0: without it the
    // routine would drive the source blind.
    if (state == 1 || state == 3 || state == 4) {
        if (!hasUo) {
            qxtLog->warning(QStringLiteral("[UI]"),
                            tr("The test routine needs the cable operating voltage of the "
                               "cable; the routine was stopped."));
            m_viewModel->setRoutineState(0);
            return false;
        }
    }

    bool result = true;
    if (measurement) {
        measurement->setTestRoutineSteps(m_testRoutine->adjustStepList(steps));
        measurement->setRoutineState(state);
        if (hasUo && state == 1) {
            const QList<ManagedDevice*> sources =
                m_viewModel->devicesOfSemantics({HvSource, PdDevice});
            RoutineSettingsSelectDialog* dialog = routineSettingsDialog();
            const int answer =
                dialog->exec(sources, uo, OperationMode(hvMode), RoutineDialogTimeoutSec);
            if (answer == QDialog::Accepted) {
                m_testRoutine->setTestRoutine(dialog->testRoutine());
                m_viewModel->setOperationMode(DisturbanceLevelMode);
            } else {
                m_viewModel->setRoutineState(0);
                result = false;
            }
        }
    }
    if (state == 2 && (hvMode == 3 || hvMode == 6 || hvMode == 7))
        makeAdjustThresholdBox(this)->exec();
    if (state == 3 || state == 4) {
        const QStringList lines = RoutineSettingsSelectDialog::stepLines(
            steps, m_viewModel->devicesOfSemantics({HvSource, PdDevice}), uo,
            OperationMode(hvMode));
        const QString name = state == 4 ? tr("PDEV") : tr("PDIV");
        result = makeNextRoutineStepBox(lines, name, this)->exec() == QMessageBox::Yes;
        if (!result)
            m_viewModel->setRoutineState(0);
    }
    return result;
}

void Measuring::onNextMeasurementRequested()
{
    queueNextMeasurementSteps();
    finishPlotSteps();
}

void Measuring::queueNextMeasurementSteps()
{
    // Each plot takes up the task's newest recording in a pass of its own (a few milliseconds
    // each), so input and paints come between them; the phase is the one chosen now.
    // A page not made yet is made in a pass before its own.
    const int phase = m_selectedPhase;
    const auto makeFirst = [this](int page) {
        if (!isPageMade(page))
            queuePlotStep([this, page] { makePage(page); });
    };
    if (!m_ui->mappingPlot)
        queuePlotStep([this] { mappingPlot(); });
    queuePlotStep([this] { mappingPlot()->setTask(taskController()->currentTask()); });
    makeFirst(ChargeVoltagePage);
    queuePlotStep([this] {
        chargeVoltagePlot()->setTask(taskController()->currentTask(), m_saveSemantic, true);
    });
    makeFirst(LocalisationPage);
    queuePlotStep([this] {
        localisationPlot()->setTask(taskController()->currentTask(), m_saveSemantic, true);
    });
    makeFirst(VwdPage);
    makeFirst(LeakCurrentPage);
    queuePlotStep([this] {
        vwdPlot()->setTask(taskController()->currentTask(), m_saveSemantic, true);
        // The leakage current belongs to the ordinary measurements, also while pinpointing.
        leakCurrentPlot()->setTask(taskController()->currentTask(), MeasurementKind, true);
    });
    if (phase != -1) {
        makeFirst(PrPdPage);
        queuePlotStep([this, phase] {
            TaskController* controller = taskController();
            prPdPlot()->setMeasurement(controller->currentTask(), controller->currentMeasurement(),
                                       phase);
        });
    }
    if (m_controlWidget)
        m_controlWidget->setTask(taskController()->currentTask(), AllPhases);
}

void Measuring::queuePlotStep(std::function<void()> step)
{
    m_plotSteps.push_back(std::move(step));
    if (!m_plotStepTimer.isActive())
        m_plotStepTimer.start();
}

void Measuring::runPlotStep()
{
    if (m_plotSteps.empty())
        return;
    const std::function<void()> step = std::move(m_plotSteps.front());
    m_plotSteps.pop_front();
    if (!m_plotSteps.empty())
        m_plotStepTimer.start();
    step();
}

void Measuring::finishPlotSteps()
{
    m_plotStepTimer.stop();
    while (!m_plotSteps.empty()) {
        const std::function<void()> step = std::move(m_plotSteps.front());
        m_plotSteps.pop_front();
        step();
    }
}

void Measuring::onMeasurementFinished(bool ok)
{
    m_viewModel->setUnsavedMeasurement(true);
    // The Stop button ends a run without relax too; only a run that a device ended by itself
    // (the device tells its cause) was ended by a fault. Its measurement stays to be saved.
    if (!ok && !m_closeConfirmed && CoreContext::instance()->measurementManager()->endedByFault())
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("The measurement ended by a fault. What was recorded up to then is "
                           "kept."));
    if (m_controlWidget && m_controlWidget->isAutoSaveActive())
        onSaveData(m_saveSemantic);
}

void Measuring::onAutoSaveEnabled(bool enabled)
{
    if (enabled && m_viewModel->hasUnsavedMeasurement())
        onSaveData(m_saveSemantic);
}

void Measuring::onSaveData(int semantic)
{
    // The plots first take up the recording started last, then keep the saved one on display.
    finishPlotSteps();
    m_viewModel->setUnsavedMeasurement(false);
    TaskController* controller = taskController();
    Task* task = controller->currentTask();
    Measurement* measurement = controller->currentMeasurement();
    // The saved measurement stays on display until the next one starts.
    chargeVoltagePlot()->setMeasurement(task, measurement);
    localisationPlot()->setMeasurement(task, measurement);
    vwdPlot()->setMeasurement(task, measurement);
    leakCurrentPlot()->setMeasurement(task, measurement);
    controller->saveCurrentMeasurement(semantic);
    controller->newMeasurement(m_saveSemantic);
    if (m_controlWidget)
        m_controlWidget->setTask(task, AllPhases);
    if (semantic == PdevKind && m_savedPageIndex != currentPage())
        showPage(m_savedPageIndex);
}

void Measuring::onTagAsVwd(bool isVwd)
{
    Measurement* measurement = taskController()->currentMeasurement();
    if (measurement && measurement->isVwd() != isVwd)
        measurement->setVwd(isVwd);
}

void Measuring::onPrepareExtinctionVoltage(bool showPDEVcursor)
{
    m_savedPageIndex = currentPage();
    if (showPDEVcursor) {
        showPage(ChargeVoltagePage);
        qxtLog->info(QStringLiteral("[UI]"),
                     tr("Please set the PD extinction voltage and press \"Save PDEV\""));
    }
    chargeVoltagePlot()->showPdevCursor(showPDEVcursor);
}

void Measuring::onOverflowChanged(bool overflow)
{
    if (overflow)
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("Overflow! Please adjust the Q range.", "Q = Symbol of unit charge"));
}

void Measuring::onMaxChargeChanged(double maxCharge)
{
    // A page made later takes it up then.
    m_hasMaxCharge = true;
    m_maxCharge = maxCharge;
    if (m_ui->chargeVoltagePlot)
        m_ui->chargeVoltagePlot->setMaxCharge(maxCharge);
}

void Measuring::onRoutineStateChanged(int state)
{
    const int previous = m_lastRoutineState;
    m_lastRoutineState = state;
    if (previous != 0 && state == 0 && m_viewModel->isRoutineCompleted())
        makeRoutineEndedBox(previous == 4, this)->exec();
}

void Measuring::onMappingEventsSelected(const QSet<int>& eventIds)
{
    finishPlotSteps();
    UiMappingEvent event;
    if (!eventIds.isEmpty()) {
        const int id = *eventIds.cbegin();
        event = mappingPlot()->eventById(id);
        if (!event.isEmpty()) {
            Task* task = taskController()->currentTask();
            Measurement* measurement = mappingPlot()->measurementOfEvent(id);
            localisationPlot()->setMeasurement(task, measurement);
            chargeVoltagePlot()->setMeasurement(task, measurement);
        }
    }
    localisationPlot()->setEvent(event);
    chargeVoltagePlot()->setEvent(event);
}

void Measuring::onMappingEventsDeselected()
{
    localisationPlot()->setEvent(UiMappingEvent());
    chargeVoltagePlot()->setEvent(UiMappingEvent());
}

void Measuring::onPhaseMappingChangedByWidget(const QHash<int, int>& mapping,
                                              const ManagedDeviceUuid& uuid)
{
    if (ManagedDevice* device = CoreContext::instance()->deviceManager()->managedDevice(uuid))
        device->setPhaseMapping(mapping);
    applyPhaseMapping(mapping);
}

void Measuring::applyPhaseMapping(const QHash<int, int>& mapping)
{
    // An empty mapping names no phase: the one chosen before stays.
    if (!mapping.isEmpty())
        m_selectedPhase = mapping.cbegin().value();
    for (ManagedDevice* device : devicesOfCurrentTask())
        device->resetSettings();
    if (m_controlWidget)
        m_controlWidget->setTask(taskController()->currentTask(), AllPhases);
    // Pages made later take the phase up then.
    m_hasPagePhase = true;
    m_pagePhase = m_selectedPhase;
    if (m_ui->vwdPlot)
        m_ui->vwdPlot->setPhaseId(m_selectedPhase);
    if (m_ui->leakCurrentPlot)
        m_ui->leakCurrentPlot->setPhaseId(m_selectedPhase);
}

void Measuring::onPhaseMappingChangedByDevice(const QHash<int, int>& mapping,
                                              const ManagedDeviceUuid& uuid)
{
    if (PhaseSelectionWidget* selection = m_phaseSelectionWidgets.value(uuid))
        selection->setPhaseMapping(mapping, uuid);
}

void Measuring::showPage(int index)
{
    QAbstractButton* button = m_ui->toolbarButtonGroup->button(index);
    while (button && !button->isVisibleTo(this))
        button = m_ui->toolbarButtonGroup->button(++index);
    if (!button)
        return;
    if (button->isChecked())
        onToolbarButtonToggled(index, true);
    else
        button->setChecked(true);
}

void Measuring::onToolbarButtonToggled(int index, bool checked)
{
    if (!checked)
        return;
    // The style sheets also select on the "checked" property, which only a re-polish follows.
    for (QAbstractButton* button : m_ui->toolbarButtonGroup->buttons()) {
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
    // A page asked for on a shown screen before its pass came is made now; the screen's own
    // first page comes in the passes after it shows.
    if (isVisible())
        makePage(index);
    m_ui->stackedWidget->setCurrentIndex(index);
    const bool chargePage = index == ChargeVoltagePage;
    const bool becameVisible = chargePage && m_ui->chargeOverviewCheckbox->isHidden();
    m_ui->chargeOverviewCheckbox->setVisible(chargePage);
    // A page made later takes the box's state from the same setting.
    if (becameVisible && m_ui->chargeVoltagePlot)
        m_ui->chargeOverviewCheckbox->setChecked(m_ui->chargeVoltagePlot->isOverviewVisible());
    m_ui->autoSwitchViewCheckbox->setVisible(index == LocalisationPage &&
                                             !m_viewModel->isPinpointing());
    m_ui->vwdCountDomainCheckbox->setVisible(index == VwdPage);
}

void Measuring::nextTab()
{
    const int before = currentPage();
    showPage(before + 1);
    // Past the last visible page the round starts again at the first.
    if (currentPage() == before)
        showPage(ChargeVoltagePage);
}

void Measuring::onChargeOverviewCheckboxToggled(bool checked)
{
    GlobalConfiguration::instance()->setDefaultsValue(
        QStringLiteral("MeasuringChargeVoltagePlot_overviewVisible"), checked);
    // A page made later reads the same setting.
    if (m_ui->chargeVoltagePlot)
        m_ui->chargeVoltagePlot->setOverviewVisible(checked);
}

void Measuring::onLocalisationOverviewCheckboxToggled(bool checked)
{
    localisationPlot()->setOverviewVisible(checked);
}

void Measuring::onVwdCountDomainCheckboxToggled(bool checked)
{
    vwdPlot()->setTimeDomain(!checked);
}

void Measuring::onLocalisationEventSelected()
{
    if (m_ui->autoSwitchViewCheckbox->isChecked() &&
        m_viewModel->operationMode() != DisturbanceLevelMode)
        showPage(LocalisationPage);
}

void Measuring::onOperationModeChanged(OperationMode mode)
{
    m_ui->leakCurrentToolButton->setVisible(m_hasLeakCurrentChannels && (mode == 2 || mode == 5));
    if (currentPage() == LeakCurrentPage)
        showPage(VwdPage);
}

void Measuring::onMeasuringStarted()
{
    // After the plots have taken up the new recording.
    queuePlotStep([this] {
        vwdPlot()->clearData();
        leakCurrentPlot()->clearData();
        if (m_viewModel->routineState() == 2)
            m_ui->vwdToolButton->click();
    });
}

void Measuring::makeScreenshot()
{
    QWidget* page = m_ui->stackedWidget->currentWidget();
    if (!page)
        return;
    const QPixmap pixmap = page->grab();
    if (pixmap.isNull())
        return;
    GlobalConfiguration* config = GlobalConfiguration::instance();
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Save Screenshot"));
    dialog.setDirectory(config->pathsValue(QStringLiteral("MeasurementImage")));
    dialog.selectFile(page->objectName());
    dialog.setNameFilter(QStringLiteral("%1 (*.png)").arg(tr("Image")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString file = dialog.selectedFile(true);
    if (file.isEmpty() || !pixmap.save(file, nullptr, 100))
        return;
    config->setPathsValue(QStringLiteral("MeasurementImage"), QFileInfo(file).absolutePath());
}
