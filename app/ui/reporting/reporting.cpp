/*
 * Builds the reporting screen: a mapping plot above a stack of detail pages, a tool bar that
 * chooses the page, and a side bar with previews, filter values and print controls. A selected
 * event reaches onEventsSelected, which loads its measurement into the detail plots and observes
 * its sensitivity parameters; their views gather in m_sensitivityParameterViews until the values
 * can go to the side bar. Previews are made by the report view model and tracked in maps by plot
 * key, event and list item. The constructor builds the widgets first, then connects them, and
 * takes the current task once the connections stand.
 */
#include "ui/reporting/reporting.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainerobserver.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/parameters/parameterrefreshviews.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "data/timespan.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/axissettings.h"
#include "plots/gridsettings.h"
#include "plots/histogramplotwidget.h"
#include "plots/mappingevent.h"
#include "reports/channelplotviewmodel.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "reports/reporttemplate.h"
#include "reports/reportviewmodel.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/middletoolbutton.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/sidebarmenu.h"
#include "ui/kit/splitter.h"
#include "ui/measurement/devicepanels.h"
#include "ui/measurement/fulltexttoolbutton.h"
#include "ui/measurement/wrappingcheckbox.h"
#include "ui/plotscreens/adviceplot.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/leakcurrentplot.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/plotpresets.h"
#include "ui/plotscreens/prpdtabwidget.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/plotscreens/vwdplot.h"
#include "ui/reporting/basetexteditor.h"
#include "ui/reporting/iectablewidget.h"
#include "ui/reporting/reportingprintwidget.h"
#include "ui/reporting/reportingselecteddatasidebar.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QVersionNumber>

#include <qxtlogger.h>

#include <limits>

namespace {

const char Tag[] = "[Reporting]:";
const char SplitterName[] = "reportingSplitter";
const char ScreenshotKey[] = "ReportingImage";
constexpr int ContainerAndDeviceParameters = 3;
constexpr int SensitivityChannel = 10011;
// A template of this type needs a target file, which onPrintButtonClicked asks for before it
// prints.
constexpr int CsvTemplate = 1;
constexpr int PinpointingKind = 11;
constexpr int SensitivityCheckKind = 10;
// The histogram axis that follows the left and right edge of the mapping plot's visible area
// (updateHistogramDimensions).
constexpr int HistogramAxis = 2;
constexpr int MappingPlotMinimumHeight = 150;

TaskController* taskController()
{
    return CoreContext::instance()->taskController();
}

// The parameters of a sensitivity check's filter, in the order the screen observes them.
const QVector<int>& sensitivitySemantics()
{
    // Built once and handed out by reference. Its size matters too: refreshParameterViews waits
    // until at least as many views are held as there are entries here, now 13, so a semantic added
    // here must also be one the measurement can deliver.
    static const QVector<int> semantics{
        ParameterSemanticSensitivityLevel,        ParameterSemanticBandPass0Enabled,
        ParameterSemanticBandPass0LowFrequency,   ParameterSemanticBandPass0HighFrequency,
        ParameterSemanticBandPass1Enabled,        ParameterSemanticBandPass1LowFrequency,
        ParameterSemanticBandPass1HighFrequency,  ParameterSemanticFftEnabled,
        ParameterSemanticFftParameterA,           ParameterSemanticFftParameterB,
        ParameterSemanticFftParameterC,           ParameterSemanticReprocessPdEvents,
        ParameterSemanticSensitivityCheckLocation};
    return semantics;
}

} // namespace

