/*
 * Keeps the strip above the detail plot in step with its view models, whose signals arrive at the
 * slots here. Those slots draw the curves and update m_tracker, from which the shown span and the
 * window width are computed. Outside the sine modes the view is one chunk, picked with the scroll
 * bar, and new charge data puts the window at the first point. In the sine modes the view spans
 * whole voltage periods and the window goes to the zero crossing after a delay. While an event is
 * set, new data starts neither placement.
 */
#include "ui/plotscreens/chargevoltageoverviewplot.h"

#include "plots/mappingevent.h"
#include "plots/windowsettings.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

namespace {

constexpr int LeftAxis = 0;
constexpr int BottomAxis = 2;
constexpr int AllPhases = 1000;
constexpr int ZeroCrossingDelayMs = 2000;

// In these modes the voltage period, not the charge chunks, decides the span shown. The initial
// mode -1 is not among them.
bool isSineMode(int mode)
{
    return mode == 3 || mode == 6 || mode == 7;
}

// The tolerance is relative to the larger value, so two zeros are equal but zero never equals a
// nonzero number, however small.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

} // namespace

// Keeps the divisor between 0.009 and 1000, so one period lies between 0.001 and about 111. NaN
// passes through both comparisons and has to be kept out before it is stored.
double OverviewWindowTracker::clampedFrequency(double frequency)
{
    return std::max(std::min(frequency, 1000.0), 0.009);
}

Timespan OverviewWindowTracker::overviewSpan(int operationMode, bool eventSet) const
{
    // Without chunks there is no first() or last() to read, so the span is left unbounded.
    if (chunkSpans.isEmpty())
        return Timespan(-DBL_MAX, DBL_MAX);
    if (isSineMode(operationMode)) {
        const double s = periodsShown / clampedFrequency(frequency);
        const double h = chunkSpans.first().begin();
        const double l = chunkSpans.last().end();
        // At frequency 50 two periods take 0.04: chunks covering 0 to 1 give 0.96 to 1, the latest
        // data. If they cover only 0 to 0.03, or an event is set, the span is 0 to 0.04 and may
        // run past the last chunk.
        if (s > l - h || eventSet)
            return Timespan(h, h + s);
        return Timespan(l - s, l);
    }
    return chunkSpans.last();
}

ChargeVoltageOverviewPlot::ChargeVoltageOverviewPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChargeVoltageOverviewPlot"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    Ui& ui = *m_ui;
    ui.verticalLayout = new QVBoxLayout(this);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.overview = new QWidget(this);
    ui.overview->setObjectName(QStringLiteral("overview"));
    ui.verticalLayout_2 = new QVBoxLayout(ui.overview);
    ui.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui.verticalLayout_2->setSpacing(0);
    ui.verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    ui.scopeOverviewPlot = new ScopeOverviewPlotWidget(ui.overview);
    ui.scopeOverviewPlot->setObjectName(QStringLiteral("scopeOverviewPlot"));
    ui.scopeOverviewPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui.scopeOverviewPlot->setMinimumSize(50, 0);
    ui.verticalLayout_2->addWidget(ui.scopeOverviewPlot);
    ui.horizontalScrollBar = new QScrollBar(Qt::Horizontal, ui.overview);
    ui.horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    ui.horizontalScrollBar->setPageStep(1);
    ui.verticalLayout_2->addWidget(ui.horizontalScrollBar);
    ui.verticalLayout->addWidget(ui.overview);
    // Has to be set before initPlotSettings and before the view models are added, since the
    // settings and the slots reach the plot through it.
    plotWidget = ui.scopeOverviewPlot;
    m_tracker.plot = ui.scopeOverviewPlot;

    m_zeroCrossingTimer = new QTimer(this);
    m_zeroCrossingTimer->setSingleShot(true);
    m_zeroCrossingTimer->setInterval(ZeroCrossingDelayMs);
    connect(m_zeroCrossingTimer, &QTimer::timeout, this,
            &ChargeVoltageOverviewPlot::setWindowToZeroCrossingTime);

    initPlotSettings();
    connect(ui.scopeOverviewPlot, &ScopeOverviewPlotWidget::doubleClick, this,
            &ChargeVoltageOverviewPlot::onPlotDoubleClicked);
    connect(ui.scopeOverviewPlot, &ScopeOverviewPlotWidget::windowAreaMoved, this,
            &ChargeVoltageOverviewPlot::onWindowMoved);
    connect(ui.horizontalScrollBar, &QScrollBar::valueChanged, this,
            &ChargeVoltageOverviewPlot::selectChunk);

    for (int phase : GlobalConfiguration::phaseList(false, false))
        addViewModel(phase, phase, createViewModel());
    updateScrollBar();
}

