#include "ui/plotscreens/chargevoltageplot.h"

#include "core/globalconfiguration.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/legendsettings.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"
#include "ui/kit/focuschain.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/plotlegend.h"
#include "viewmodels/measurementfilter.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int LeftAxis = 0;

} // namespace

ChargeVoltagePlot::ChargeVoltagePlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChargeVoltagePlot"));
    resize(638, 457);
    setWindowTitle(tr("Form"));
    Ui& ui = *m_ui;
    ui.verticalLayout = new QVBoxLayout(this);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.verticalLayout->setSpacing(4);
    ui.verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui.overviewDetailsSplitter = new Splitter(this);
    ui.overviewDetailsSplitter->setObjectName(QStringLiteral("overviewDetailsSplitter"));
    ui.overviewDetailsSplitter->setOrientation(Qt::Vertical);
    ui.overviewDetailsSplitter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Made in a window already on screen (a screen that makes its parts one per pass), the plot
    // makes its overview in the pass after its own: the two plots together held up the
    // screen's pass for more than a frame. What the overview is asked meanwhile waits for it.
    const bool overviewLater = parent && parent->isVisible();
    if (!overviewLater)
        makeOverview();
    ui.scopeDetailsPlot = new ChargeVoltageDetailsPlot(ui.overviewDetailsSplitter);
    ui.scopeDetailsPlot->setObjectName(QStringLiteral("scopeDetailsPlot"));
    ui.overviewDetailsSplitter->addWidget(ui.scopeDetailsPlot);
    ui.verticalLayout->addWidget(ui.overviewDetailsSplitter);

    connect(ui.scopeDetailsPlot, &ChargeVoltageDetailsPlot::pdevCursorVisibilityToggled, this,
            &ChargeVoltagePlot::onPdevCursorVisibilityToggled);
    connect(ui.scopeDetailsPlot, &ChargeVoltageDetailsPlot::chargeCursorValueChanged, this,
            &ChargeVoltagePlot::chargeCursorValueChanged);
    if (overviewLater) {
        m_overviewPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_overviewPosted = false;
            makeOverview();
        });
    }
}

void ChargeVoltagePlot::makeOverview()
{
    Ui& ui = *m_ui;
    if (ui.overviewPlot)
        return;
    auto* plot = new ChargeVoltageOverviewPlot(ui.overviewDetailsSplitter);
    plot->setObjectName(QStringLiteral("overviewPlot"));
    // Hidden before it takes its place, so that a hidden one is never shown.
    plot->setVisible(m_overviewVisible);
    ui.overviewDetailsSplitter->insertWidget(0, plot);
    ui.overviewPlot = plot;
    connect(plot, &ChargeVoltageOverviewPlot::windowMoved, this,
            &ChargeVoltagePlot::onOverviewWindowAreaMoved);
    // Calls that come while the calls are run are queued behind them.
    for (size_t i = 0; i < m_overviewCalls.size(); ++i) {
        const std::function<void(ChargeVoltageOverviewPlot*)> call = m_overviewCalls[i];
        call(plot);
    }
    m_overviewCalls.clear();
    if (ui.scopeDetailsPlot) {
        placeOverviewInFocusChain();
        // A plot shown before its overview came takes the saved sizes now.
        if (m_shown)
            restoreSplitter();
    }
}

ChargeVoltageOverviewPlot* ChargeVoltagePlot::overview()
{
    makeOverview();
    return m_ui->overviewPlot;
}

void ChargeVoltagePlot::onOverview(std::function<void(ChargeVoltageOverviewPlot*)> call)
{
    if (m_ui->overviewPlot && m_overviewCalls.empty())
        call(m_ui->overviewPlot);
    else
        m_overviewCalls.push_back(std::move(call));
}

void ChargeVoltagePlot::placeOverviewInFocusChain()
{
    // Tab reaches the overview before the detail plot, as in a plot made with its overview,
    // where it comes first; one made later comes last in the window's chain.
    if (QWidget* before = focusBefore(this))
        setTabOrder(before, m_ui->overviewPlot->widget()->plot()->canvas());
}

const ChargeVoltagePlot::Ui& ChargeVoltagePlot::ui()
{
    makeOverview();
    return *m_ui;
}

ChargeVoltagePlot::~ChargeVoltagePlot()
{
    // A plot gone before its overview came keeps the state its last overview left.
    if (m_ui->overviewPlot)
        GlobalConfiguration::instance()->setSplitterState(
            splitterKey(), m_ui->overviewDetailsSplitter->saveState());
    delete m_ui;
}

QString ChargeVoltagePlot::splitterKey() const
{
    return QStringLiteral("ChargeVoltagePlotSplitter") + objectName();
}

void ChargeVoltagePlot::showEvent(QShowEvent* event)
{
    // The screens name the plot after building it; the state is read once the name is final.
    m_shown = true;
    if (m_ui->overviewPlot)
        restoreSplitter();
    QWidget::showEvent(event);
}

void ChargeVoltagePlot::restoreSplitter()
{
    if (m_splitterRestored)
        return;
    m_splitterRestored = true;
    const QByteArray state = GlobalConfiguration::instance()->splitterState(splitterKey());
    if (!state.isEmpty())
        m_ui->overviewDetailsSplitter->restoreState(state);
}