// The order of the steps counts: the view models and the side bar exist before buildForm, the
// presets need the plots it makes, and the first page is chosen only after the button ids and the
// toggle connection are in place.
Reporting::Reporting(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                     QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    m_sidebar = new ReportingSelectedDataSidebar(this);
    m_reportViewModel = new ReportViewModel(this);
    m_cableViewModel = new CableDetailViewModel(this);
    m_parameterObserver = new DataContainerObserver(-1, this);
    buildForm();
    retranslateUi();

    PlotPresets::applyReportingChargeVoltage(m_chargePlot);
    PlotPresets::applyReportingHistogram(m_histogram);
    PlotPresets::applyReportingTdr(m_tdrPlot);
    PlotPresets::applyReportingSensitivityTdr(m_sensitivityPlot);
    PlotPresets::applyReportingMapping(m_mappingPlot);

    // The buttons take their state from the plot. onVwdDomainChanged is connected further down, so
    // setting them here does not write back to the plot.
    m_vwdCountDomainRadioButton->setChecked(!m_vwdPlot->isTimeDomain());
    m_vwdTimeDomainRadioButton->setChecked(m_vwdPlot->isTimeDomain());

    const int pages[] = {ChargePage,    LocalisationPage,  SensitivityPage, PrpdPage,
                         HistogramPage, VwdPage,           LeakCurrentPage, SummaryPage,
                         RatingPage,    RecommendationPage};
    // Buttons are kept in tool bar order, pages in stack order, and the id joins the two: the
    // first button opens ChargePage although the histogram is the first page of the stack. The id
    // goes straight into setCurrentIndex, so the page constants must equal the positions at which
    // buildForm adds the pages.
    for (int i = 0; i < m_toolButtons.size(); ++i)
        m_toolbarButtonGroup->setId(m_toolButtons.at(i), pages[i]);
    connect(m_toolbarButtonGroup, &QButtonGroup::idToggled, this,
            &Reporting::onToolbarButtonToggled);
    // The toggle signal is already connected, so this check runs onToolbarButtonToggled and brings
    // up the first page together with its side bar page and controls.
    toolButton(ChargePage)->setChecked(true);

    // The text goes to the view model when the editor reports that it lost the focus, not with
    // each change of it.
    connect(m_summaryTextWidget, &BaseTextEditor::focusLost, this,
            &Reporting::onRecommendationChangedByUser);
    m_summaryTextWidget->setPlaceholderText(
        tr("Enter the recommendation to be displayed in the report here"));

    m_layoutTimer.setInterval(100);
    // Single shot, yet updateHistogramDimensions starts it again in every call: after the first
    // call the alignment repeats about ten times a second, and a call from a signal merely
    // restarts the 100 ms.
    m_layoutTimer.setSingleShot(true);
    connect(&m_layoutTimer, &QTimer::timeout, this, &Reporting::updateHistogramDimensions);

    auto* menu = new SideBarMenu(this);
    m_exitButton =
        createExitButton(tr("Exit"), tr("Close this menu and leave reporting mode"), menu);
    menu->addWidget(m_exitButton);
    connect(m_exitButton, &PushButton::clicked, this, &QWidget::close);
    // onPrintingReportChanged emits enableClose, so the exit button is blocked while a report is
    // printed or shared.
    connect(this, &Reporting::enableClose, m_exitButton, &QWidget::setEnabled);
    addSidebarTopWidget(menu);

    m_printWidget = new ReportingPrintWidget(this);
    connect(m_printWidget, &ReportingPrintWidget::printClicked, this,
            &Reporting::onPrintButtonClicked);
    connect(m_printWidget, &ReportingPrintWidget::shareClicked, this,
            &Reporting::onShareButtonClicked);
    addSidebarBottomWidget(m_printWidget);

    setTitle(tr("Report"));
    m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageEmpty);
    addSidebarScrollWidget(m_sidebar);

    TaskController* controller = taskController();
    Task* task = controller->currentTask();
    // Without a task the screen opens empty.
    if (task)
        m_mappingPlot->setPpPhaseEnabled(task->measurementCount(PinpointingKind) > 0);

    m_reportingViewModel.setMappingView(m_mappingPlot);
    connect(&m_reportingViewModel, &ReportingViewModel::switchedEvent, this,
            &Reporting::onEventSwitched);
    connect(&m_reportingViewModel, &ReportingViewModel::phaseVisibilityChanged, this,
            &Reporting::onPhaseVisiblityChanged);
    connect(&m_reportingViewModel, &ReportingViewModel::eventsSelected, this,
            &Reporting::onEventsSelected);
    connect(&m_reportingViewModel, &ReportingViewModel::allEventsDeselected, this,
            &Reporting::onAllEventsDeselected);
    connect(m_sidebar, &ReportingSelectedDataSidebar::addPreview, this,
            &Reporting::onAddPreviewToSidebar);
    connect(m_sidebar, &ReportingSelectedDataSidebar::previewSelected, this,
            &Reporting::onPreviewSelected);
    connect(m_sidebar, &ReportingSelectedDataSidebar::removePreview, this,
            &Reporting::onPreviewRemoved);
    connect(m_sidebar, &ReportingSelectedDataSidebar::vwdMeasurementWasSelected, m_vwdPlot,
            &VwdPlot::onLoadMeasurement);
    connect(m_sidebar, &ReportingSelectedDataSidebar::leakCurrentMeasurementWasSelected, this,
            &Reporting::onLeakCurrentMeasurementWasSelected);
    connect(m_sidebar, &ReportingSelectedDataSidebar::refreshAutoEvaluation, m_advicesPlot,
            &AdvicePlot::onNewAutoEvaluation);
    // Connected after the plot's own slot for this signal. Qt calls slots in the order of their
    // connection, so the plot has handled the measurement before the domain buttons are refreshed.
    connect(m_sidebar, &ReportingSelectedDataSidebar::vwdMeasurementWasSelected, this,
            &Reporting::updateDomainButtons);
    connect(m_sidebar, &ReportingSelectedDataSidebar::doFilter, this, &Reporting::onFilter);
    connect(m_sidebar, &ReportingSelectedDataSidebar::saveSensitivity, this,
            &Reporting::onSaveSensitivity);
    // Sharing and printing drive the same buttons, progress display and exit lock. Both sets of
    // connections are needed, as the controller reports the two through separate signals.
    connect(controller, &TaskController::sharingReportChanged, m_printWidget,
            &ReportingPrintWidget::setButtonsDisabled);
    connect(controller, &TaskController::sharingReportChanged, m_printWidget,
            &ReportingPrintWidget::setPrintProgressVisible);
    connect(controller, &TaskController::sharingReportChanged, this,
            &Reporting::onPrintingReportChanged);
    connect(controller, &TaskController::sharingProgressChanged, m_printWidget,
            &ReportingPrintWidget::setProgressValue);
    connect(controller, &TaskController::printingReportChanged, m_printWidget,
            &ReportingPrintWidget::setButtonsDisabled);
    connect(controller, &TaskController::printingReportChanged, m_printWidget,
            &ReportingPrintWidget::setPrintProgressVisible);
    connect(controller, &TaskController::printingReportChanged, this,
            &Reporting::onPrintingReportChanged);
    connect(controller, &TaskController::printingProgressChanged, m_printWidget,
            &ReportingPrintWidget::setProgressValue);
    connect(controller, &TaskController::reportPrinted, m_printWidget,
            &ReportingPrintWidget::showReport);
    connect(controller, &TaskController::reportCreated, this, &Reporting::onNewReport);

    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // The visibility has to be settled before layoutToolbar, which gives room only to items that
    // are not hidden.
    toolButton(RatingPage)->setVisible(configuration->isEvaluationEnabled());
    layoutToolbar();
    // A null version number has no segments, so sharing is offered only when an installed version
    // is known.
    m_printWidget->setShareVisible(GlobalConfiguration::installedVersion().segmentCount() > 0);
    // The signals above tell of changes only. A print that was already running when the screen
    // opened is read here once, so that the buttons and the progress start out right.
    const bool printing = controller->isPrintingReport();
    m_printWidget->setButtonsDisabled(printing);
    m_printWidget->setPrintProgressVisible(printing);
    m_printWidget->setProgressValue(CoreContext::instance()->reportManager()->printProgress());

    m_reportViewModel->setReport(controller->currentReport());
    connect(m_reportViewModel, &ReportViewModel::channelPlotViewModelChanged, this,
            &Reporting::onChannelPlotViewModelChanged);
    connect(m_reportViewModel, &ReportViewModel::channelPlotViewModelRemoved, this,
            &Reporting::onChannelPlotViewModelRemoved);
    connect(m_reportViewModel, &ReportViewModel::recommendationChanged, this,
            &Reporting::onSummaryTextChangedByModel);
    // The report was set before recommendationChanged was connected, so the editor is filled by
    // hand this first time.
    m_summaryTextWidget->setText(m_reportViewModel->recommendation());

    connect(m_mappingPlot, &MappingPlot::histogramChanged, this, &Reporting::setHistogramData);
    connect(m_mappingPlot, &MappingPlot::dimensionsChanged, this,
            &Reporting::updateHistogramDimensions);
    connect(m_mappingPlot, &MappingPlot::dimensionsChanged, this,
            &Reporting::updateAdvicePlotDimensions);
    connect(m_mappingPlot, &MappingPlot::manualAnalysisEnabled, this,
            &Reporting::onManualAnalysisEnabled);
    connect(m_mappingPlot, &MappingPlot::phaseVisibilityChanged, m_prpdPlots,
            &PrpdTabWidget::setPhaseVisible);
    // One check box serves both TDR plots. When either plot resets its zoom, onZoomOutReset clears
    // the box, and through these connections the other plot hears of it as well.
    connect(m_zoomOutCheckBox, &QCheckBox::stateChanged, m_tdrPlot,
            &TdrPlot::onZoomOutStateChanged);
    connect(m_zoomOutCheckBox, &QCheckBox::stateChanged, m_sensitivityPlot,
            &TdrPlot::onZoomOutStateChanged);
    connect(m_tdrPlot, &TdrPlot::zoomOutReset, this, &Reporting::onZoomOutReset);
    connect(m_sensitivityPlot, &TdrPlot::zoomOutReset, this, &Reporting::onZoomOutReset);
    connect(m_showCalibrationCheckBox, &QCheckBox::toggled, this,
            &Reporting::onShowCalibrationCheckBoxToggled);
    // One button of the pair is enough: the group is exclusive, so choosing the other button
    // toggles this one too.
    connect(m_vwdTimeDomainRadioButton, &QRadioButton::toggled, this,
            &Reporting::onVwdDomainChanged);

    // Comes after the connections, so that whatever the plots signal while they take the task,
    // such as a new histogram, reaches this screen.
    setupFromCurrentTask();
    // The saved split is restored once the splitter has its size (showEvent), so the heights
    // come back as they were left.

    m_screenshotShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_S), this,
                                         nullptr, nullptr, Qt::WindowShortcut);
    connect(m_screenshotShortcut, &QShortcut::activated, this, &Reporting::makeScreenshot);
    // The first page was chosen before the shortcut existed, so its state is set here; later page
    // changes set it in onToolbarButtonToggled.
    m_screenshotShortcut->setEnabled(currentPage() != RecommendationPage);

    // These defaults stay in the side bar until a measurement's own values replace them, and
    // sensitivityValues falls back on them for semantics the measurement lacks.
    m_sidebar->setSensitivityFilterValues(configuration->defaultSensitivityCheckParameters());
}

// Stores the split for the next opening. On the summary page the top pane is hidden and has no
// height, so the height kept on entering that page is put back first; otherwise the collapsed
// split would be stored.
Reporting::~Reporting()
{
    if (currentPage() == SummaryPage && m_savedTopHeight >= 0) {
        m_topWidget->show();
        m_splitter->setSizes({m_savedTopHeight, m_splitter->height() - m_savedTopHeight});
    }
    GlobalConfiguration::instance()->setSplitterState(QLatin1String(SplitterName),
                                                      m_splitter->saveState());
}

