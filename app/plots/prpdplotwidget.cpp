/*
 * Plots cells of phase, charge and count as coloured discs, with a count scale on the right that
 * doubles as colour bar and a sine as phase reference. setData replaces the cells under a key,
 * raises the shared maximum count if needed, and then builds the curve and the bar on the same
 * range. The maximum grows until restoreFreshState sets it back, and a raise redraws the sine,
 * whose height depends on it. The widget owns the curves in both containers and deletes them
 * itself.
 */
#include "plots/prpdplotwidget.h"

#include "core/globalconfiguration.h"
#include "plots/plotspectrocurve.h"
#include "plots/qwtplotex.h"

#include <qwt_color_map.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

PrPdPlotWidget::PrPdPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags, BaseSetUp::WithKind)
    , m_colorStops(colorStopsForStyle(GlobalConfiguration::instance()->styleSheetType()))
{
    // When the set-up is left for later, setUpKind is the other route to the same initPlot.
    if (!leaveSetUpForLater())
        initPlot();
}

PrPdPlotWidget::~PrPdPlotWidget()
{
    for (PlotSpectroCurve* curve : qAsConst(m_curves)) {
        curve->detach();
        delete curve;
    }
    for (QwtPlotCurve* curve : qAsConst(m_referenceCurves)) {
        curve->detach();
        delete curve;
    }
}

void PrPdPlotWidget::setUpKind()
{
    initPlot();
}

bool PrPdPlotWidget::restoreFreshState()
{
    // The cells and the sine off first, so the axes scale to none.
    for (PlotSpectroCurve* curve : qAsConst(m_curves)) {
        curve->detach();
        delete curve;
    }
    m_curves.clear();
    for (QwtPlotCurve* curve : qAsConst(m_referenceCurves)) {
        curve->detach();
        delete curve;
    }
    // Must be emptied: initPlot ends in setReferenceCurve, which would otherwise detach and delete
    // the old sine a second time.
    m_referenceCurves.clear();
    // The count bar as the plot library makes it: off, with its own colour map and no range.
    QwtScaleWidget* bar = plot()->axisWidget(QwtPlot::yRight);
    bar->setColorBarEnabled(false);
    bar->setColorMap(QwtInterval(), new QwtLinearColorMap());
    // No phase and the count as made, so initPlot raises it as it did then.
    m_phase = -1;
    m_maximumCount = 5;
    m_dotRadius = 2.0;
    m_colorStops = colorStopsForStyle(GlobalConfiguration::instance()->styleSheetType());
    // On failure the cells and the sine are already gone and initPlot is not run.
    if (!restoreCommonState())
        return false;
    initPlot();
    // The sine came last; a new widget's axes took it in when it was polished (the top axis
    // scales to its phase range).
    plot()->updateAxes();
    return restoreFreshLayout();
}

QList<QPair<double, QColor>> PrPdPlotWidget::colorStopsForStyle(int styleSheetType)
{
    // The numbers are fractions of the count range, mapped linearly. With a range of 1 to 1001 the
    // light style reaches yellow at 0.3, a count of 301, and the default style at 0.6, a count of
    // 601.
    switch (styleSheetType) {
    case GlobalConfiguration::LightStyle:
        return {{0.0, QColor(Qt::blue)},
                {0.1, QColor(Qt::cyan)},
                {0.2, QColor(Qt::green)},
                {0.3, QColor(Qt::yellow)},
                {1.0, QColor(Qt::red)}};
    case GlobalConfiguration::DarkStyle:
        // The factor falls from 160 for blue to 100 for red, and lighter(100) leaves a colour
        // unchanged.
        return {{0.0, QColor(Qt::blue).lighter(160)},
                {0.1, QColor(Qt::cyan).lighter(140)},
                {0.2, QColor(Qt::green).lighter(120)},
                {0.3, QColor(Qt::yellow).lighter(110)},
                {1.0, QColor(Qt::red).lighter(100)}};
    default:
        return {{0.0, QColor(Qt::blue)},
                {0.2, QColor(Qt::cyan)},
                {0.4, QColor(Qt::green)},
                {0.6, QColor(Qt::yellow)},
                {1.0, QColor(Qt::red)}};
    }
}

