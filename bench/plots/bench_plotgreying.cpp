// One repaint of a shown plot the size of the measuring screen's mapping plot (889 x 300), with a
// curve of 20,000 points: enabled, disabled (the program's grey), and disabled under Qt's own
// colorize effect in Qt::gray (the same look, drawn in several passes). A disabled screen greys
// all its plots in one paint, so the difference between the last two counts once per plot.
#include "plots/abstractplotwidget.h"
#include "plots/qwtplotex.h"

#include <QApplication>
#include <QGraphicsColorizeEffect>
#include <QVector>
#include <benchmark/benchmark.h>
#include <qwt_plot_curve.h>

#include "benchmain.h"
#include <cmath>

namespace {

enum Look
{
    Enabled,
    Greyed,
    QtColorize,
};

class BenchPlot : public AbstractPlotWidget
{
public:
    BenchPlot()
    {
        QVector<QPointF> samples(20000);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] =
                QPointF(100.0 * i / samples.size(), std::sin(i * 0.001) + 0.3 * std::sin(i * 0.37));
        auto* curve = new QwtPlotCurve;
        curve->setSamples(samples);
        curve->attach(plot());
        resize(889, 300);
        show();
        QApplication::processEvents();
        replot();
        QApplication::processEvents();
    }
};

void BM_PlotRepaint(benchmark::State& state)
{
    BenchPlot plot;
    const auto look = Look(state.range(0));
    if (look != Enabled)
        plot.setEnabled(false);
    if (look == QtColorize) {
        auto* colorize = new QGraphicsColorizeEffect;
        colorize->setColor(Qt::gray);
        plot.plot()->setGraphicsEffect(colorize);
    }
    QApplication::processEvents();
    for (auto _ : state)
        plot.plot()->repaint();
    state.SetLabel(look == Enabled ? "enabled" : look == Greyed ? "greyed" : "Qt colorize");
}

BENCHMARK(BM_PlotRepaint)
    ->Arg(Enabled)
    ->Arg(Greyed)
    ->Arg(QtColorize)
    ->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