// Creates the widgets and their layouts without texts, which retranslateUi sets. The tool bar
// items are first made as mere children of the tool bar widget; the layoutToolbar call near the
// end puts them into the rows.
void Reporting::buildForm()
{
    QWidget* content = contentWidget();
    content->setObjectName(QStringLiteral("Reporting"));
    content->resize(1602, 587);
    m_verticalLayout9 = new QVBoxLayout(content);
    m_verticalLayout9->setObjectName(QStringLiteral("verticalLayout_9"));
    m_verticalLayout9->setContentsMargins(0, 0, 0, 0);

    m_splitter = new Splitter(content);
    m_splitter->setObjectName(QLatin1String(SplitterName));
    m_splitter->setOrientation(Qt::Vertical);
    m_topWidget = new QWidget(m_splitter);
    m_topWidget->setObjectName(QStringLiteral("topWidget"));
    auto* top = new QVBoxLayout(m_topWidget);
    top->setObjectName(QStringLiteral("verticalLayout_6"));
    top->setContentsMargins(0, 0, 0, 10);
    m_mappingPlot = new MappingPlot(m_topWidget);
    // The findChild call below looks up this same name. It searches descendants only, so it finds
    // a child of the mapping plot and not the mapping plot itself.
    m_mappingPlot->setObjectName(QStringLiteral("mappingPlotWidget"));
    // The side bar leaves the plot less width than on the measuring screen, where it shows fewer
    // tools: a smaller font keeps the tools' names whole.
    m_mappingPlot->setStyleSheet(QStringLiteral(
        "QToolButton { font-size: 10pt; } #selectedEventInfoWidget QLabel { font-size: 10pt; }"));
    top->addWidget(m_mappingPlot);
    m_splitter->addWidget(m_topWidget);

    m_bottomWidget = new QWidget(m_splitter);
    m_bottomWidget->setObjectName(QStringLiteral("bottomWidget"));
    auto* bottom = new QVBoxLayout(m_bottomWidget);
    bottom->setObjectName(QStringLiteral("verticalLayout"));
    bottom->setContentsMargins(0, 0, 0, 0);
    m_detailsTabWidget = new QStackedWidget(m_bottomWidget);
    m_detailsTabWidget->setObjectName(QStringLiteral("detailsTabWidget"));
    // The stack would take the largest minimum of its pages; each page makes do with the room.
    m_detailsTabWidget->setMinimumSize(QSize(200, 100));
    m_histogram = new HistogramPlotWidget(m_detailsTabWidget);
    m_histogram->setObjectName(QStringLiteral("histogramWidget"));
    m_tdrPlot = new TdrPlot(m_detailsTabWidget);
    m_tdrPlot->setObjectName(QStringLiteral("tdrPlotWidget"));
    m_sensitivityPlot = new TdrPlot(m_detailsTabWidget);
    m_sensitivityPlot->setObjectName(QStringLiteral("sensitivityPlotWidget"));
    m_chargePlot = new ChargeVoltagePlot(m_detailsTabWidget);
    m_chargePlot->setObjectName(QStringLiteral("chargePlot"));
    m_prpdPlots = new PrpdTabWidget(m_detailsTabWidget);
    m_prpdPlots->setObjectName(QStringLiteral("prpdPlots"));
    m_vwdPlot = new VwdPlot(m_detailsTabWidget);
    m_vwdPlot->setObjectName(QStringLiteral("vwdPlot"));
    m_leakCurrentPlot = new LeakCurrentPlot(m_detailsTabWidget);
    m_leakCurrentPlot->setObjectName(QStringLiteral("leakCurrentPlot"));
    m_iecTable = new IecTableWidget(m_detailsTabWidget);
    m_iecTable->setObjectName(QStringLiteral("iecTable"));
    m_advicesPlot = new AdvicePlot(m_detailsTabWidget);
    m_advicesPlot->setObjectName(QStringLiteral("advicesPlot"));
    m_summaryTextWidget = new BaseTextEditor(m_detailsTabWidget);
    m_summaryTextWidget->setObjectName(QStringLiteral("summaryTextWidget"));
    // The order here gives the pages their stack indexes, from 0 for the histogram to 9 for the
    // summary text. The page constants are compared with these indexes and used as button ids, so
    // a page moved here must be moved there as well.
    for (QWidget* page : std::initializer_list<QWidget*>{
             m_histogram, m_tdrPlot, m_sensitivityPlot, m_chargePlot, m_prpdPlots, m_vwdPlot,
             m_leakCurrentPlot, m_iecTable, m_advicesPlot, m_summaryTextWidget})
        m_detailsTabWidget->addWidget(page);
    bottom->addWidget(m_detailsTabWidget);
    m_splitter->addWidget(m_bottomWidget);
    // The mapping plot and the page share the height until the operator moves the handle. At
    // 800 pixels the page would get little more than a plot's axes beside the mapping plot's
    // tools, cable plan and plot: the mapping plot's own plot may shrink further here.
    if (auto* events = m_mappingPlot->findChild<QWidget*>(QStringLiteral("mappingPlotWidget")))
        events->setMinimumHeight(MappingPlotMinimumHeight);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    // The splitter treats the numbers as weights when their sum is not its height: 380 of 606
    // gives the upper pane about 63 percent.
    m_splitter->setSizes({380, 226});
    m_verticalLayout9->addWidget(m_splitter, 1);

    // The page buttons and the page's own controls continue on a second row when the window is
    // too narrow for all of them (layoutToolbar): every text stays whole and large enough to
    // touch, and nothing scrolls sideways.
    m_bottomToolbarWidget = new QWidget(content);
    m_bottomToolbarWidget->setObjectName(QStringLiteral("bottomToolbarWidget"));
    m_bottomToolbarWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Ten page buttons share the width the measuring screen gives five: a smaller font and
    // padding keep them in one row at 1280 pixels.
    m_bottomToolbarWidget->setStyleSheet(
        QStringLiteral("QToolButton, QCheckBox, QRadioButton { font-size: 10pt; }"
                       "QToolButton { padding: 4px 5px; }"));
    auto* rows = new QVBoxLayout(m_bottomToolbarWidget);
    rows->setObjectName(QStringLiteral("horizontalLayout_3"));
    rows->setContentsMargins(0, 4, 0, 2);
    rows->setSpacing(2);
    // The loop variable is a reference to the pointer, so the new layouts land in m_toolbarRows
    // itself. Each row starts with one stretch, which has to stay its last entry: it pushes the
    // items to the left, and layoutToolbar inserts in front of it.
    for (QHBoxLayout*& row : m_toolbarRows) {
        row = new QHBoxLayout();
        row->setSpacing(0);
        row->addStretch();
        rows->addLayout(row);
    }
    m_toolbarButtonGroup = new QButtonGroup(this);
    m_toolbarButtonGroup->setObjectName(QStringLiteral("toolbarButtonGroup"));
    m_toolbarButtonGroup->setExclusive(true);
    const char* const names[] = {
        "chargeToolButton",    "localisationToolButton",  "sensitivityToolButton", "prpdToolButton",
        "histogramToolButton", "vwdToolButton",           "leakCurrentToolButton", "iecToolButton",
        "advicesToolButton",   "recommendationToolButton"};
    // The buttons are made in tool bar order. The names above, the page list in the constructor
    // and the texts in retranslateUi are read by the same position, so a new button needs an entry
    // at the same place in each of them and a new limit here.
    for (int i = 0; i < 10; ++i) {
        ToolButton* button = nullptr;
        // The two ends of the row have their own button classes; a button added at either end
        // changes which index gets them.
        if (i == 0)
            button = new FullTextToolButton<LeftToolButton>(m_bottomToolbarWidget);
        else if (i == 9)
            button = new FullTextToolButton<RightToolButton>(m_bottomToolbarWidget);
        else
            button = new FullTextToolButton<MiddleToolButton>(m_bottomToolbarWidget);
        button->setObjectName(QLatin1String(names[i]));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // A touch screen's page buttons take no keyboard focus, whose look would resemble the
        // checked page's.
        button->setFocusPolicy(Qt::NoFocus);
        // The style sheet marks checked buttons by their "checked" property, which a style
        // reads when it polishes the button: every change of it polishes again.
        connect(button, &QAbstractButton::toggled, button, [button] {
            button->style()->unpolish(button);
            button->style()->polish(button);
        });
        m_toolbarButtonGroup->addButton(button);
        m_toolButtons << button;
    }
    // Sets each of the page's own controls 12 pixels off from the item to its left, as the rows
    // themselves have no spacing.
    const QMargins apart(12, 0, 0, 0);
    m_zoomOutCheckBox = new WrappingCheckBox(m_bottomToolbarWidget);
    m_zoomOutCheckBox->setObjectName(QStringLiteral("zoomOutCheckBox"));
    m_zoomOutCheckBox->setContentsMargins(apart);
    // The wrapper lets the box and its spacing be shown, hidden and moved between the rows as one
    // item.
    m_showCalibrationWidget = new QWidget(m_bottomToolbarWidget);
    m_showCalibrationWidget->setObjectName(QStringLiteral("showCalibrationWidget"));
    auto* calibration = new QHBoxLayout(m_showCalibrationWidget);
    calibration->setObjectName(QStringLiteral("showCalibrationLayout"));
    calibration->setContentsMargins(apart);
    m_showCalibrationCheckBox = new WrappingCheckBox(m_showCalibrationWidget);
    m_showCalibrationCheckBox->setObjectName(QStringLiteral("showCalibrationCheckBox"));
    calibration->addWidget(m_showCalibrationCheckBox);
    calibration->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_vwdDomainWidget = new QWidget(m_bottomToolbarWidget);
    m_vwdDomainWidget->setObjectName(QStringLiteral("vwdDomainWindget"));
    auto* domain = new QHBoxLayout(m_vwdDomainWidget);
    domain->setObjectName(QStringLiteral("horizontalLayout_4"));
    domain->setContentsMargins(apart);
    auto* domainGroup = new QButtonGroup(this);
    domainGroup->setObjectName(QStringLiteral("vwdDomainGroup"));
    m_vwdCountDomainRadioButton = new RadioButton(m_vwdDomainWidget);
    m_vwdCountDomainRadioButton->setObjectName(QStringLiteral("vwdCountDomainRadioButton"));
    m_vwdTimeDomainRadioButton = new RadioButton(m_vwdDomainWidget);
    m_vwdTimeDomainRadioButton->setObjectName(QStringLiteral("vwdTimeDomainRadioButton"));
    domainGroup->addButton(m_vwdCountDomainRadioButton);
    domainGroup->addButton(m_vwdTimeDomainRadioButton);
    domain->addWidget(m_vwdCountDomainRadioButton);
    domain->addWidget(m_vwdTimeDomainRadioButton);
    m_verticalLayout9->addWidget(m_bottomToolbarWidget);
    // Puts the items into the rows for the first time. Nothing has been hidden yet, so each item
    // gets a place, and items hidden later keep theirs.
    layoutToolbar();
    // Assumes nothing about the parent being there; with one, its resize events arrive in
    // eventFilter, which then breaks the tool bar rows anew.
    if (QWidget* viewport = content->parentWidget())
        viewport->installEventFilter(this);

    for (int i = 1; i < m_toolButtons.size(); ++i)
        QWidget::setTabOrder(m_toolButtons.at(i - 1), m_toolButtons.at(i));
    // Starts on the summary page, so the constructor's first button check counts as leaving it:
    // that path shows the upper pane and, with no height saved, leaves the split alone.
    m_detailsTabWidget->setCurrentIndex(SummaryPage);
}