ChargeVoltageOverviewPlot::~ChargeVoltageOverviewPlot()
{
    // Frees only the struct of pointers; the widgets belong to this widget's child tree and go
    // with it.
    delete m_ui;
    m_ui = nullptr;
}

ChargePlotViewModel* ChargeVoltageOverviewPlot::createViewModel()
{
    auto* model = new ChargePlotViewModel;
    connect(model, &ChargePlotViewModel::chargeChanged, this,
            &ChargeVoltageOverviewPlot::onChargeDataChanged);
    connect(model, &ChargePlotViewModel::chargeRemoved, this,
            &ChargeVoltageOverviewPlot::onChargeDataRemoved);
    connect(model, &ChargePlotViewModel::voltageChanged, this,
            &ChargeVoltageOverviewPlot::onVoltageDataChanged);
    connect(model, &ChargePlotViewModel::voltageRemoved, this,
            &ChargeVoltageOverviewPlot::onVoltageDataRemoved);
    connect(model, &ChargePlotViewModel::operationModeChanged, this,
            &ChargeVoltageOverviewPlot::onOperationModeChanged);
    connect(model, &ChargePlotViewModel::chargeChunkTimeSpansChanged, this,
            &ChargeVoltageOverviewPlot::onChargeTimeSpanChanged);
    connect(model, &ChargePlotViewModel::voltageFrequencyChanged, this,
            &ChargeVoltageOverviewPlot::onFrequencyChanged);
    connect(model, &ChargePlotViewModel::zeroCrossingTimeChanged, this,
            &ChargeVoltageOverviewPlot::onZeroCrossingTimeChanged);
    return model;
}

void ChargeVoltageOverviewPlot::initPlotSettings()
{
    AxisSettings left = plotWidget->axisSettings(LeftAxis);
    left.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    // Keeps the top of the axis from falling below about 1e-10 when charges are tiny.
    // ChargeVoltagePlot::setMaxCharge writes its own value over this one.
    left.setOptionValue(AxisSettings::MinimalUpperBound, double(1e-10f));
    left.setOptionValue(AxisSettings::LowerLimit, 0.0);
    left.setOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound |
                       AxisSettings::LowerLimit,
                   true);
    plotWidget->setAxisSettings(LeftAxis, left);
}

void ChargeVoltageOverviewPlot::setAllPhasesVisible(bool visible)
{
    if (visible)
        addViewModel(AllPhases, AllPhases, createViewModel());
}

void ChargeVoltageOverviewPlot::setVoltageVisible(bool visible)
{
    voltageVisible = visible;
    if (visible)
        drawVoltage(voltageKey, voltagePhaseKey);
    else if (voltageKey >= 0)
        plotWidget->removeDataset(-voltageKey);
}

void ChargeVoltageOverviewPlot::setLegendSettings(const LegendSettings& settings)
{
    plotWidget->setLegendSettings(settings);
}

void ChargeVoltageOverviewPlot::setWindowStart(double start)
{
    plotWidget->setWindowStart(start);
}

// A null event collapses the window and clears the models' view spans. An event that comes before
// the frequency is known is only stored; onFrequencyChanged then calls back with m_event to place
// the window. Returns whether an event is now set.
bool ChargeVoltageOverviewPlot::setEvent(UiMappingEvent event)
{
    if (!event.event) {
        for (ChargePlotViewModel* model : qAsConst(viewModels)) {
            plotWidget->setWindowWidth(0.0);
            model->setViewTimespan(Timespan());
        }
    } else if (m_tracker.frequencyKnown) {
        // A deselection left the window at no width; the start alone may not move it.
        plotWidget->setWindowWidth(m_tracker.windowWidth());
        setWindowStart(event.event->time() - m_tracker.windowWidth() / 2);
    }
    m_event = event;
    return event.event != nullptr;
}

