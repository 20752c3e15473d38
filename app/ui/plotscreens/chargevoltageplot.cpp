#include "ui/plotscreens/chargevoltageplot.h"

#include "core/globalconfiguration.h"
#include "plots/legendsettings.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/plotlegend.h"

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
    ui.overviewPlot = new ChargeVoltageOverviewPlot(ui.overviewDetailsSplitter);
    ui.overviewPlot->setObjectName(QStringLiteral("overviewPlot"));
    ui.scopeDetailsPlot = new ChargeVoltageDetailsPlot(ui.overviewDetailsSplitter);
    ui.scopeDetailsPlot->setObjectName(QStringLiteral("scopeDetailsPlot"));
    ui.overviewDetailsSplitter->addWidget(ui.overviewPlot);
    ui.overviewDetailsSplitter->addWidget(ui.scopeDetailsPlot);
    ui.verticalLayout->addWidget(ui.overviewDetailsSplitter);

    connect(ui.overviewPlot, &ChargeVoltageOverviewPlot::windowMoved, this,
            &ChargeVoltagePlot::onOverviewWindowAreaMoved);
    connect(ui.scopeDetailsPlot, &ChargeVoltageDetailsPlot::pdevCursorVisibilityToggled, this,
            &ChargeVoltagePlot::onPdevCursorVisibilityToggled);
    connect(ui.scopeDetailsPlot, &ChargeVoltageDetailsPlot::chargeCursorValueChanged, this,
            &ChargeVoltagePlot::chargeCursorValueChanged);
    ui.overviewPlot->setVisible(m_overviewVisible);
}

ChargeVoltagePlot::~ChargeVoltagePlot()
{
    GlobalConfiguration::instance()->setSplitterState(splitterKey(),
                                                      m_ui->overviewDetailsSplitter->saveState());
    delete m_ui;
}

QString ChargeVoltagePlot::splitterKey() const
{
    return QStringLiteral("ChargeVoltagePlotSplitter") + objectName();
}

void ChargeVoltagePlot::showEvent(QShowEvent* event)
{
    // The screens name the plot after building it; the state is read once the name is final.
    if (!m_splitterRestored) {
        m_splitterRestored = true;
        const QByteArray state = GlobalConfiguration::instance()->splitterState(splitterKey());
        if (!state.isEmpty())
            m_ui->overviewDetailsSplitter->restoreState(state);
    }
    QWidget::showEvent(event);
}

void ChargeVoltagePlot::setOverviewVisible(bool visible)
{
    m_overviewVisible = visible;
    m_ui->overviewPlot->setVisible(visible);
}

void ChargeVoltagePlot::setAllPhasesVisible(bool visible)
{
    m_ui->overviewPlot->setAllPhasesVisible(visible);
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
    return m_ui->overviewPlot->setEvent(event);
}

void ChargeVoltagePlot::setLegendVisibility(bool visible)
{
    const uint code = visible ? GlobalConfiguration::instance()->showPlotLegend() : 0;
    LegendSettings legend = m_ui->scopeDetailsPlot->legendSettings();
    const bool placed = placeLegend(legend, code);
    legend.setVisible(placed);
    m_ui->scopeDetailsPlot->setLegendSettings(legend);
    legend.setVisible(false);
    m_ui->overviewPlot->setLegendSettings(legend);
}

void ChargeVoltagePlot::setMaxCharge(double maxCharge)
{
    const int prefix = maxCharge >= double(1e-8f) ? 3 : 2;
    const QList<AbstractPlotWidget*> plots{m_ui->overviewPlot->widget(),
                                           m_ui->scopeDetailsPlot->widget()};
    for (AbstractPlotWidget* plot : plots) {
        AxisSettings axis = plot->axisSettings(LeftAxis);
        axis.setOptionValue(AxisSettings::MinimalUpperBound, maxCharge);
        axis.setOption(AxisSettings::MinimalUpperBound, true);
        axis.setOptionValue(AxisSettings::UpperLimit, double(1.0001e-5f));
        axis.setOption(AxisSettings::UpperLimit, true);
        axis.setPrefixRangeBegin(prefix);
        axis.setPrefixRangeEnd(prefix);
        plot->setAxisSettings(LeftAxis, axis);
    }
}

void ChargeVoltagePlot::setMeasurement(Task* task, Measurement* measurement)
{
    m_ui->overviewPlot->setMeasurement(task, measurement);
    m_ui->scopeDetailsPlot->setMeasurement(task, measurement);
}

void ChargeVoltagePlot::setTask(Task* task, int semantic, bool latestOnly)
{
    m_ui->overviewPlot->setTask(task, semantic, latestOnly);
    m_ui->scopeDetailsPlot->setTask(task, semantic, latestOnly);
}

void ChargeVoltagePlot::setUseCalibratedCableData(bool use)
{
    for (int key : m_ui->overviewPlot->keys())
        m_ui->overviewPlot->viewModel(key)->setUseCalibratedCableData(use);
    for (int key : m_ui->scopeDetailsPlot->keys())
        m_ui->scopeDetailsPlot->viewModel(key)->setUseCalibratedCableData(use);
}

void ChargeVoltagePlot::setVoltageVisible(bool visible)
{
    m_ui->overviewPlot->setVoltageVisible(visible);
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
    if (visible)
        m_ui->overviewPlot->showPdevCursor(cursorPair);
    else
        m_ui->overviewPlot->hidePdevCursor(cursorPair);
}

void ChargeVoltagePlot::onOverviewWindowAreaMoved(double start, double end)
{
    m_ui->scopeDetailsPlot->applyWindow(Timespan(start, end));
}