void ChargeVoltagePlot::setOverviewVisible(bool visible)
{
    m_overviewVisible = visible;
    onOverview([visible](ChargeVoltageOverviewPlot* plot) { plot->setVisible(visible); });
}

void ChargeVoltagePlot::setAllPhasesVisible(bool visible)
{
    onOverview([visible](ChargeVoltageOverviewPlot* plot) { plot->setAllPhasesVisible(visible); });
    m_ui->scopeDetailsPlot->setAllPhasesVisible(visible);
}

void ChargeVoltagePlot::setChargeAxisLabelVisible(bool visible)
{
    m_ui->scopeDetailsPlot->setChargeAxisLabelVisible(visible);
}

bool ChargeVoltagePlot::setChargeCursorVisible(bool visible)
{
    return m_ui->scopeDetailsPlot->setChargeCursorVisible(visible);
}

bool ChargeVoltagePlot::setEvent(const UiMappingEvent& event)
{
    return overview()->setEvent(event);
}

void ChargeVoltagePlot::setLegendVisibility(bool visible)
{
    const uint code = visible ? GlobalConfiguration::instance()->showPlotLegend() : 0;
    LegendSettings legend = m_ui->scopeDetailsPlot->legendSettings();
    const bool placed = placeLegend(legend, code);
    legend.setVisible(placed);
    m_ui->scopeDetailsPlot->setLegendSettings(legend);
    legend.setVisible(false);
    onOverview([legend](ChargeVoltageOverviewPlot* plot) { plot->setLegendSettings(legend); });
}

void ChargeVoltagePlot::setMaxCharge(double maxCharge)
{
    const int prefix = maxCharge >= double(1e-8f) ? 3 : 2;
    const auto apply = [maxCharge, prefix](AbstractPlotWidget* plot) {
        AxisSettings axis = plot->axisSettings(LeftAxis);
        axis.setOptionValue(AxisSettings::MinimalUpperBound, maxCharge);
        axis.setOption(AxisSettings::MinimalUpperBound, true);
        axis.setOptionValue(AxisSettings::UpperLimit, double(1.0001e-5f));
        axis.setOption(AxisSettings::UpperLimit, true);
        axis.setPrefixRangeBegin(prefix);
        axis.setPrefixRangeEnd(prefix);
        plot->setAxisSettings(LeftAxis, axis);
    };
    onOverview([apply](ChargeVoltageOverviewPlot* plot) { apply(plot->widget()); });
    apply(m_ui->scopeDetailsPlot->widget());
}

void ChargeVoltagePlot::setMeasurement(Task* task, Measurement* measurement)
{
    // A call that waits for the overview may run after the measurement was let go (a recording
    // discarded, a task reloaded): it keeps the measurement's id, which the detail plot follows
    // too, and the task only while it lives.
    QSet<MeasurementFilter> filters;
    if (measurement)
        filters.insert(MeasurementFilter(measurement->entityId()));
    onOverview([task = QPointer<Task>(task), filters](ChargeVoltageOverviewPlot* plot) {
        plot->setTask(task.data(), filters);
    });
    m_ui->scopeDetailsPlot->setMeasurement(task, measurement);
}

void ChargeVoltagePlot::setTask(Task* task, int semantic, bool latestOnly)
{
    onOverview(
        [task = QPointer<Task>(task), semantic, latestOnly](ChargeVoltageOverviewPlot* plot) {
            plot->setTask(task.data(), semantic, latestOnly);
        });
    m_ui->scopeDetailsPlot->setTask(task, semantic, latestOnly);
}

void ChargeVoltagePlot::setUseCalibratedCableData(bool use)
{
    onOverview([use](ChargeVoltageOverviewPlot* plot) {
        for (int key : plot->keys())
            plot->viewModel(key)->setUseCalibratedCableData(use);
    });
    for (int key : m_ui->scopeDetailsPlot->keys())
        m_ui->scopeDetailsPlot->viewModel(key)->setUseCalibratedCableData(use);
}

void ChargeVoltagePlot::setVoltageVisible(bool visible)
{
    onOverview([visible](ChargeVoltageOverviewPlot* plot) { plot->setVoltageVisible(visible); });
    m_ui->scopeDetailsPlot->setVoltageVisible(visible);
}

void ChargeVoltagePlot::setWholeTimeRange(bool on)
{
    m_ui->scopeDetailsPlot->setWholeTimeRange(on);
}

void ChargeVoltagePlot::showPdevCursor(bool showPDEVcursor)
{
    m_ui->scopeDetailsPlot->showPdevCursor(showPDEVcursor);
}

void ChargeVoltagePlot::hidePdevCursor()
{
    m_ui->scopeDetailsPlot->hidePdevCursor();
}

void ChargeVoltagePlot::onPdevCursorVisibilityToggled(QPair<PlotCursor*, CursorType> cursorPair,
                                                      bool visible)
{
    // At once, made for it if need be: the detail plot's next model may free the cursor before
    // a queued call would reach it.
    ChargeVoltageOverviewPlot* plot = overview();
    if (visible)
        plot->showPdevCursor(cursorPair);
    else
        plot->hidePdevCursor(cursorPair);
}

void ChargeVoltagePlot::onOverviewWindowAreaMoved(double start, double end)
{
    // The overview of a plot made at once comes before the detail plot.
    if (!m_ui->scopeDetailsPlot)
        return;
    m_ui->scopeDetailsPlot->applyWindow(Timespan(start, end));
}
