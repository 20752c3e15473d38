/*
 * Shows charge sticks on a left axis and the voltage on a right axis over a common time axis, with
 * one view model per phase stored under the key phase + 1. Model signals drive the drawing:
 * changed data is drawn again, removed data leaves the widget, and a changed operation mode
 * applies the time window anew. applyWindow moves the axis and the models together and remembers
 * the window, while whole-range mode freezes that memory. Two cursors are managed beside the
 * curves: one at the largest charge, and one supplied by a model and tracked by its key and phase.
 */
#include "ui/plotscreens/chargevoltagedetailsplot.h"

#include "core/corecontext.h"
#include "devices/idcounter.h"
#include "ui/plotscreens/plotcursoridcounter.h"
#include "viewmodels/viewservice.h"

#include <QVBoxLayout>

#include <cfloat>

namespace {

constexpr int LeftAxis = 0;
constexpr int RightAxis = 1;
constexpr int BottomAxis = 2;
constexpr int AllPhases = 1000;

// Modes for which applyWindow switches off automatic scaling of the time axis.
bool isSineMode(int mode)
{
    return mode == 3 || mode == 6 || mode == 7;
}

} // namespace

ChargeVoltageDetailsPlot::ChargeVoltageDetailsPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChargeVoltageDetailsPlot"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    m_ui->verticalLayout = new QVBoxLayout(this);
    m_ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_ui->scopeDetailsPlot = new ScopePlotWidget(this);
    m_ui->scopeDetailsPlot->setObjectName(QStringLiteral("scopeDetailsPlot"));
    m_ui->verticalLayout->addWidget(m_ui->scopeDetailsPlot);
    plotWidget = m_ui->scopeDetailsPlot;

    AxisSettings left = plotWidget->axisSettings(LeftAxis);
    left.setTitle(tr("Charge", "phy. unit"));
    left.setBaseUnit(QStringLiteral("C"), 2, 2);
    left.setVisible(true);
    left.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    left.setOptionValue(AxisSettings::MinimalUpperBound, double(1e-10f));
    left.setOptionValue(AxisSettings::LowerLimit, 0.0);
    left.setOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound |
                       AxisSettings::LowerLimit,
                   true);
    plotWidget->setAxisSettings(LeftAxis, left);

    AxisSettings right = plotWidget->axisSettings(RightAxis);
    right.setTitle(tr("Voltage"));
    right.setBaseUnit(QStringLiteral("V"), 3, 9);
    right.setVisible(true);
    right.setPrefixRangeBegin(7);
    // drawVoltage reads these two values back as the smallest half-width of the voltage axis, so a
    // curve peaking at 1000 V is still shown on -5000 to 5000.
    right.setOptionValue(AxisSettings::MinimalLowerBound, -5000.0);
    right.setOptionValue(AxisSettings::MinimalUpperBound, 5000.0);
    right.setOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound, true);
    right.setAutoScaling(false);
    plotWidget->setAxisSettings(RightAxis, right);

    AxisSettings bottom = plotWidget->axisSettings(BottomAxis);
    bottom.setTitle(tr("Time"));
    bottom.setScaleType(AxisSettings::Milliseconds);
    bottom.setLabelsVisible(false);
    plotWidget->setAxisSettings(BottomAxis, bottom);

    GridSettings grid = plotWidget->gridSettings();
    grid.setVisible(true);
    plotWidget->setGridSettings(grid);

    m_chargeCursor = new PlotCursor(int(plotCursorIdCounter().next()));
    connect(m_chargeCursor, &PlotCursor::positionChanged, this,
            &ChargeVoltageDetailsPlot::chargeCursorValueChanged);

    // Phase 0 goes under key 1; the slots below rely on the same offset when they look up phaseId
    // + 1.
    for (int phase : GlobalConfiguration::phaseList(false, false))
        addViewModel(phase + 1, phase, createViewModel());
}

ChargeVoltageDetailsPlot::~ChargeVoltageDetailsPlot()
{
    // The layout and the plot widget have this widget as parent and go with it; the view models
    // are deleted by the base class.
    delete m_ui;
    m_ui = nullptr;
    delete m_chargeCursor;
}

ChargePlotViewModel* ChargeVoltageDetailsPlot::createViewModel()
{
    auto* model = new ChargePlotViewModel;
    connect(model, &ChargePlotViewModel::chargeChanged, this,
            &ChargeVoltageDetailsPlot::onChargeDataChanged);
    connect(model, &ChargePlotViewModel::chargeRemoved, this,
            &ChargeVoltageDetailsPlot::onChargeDataRemoved);
    connect(model, &ChargePlotViewModel::voltageChanged, this,
            &ChargeVoltageDetailsPlot::onVoltageDataChanged);
    connect(model, &ChargePlotViewModel::voltageRemoved, this,
            &ChargeVoltageDetailsPlot::onVoltageDataRemoved);
    connect(model, &ChargePlotViewModel::operationModeChanged, this,
            &ChargeVoltageDetailsPlot::onOperationModeChanged);
    connect(model, &ChargePlotViewModel::pdExtinctionVoltageTimeCursorAdded, this,
            &ChargeVoltageDetailsPlot::onPdevCursorAdded);
    connect(model, &ChargePlotViewModel::pdExtinctionVoltageTimeCursorRemoving, this,
            &ChargeVoltageDetailsPlot::onPdevCursorRemoved);
    return model;
}

