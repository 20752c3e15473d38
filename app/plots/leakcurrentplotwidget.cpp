/*
 * Plots leak current and voltage of one selected phase over time, with current on the left axis
 * and voltage on the right. The setters keep series for any phase, while redrawing concerns the
 * selected one only. A redraw splits each series by sign into two curves, fits the axes and
 * reports the time span. If either series is missing, it returns the plot to its initial look
 * instead. Nothing is redrawn until a phase other than -1 is selected.
 */
#include "plots/leakcurrentplotwidget.h"

#include "core/globalconfiguration.h"
#include "plots/qwtplotex.h"
#include "plots/qwtsiscaledraw.h"

#include <QFontMetrics>
#include <QPen>
#include <QResizeEvent>
#include <qwt_plot_curve.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Seconds of the newest data the time axis shows at most.
constexpr double visibleSeconds = 1000.0;
// Indexes of the SI prefixes the axes keep to.
constexpr int microPrefix = 4;
constexpr int kiloPrefix = 7;

// Works on a copy of the present settings, so what is not set here is kept. Auto scaling is off
// because triggerReplot computes the range; the interval here is the one for a plot without data.
AxisSettings currentAxis(AxisSettings s)
{
    s.setTitle(LeakCurrentPlotWidget::tr("Current"));
    s.setBaseUnit(QStringLiteral("A"), microPrefix, microPrefix);
    s.setVisible(true);
    s.setTicksAligned(true);
    s.setAutoScaling(false);
    s.setInterval(-1e-6, 1e-6, 0.0);
    return s;
}

AxisSettings voltageAxis(AxisSettings s)
{
    s.setTitle(LeakCurrentPlotWidget::tr("Voltage"));
    s.setBaseUnit(QStringLiteral("V"), kiloPrefix, kiloPrefix);
    s.setVisible(true);
    s.setTicksAligned(true);
    s.setAutoScaling(false);
    s.setInterval(-10000.0, 10000.0, 0.0);
    return s;
}

// Used for the initial look and again on each redraw with data, which then adds the offset.
AxisSettings timeAxis(AxisSettings s)
{
    s.setTitle(LeakCurrentPlotWidget::tr("Time"));
    s.setLabelsVisible(true);
    s.setIntegerTicks(true);
    s.setScaleType(AxisSettings::Minutes);
    return s;
}

} // namespace

LeakCurrentPlotWidget::LeakCurrentPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags, BaseSetUp::WithKind)
    , m_voltageCurve(new QwtPlotCurve)
    , m_negativeVoltageCurve(new QwtPlotCurve)
    , m_currentCurve(new QwtPlotCurve)
    , m_negativeCurrentCurve(new QwtPlotCurve)
{
    // When the base class defers the set-up, setUpKind runs the same initialisation later.
    if (!leaveSetUpForLater())
        initPlot();
}

LeakCurrentPlotWidget::~LeakCurrentPlotWidget()
{
    for (QwtPlotCurve* curve :
         {m_voltageCurve, m_negativeVoltageCurve, m_currentCurve, m_negativeCurrentCurve}) {
        // A QwtPlot deletes the items still attached when it is destroyed, so the curves leave it
        // before they are deleted here.
        curve->detach();
        delete curve;
    }
}

void LeakCurrentPlotWidget::setUpKind()
{
    initPlot();
}

bool LeakCurrentPlotWidget::restoreFreshState()
{
    // The data off first, so the axes scale to none; no phase, so the next one takes its looks.
    m_voltageData.clear();
    m_currentData.clear();
    for (QwtPlotCurve* curve :
         {m_voltageCurve, m_negativeVoltageCurve, m_currentCurve, m_negativeCurrentCurve})
        curve->setSamples(QVector<QPointF>());
    // With -1 stored, the early return in setPhaseId cannot swallow the choice of the same phase
    // as before, and its pens are set again.
    m_phaseId = -1;
    if (!restoreCommonState())
        return false;
    initPlot();
    return restoreFreshLayout();
}

void LeakCurrentPlotWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTimeLabels();
}

void LeakCurrentPlotWidget::fitTimeLabels()
{
    QwtPlotEx* qwtPlot = plot();
    const QFontMetrics metrics(qwtPlot->axisWidget(QwtPlot::xBottom)->font());
    // The widest label of an hour-long series, with half a label of room between two.
    const int room = metrics.horizontalAdvance(QStringLiteral("00:00min")) * 3 / 2;
    // With labels 60 pixels wide, room is 90, and a width of 600 allows 6 major ticks. The inner
    // max prevents a division by zero, the outer one keeps at least two ticks.
    const int ticks = std::max(2, width() / std::max(1, room));
    if (qwtPlot->axisMaxMajor(QwtPlot::xBottom) != ticks)
        qwtPlot->setAxisMaxMajor(QwtPlot::xBottom, ticks);
}