QwtLinearColorMap* PrPdPlotWidget::createColorMap(const QList<QPair<double, QColor>>& stops)
{
    if (stops.isEmpty())
        return new QwtLinearColorMap(Qt::black, Qt::red);
    // The first and last colour go to the ends of the range whatever their stop values are, so the
    // loop adds just the inner ones. The caller receives a new map and has to pass on its
    // ownership.
    auto* map = new QwtLinearColorMap(stops.first().second, stops.last().second, QwtColorMap::RGB);
    for (int i = 1; i < stops.size() - 1; ++i)
        map->addColorStop(stops.at(i).first, stops.at(i).second);
    return map;
}

void PrPdPlotWidget::resizeEvent(QResizeEvent* event)
{
    AbstractPlotWidget::resizeEvent(event);
}

double PrPdPlotWidget::countRangeMinimum() const
{
    // A logarithmic scale cannot start at 0, so it starts at a count of 1.
    return axisSettings(QwtPlot::yRight).isLogarithmic() ? 1.0 : 0.0;
}

void PrPdPlotWidget::initPlot()
{
    AxisSettings x = axisSettings(QwtPlot::xBottom);
    x.setTitle(tr("Phase"));
    x.setLabelsVisible(true);
    x.setBaseUnit(QStringLiteral("°"), 6, 6);
    x.setOption(AxisSettings::LowerLimit | AxisSettings::UpperLimit |
                    AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound,
                true);
    x.setOptionValue(AxisSettings::LowerLimit, 0.0);
    x.setOptionValue(AxisSettings::UpperLimit, 360.0);
    x.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    x.setOptionValue(AxisSettings::MinimalUpperBound, 360.0);
    x.setInterval(0.0, 360.0, 90.0);
    setAxisSettings(QwtPlot::xBottom, x);

    AxisSettings y = axisSettings(QwtPlot::yLeft);
    y.setTitle(tr("Charge Level"));
    y.setBaseUnit(QStringLiteral("C"), 2, 2);
    y.setAutoScaling(false);
    y.setInterval(qMakePair(double(GlobalConfiguration::minimumChargeLevel()),
                            double(GlobalConfiguration::maximumChargeLevel())));
    y.setLogarithmic(true);
    setAxisSettings(QwtPlot::yLeft, y);

    AxisSettings count = axisSettings(QwtPlot::yRight);
    count.setTitle(tr("Count"));
    count.setIntegerTicks(true);
    count.setBaseUnit(QString(), 6, 9);
    count.setAutoScaling(false);
    count.setVisible(true);
    count.setLogarithmic(true);
    setAxisSettings(QwtPlot::yRight, count);

    GridSettings grid = gridSettings();
    grid.setVisible(true);
    setGridSettings(grid);
    moveToForeground({0});
    // Comes after the count axis is made logarithmic, because the lower bound is read from that
    // setting. From the fresh maximum of 5 this sets the axis to 1 to 10 and draws the first sine.
    raiseMaximumCount(10);
}