// The model for phase 1000 sits under key 1001; another call with true replaces it, as
// addViewModel deletes the one already there.
void ChargeVoltageDetailsPlot::setAllPhasesVisible(bool visible)
{
    if (visible)
        addViewModel(AllPhases + 1, AllPhases, createViewModel());
}

void ChargeVoltageDetailsPlot::resetViewTimespans()
{
    // In whole-range mode the models must keep the unlimited span, which an empty one would
    // overwrite.
    if (m_wholeTimeRange)
        return;
    for (ChargePlotViewModel* model : qAsConst(viewModels))
        model->setViewTimespan(Timespan(), 0.0);
}

void ChargeVoltageDetailsPlot::setChargeAxisLabelVisible(bool visible)
{
    AxisSettings left = plotWidget->axisSettings(LeftAxis);
    left.setLabelsVisible(visible);
    plotWidget->setAxisSettings(LeftAxis, left);
}

bool ChargeVoltageDetailsPlot::setChargeCursorVisible(bool visible)
{
    // Remembered beyond this call: onChargeDataRemoved takes the cursor off, and
    // onChargeDataChanged puts it back only when this flag is set.
    m_chargeCursorVisible = visible;
    if (visible) {
        plotWidget->addCursor(m_chargeCursor, CursorType(3), true);
        return plotWidget->setCursorVertical(m_chargeCursor->id(), false);
    }
    return plotWidget->removeCursor(m_chargeCursor->id());
}

void ChargeVoltageDetailsPlot::setVoltageVisible(bool visible)
{
    CoreContext::instance()->viewService()->setAxisVisible(plotWidget, RightAxis, visible);
    // Has to be set before drawVoltage, which returns at once while the flag is false.
    voltageVisible = visible;
    if (visible)
        drawVoltage(voltageKey, voltagePhaseKey);
    else if (voltageKey >= 0)
        plotWidget->removeDataset(-voltageKey);
}

void ChargeVoltageDetailsPlot::setWholeTimeRange(bool on)
{
    if (on == m_wholeTimeRange)
        return;
    if (on) {
        // The whole range is no window of the overview's: the last one stays the one to keep.
        const Timespan window = m_window;
        // Runs before the flag below is set, because applyWindow hands a span to the models only
        // while whole-range mode is off.
        applyWindow(Timespan(-DBL_MAX, DBL_MAX));
        m_window = window;
    }
    m_wholeTimeRange = on;
}

void ChargeVoltageDetailsPlot::applyWindow(const Timespan& timespan)
{
    if (!m_wholeTimeRange)
        m_window = timespan;
    AxisSettings bottom = plotWidget->axisSettings(BottomAxis);
    // In whole-range mode nothing but this offset changes, so the axis interval and the models'
    // spans stay as they are.
    bottom.setOffset(timespan.begin());
    if (!m_wholeTimeRange) {
        bottom.setAutoScaling(!isSineMode(m_operationMode));
        bottom.setInterval(timespan.begin(), timespan.end(), 0.0);
        bottom.setLabelsVisible(true);
        for (auto it = viewModels.cbegin(); it != viewModels.cend(); ++it) {
            // The qualified name calls the base class version directly, without virtual dispatch
            // to an override in ChargePlotViewModel.
            if (it.key() >= 0)
                it.value()->AbstractPlotViewModel::setViewTimespan(timespan);
        }
    }
    plotWidget->setAxisSettings(BottomAxis, bottom);
}

LegendSettings ChargeVoltageDetailsPlot::legendSettings() const
{
    return plotWidget ? plotWidget->legendSettings() : LegendSettings();
}

void ChargeVoltageDetailsPlot::setLegendSettings(const LegendSettings& settings)
{
    if (plotWidget)
        plotWidget->setLegendSettings(settings);
}

void ChargeVoltageDetailsPlot::onChargeDataChanged(int key, int phaseId)
{
    drawCharge(key, phaseId + 1);
    if (m_chargeCursorVisible) {
        // A cursor still present is refused with the widget's own warning.
        plotWidget->addCursor(m_chargeCursor, CursorType(3), true);
        plotWidget->setCursorVertical(m_chargeCursor->id(), false);
    }
    // These are the unfiltered points, so the cursor also counts charges that drawCharge left out
    // below the detect level. The magnitude decides: 3e-12 and -7e-12 put it at 7e-12. Without
    // points it stays where it was.
    const QVector<QPointF>& points = curveData(key, phaseId + 1, 0);
    double largest = 0.0;
    for (const QPointF& point : points)
        largest = std::max(largest, std::abs(point.y()));
    if (!points.isEmpty())
        m_chargeCursor->setPosition(largest);
}