// Runs again whenever the selected phase lacks data, so every step has to be repeatable.
void LeakCurrentPlotWidget::initPlot()
{
    DataSettings data = dataSettings();
    data.setAntialiased(true);
    data.setSymbolSize(QSize(10, 10));
    setDataSettings(data);

    setAxisSettings(QwtPlot::yLeft, currentAxis(axisSettings(QwtPlot::yLeft)));
    setAxisSettings(QwtPlot::yRight, voltageAxis(axisSettings(QwtPlot::yRight)));
    setAxisSettings(QwtPlot::xBottom, timeAxis(axisSettings(QwtPlot::xBottom)));
    fitTimeLabels();

    GridSettings grid = gridSettings();
    grid.setVisible(true);
    grid.setMinorVisible(true);
    setGridSettings(grid);

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QColor voltageColor = configuration->voltageColor(m_phaseId);
    struct Setup
    {
        QwtPlotCurve* curve;
        bool voltage;
        bool inLegend;
    };
    // Each quantity has a curve for its positive and one for its negative part; only the positive
    // one enters the legend, so no name appears twice.
    for (const Setup& setup :
         {Setup{m_voltageCurve, true, true}, Setup{m_negativeVoltageCurve, true, false},
          Setup{m_currentCurve, false, true}, Setup{m_negativeCurrentCurve, false, false}}) {
        QwtPlotCurve* curve = setup.curve;
        curve->setTitle(setup.voltage ? tr("Voltage") : tr("Current"));
        curve->setStyle(QwtPlotCurve::Lines);
        curve->setSamples(QVector<QPointF>());
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, data.isAntialiased());
        curve->setAxes(QwtPlot::xBottom, setup.voltage ? QwtPlot::yRight : QwtPlot::yLeft);
        curve->setLegendAttribute(QwtPlotCurve::LegendShowSymbol, true);
        curve->setItemAttribute(QwtPlotItem::Legend, setup.inLegend);
        // The curve owns its symbol and deletes the previous one, so repeated runs do not pile up
        // symbols.
        curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse,
                                       QBrush(setup.voltage ? voltageColor : QColor(Qt::red)),
                                       QPen(Qt::black, 1), QSize(11, 11)));
        curve->setLegendIconSize(QSize(12, 12));
        curve->attach(plot());
    }
}

void LeakCurrentPlotWidget::setCurrentData(const QVector<QPointF>& data, int phaseId, bool replot)
{
    // Empty data leaves the stored series as it is; removing one is the task of clearData.
    if (data.isEmpty())
        return;
    m_currentData.insert(phaseId, data);
    // A caller that sets both series can pass false for the first and redraw once.
    if (replot)
        triggerReplot();
}

void LeakCurrentPlotWidget::setVoltageData(const QVector<QPointF>& data, int phaseId, bool replot)
{
    if (data.isEmpty())
        return;
    m_voltageData.insert(phaseId, data);
    if (replot)
        triggerReplot();
}

void LeakCurrentPlotWidget::clearData(int phaseId, bool replot)
{
    // For an unknown phase this creates an empty entry, which hasData treats like a missing one.
    m_voltageData[phaseId].clear();
    m_currentData[phaseId].clear();
    if (replot)
        triggerReplot();
}

void LeakCurrentPlotWidget::setPhaseId(int phaseId)
{
    if (m_phaseId == phaseId)
        return;
    m_phaseId = phaseId;
    // The line pens are set only here, when the phase changes; initPlot does not touch them.
    const QPen voltagePen(GlobalConfiguration::instance()->voltageColor(phaseId), 3, Qt::SolidLine);
    const QPen currentPen(QColor(QStringLiteral("red")), 3, Qt::SolidLine);
    m_voltageCurve->setPen(voltagePen);
    m_negativeVoltageCurve->setPen(voltagePen);
    m_currentCurve->setPen(currentPen);
    m_negativeCurrentCurve->setPen(currentPen);
    triggerReplot();
}

bool LeakCurrentPlotWidget::hasData() const
{
    // Both series are required. value() returns an empty vector for an unknown phase and adds no
    // entry.
    return !m_currentData.value(m_phaseId).isEmpty() && !m_voltageData.value(m_phaseId).isEmpty();
}

