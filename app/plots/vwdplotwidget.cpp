/*
 * Stores voltage and charge series per phase and draws those of the selected phase as two curves,
 * over either time or a running count. Setters update the stored state and call triggerReplot,
 * which derives points, axes, samples, legend visibility and signals in one pass. While m_phaseId
 * is -1 that pass does nothing, so data may be stored before a phase is chosen. initPlot builds
 * the empty state that the pass falls back to when the phase lacks data.
 */
#include "plots/vwdplotwidget.h"

#include "core/globalconfiguration.h"
#include "plots/plotsymbol.h"
#include "plots/qwtplotex.h"
#include "plots/qwtsiscaledraw.h"

#include <QPen>
#include <QResizeEvent>
#include <qwt_plot_curve.h>

#include <algorithm>
#include <limits>

namespace {

// Read when a widget is built or restored and written by setTimeDomain, so the last chosen mode
// becomes the start mode of later widgets.
const QString timeDomainKey = QStringLiteral("VwdPlotWidget_VwdTimeDomain");
// Indexes of the SI prefixes the axes keep to.
constexpr int picoPrefix = 2;
constexpr int noPrefix = 6;
constexpr int kiloPrefix = 7;
// The charge axis spans four decades; in picocoulombs, its fixed prefix, that is 10 to 100000.
constexpr double chargeAxisTop = 1e-7;
constexpr double chargeAxisBottom = 1e-11;

// Like the other axis helpers, it changes a copy and keeps whatever it does not set. The result
// takes effect only once passed to setAxisSettings.
AxisSettings timeAxis(AxisSettings s)
{
    s.setTitle(VwdPlotWidget::tr("Time"));
    s.setLabelsVisible(true);
    s.setIntegerTicks(false);
    s.setOptionValue(AxisSettings::MinimalUpperBound, 10.0);
    s.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    s.setOptionValue(AxisSettings::UpperLimit, 10.0);
    s.setOptionValue(AxisSettings::LowerLimit, 0.0);
    s.setScaleType(AxisSettings::Seconds);
    return s;
}

AxisSettings countAxis(AxisSettings s)
{
    s.setTitle(VwdPlotWidget::tr("Count"));
    s.setBaseUnit(QString(), noPrefix, noPrefix);
    s.setLabelsVisible(true);
    s.setTicksVisible(true);
    // The first point lies at x = 0 and is labelled 1.
    s.setOffset(-1.0);
    s.setIntegerTicks(true);
    // With the offset of -1, the range 0 to 9 reads as counts 1 to 10.
    s.setOptionValue(AxisSettings::MinimalUpperBound, 9.0);
    s.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    return s;
}

AxisSettings chargeAxis(AxisSettings s)
{
    s.setTitle(VwdPlotWidget::tr("Charge", "phy. unit"));
    s.setBaseUnit(QStringLiteral("C"), picoPrefix, picoPrefix);
    s.setVisible(true);
    s.setLogarithmic(true);
    s.setTicksAligned(true);
    s.setOptionValue(AxisSettings::MinimalUpperBound, chargeAxisTop);
    s.setOptionValue(AxisSettings::MinimalLowerBound, chargeAxisBottom);
    return s;
}

AxisSettings voltageAxis(AxisSettings s)
{
    s.setTitle(VwdPlotWidget::tr("Voltage"));
    // Naming the same prefix twice pins the axis to it, so 10000 V reads as 10 kV.
    s.setBaseUnit(QStringLiteral("V"), kiloPrefix, kiloPrefix);
    s.setVisible(true);
    s.setTicksAligned(true);
    s.setOptionValue(AxisSettings::MinimalUpperBound, 10000.0);
    s.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    return s;
}

QVector<QPointF> numbered(const QVector<QPointF>& series)
{
    QVector<QPointF> points;
    points.reserve(series.size());
    for (int i = 0; i < series.size(); ++i)
        points.append(QPointF(i, series.at(i).y()));
    return points;
}

} // namespace

VwdPlotWidget::VwdPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags, BaseSetUp::WithKind)
    , m_voltageCurve(new QwtPlotCurve)
    , m_chargeCurve(new QwtPlotCurve)
    , m_timeDomain(GlobalConfiguration::instance()->defaultsValue(timeDomainKey).toBool())
{
    if (!leaveSetUpForLater())
        initPlot();
}