void PrPdPlotWidget::setData(const QVector<QVector3D>& data, int key)
{
    // The old curve has to go first: the insert below would overwrite its pointer and leave it
    // attached to the plot.
    removeData(key, false);

    QVector<QwtPoint3D> points;
    points.reserve(data.size());
    double largest = 0.0;
    for (const QVector3D& cell : data) {
        points.append(QwtPoint3D(cell.x(), cell.y(), cell.z()));
        largest = qMax(largest, double(cell.z()));
    }
    // Cells with higher counts are drawn later, on top.
    std::sort(points.begin(), points.end(),
              [](const QwtPoint3D& a, const QwtPoint3D& b) { return a.z() < b.z(); });
    // Done before the range is built, so the dots and the bar use the new maximum: a largest count
    // of 25 against 10 gives 1 to 25, while 7 leaves 1 to 10.
    raiseMaximumCount(int(largest));

    const QwtInterval range(countRangeMinimum(), m_maximumCount, QwtInterval::ExcludeMinimum);
    auto* curve = new PlotSpectroCurve(QString());
    curve->setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
    // The curve and the bar below each get a map of their own, since Qwt makes both of them owner
    // of the map they receive.
    curve->setColorMap(createColorMap(m_colorStops));
    curve->setColorRange(range);
    curve->setDotRadius(m_dotRadius);
    curve->setSamples(points);
    curve->attach(plot());
    m_curves.insert(key, curve);

    QwtScaleWidget* bar = plot()->axisWidget(QwtPlot::yRight);
    bar->setColorBarEnabled(true);
    bar->setColorMap(range, createColorMap(m_colorStops));
    bar->setAlignment(QwtScaleDraw::RightScale);
    // Its reference curve's replot shows the new cells too.
    addSinusCurve();
}

void PrPdPlotWidget::removeData(int key, bool replot)
{
    // An unknown key yields null, so removing it does nothing.
    PlotSpectroCurve* curve = m_curves.take(key);
    if (!curve)
        return;
    curve->detach();
    // The curve is already detached, so this repaint leaves it out; this-> is needed because the
    // parameter hides the method.
    if (replot)
        this->replot();
    delete curve;
}

void PrPdPlotWidget::setPhase(int phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    // The phase affects the sine's colour, not its shape; redrawing it also replots.
    addSinusCurve();
}

void PrPdPlotWidget::raiseMaximumCount(int count)
{
    if (m_maximumCount >= count)
        return;
    // Set before addSinusCurve at the end, which scales the sine by it.
    m_maximumCount = count;
    const double m = countRangeMinimum();
    AxisSettings settings = axisSettings(QwtPlot::yRight);
    settings.setInterval(m, count, 0.0);
    settings.setOption(AxisSettings::LowerLimit | AxisSettings::UpperLimit |
                           AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound,
                       true);
    settings.setOptionValue(AxisSettings::LowerLimit, m);
    settings.setOptionValue(AxisSettings::UpperLimit, count);
    settings.setOptionValue(AxisSettings::MinimalLowerBound, m);
    settings.setOptionValue(AxisSettings::MinimalUpperBound, count);
    setAxisSettings(QwtPlot::yRight, settings);
    addSinusCurve();
}

void PrPdPlotWidget::addSinusCurve()
{
    const bool logarithmic = axisSettings(QwtPlot::yRight).isLogarithmic();
    QVector<QPointF> points;
    points.reserve(361);
    // Both 0 and 360 are included to close the period. s runs from 0 to 2, so the curve spans the
    // count axis with its midline halfway up. For a logarithmic maximum of 100, 0 degrees gives
    // 10, 90 gives 100 and 270 gives 1; on a linear axis these are 50, 100 and 0.
    for (int i = 0; i <= 360; ++i) {
        const double s = std::sin(i * M_PI / 180.0) + 1.0;
        const double y = logarithmic ? std::pow(10.0, s * std::log10(double(m_maximumCount)) * 0.5)
                                     : s * double(m_maximumCount / 2);
        points.append(QPointF(i, y));
    }
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QColor lowest = m_colorStops.isEmpty() ? QColor(Qt::black) : m_colorStops.first().second;
    setReferenceCurve(
        points, SineKey,
        sineColor(configuration->phaseColor(m_phase, GlobalConfiguration::CurrentStyle), lowest,
                  configuration->styleSheetType() == GlobalConfiguration::DarkStyle,
                  palette().color(QPalette::Text)));
}