void Reporting::retranslateUi()
{
    contentWidget()->setWindowTitle(tr("Form"));
    // QT_TR_NOOP only marks the texts for the translation files; the tr call in the loop
    // translates them, so a language change takes effect on the next call.
    const char* const texts[] = {QT_TR_NOOP("Q(t)/U(t)"),   QT_TR_NOOP("Localisation"),
                                 QT_TR_NOOP("Sensitivity"), QT_TR_NOOP("PRPD"),
                                 QT_TR_NOOP("Histogram"),   QT_TR_NOOP("VWD"),
                                 QT_TR_NOOP("I-Leak"),      QT_TR_NOOP("Summary"),
                                 QT_TR_NOOP("Rating"),      QT_TR_NOOP("Recommendation")};
    for (int i = 0; i < m_toolButtons.size(); ++i)
        m_toolButtons.at(i)->setText(tr(texts[i]));
    m_zoomOutCheckBox->setText(tr("Zoom out"));
    m_showCalibrationCheckBox->setText(tr("Show Calibration Curve"));
    m_vwdCountDomainRadioButton->setText(tr("Event Domain"));
    m_vwdTimeDomainRadioButton->setText(tr("Time Domain"));
    // The constructor calls this method before the exit button exists and sets these texts itself
    // later on. Only calls after a language change come in here.
    if (m_exitButton) {
        // Texts in another language have other widths, so the items may need to break into two
        // rows at another place.
        layoutToolbar();
        m_exitButton->setText(tr("Exit"));
        m_exitButton->setWhatsThis(tr("Close this menu and leave reporting mode"));
        setTitle(tr("Report"));
        m_summaryTextWidget->setPlaceholderText(
            tr("Enter the recommendation to be displayed in the report here"));
    }
}

// Qt sends LanguageChange when a translator is installed or removed, so the texts change while the
// screen is open.
void Reporting::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    BaseForm::changeEvent(event);
}

// Restores the stored split on the first showing only. The flag is set before the state is looked
// up, so an empty state is not asked for again and a later showing does not undo what the operator
// has moved since.
void Reporting::showEvent(QShowEvent* event)
{
    BaseForm::showEvent(event);
    if (m_splitterRestored)
        return;
    m_splitterRestored = true;
    const QByteArray state =
        GlobalConfiguration::instance()->splitterState(QLatin1String(SplitterName));
    if (state.isEmpty())
        return;
    // Read before restoreState. If the screen is first shown on the summary page, the restored
    // upper height is taken down as the height to return to, and the pane is hidden again, since
    // that page has the whole height.
    const bool summary = currentPage() == SummaryPage;
    m_splitter->restoreState(state);
    if (summary) {
        m_savedTopHeight = m_splitter->sizes().value(0);
        m_topWidget->hide();
    }
}

int Reporting::currentPage() const
{
    return m_detailsTabWidget->currentIndex();
}

// Only listens: the event goes on to the base class, so the watched widget still handles its own
// resize.
bool Reporting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == contentWidget()->parentWidget())
        layoutToolbar();
    return BaseForm::eventFilter(watched, event);
}