// The widget owns both curves. Detaching takes them off the plot's item list, so the plot cannot
// delete them a second time when the base class is torn down.
VwdPlotWidget::~VwdPlotWidget()
{
    for (QwtPlotCurve* curve : {m_voltageCurve, m_chargeCurve}) {
        curve->detach();
        delete curve;
    }
}

void VwdPlotWidget::setUpKind()
{
    initPlot();
}

bool VwdPlotWidget::restoreFreshState()
{
    // The data off first, so the axes scale to none; no phase, so the next one takes its looks.
    m_voltageData.clear();
    m_chargeData.clear();
    m_voltageCurve->setSamples(QVector<QPointF>());
    m_chargeCurve->setSamples(QVector<QPointF>());
    m_phaseId = -1;
    // Must precede initPlot, which picks the bottom axis by this mode.
    m_timeDomain = GlobalConfiguration::instance()->defaultsValue(timeDomainKey).toBool();
    if (!restoreCommonState())
        return false;
    // Runs after the common state is restored because it builds on the current axis, grid and
    // legend settings.
    initPlot();
    return restoreFreshLayout();
}

void VwdPlotWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// Can run repeatedly: it starts from the current settings, and attaching a curve to the plot it is
// already on changes nothing. It also empties both curves, so samples have to be set after it.
void VwdPlotWidget::initPlot()
{
    setAxisSettings(QwtPlot::xBottom, m_timeDomain ? timeAxis(axisSettings(QwtPlot::xBottom))
                                                   : countAxis(axisSettings(QwtPlot::xBottom)));
    setAxisSettings(QwtPlot::yLeft, chargeAxis(axisSettings(QwtPlot::yLeft)));
    setAxisSettings(QwtPlot::yRight, voltageAxis(axisSettings(QwtPlot::yRight)));

    GridSettings grid = gridSettings();
    grid.setVisible(true);
    grid.setMinorVisible(true);
    setGridSettings(grid);

    LegendSettings legend = legendSettings();
    const bool withData = hasData();
    // Values 1 to 4 choose a corner clockwise from the top left; any other value hides the legend.
    switch (GlobalConfiguration::instance()->showPlotLegend()) {
    case 1:
        legend.setVisible(withData);
        legend.setPosition(Qt::AlignTop | Qt::AlignLeft);
        break;
    case 2:
        legend.setVisible(withData);
        legend.setPosition(Qt::AlignTop | Qt::AlignRight);
        break;
    case 3:
        legend.setVisible(withData);
        legend.setPosition(Qt::AlignBottom | Qt::AlignRight);
        break;
    case 4:
        legend.setVisible(withData);
        legend.setPosition(Qt::AlignBottom | Qt::AlignLeft);
        break;
    default:
        legend.setVisible(false);
        break;
    }
    setLegendSettings(legend);

    const bool antialiased = dataSettings().isAntialiased();
    m_voltageCurve->setTitle(tr("Voltage"));
    m_chargeCurve->setTitle(tr("Charge"));
    for (QwtPlotCurve* curve : {m_voltageCurve, m_chargeCurve}) {
        curve->setStyle(QwtPlotCurve::Lines);
        curve->setSamples(QVector<QPointF>());
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, antialiased);
        // Volts in the thousands and charges below a microcoulomb share no useful scale, so each
        // curve gets its own y axis.
        curve->setAxes(QwtPlot::xBottom,
                       curve == m_voltageCurve ? QwtPlot::yRight : QwtPlot::yLeft);
        curve->attach(plot());
    }
}

// An empty series is ignored and the earlier one stays; clearData is the way to remove it. A
// non-empty series replaces the phase's earlier one.
void VwdPlotWidget::setChargeData(const QVector<QPointF>& data, int phaseId)
{
    if (data.isEmpty())
        return;
    m_chargeData.insert(phaseId, data);
    triggerReplot();
}

void VwdPlotWidget::setVoltageData(const QVector<QPointF>& data, int phaseId)
{
    if (data.isEmpty())
        return;
    m_voltageData.insert(phaseId, data);
    triggerReplot();
}

// Passing false for replot lets a caller clear several phases and redraw once at the end.
void VwdPlotWidget::clearData(int phaseId, bool replot)
{
    m_voltageData[phaseId].clear();
    m_chargeData[phaseId].clear();
    if (replot)
        triggerReplot();
}

