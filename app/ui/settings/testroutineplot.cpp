/*
 * Draws the first value of each routine step as adjoining bars on a fixed vertical scale.
 * setTestRoutine replaces the samples and repaints; the plot is a plain child without a layout, so
 * this class has to pass its own size on to it.
 */
#include "ui/settings/testroutineplot.h"

#include "devices/testroutine.h"

#include <QResizeEvent>
#include <QVector>

#include <qwt_column_symbol.h>
#include <qwt_plot.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

namespace {

// Routine steps are edited between 0.05 and 3 U0; a fixed scale keeps routines comparable.
constexpr double ScaleMaximum = 3.0;

} // namespace

TestRoutinePlot::TestRoutinePlot(QWidget* parent)
    : QWidget(parent)
    , m_plot(new QwtPlot(this))
    , m_barChart(new QwtPlotBarChart)
{
    m_plot->setObjectName(QStringLiteral("testRoutineQwtPlot"));
    m_plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
    m_plot->enableAxis(QwtPlot::xBottom, false);
    m_barChart->setLayoutPolicy(QwtPlotAbstractBarChart::AutoAdjustSamples);
    m_barChart->setSpacing(0);
    m_barChart->setMargin(0);
    // Attaching hands the bar chart to the plot, which deletes it along with its other items, so
    // no destructor is needed here.
    m_barChart->attach(m_plot);
    retranslateUi();
}

void TestRoutinePlot::retranslateUi()
{
    m_barChart->setTitle(tr("Voltage"));
    m_plot->setTitle(tr("Voltage curve") + QStringLiteral(" [") + tr("Uo") + QStringLiteral("]"));
}

void TestRoutinePlot::setTestRoutine(const TestRoutine& routine)
{
    QVector<double> samples;
    const QVector<TestRoutineStep> steps = routine.steps();
    samples.reserve(steps.size());
    for (const TestRoutineStep& step : steps)
        samples.append(step.value(0).toDouble());
    m_barChart->setSamples(samples);
    // Only the major ticks are filled, at 0, 1.5 and 3; the minor and medium lists stay empty, so
    // the axis has no ticks in between.
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    ticks[QwtScaleDiv::MajorTick] = {0.0, ScaleMaximum / 2.0, ScaleMaximum};
    m_plot->setAxisScaleDiv(QwtPlot::yLeft, QwtScaleDiv(0.0, ScaleMaximum, ticks));
    m_plot->resize(size());
    m_plot->updateGeometry();
    m_plot->replot();
}

void TestRoutinePlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_plot->resize(event->size());
}