// Fills the first row as far as the width allows and sends the rest to the second. With 1000
// pixels and items of 600, 300 and 150, the first two make 900 and stay; the third would make 1050
// and starts the second row. It runs on each resize, so items already in the right row are left
// untouched.
void Reporting::layoutToolbar()
{
    QWidget* viewport = contentWidget()->parentWidget();
    const QMargins margins = m_verticalLayout9->contentsMargins();
    // The parent's width counts, the same widget whose resizes eventFilter watches; the content's
    // own width serves only when there is no parent.
    const int available = (viewport ? viewport->width() : contentWidget()->width()) -
                          margins.left() - margins.right();
    QList<QWidget*> items;
    for (ToolButton* button : qAsConst(m_toolButtons))
        items << button;
    items << m_zoomOutCheckBox << m_showCalibrationWidget << m_vwdDomainWidget;
    int used = 0;
    bool firstRow = true;
    for (QWidget* item : qAsConst(items)) {
        // isHidden asks for the item's own state. isVisible would be false for every item as long
        // as the screen itself is not shown, and the layout made during construction would then be
        // empty.
        if (item->isHidden())
            continue;
        // What the item needs at least: a check box's text may wrap.
        const int width = item->minimumSizeHint().width();
        // The test for used keeps the very first item in the first row even when it is wider than
        // the window. Once firstRow is false it stays so: a narrow item after the break does not
        // slip back in front of wider ones, and there is no third row.
        if (firstRow && used > 0 && used + width > available)
            firstRow = false;
        used += width;
        QHBoxLayout* row = m_toolbarRows[firstRow ? 0 : 1];
        if (row->indexOf(item) < 0) {
            // Does nothing when the item is not in the other row, as on the first call.
            m_toolbarRows[firstRow ? 1 : 0]->removeWidget(item);
            // Before the row's closing stretch.
            row->insertWidget(row->count() - 1, item);
        }
    }
    // The rows keep the items in the tool bar's order.
    for (QHBoxLayout* row : m_toolbarRows) {
        // An item that changes rows is put at the end, perhaps behind hidden items that kept their
        // place. Say the order is A, B, H and the row holds A and the hidden H: B comes back as A,
        // H, B. The pass finds B at 2 instead of 1 and moves it, giving A, B, H.
        int position = 0;
        for (QWidget* item : qAsConst(items)) {
            if (row->indexOf(item) < 0)
                continue;
            if (row->indexOf(item) != position) {
                row->removeWidget(item);
                row->insertWidget(position, item);
            }
            ++position;
        }
    }
}

// Gives null for an id without a button, so the callers that use the result directly rely on every
// page having one.
ToolButton* Reporting::toolButton(int page) const
{
    return qobject_cast<ToolButton*>(m_toolbarButtonGroup->button(page));
}

// Hands the current task to the plots and tables. Without a task it returns at once and they stay
// empty.
void Reporting::setupFromCurrentTask()
{
    Task* task = taskController()->currentTask();
    if (!task)
        return;
    // The sensitivity and leak current pages are offered only when there are measurements for
    // them. The rows are laid out afterwards, because hidden buttons free room.
    toolButton(SensitivityPage)->setVisible(task->measurementCount(SensitivityCheckKind) > 0);
    toolButton(LeakCurrentPage)->setVisible(m_sidebar->hasLeakCurrentMeasurements());
    layoutToolbar();
    m_prpdPlots->setTask(task);
    m_mappingPlot->setTask(task);
    m_iecTable->setTask(task);
    m_advicesPlot->setTask(task);
    m_cableViewModel->setCable(CoreContext::instance()->cableManager()->cable(task->cableId()),
                               false);
}

void Reporting::onToolbarButtonToggled(int index, bool checked)
{
    // A page change toggles two buttons, the old one off and the new one on; only the second
    // signal carries the page to open.
    if (!checked)
        return;
    // Both are read before the stack is switched, as currentPage would otherwise already give the
    // new page.
    const bool wasSummary = currentPage() == SummaryPage;
    const bool wasSensitivity = currentPage() == SensitivityPage;
    m_detailsTabWidget->setCurrentIndex(index);

    const bool tdrPage = index == LocalisationPage || index == SensitivityPage;
    m_showCalibrationWidget->setVisible(tdrPage);
    m_zoomOutCheckBox->setVisible(tdrPage);
    m_vwdDomainWidget->setVisible(index == VwdPage);
    layoutToolbar();

    switch (index) {
    case LocalisationPage:
        m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageSelectedPlots);
        // The box takes over the state of the plot now shown. If that changes the box,
        // onShowCalibrationCheckBoxToggled runs and gives both TDR plots the same state.
        m_showCalibrationCheckBox->setChecked(m_tdrPlot->isCalibrationCurveVisible());
        break;
    case SensitivityPage:
        m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageSensitivity);
        m_showCalibrationCheckBox->setChecked(m_sensitivityPlot->isCalibrationCurveVisible());
        break;
    case VwdPage:
        m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageVwdMeasurements);
        break;
    case LeakCurrentPage:
        m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageLeakCurrentMeasurements);
        break;
    case RatingPage:
        m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageRating);
        // Worked out on every opening of the page, so that it reflects the cable and the rating as
        // they are at that time.
        updateDifferentCableNotice();
        break;
    default:
        m_sidebar->setCurrentPage(ReportingSelectedDataSidebar::PageEmpty);
        break;
    }

    // Null during the constructor's first page choice, which comes before the shortcut is created.
    if (m_screenshotShortcut)
        m_screenshotShortcut->setEnabled(index != RecommendationPage);

    // Handle 0 lies in front of the first pane and is not used by Qt; the one between the two
    // panes has index 1.
    QSplitterHandle* handle = m_splitter->handle(1);
    if (index == SummaryPage && !wasSummary) {
        // The summary table fills the screen; the mapping plot's height is kept for the return.
        // The splitter hides the handle in front of its first shown pane by itself.
        m_savedTopHeight = m_splitter->sizes().value(0);
        handle->setEnabled(false);
        m_topWidget->hide();
        handle->hide();
        m_splitter->setSizes({0, m_splitter->height()});
    } else if (wasSummary && index != SummaryPage) {
        m_topWidget->show();
        handle->setEnabled(true);
        handle->show();
        // Nothing saved (the screen's first page switch): the split stays as it is.
        if (m_savedTopHeight >= 0) {
            // The window may have been resized meanwhile, so the lower pane gets what is left.
            // With a saved 380, a height of 600 and a handle of 5 pixels, the panes get 380 and
            // 215.
            const int height = m_splitter->height();
            int topHeight = qMin(height, m_savedTopHeight);
            if (topHeight < 1)
                topHeight = 0;
            m_splitter->setSizes({topHeight, height - topHeight - m_splitter->handleWidth()});
        }
        // A negative value means that no height is kept; the destructor tests for it as well.
        m_savedTopHeight = -1;
    }

    // The event classes change only on entering or leaving the sensitivity page. A switch between
    // two other pages leaves the mapping plot's choice as it is.
    if (index == SensitivityPage && !wasSensitivity)
        m_mappingPlot->setVisibleEventClasses(false, false, false, false, true);
    else if (wasSensitivity && index != SensitivityPage)
        m_mappingPlot->setVisibleEventClasses(true, false, false, false, false);
}

// The notice is hidden only when both a cable and a task are there and the fingerprint kept in the
// rating equals the cable's present one. If either is absent, the notice shows.
void Reporting::updateDifferentCableNotice()
{
    Cable* cable = m_cableViewModel->cable();
    Task* task = taskController()->currentTask();
    const bool sameCable = cable && task &&
                           task->rating().segmentIdFingerprint(task->cableId()) ==
                               static_cast<unsigned int>(cable->segmentIdFingerprint());
    m_sidebar->setDifferentCableNoticeVisible(!sameCable);
}

// Switches the page by checking its button, whose toggle signal does the work. An unknown page is
// ignored, and for the page already checked nothing is signalled, so nothing happens.
void Reporting::showPlot(int index)
{
    if (QAbstractButton* button = m_toolbarButtonGroup->button(index))
        button->setChecked(true);
}