// Pens, fill and symbols depend on the phase and are set only here, before the redraw with that
// phase's stored data.
void VwdPlotWidget::setPhaseId(int phaseId)
{
    if (m_phaseId == phaseId)
        return;
    m_phaseId = phaseId;

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QColor phaseColor = configuration->phaseColor(phaseId);
    const QColor voltageColor = configuration->voltageColor(phaseId);
    const auto symbolStyle =
        static_cast<QwtSymbol::Style>(configuration->phaseSymbolStyle(phaseId));
    const QSize symbolSize = dataSettings().symbolSize();

    QColor fill = phaseColor;
    // 64 of 255 is about a quarter opacity, which keeps the grid visible through the charge area.
    fill.setAlpha(64);
    m_chargeCurve->setPen(QPen(phaseColor, 3, Qt::SolidLine));
    m_chargeCurve->setBrush(fill);
    // The curve takes ownership of its symbol and deletes the previous one, so the two curves must
    // not share an instance.
    m_chargeCurve->setSymbol(
        new PlotSymbol(symbolStyle, QBrush(phaseColor), QPen(Qt::black), symbolSize));
    m_voltageCurve->setPen(QPen(voltageColor, 3, Qt::SolidLine));
    m_voltageCurve->setSymbol(
        new PlotSymbol(symbolStyle, QBrush(voltageColor), QPen(Qt::black), symbolSize));
    for (QwtPlotCurve* curve : {m_chargeCurve, m_voltageCurve}) {
        curve->setLegendAttribute(QwtPlotCurve::LegendShowSymbol, true);
        curve->setLegendIconSize(QSize(10, 10));
    }
    triggerReplot();
}

void VwdPlotWidget::setTimeDomain(bool timeDomain)
{
    if (m_timeDomain == timeDomain)
        return;
    GlobalConfiguration::instance()->setDefaultsValue(timeDomainKey, timeDomain);
    m_timeDomain = timeDomain;
    triggerReplot();
}

// Counts the longer series, and a lone point counts as none: 5 charges and 3 voltages give 5, one
// of each gives 0.
int VwdPlotWidget::dataCount() const
{
    const int n =
        std::max(m_chargeData.value(m_phaseId).size(), m_voltageData.value(m_phaseId).size());
    return n < 2 ? 0 : n;
}

// Stricter than dataCount, since both series need two points: 5 charges without voltages count as
// 5 but are not drawn.
bool VwdPlotWidget::hasData() const
{
    return m_chargeData.value(m_phaseId).size() >= 2 && m_voltageData.value(m_phaseId).size() >= 2;
}

// Reads the drawn curve, so it reflects new data only after setSamples.
qreal VwdPlotWidget::maxCharge() const
{
    if (dataCount() < 2 || m_chargeCurve->dataSize() == 0)
        return 0.0;
    return m_chargeCurve->maxYValue();
}

qreal VwdPlotWidget::timeSpan() const
{
    if (dataCount() < 2)
        return 0.0;
    if (m_timeDomain) {
        if (m_chargeCurve->dataSize() == 0)
            return 0.0;
        return m_chargeCurve->maxXValue() - m_chargeCurve->minXValue();
    }
    // In count mode the curves carry indexes as x, so the span comes from the stored points: times
    // 2.0 to 7.5 give 5.5.
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    for (const QVector<QPointF>& series :
         {m_chargeData.value(m_phaseId), m_voltageData.value(m_phaseId)}) {
        for (const QPointF& p : series) {
            lowest = std::min(lowest, p.x());
            highest = std::max(highest, p.x());
        }
    }
    return highest > lowest ? highest - lowest : 0.0;
}