void ChargeVoltageDetailsPlot::onChargeDataRemoved(int key, int)
{
    // Negative dataset keys belong to voltage curves: removing -3 here would take away the voltage
    // of key 3.
    if (key >= 0)
        plotWidget->removeDataset(key);
    plotWidget->removeCursor(m_chargeCursor->id());
}

void ChargeVoltageDetailsPlot::onVoltageDataChanged(int key, int phaseId)
{
    drawVoltage(key, phaseId + 1);
}

void ChargeVoltageDetailsPlot::onVoltageDataRemoved(int key, int)
{
    // The sign flips to match drawVoltage, which stores the curve of key 3 as dataset -3.
    if (key >= 0)
        plotWidget->removeDataset(-key);
}

void ChargeVoltageDetailsPlot::onOperationModeChanged(OperationMode operationMode)
{
    if (int(operationMode) == m_operationMode)
        return;
    // Stored first, as applyWindow reads the mode to choose the axis scaling.
    m_operationMode = int(operationMode);
    // The overview moves its window only when the window changes: a mode that becomes known
    // after the window was applied keeps it (under the mode's time-axis scaling), or the
    // views of a measurement followed from now on would stand at no span and show nothing.
    if (m_window.isValid() && !m_wholeTimeRange)
        applyWindow(m_window);
    else
        resetViewTimespans();
}

QPair<PlotCursor*, CursorType> ChargeVoltageDetailsPlot::pdevCursorPair() const
{
    for (auto it = viewModels.cbegin(); it != viewModels.cend(); ++it) {
        if (phaseOfKey(it.key()) == m_pdevCursorPhase)
            return it.value()->pdExtinctionVoltageTimeCursor(m_pdevCursorKey);
    }
    // Callers test only the pointer; the cursor type beside a null pointer is a filler.
    return qMakePair(static_cast<PlotCursor*>(nullptr), CursorType(3));
}

void ChargeVoltageDetailsPlot::onPdevCursorAdded(int key, int phaseId)
{
    // Must come before the new key and phase are stored, because hiding finds the old cursor
    // through them.
    hidePdevCursor();
    m_pdevCursorKey = key;
    m_pdevCursorPhase = phaseId;
    if (ChargePlotViewModel* model = viewModel(phaseId + 1))
        emit pdevCursorAdded(model->pdExtinctionVoltageTimeCursor(key));
}

void ChargeVoltageDetailsPlot::onPdevCursorRemoved(int key, int phaseId)
{
    hidePdevCursor();
    m_pdevCursorKey = -1;
    m_pdevCursorPhase = -1;
    // The model is asked for the cursor once more, so it must still hold it while this slot runs.
    if (ChargePlotViewModel* model = viewModel(phaseId + 1))
        emit pdevCursorRemoved(model->pdExtinctionVoltageTimeCursor(key));
}

void ChargeVoltageDetailsPlot::hidePdevCursor()
{
    if (m_pdevCursorKey < 0 || m_pdevCursorPhase < 0)
        return;
    const QPair<PlotCursor*, CursorType> pair = pdevCursorPair();
    if (!pair.first)
        return;
    pair.first->setProperty("visible", false);
    plotWidget->removeCursor(pair.first->id());
    emit pdevCursorVisibilityToggled(pair, false);
}

// The argument governs only the label: with false the cursor is still added and coloured, just
// unlabelled. Taking it off is left to hidePdevCursor.
void ChargeVoltageDetailsPlot::showPdevCursor(bool showPDEVcursor)
{
    if (m_pdevCursorKey < 0 || m_pdevCursorPhase < 0)
        return;
    const QPair<PlotCursor*, CursorType> pair = pdevCursorPair();
    if (!pair.first)
        return;
    PlotCursor* cursor = pair.first;
    cursor->setProperty("visible", true);
    // The position has not changed; the signal is sent so that listeners pick up the current value
    // when the cursor appears.
    emit cursor->positionChanged(cursor->position());
    plotWidget->addCursor(PlotCursorPairList{pair}, false, QSet<int>());
    plotWidget->setCursorLabelVisible(cursor->id(), showPDEVcursor);
    const QColor colour = GlobalConfiguration::instance()->voltageColor(
        m_pdevCursorPhase, GlobalConfiguration::CurrentStyle);
    plotWidget->setCursorColor(cursor->id(), colour);
    plotWidget->setCursorLabelColor(cursor->id(), colour);
    emit pdevCursorVisibilityToggled(pair, showPDEVcursor);
}