void ChargeVoltageOverviewPlot::showPdevCursor(QPair<PlotCursor*, CursorType> cursorPair)
{
    PlotCursor* cursor = cursorPair.first;
    if (!cursor)
        return;
    // Drops an earlier connection for the same cursor id, so that showing a cursor twice does not
    // handle each move twice. An unknown id yields an empty connection, which is harmless to
    // disconnect.
    disconnect(m_pdevConnections.take(cursor->id()));
    m_pdevConnections.insert(cursor->id(), connect(cursor, &PlotCursor::positionChanged, this,
                                                   &ChargeVoltageOverviewPlot::onPdevCursorMoved));
    plotWidget->addCursor(cursor, cursorPair.second, true);
    setWindowStart(m_tracker.centredStart(cursor->position()));
}

void ChargeVoltageOverviewPlot::hidePdevCursor(QPair<PlotCursor*, CursorType> cursorPair)
{
    PlotCursor* cursor = cursorPair.first;
    if (!cursor)
        return;
    disconnect(m_pdevConnections.take(cursor->id()));
    plotWidget->removeCursor(cursor->id());
}

void ChargeVoltageOverviewPlot::onPdevCursorMoved(double extinctionTime)
{
    setWindowStart(m_tracker.plot ? extinctionTime - m_tracker.windowWidth() / 2 : 0.0);
}

// Unusable values fall back to 0.1, which makes a one-period window 10 wide; 50 makes it 0.02. A
// set event is centred again because its window start depends on the width.
void ChargeVoltageOverviewPlot::onFrequencyChanged(double frequency)
{
    // A frequency that is not a number would make the window width one too.
    if (!std::isfinite(frequency) || frequency < 0.009)
        frequency = 0.1;
    m_tracker.frequencyKnown = true;
    m_tracker.frequency = frequency;
    plotWidget->setWindowWidth(m_tracker.windowWidth());
    if (isEventSet())
        setEvent(m_event);
}

void ChargeVoltageOverviewPlot::onOperationModeChanged(OperationMode operationMode)
{
    const int mode = int(operationMode);
    // The models of all phases report here, so repeats of the current mode stop before they reset
    // the view.
    if (mode == m_operationMode)
        return;
    m_operationMode = mode;
    m_ui->horizontalScrollBar->setVisible(!isSineMode(mode));
    WindowSettings window = plotWidget->windowSettings();
    AxisSettings bottom = plotWidget->axisSettings(BottomAxis);
    if (isSineMode(mode)) {
        m_tracker.periodsShown = 2.0;
        m_tracker.periodsPerWindow = 1.0;
        window.setWidth(m_tracker.windowWidth());
        // A change from one sine mode to another finds the window already transparent; saving that
        // would lose the colour to restore later.
        if (window.color() != QColor(Qt::transparent))
            m_savedWindowColor = window.color();
        window.setColor(Qt::transparent);
        bottom.setAutoScaling(false);
    } else {
        bottom.setAutoScaling(true);
        if (window.color() == QColor(Qt::transparent))
            window.setColor(m_savedWindowColor);
    }
    resetViewTimespans();
    plotWidget->applyWindowSettings(window);
    plotWidget->setAxisSettings(BottomAxis, bottom);
}

void ChargeVoltageOverviewPlot::onChargeTimeSpanChanged(int key, int phaseId)
{
    ChargePlotViewModel* model = viewModel(phaseId);
    if (!model)
        return;
    m_tracker.chunkSpans = model->chargeChunkTimeSpansByKey(key);
    // overviewSpan takes the first and last entries as the ends, and the scroll bar uses the list
    // position as chunk number.
    std::sort(m_tracker.chunkSpans.begin(), m_tracker.chunkSpans.end(), Timespan::beginLessThan);
    const Timespan range = m_tracker.overviewSpan(m_operationMode, isEventSet());
    if (isSineMode(m_operationMode)) {
        model->setViewTimespan(range, 0.0);
        AxisSettings bottom = plotWidget->axisSettings(BottomAxis);
        bottom.setInterval(range.begin(), range.end(), 0.0);
        plotWidget->setAxisSettings(BottomAxis, bottom);
    } else {
        model->AbstractPlotViewModel::setViewTimespan(range);
        // Matches the span just set, which is the last chunk; an empty list gives -1.
        m_selectedChunk = m_tracker.chunkSpans.size() - 1;
    }
    updateScrollBar();
}

void ChargeVoltageOverviewPlot::selectChunk(int chunkIndex)
{
    if (isSineMode(m_operationMode) || chunkIndex == m_selectedChunk)
        return;
    // An index outside the list gives a default Timespan instead of an invalid access.
    const Timespan span = m_tracker.chunkSpans.value(chunkIndex, Timespan());
    for (ChargePlotViewModel* model : qAsConst(viewModels))
        model->AbstractPlotViewModel::setViewTimespan(span);
    m_selectedChunk = chunkIndex;
    updateScrollBar();
}