void Reporting::onShowCalibrationCheckBoxToggled(bool checked)
{
    m_tdrPlot->setCalibrationCurveVisible(checked);
    m_sensitivityPlot->setCalibrationCurveVisible(checked);
}

void Reporting::onVwdDomainChanged()
{
    m_vwdPlot->setTimeDomain(m_vwdTimeDomainRadioButton->isChecked());
}

void Reporting::updateDomainButtons()
{
    // Repaints once control is back in the event loop, after the other slots of the selection have
    // run. Passing this as context drops the call if the screen is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        m_vwdCountDomainRadioButton->update();
        m_vwdTimeDomainRadioButton->update();
    });
}

void Reporting::onZoomOutReset()
{
    m_zoomOutCheckBox->setCheckState(Qt::Unchecked);
}

void Reporting::setHistogramData(int phaseId, QVector<QPointF> data)
{
    // A phase's channel is removed and added anew with each update, so its name and colour follow
    // the configuration. Empty data ends after the removal, and the phase disappears from the
    // histogram.
    if (m_histogram->hasChannel(phaseId))
        m_histogram->removeChannel(phaseId);
    if (data.isEmpty())
        return;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_histogram->addChannel(phaseId, configuration->phaseName(phaseId),
                            configuration->phaseColor(phaseId));
    m_histogram->setValues(phaseId, data);
    updateHistogramDimensions();
}

void Reporting::updateHistogramDimensions()
{
    // Keeps the histogram under the mapping plot while the screen lives: the plot's axes and
    // margins change with zoom, filters and the window.
    m_layoutTimer.start();
    const QRectF area = m_mappingPlot->visiblePlotRect();
    // Axis and grid settings are edited as copies and take effect when they are set back.
    // Automatic scaling has to be off, or the data would decide the range instead of the mapping
    // plot.
    AxisSettings axis(m_histogram->axisSettings(HistogramAxis));
    axis.setAutoScaling(false);
    axis.setInterval(area.left(), area.right(), 0.0);
    m_histogram->setAxisSettings(HistogramAxis, axis);
    GridSettings grid(m_histogram->gridSettings());
    grid.setVisible(true);
    grid.setMinorVisible(false);
    m_histogram->setGridSettings(grid);
    // The margins of the last call are cleared before the plots are measured, so that the earlier
    // correction does not enter the new one.
    m_histogram->setContentsMargins(0, 0, 0, 0);
    m_histogram->updateGeometry();
    m_mappingPlot->updateGeometry();
    const QMargins histogram = m_histogram->plotMargins();
    const QMargins mapping = m_mappingPlot->histogramMargins();
    // The difference between the two plots' margins becomes the histogram's outer margin, which
    // lines up the plot areas: with 80 pixels to the left of the mapping plot and 55 to the left
    // of the histogram, 25 are added.
    m_histogram->setContentsMargins(qAbs(mapping.left() - histogram.left()), histogram.top(),
                                    qAbs(mapping.right() - histogram.right()), histogram.bottom());
}

// The advice plot gets the same horizontal range as the mapping plot, so positions in the two can
// be compared.
void Reporting::updateAdvicePlotDimensions()
{
    const QRectF area = m_mappingPlot->visiblePlotRect();
    m_advicesPlot->setVisibleRange(area.left(), area.right());
}

void Reporting::onPrintingReportChanged(bool printing)
{
    emit enableClose(!printing);
}

// Together with onSummaryTextChangedByModel this keeps the editor and the view model on one text:
// this slot carries the operator's changes over, the other one those of the model.
void Reporting::onRecommendationChangedByUser(QString summaryText)
{
    m_reportViewModel->setRecommendation(summaryText);
}

void Reporting::onSummaryTextChangedByModel(QString summaryText)
{
    m_summaryTextWidget->setText(summaryText);
}

void Reporting::onShareButtonClicked()
{
    taskController()->shareCurrentReport();
}

// Several events only filter the PRPD plots, and that page is opened. A single event also brings
// its measurement into the TDR, sensitivity and charge plots and starts the collection of its
// sensitivity values. An empty list changes nothing; onAllEventsDeselected does the clearing.
void Reporting::onEventsSelected(QList<UiMappingEvent> events)
{
    if (events.isEmpty())
        return;
    m_prpdPlots->setFilterEvents(events);
    if (events.size() > 1) {
        showPlot(PrpdPage);
        // A preview belongs to one event, so none can be added while several are selected.
        m_sidebar->setAddPreviewEnabled(false);
        return;
    }
    const UiMappingEvent& event = events.first();
    Measurement* measurement =
        event.event ? m_mappingPlot->measurementOfEvent(event.event->id()) : nullptr;
    Task* task = taskController()->currentTask();
    if (!measurement || !task)
        return;
    // Set before observeMeasurement, because addParameterView reads the parameters from this
    // member and returns without it.
    m_currentMeasurement = measurement;
    // The measurement is handed over first and the event after it; onAllEventsDeselected takes
    // them away in the opposite order. A plot is thus not given an event before the measurement it
    // belongs to.
    m_tdrPlot->setMeasurement(task, measurement);
    m_sensitivityPlot->setMeasurement(task, measurement);
    m_chargePlot->setMeasurement(task, measurement);
    m_tdrPlot->setEvent(event);
    m_sensitivityPlot->setEvent(event);
    m_chargePlot->setEvent(event);
    observeMeasurement(measurement);
    m_sidebar->setSensitivityMeasurement(measurement);
    // With the filter switched on, the side bar's values apply to the newly selected measurement
    // at once.
    if (m_sidebar->isSensitivityFilterChecked())
        onFilter();
}

void Reporting::onAllEventsDeselected()
{
    if (Task* task = taskController()->currentTask()) {
        m_tdrPlot->setEvent(UiMappingEvent());
        m_sensitivityPlot->setEvent(UiMappingEvent());
        m_chargePlot->setEvent(UiMappingEvent());
        m_tdrPlot->setMeasurement(task, nullptr);
        m_sensitivityPlot->setMeasurement(task, nullptr);
        m_chargePlot->setMeasurement(task, nullptr);
    }
    m_prpdPlots->resetFilterEvents();
    m_sidebar->setAddPreviewEnabled(true);
}

void Reporting::onEventSwitched()
{
    showPlot(LocalisationPage);
}

void Reporting::onManualAnalysisEnabled(bool enabled)
{
    // The sensitivity page stays open when manual analysis starts there; from any other page the
    // localisation page is opened.
    if (!enabled || currentPage() == SensitivityPage)
        return;
    showPlot(LocalisationPage);
    // showPlot signals nothing when the localisation button is already checked, so the handler is
    // called directly. If the button was not checked the handler runs twice; the second run finds
    // the page in place and leaves the split and the event classes alone.
    onToolbarButtonToggled(LocalisationPage, true);
}

// Changes coming from the view model go to both plots. Changes made in the mapping plot itself
// reach the PRPD plots through their own connection.
void Reporting::onPhaseVisiblityChanged(int phaseId, bool visible)
{
    m_mappingPlot->setPhaseVisibility(phaseId, visible);
    m_prpdPlots->setPhaseVisible(phaseId, visible);
}

void Reporting::onLeakCurrentMeasurementWasSelected(Task* task, MeasurementUuid measurementId,
                                                    int phaseId)
{
    m_leakCurrentPlot->onLoadMeasurement(task, measurementId, phaseId);
}

// The screen's actions on previews, sensitivity values, printing and screenshots.

