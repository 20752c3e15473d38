// Cost of one update of the leakage-current and the voltage-withstand plot with one hour of 1 Hz
// data (3600 points per series): the series move on by one second, the plot replots and its canvas
// paints, on a shown widget of 1200 x 600 on the offscreen platform.

#include "core/globalconfiguration.h"
#include "plots/leakcurrentplotwidget.h"
#include "plots/vwdplotwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int pointsPerSeries = 3600;

// A series of one point per second ending at second `end`.
QVector<QPointF> hourOfData(int end, double amplitude, double offset)
{
    QVector<QPointF> points;
    points.reserve(pointsPerSeries);
    for (int t = end - pointsPerSeries + 1; t <= end; ++t)
        points.append(QPointF(t, offset + amplitude * std::sin(t * 0.01)));
    return points;
}

// Shows the widget and waits until its window can be painted, so every replot really draws.
void showExposed(QWidget& widget)
{
    widget.resize(1200, 600);
    widget.show();
    QElapsedTimer timer;
    timer.start();
    while ((!widget.windowHandle() || !widget.windowHandle()->isExposed()) &&
           timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
}

class LeakPlot : public LeakCurrentPlotWidget
{
public:
    using LeakCurrentPlotWidget::triggerReplot;
};

class WithstandPlot : public VwdPlotWidget
{
public:
    using VwdPlotWidget::triggerReplot;
};

void leakCurrentUpdate(benchmark::State& state)
{
    LeakPlot plot;
    showExposed(plot);
    plot.setPhaseId(0);
    int second = pointsPerSeries;
    for (auto _ : state) {
        state.PauseTiming();
        const QVector<QPointF> current = hourOfData(second, 2e-6, 0.0);
        const QVector<QPointF> voltage = hourOfData(second, 8000.0, 0.0);
        ++second;
        state.ResumeTiming();
        plot.setCurrentData(current, 0, false);
        plot.setVoltageData(voltage, 0, false);
        plot.triggerReplot();
        // The canvas paints in the event loop.
        QApplication::processEvents();
    }
}

void withstandUpdate(benchmark::State& state)
{
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("VwdPlotWidget_VwdTimeDomain"),
                                                      state.range(0) != 0);
    WithstandPlot plot;
    showExposed(plot);
    plot.setPhaseId(0);
    plot.setVoltageData(hourOfData(pointsPerSeries, 1000.0, 20000.0), 0);
    int second = pointsPerSeries;
    for (auto _ : state) {
        state.PauseTiming();
        const QVector<QPointF> charge = hourOfData(second, 4e-9, 5e-9);
        ++second;
        state.ResumeTiming();
        // Storing a series redraws the plot.
        plot.setChargeData(charge, 0);
        QApplication::processEvents();
    }
}

BENCHMARK(leakCurrentUpdate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(withstandUpdate)
    ->ArgName("timeDomain")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    const QByteArray dataDir = folder.path().toLocal8Bit();
    char dataOption[] = "--data-dir";
    std::vector<char*> appArgs{argv[0], dataOption, const_cast<char*>(dataDir.constData())};
    int appArgc = int(appArgs.size());
    QApplication app(appArgc, appArgs.data());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