void ChargeVoltageOverviewPlot::updateScrollBar()
{
    QScrollBar* scrollBar = m_ui->horizontalScrollBar;
    const int chunks = m_tracker.chunkSpans.size();
    scrollBar->setVisible(chunks >= 2 && !isSineMode(m_operationMode));
    // Changing the range or value would otherwise emit valueChanged and re-enter selectChunk.
    // Three chunks give the range 0 to 2; a selection of -1 is raised to 0 by the bar itself.
    const QSignalBlocker blocker(scrollBar);
    scrollBar->setRange(0, std::max(chunks - 1, 0));
    scrollBar->setValue(m_selectedChunk);
}

void ChargeVoltageOverviewPlot::onWindowMoved(double start, double end)
{
    updateScrollBar();
    emit windowMoved(start, end);
}

void ChargeVoltageOverviewPlot::onChargeDataChanged(int key, int phaseId)
{
    drawCharge(key, phaseId);
    if (isEventSet() || isSineMode(m_operationMode))
        return;
    const QVector<QPointF>& points = curveData(key, phaseId, 0);
    Timespan window;
    if (!points.isEmpty()) {
        const double a = points.first().x();
        // With a width of 10, points from 3 to 20 give the window 3 to 13, while points from 3 to
        // 8 give 3 to 8. This relies on the points being ordered by time.
        window = Timespan(a, std::min(a + m_tracker.windowWidth(), points.last().x()));
    }
    WindowSettings settings = plotWidget->windowSettings();
    settings.setStart(window.begin(), true);
    if (window.isValid())
        settings.setWidth(window.end() - window.begin());
    plotWidget->applyWindowSettings(settings);
}

void ChargeVoltageOverviewPlot::onChargeDataRemoved(int key, int)
{
    if (key >= 0)
        plotWidget->removeDataset(key);
}

void ChargeVoltageOverviewPlot::onVoltageDataChanged(int key, int phaseId)
{
    const QRectF r = drawVoltage(key, phaseId);
    if (!isSineMode(m_operationMode))
        return;
    const double start = plotWidget->windowSettings().start();
    // The timer starts only if the window is not yet at the crossing and the curve reaches beyond
    // it. A running timer is left alone, since restarting it with each update could put the move
    // off for as long as data keeps coming.
    if (!fuzzyEqual(start, m_zeroCrossingTime) && r.right() > m_zeroCrossingTime && !isEventSet() &&
        !m_zeroCrossingTimer->isActive())
        m_zeroCrossingTimer->start();
}

void ChargeVoltageOverviewPlot::onVoltageDataRemoved(int key, int)
{
    if (key >= 0)
        plotWidget->removeDataset(-key);
}

// Only records the time; the move itself waits for voltage data and the timer. Keys whose own mode
// is not a sine mode are ignored.
void ChargeVoltageOverviewPlot::onZeroCrossingTimeChanged(int key, int phaseId)
{
    if (!isSineMode(m_operationMode))
        return;
    ChargePlotViewModel* model = viewModel(phaseId);
    if (!model || !isSineMode(model->operationMode(key)))
        return;
    const double t = model->zeroCrossingTime(key);
    if (!fuzzyEqual(t, m_zeroCrossingTime))
        m_zeroCrossingTime = t;
}

// Reads the time when the timer fires, so a crossing reported during the delay is the one used.
void ChargeVoltageOverviewPlot::setWindowToZeroCrossingTime()
{
    setWindowStart(m_zeroCrossingTime);
}

void ChargeVoltageOverviewPlot::onPlotDoubleClicked(QPointF point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || isSineMode(m_operationMode))
        return;
    const double x = plotWidget->invTransform(point, BottomAxis, LeftAxis).x();
    const double w = m_tracker.windowWidth();
    const QwtInterval axis = plotWidget->axisInterval(BottomAxis);
    double start = x - w / 2;
    // On an axis from 0 to 60 with a width of 10, a click at 58 gives 53, which would end at 63,
    // so the start becomes 50. A click at 2 gives -3, which becomes 0.
    if (start + w > axis.maxValue())
        start = axis.maxValue() - w;
    else if (start < axis.minValue())
        start = axis.minValue();
    setWindowStart(start);
}