qreal LeakCurrentPlotWidget::timeSpan() const
{
    const QVector<QPointF> current = m_currentData.value(m_phaseId);
    const QVector<QPointF> voltage = m_voltageData.value(m_phaseId);
    // One series with two points is enough; otherwise the span is 0.
    if (current.size() < 2 && voltage.size() < 2)
        return 0.0;
    // The span covers both series together: current from 10 to 40 and voltage from 5 to 30 give 40
    // - 5 = 35.
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    for (const QVector<QPointF>* series : {&current, &voltage}) {
        for (const QPointF& p : *series) {
            lowest = std::min(lowest, p.x());
            highest = std::max(highest, p.x());
        }
    }
    return highest - lowest;
}

void LeakCurrentPlotWidget::triggerReplot()
{
    if (m_phaseId == -1)
        return;

    QVector<QPointF> voltage;
    QVector<QPointF> negativeVoltage;
    QVector<QPointF> current;
    QVector<QPointF> negativeCurrent;
    const bool withData = hasData();
    if (!withData) {
        // Puts the axes back to their initial ranges, so those of earlier data do not linger.
        initPlot();
    } else {
        // hasData has shown that both entries exist and hold points, so [] adds nothing and the
        // start values of the limits get replaced.
        const QVector<QPointF>& currentData = m_currentData[m_phaseId];
        const QVector<QPointF>& voltageData = m_voltageData[m_phaseId];
        double minX = std::numeric_limits<double>::max();
        double maxX = std::numeric_limits<double>::lowest();
        double minCurrent = std::numeric_limits<double>::max();
        double maxCurrent = std::numeric_limits<double>::lowest();
        double minVoltage = std::numeric_limits<double>::max();
        double maxVoltage = std::numeric_limits<double>::lowest();
        current.reserve(currentData.size());
        voltage.reserve(voltageData.size());
        // Points go to the curve of their sign, with zero counted as positive, while the limits
        // are taken over both parts.
        for (const QPointF& p : currentData) {
            (p.y() >= 0.0 ? current : negativeCurrent).append(p);
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minCurrent = std::min(minCurrent, p.y());
            maxCurrent = std::max(maxCurrent, p.y());
        }
        for (const QPointF& p : voltageData) {
            (p.y() >= 0.0 ? voltage : negativeVoltage).append(p);
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minVoltage = std::min(minVoltage, p.y());
            maxVoltage = std::max(maxVoltage, p.y());
        }

        // The larger magnitude of both ends gives a range symmetric about zero, which puts the
        // zero lines of both axes at the same height.
        const double largestCurrent = std::max(std::fabs(minCurrent), std::fabs(maxCurrent));
        // Rounds up to whole microamperes and doubles: 3.2e-6 gives 2 * 4e-6, an axis from -8e-6
        // to 8e-6.
        double currentRange = 2.0 * std::ceil(largestCurrent * 1000000.0) / 1000000.0;
        // Current that is zero throughout would give an empty axis, so 1e-6 is the least; the
        // negated test catches NaN as well.
        if (!(currentRange > 1e-6))
            currentRange = 1e-6;
        const double largestVoltage = std::max(std::fabs(minVoltage), std::fabs(maxVoltage));
        // Rounds up to steps of 5000: 12300 gives 15000. A voltage of zero throughout falls back
        // to 1000 below.
        double voltageRange = std::ceil(largestVoltage / 5000.0) * 5000.0;
        if (!(voltageRange > 1000.0))
            voltageRange = 1000.0;

        AxisSettings bottom = timeAxis(axisSettings(QwtPlot::xBottom));
        // The offset comes from the earliest point of both series, even when that point lies left
        // of the visible window.
        bottom.setOffset(QwtSiScaleDraw::timeOrigin(minX));
        setAxisSettings(QwtPlot::xBottom, bottom);
        QwtPlotEx* qwtPlot = plot();
        // These ranges go directly to the plot and not into the stored axis settings; the step 0.0
        // lets Qwt choose the tick distance.
        qwtPlot->setAxisScale(QwtPlot::yLeft, -currentRange, currentRange, 0.0);
        qwtPlot->setAxisScale(QwtPlot::yRight, -voltageRange, voltageRange, 0.0);
        // Shows the newest part: points from 0 to 1500 give a window from 500 to 1500, points from
        // 0 to 600 are shown whole.
        qwtPlot->setAxisScale(QwtPlot::xBottom, std::max(maxX - visibleSeconds, minX), maxX, 0.0);
    }

    // Without data the four vectors are still empty, so this blanks the curves.
    m_voltageCurve->setSamples(voltage);
    m_negativeVoltageCurve->setSamples(negativeVoltage);
    m_currentCurve->setSamples(current);
    m_negativeCurrentCurve->setSamples(negativeCurrent);

    LegendSettings legend = legendSettings();
    legend.setVisible(withData);
    setLegendSettings(legend);

    // Sent on every redraw, even for an unchanged span; with only one series present it is
    // measured from that one, although nothing is drawn.
    emit timeSpanChanged(timeSpan());
    replot();
}