// Takes the first of the phase colour and its two shades that lies at least 100 from the lowest
// count colour, else the text colour. In light style with a lowest colour of (0, 0, 255), a phase
// colour of (0, 0, 200) is 55 away and fails; its darker(200) shade (0, 0, 100) is 155 away and is
// used.
QColor PrPdPlotWidget::sineColor(const QColor& phaseColor, const QColor& lowestCount,
                                 bool darkStyle, const QColor& textColor)
{
    // Far enough apart in RGB that a 2 px line reads apart from the dots behind it.
    constexpr double minimumDistance = 100.0;
    const auto distance = [&lowestCount](const QColor& c) {
        return std::hypot(c.red() - lowestCount.red(), c.green() - lowestCount.green(),
                          c.blue() - lowestCount.blue());
    };
    // On a dark canvas a lighter shade keeps the line visible, on a bright one a darker one.
    const QColor first = darkStyle ? phaseColor.lighter(170) : phaseColor.darker(200);
    const QColor second = darkStyle ? phaseColor.darker(200) : phaseColor.lighter(170);
    for (const QColor& candidate : {phaseColor, first, second}) {
        if (distance(candidate) >= minimumDistance)
            return candidate;
    }
    return textColor;
}

void PrPdPlotWidget::onAxisSettingsChanged(int axisId, AxisSettings::Changes changes, bool replot)
{
    // Passes false to hold back the base's replot, so the upper label and the canvas margins are
    // settled before the single replot below.
    AbstractPlotWidget::onAxisSettingsChanged(axisId, changes, false);
    if (axisId == QwtPlot::yRight)
        labelUpperCount();
    if (replot) {
        plot()->plotLayout()->setCanvasMargin(-1);
        plot()->updateCanvasMargins();
        this->replot();
    }
}

// Makes sure the top of the count axis carries a major tick, and so a label, by editing the scale
// division Qwt worked out.
void PrPdPlotWidget::labelUpperCount()
{
    QwtPlotEx* p = plot();
    // Brings the scale division up to date with the new settings before it is read.
    p->updateAxes();
    QwtScaleDiv div = p->axisScaleDiv(QwtPlot::yRight);
    const double lower = div.lowerBound();
    const double upper = div.upperBound();
    const bool logarithmic = axisSettings(QwtPlot::yRight).isLogarithmic();
    // Equal bounds would divide by zero in position, and a logarithmic scale needs a positive
    // lower bound.
    if (!(upper > lower) || (logarithmic && !(lower > 0.0)))
        return;
    QList<double> major = div.ticks(QwtScaleDiv::MajorTick);
    const auto position = [&](double v) {
        return logarithmic ? std::log10(v / lower) / std::log10(upper / lower)
                           : (v - lower) / (upper - lower);
    };
    // Compared with a tolerance, as the logarithms may miss 1.0 by rounding.
    const auto isUpper = [&](double v) { return std::fabs(position(v) - 1.0) < 1e-9; };
    if (std::any_of(major.cbegin(), major.cend(), isUpper))
        return;
    // Ticks in the top tenth would crowd the new label. On a logarithmic axis from 1 to 12, 10
    // sits at 0.93 and is dropped; from 1 to 25 it sits at 0.72 and stays.
    major.erase(std::remove_if(major.begin(), major.end(),
                               [&](double v) { return v != lower && position(v) > 0.9; }),
                major.end());
    major.append(upper);
    div.setTicks(QwtScaleDiv::MajorTick, major);
    // Qwt keeps a division set this way when it updates the axes again, so the added tick survives
    // the replot.
    p->setAxisScaleDiv(QwtPlot::yRight, div);
}

void PrPdPlotWidget::setReferenceCurve(const QVector<QPointF>& points, int key, const QColor& color)
{
    if (QwtPlotCurve* old = m_referenceCurves.take(key)) {
        old->detach();
        delete old;
    }
    auto* curve = new QwtPlotCurve(QString());
    // Tied to the right axis because the points' heights are counts, not charge levels.
    curve->setAxes(QwtPlot::xTop, QwtPlot::yRight);
    curve->setPen(QPen(color, 2, Qt::SolidLine));
    curve->setSamples(points);
    curve->attach(plot());
    m_referenceCurves.insert(key, curve);
    replot();
}