// The order matters: axes are derived from the data first, then the curves get their samples, and
// only then are the signals sent, because their values are read back from the curves.
void VwdPlotWidget::triggerReplot()
{
    if (m_phaseId == -1)
        return;

    QVector<QPointF> charge;
    QVector<QPointF> voltage;
    const bool withData = hasData();
    if (!withData) {
        initPlot();
    } else {
        // hasData has just found both entries, so these lookups insert nothing.
        const QVector<QPointF>& chargeData = m_chargeData[m_phaseId];
        const QVector<QPointF>& voltageData = m_voltageData[m_phaseId];
        double x0;
        double x1;
        if (m_timeDomain) {
            charge = chargeData;
            voltage = voltageData;
            x0 = std::numeric_limits<double>::max();
            x1 = std::numeric_limits<double>::lowest();
            for (const QVector<QPointF>* series : {&charge, &voltage}) {
                for (const QPointF& p : *series) {
                    x0 = std::min(x0, p.x());
                    x1 = std::max(x1, p.x());
                }
            }
        } else {
            charge = numbered(chargeData);
            voltage = numbered(voltageData);
            x0 = 0.0;
            // The longer series sets the end: 5 charges and 3 voltages give 4, the index of the
            // last point.
            x1 = std::max(chargeData.size(), voltageData.size()) - 1;
        }

        AxisSettings bottom;
        if (m_timeDomain) {
            bottom = timeAxis(axisSettings(QwtPlot::xBottom));
            bottom.setScaleType(x1 - x0 <= 1.0 ? AxisSettings::Seconds : AxisSettings::Minutes);
            bottom.setOffset(QwtSiScaleDraw::timeOrigin(x0));
        } else {
            bottom = countAxis(axisSettings(QwtPlot::xBottom));
        }
        // A margin of one percent on each side keeps the end points off the frame: 0 to 4 becomes
        // -0.04 to 4.04.
        const double d = (x1 - x0) * 0.01;
        bottom.setAutoScaling(false);
        bottom.setLabelsVisible(true);
        bottom.setOptionValue(AxisSettings::LowerLimit, x0 - d);
        bottom.setOptionValue(AxisSettings::UpperLimit, x1 + d);
        bottom.setOptionValue(AxisSettings::MinimalLowerBound, x0 - d);
        bottom.setOptionValue(AxisSettings::MinimalUpperBound, x1 + d);
        bottom.setInterval(x0 - d, x1 + d, 0.0);
        setAxisSettings(QwtPlot::xBottom, bottom);

        AxisSettings left = chargeAxis(axisSettings(QwtPlot::yLeft));
        left.setAutoScaling(false);
        // A logarithmic range has to start above 0; the charge range is fixed and does not follow
        // the data.
        const double lowest = left.isLogarithmic() ? chargeAxisBottom : 0.0;
        left.setOptionValue(AxisSettings::LowerLimit, lowest);
        left.setOptionValue(AxisSettings::UpperLimit, chargeAxisTop);
        left.setOptionValue(AxisSettings::MinimalLowerBound, lowest);
        left.setOptionValue(AxisSettings::MinimalUpperBound, chargeAxisTop);
        left.setInterval(lowest, chargeAxisTop, 0.0);
        if (left.isLogarithmic()) {
            // A logarithmic axis cannot show 0: such charges are drawn at its bottom.
            for (QPointF& p : charge) {
                // Changes only the local copy; the stored series keeps its 0. Epsilon, about
                // 2.2e-16, is positive and so has a logarithm, yet lies far below the axis bottom
                // of 1e-11.
                if (p.y() == 0.0)
                    p.setY(std::numeric_limits<double>::epsilon());
            }
        }
        setAxisSettings(QwtPlot::yLeft, left);

        AxisSettings right = voltageAxis(axisSettings(QwtPlot::yRight));
        right.setAutoScaling(true);
        // Lifts the 10000 V bound that voltageAxis has just set, so the upper end can follow
        // smaller voltages while the lower end stays at 0.
        right.setOption(AxisSettings::MinimalUpperBound, false);
        right.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
        right.setOptionValue(AxisSettings::LowerLimit, 0.0);
        setAxisSettings(QwtPlot::yRight, right);
    }

    // Without data both vectors are still empty, which clears the curves.
    m_voltageCurve->setSamples(voltage);
    m_chargeCurve->setSamples(charge);

    // A legend the configuration hides stays hidden also with data.
    LegendSettings legend = legendSettings();
    legend.setVisible(withData && GlobalConfiguration::instance()->showPlotLegend() != 0);
    setLegendSettings(legend);

    // Sent on each pass, whether or not the values changed.
    emit maxChargeChanged(maxCharge());
    emit timeSpanChanged(timeSpan());
    emit eventCounterChanged(dataCount());
    replot();
}