void Reporting::observeMeasurement(Measurement* measurement)
{
    // The slots are cut off before the observer moves to the new measurement, so that nothing it
    // signals during the change puts parameters into the cleared map. They are connected again
    // before the filters are added, in order not to miss a parameter announced while a filter is
    // set.
    disconnect(m_parameterObserver, nullptr, this, nullptr);
    m_parameterObserver->clearParameterFilters();
    m_sensitivityParameterViews.clear();
    m_parameterObserver->setDataContainer(measurement);
    connect(m_parameterObserver, &DataContainerObserver::parameterAdded, this,
            &Reporting::addParameterView);
    connect(m_parameterObserver, &DataContainerObserver::parameterRemoving, this,
            &Reporting::clearParameterView);
    // Every semantic of the list is observed, the location of the check included, so the
    // refresh below (queued once a view of each is held) can come at all.
    for (int semantic : sensitivitySemantics())
        m_parameterObserver->addParameterFilter(semantic, ContainerAndDeviceParameters,
                                                DataContainerObserver::ReportParameter);
}

// Collects one view per parameter of the current measurement. A key already held is skipped, which
// also avoids a second connection to the same view, and a parameter that is gone by now is
// ignored.
void Reporting::addParameterView(ParameterKey parameterKey)
{
    if (!m_currentMeasurement || m_sensitivityParameterViews.contains(parameterKey))
        return;
    const QSharedPointer<Data> data = m_currentMeasurement->data();
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter)
        return;
    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(m_currentMeasurement, parameter,
                                                                 -1);
    m_sensitivityParameterViews.insert(parameterKey, view);
    connect(view.data(), QOverload<int>::of(&ParameterView::dataChanged), this,
            &Reporting::checkSensitivityParamValuesAvailable);
    // The worker may have given the view its first value before the connection was made; a
    // view signals only changes, so that value would never be announced.
    if (view->data().isValid())
        checkSensitivityParamValuesAvailable(view->token());
    // Each new view of a listed semantic asks for a refresh; refreshParameterViews itself holds
    // back until enough views are there.
    if (sensitivitySemantics().contains(parameter->parameterInfo().semantic))
        refreshParameterViews();
}

// Queues one job for all held parameters together. With 13 semantics listed, the first 12 views
// queue nothing and the 13th starts the job for all their keys, which spares a job for each
// parameter.
void Reporting::refreshParameterViews()
{
    if (!m_currentMeasurement || m_sensitivityParameterViews.size() < sensitivitySemantics().size())
        return;
    const QSharedPointer<Data> data = m_currentMeasurement->data();
    if (!data)
        return;
    CoreContext::instance()->addJob(
        new Jobs::ParameterRefreshViews(data, m_sensitivityParameterViews.keys()));
}

// The number of held views falls with this, so refreshParameterViews may hold back again until the
// parameter is announced anew.
void Reporting::clearParameterView(ParameterKey parameterKey)
{
    m_sensitivityParameterViews.remove(parameterKey);
}

// Any view's change leads here, so the token is not needed: the held views are all checked, and
// one without a value ends the attempt. Parameters not announced yet do not hold it up, as
// sensitivityValues fills them from the side bar.
void Reporting::checkSensitivityParamValuesAvailable(int)
{
    for (const QSharedPointer<ParameterView>& view : qAsConst(m_sensitivityParameterViews)) {
        if (!view->data().isValid())
            return;
    }
    // With the filter switched on, the side bar holds the values being applied, and the
    // measurement's values must not overwrite them.
    if (!m_sidebar->isSensitivityFilterChecked())
        pushSensitivityValues();
}

void Reporting::pushSensitivityValues()
{
    if (!m_currentMeasurement)
        return;
    const QMap<int, QVariant> values = sensitivityValues();
    QList<QPair<int, QVariant>> filter;
    // The side bar's own list decides which semantics appear and in what order; only the values
    // are exchanged. A semantic the side bar does not list is not added, and one without a valid
    // value is left out.
    for (const auto& pair : m_sidebar->sensitivityFilterValues()) {
        const QVariant value = values.value(pair.first);
        if (value.isValid())
            filter.append({pair.first, value});
    }
    m_sidebar->setSensitivityFilterValues(filter);
    m_sidebar->setAddPreviewEnabled(true);
}

// Gives values by semantic, the measurement's first and the side bar's for the gaps. If the
// measurement has 12 of the 13 semantics, the missing one comes from the side bar, provided it is
// listed there. Without a current measurement the side bar's values are returned alone and a
// warning is logged.
QMap<int, QVariant> Reporting::sensitivityValues() const
{
    QMap<int, QVariant> sidebarValues;
    for (const auto& pair : m_sidebar->sensitivityFilterValues())
        sidebarValues.insert(pair.first, pair.second);
    if (!m_currentMeasurement) {
        qxtLog->warning(Tag, "Cannot obtain sensitivity parameters: current measurement not set!");
        return sidebarValues;
    }
    const QSharedPointer<Data> data = m_currentMeasurement->data();
    const QVector<int>& semantics = sensitivitySemantics();
    QMap<int, QVariant> values;
    for (auto it = m_sensitivityParameterViews.cbegin(); it != m_sensitivityParameterViews.cend();
         ++it) {
        // The views are held by parameter key, so the semantic has to be looked up in the data. A
        // parameter that has left the data since its view was made is skipped.
        const QSharedPointer<Parameter> parameter = data ? data->parameter(it.key()) : nullptr;
        if (!parameter || !semantics.contains(parameter->parameterInfo().semantic))
            continue;
        values.insert(parameter->parameterInfo().semantic, it.value()->data());
    }
    if (values.size() < semantics.size()) {
        for (auto it = sidebarValues.cbegin(); it != sidebarValues.cend(); ++it) {
            if (!values.contains(it.key()))
                values.insert(it.key(), it.value());
        }
    }
    return values;
}

// Stores the side bar's values in the measurement, then queues a job that refreshes the first
// sensitivity channel with them. The work is done by the job, so this returns before the plot
// shows the result.
void Reporting::onFilter()
{
    if (!m_currentMeasurement)
        return;
    m_currentMeasurement->applySensitivityFilterSettings(m_sidebar->sensitivityFilterValues());
    const QSharedPointer<Data> data = m_currentMeasurement->data();
    const QList<const AbstractChannel*> channels =
        data ? qAsConst(*data).findChannels(ContainerAndDeviceParameters, SensitivityChannel, -1)
             : QList<const AbstractChannel*>();
    if (channels.isEmpty()) {
        // The values are stored; there is nothing to recompute with them.
        qxtLog->warning(Tag, QStringLiteral("Measurement %1 has no sensitivity channel, the "
                                            "filter values are not applied to its signal!")
                                 .arg(m_currentMeasurement->uuid().toString()));
        return;
    }
    DataContainerController* controller = m_currentMeasurement->controller();
    // A measurement without a controller passes an empty pointer to the job.
    const QSharedPointer<Data> controllerData =
        controller ? controller->controllerData() : QSharedPointer<Data>();
    // The span covers every time value. It starts at lowest, since min of a double is the smallest
    // positive number and would leave out zero and negative times.
    CoreContext::instance()->addJob(new Jobs::ChannelRefreshViews(
        data, controllerData, channels.first()->key(),
        Timespan(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()), 0));
}

// Saves the level for the phase of the first selected event. The side bar shows it in any case; it
// is stored, and the IEC table reloaded, only when there is a current report.
void Reporting::onSaveSensitivity()
{
    const QList<UiMappingEvent> events = m_reportingViewModel.selectedEvents();
    if (events.isEmpty())
        return;
    const UiMappingEvent& event = events.first();
    if (!event.event || !m_mappingPlot->measurementOfEvent(event.event->id()))
        return;
    const double level = sensitivityValues().value(ParameterSemanticSensitivityLevel).toDouble();
    m_sidebar->setSensitivityLevel(event.phaseId, level);
    if (Report* report = taskController()->currentReport()) {
        m_reportingViewModel.saveSensitivity(report->uuid(), event.phaseId, level);
        m_iecTable->startRefreshData();
    }
}

