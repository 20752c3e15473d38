// Large curves in the scope plot: the reduction of float samples to pixel columns alone (one
// core), and a replot of 1 M and 10 M samples, with the x range changed before every replot so
// each one reduces from the full data, and unchanged (the kept reduction is drawn again).
#include "plots/reducedplotcurve.h"
#include "plots/scopeplotwidget.h"

#include <QApplication>
#include <QVector>
#include <benchmark/benchmark.h>
#include <qwt_plot.h>

#include "benchmain.h"
#include <cmath>

namespace {

QVector<float> samples(int count)
{
    QVector<float> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = float(std::sin(i * 0.001) + 0.3 * std::sin(i * 0.37));
    values[count / 3] = 5.0f;
    return values;
}

void BM_ReduceFloat(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QVector<float> values = samples(count);
    for (auto _ : state) {
        auto columns = CurveReduction::reduceUniform(values.constData(), 0, count, 0.0, 1.0, 0.0,
                                                     double(count - 1), 800);
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["Gsamples_per_s"] =
        benchmark::Counter(double(count) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScopeReplotSamples(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool rezoom = state.range(1) != 0;
    ScopePlotWidget plot;
    plot.addDataset(samples(count), 0.0, 1e-8, 1, Qt::red, QStringLiteral("PD"), true, LinesStyle);
    plot.resize(1024, 600);
    plot.show();
    QApplication::processEvents();
    const double end = (count - 1) * 1e-8;
    int flip = 0;
    for (auto _ : state) {
        if (rezoom) {
            AxisSettings x = plot.axisSettings(QwtPlot::xBottom);
            x.setAutoScaling(false);
            x.setInterval(0.0, (flip++ % 2) ? end : end * 0.999, 0.0);
            plot.setAxisSettings(QwtPlot::xBottom, x);
        }
        plot.replot();
        QApplication::processEvents();
    }
    state.counters["budget_ms"] = 16.0;
    state.SetLabel(std::to_string(count) + (rezoom ? " samples, new x range each" : " samples"));
}

BENCHMARK(BM_ReduceFloat)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeReplotSamples)
    ->Args({1000000, 1})
    ->Args({10000000, 1})
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