void Reporting::onAddPreviewToSidebar()
{
    const UiMappingEvent event = m_mappingPlot->currentEvent();
    if (event.isEmpty())
        return;
    // An id of 0 stands for no event here and in onPreviewSelected.
    const PdEventId id(event.event->id());
    if (!m_reportViewModel || id.id() == 0 || m_previewItemByEvent.contains(id))
        return;
    // While the event's measurement still loads nothing is added, and a later click may
    // add it; only an added plot waits for its preview.
    m_previewItemByEvent.insert(id, 0);
    // The entry is made before this call, because a change signalled during the call looks for it
    // in order to link the preview with its event.
    if (!m_reportViewModel->addTdrPlot(id))
        m_previewItemByEvent.remove(id);
}

// Runs for each change of a plot: the first makes the preview item, later ones update it. Say
// event 42 waits with item 0. Plot 7 first arrives without user data and gets an item; when its
// user data reads 42, a later call enters that item for event 42. Items are kept as integers, so 0
// can mean that there is none yet.
void Reporting::onChannelPlotViewModelChanged(int channelPlotViewModelKey)
{
    ChannelPlotViewModel* plot = m_reportViewModel->channelPlotViewModel(channelPlotViewModelKey);
    if (!plot)
        return;
    quintptr item = m_previewItemByPlotKey.value(channelPlotViewModelKey, 0);
    if (item) {
        m_sidebar->updatePreviewItem(reinterpret_cast<QListWidgetItem*>(item), plot);
    } else {
        item = reinterpret_cast<quintptr>(m_sidebar->addPreviewItem(plot));
        m_previewItemByPlotKey.insert(channelPlotViewModelKey, item);
    }
    // A plot names its event in its user data once that has arrived; only then is it known
    // which waiting event the preview belongs to (several may wait at once).
    bool isNumber = false;
    const int eventId = plot->userData().toInt(&isNumber);
    if (!isNumber)
        return;
    m_eventIdByPreviewItem.insert(item, eventId);
    const PdEventId event(eventId);
    // Only an event noted by onAddPreviewToSidebar or onNewReport is filled in; a plot with
    // another event adds no entry here.
    if (m_previewItemByEvent.contains(event))
        m_previewItemByEvent.insert(event, item);
}

void Reporting::onChannelPlotViewModelRemoved(int plotId)
{
    if (!m_previewItemByPlotKey.contains(plotId))
        return;
    // take removes the entry along with reading it, so the key no longer leads to an item the side
    // bar has given up. The entry in m_previewItemByEvent is left alone on purpose of order:
    // onPreviewRemoved erases it afterwards, and onNewReport still needs it to bring the previews
    // over to the new report.
    const quintptr item = m_previewItemByPlotKey.take(plotId);
    m_sidebar->removePreviewItem(reinterpret_cast<QListWidgetItem*>(item));
    m_eventIdByPreviewItem.remove(item);
}

void Reporting::onPreviewSelected(quintptr previewId)
{
    const int eventId = m_eventIdByPreviewItem.value(previewId, 0);
    if (eventId != 0)
        m_mappingPlot->selectEvent(eventId);
}

void Reporting::onPreviewRemoved(quintptr previewId)
{
    // The map is searched backwards from item to plot key. Removing the plot may already delete
    // the list item through onChannelPlotViewModelRemoved; the loop below compares the id as a
    // plain number and does not touch the item.
    m_reportViewModel->removePlot(m_previewItemByPlotKey.key(previewId, 0));
    for (auto it = m_previewItemByEvent.begin(); it != m_previewItemByEvent.end();) {
        if (it.value() == previewId)
            it = m_previewItemByEvent.erase(it);
        else
            ++it;
    }
}

void Reporting::onNewReport(QUuid id)
{
    Report* report = CoreContext::instance()->reportManager()->report(id);
    if (!report)
        return;
    m_reportViewModel->setReport(report);
    // The shown previews come along and wait for their new items; a plot still on its way went
    // with the old report, so its event may be added again.
    const QHash<PdEventId, quintptr> previews = m_previewItemByEvent;
    m_previewItemByEvent.clear();
    // Walks over a copy, since addTdrPlot may change the map through the change signal. With event
    // 12 on an item and event 15 still at 0, only 12 is requested again and waits at 0; 15 is
    // dropped. An event the view model refuses loses its entry too.
    for (auto it = previews.cbegin(); it != previews.cend(); ++it) {
        if (it.value() == 0)
            continue;
        m_previewItemByEvent.insert(it.key(), 0);
        if (!m_reportViewModel->addTdrPlot(it.key()))
            m_previewItemByEvent.remove(it.key());
    }
}

void Reporting::onPrintButtonClicked()
{
    m_mappingPlot->deselectEvents();
    // The dialog owns the template; it is used before the dialog goes.
    TemplateEditorDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ReportTemplate* reportTemplate = dialog.currentTemplate();
    if (!reportTemplate)
        return;
    // All other template types print without a target, given as an empty string. A CSV export goes
    // on only when the operator has named a file; cancelling either dialog prints nothing.
    if (reportTemplate->templateType() != CsvTemplate) {
        taskController()->printNewReport(reportTemplate, QString());
        return;
    }
    FileDialog files(FileDialog::Save, this);
    files.setWindowTitle(tr("Export CSV"));
    files.selectFile(QStringLiteral("Report"));
    files.setNameFilter(tr("Report (*.csv)"));
    if (files.exec() != QDialog::Accepted)
        return;
    const QString target = files.selectedFile(true);
    if (!target.isEmpty())
        taskController()->printNewReport(reportTemplate, target);
}

void Reporting::makeScreenshot()
{
    const QPixmap plot = m_mappingPlot->grabPlot();
    // The stack's pages are the plots themselves: the page is grabbed whole.
    QWidget* page = m_detailsTabWidget->currentWidget();
    if (!page)
        return;
    const QPixmap details = page->grab();
    // The two pictures are stacked: a plot of 1200 by 400 above a page of 1180 by 250 gives 1200
    // by 650.
    QImage picture(qMax(plot.width(), details.width()), plot.height() + details.height(),
                   QImage::Format_RGB32);
    // A new QImage holds arbitrary pixels, and the narrower picture leaves a strip at its right
    // that nothing is painted on.
    picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is used further; a painter must not be
        // active on an image longer than the painting takes.
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, plot);
        painter.drawPixmap(0, plot.height(), details);
    }
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Save Screenshot"));
    // The folder of the last successful screenshot, stored at the end of this method; without one
    // the dialog opens where it does by itself.
    const QString folder = configuration->pathsValue(QLatin1String(ScreenshotKey));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.selectFile(QStringLiteral("%1").arg(tr("Report")));
    dialog.setNameFilter(QStringLiteral("%1 (*.png)").arg(tr("Image")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString file = dialog.selectedFile(true);
    if (file.isEmpty())
        return;
    // A name without a suffix names no image format: such a picture is a PNG.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".png");
    // Without a format given, Qt takes it from the file name's suffix, so a suffix it cannot write
    // makes the save fail and leads to the message.
    if (!picture.save(file, nullptr, 100)) {
        qxtLog->warning(Tag, QStringLiteral("Can't save the screenshot to %1").arg(file));
        QMessageBox::warning(this, tr("Save Screenshot"),
                             tr("The screenshot could not be saved to %1.").arg(file));
        return;
    }
    // Reached only after a successful save, so a folder that could not be written to is not
    // offered next time.
    configuration->setPathsValue(QLatin1String(ScreenshotKey), QFileInfo(file).absolutePath());
}
