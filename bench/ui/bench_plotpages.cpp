// Making one page of the measuring screen: the plot's constructor, its polish under the
// program's style sheet and its first show, layout and paint inside a shown window of the
// screen's size, as one pass of the event loop makes it. Each pass stays within a frame (16 ms)
// so that the screen answers while it makes its pages. A page made in a window on screen may
// make its parts in the passes after its own: longest_pass_ms is the most CPU time one step took
// (the constructor; the polish, show and paint; each event the loop delivered after them).
// CORVANE_BENCH_STALLS=<ms> writes every event of those passes longer than that to stderr.
//   bench/ui/bench_plotpages --benchmark_counters_tabular=true

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/developerplot.h"
#include "ui/plotscreens/leakcurrentplot.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/plotscreens/vwdplot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "guistallprobe.h"

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

using Make = std::function<QWidget*(QWidget*)>;

// The constructor alone, then the page's polish, then its show and first paint in the window:
// each of the three as the CPU time of the GUI thread.
void runPage(benchmark::State& state, const Make& make)
{
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    QCoreApplication::processEvents();
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    double construct = 0.0;
    double polish = 0.0;
    double show = 0.0;
    double longestPass = 0.0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        QWidget* page = make(&window);
        const double made = threadCpuMs();
        page->ensurePolished();
        const double polished = threadCpuMs();
        layout->addWidget(page);
        page->show();
        page->repaint();
        const double painted = threadCpuMs();
        // Each call delivers what was posted before it: the passes a page posts need one each.
        probe->startMeasuring();
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::processEvents();
        probe->stopMeasuring();
        const double shown = threadCpuMs();
        construct += made - start;
        polish += polished - made;
        show += shown - polished;
        longestPass = std::max({longestPass, made - start, painted - made, probe->longestCpuMs()});
        state.SetIterationTime((shown - start) / 1000.0);
        state.PauseTiming();
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["construct_ms"] = construct / runs;
    state.counters["polish_ms"] = polish / runs;
    state.counters["show_ms"] = show / runs;
    state.counters["longest_pass_ms"] = longestPass;
    state.counters["budget_ms"] = 16.0;
}

template <typename Page> QWidget* makePage(QWidget* parent)
{
    return new Page(parent);
}

void BM_ChargeVoltagePage(benchmark::State& state)
{
    runPage(state, makePage<ChargeVoltagePlot>);
}
BENCHMARK(BM_ChargeVoltagePage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LocalisationPage(benchmark::State& state)
{
    runPage(state, makePage<TdrPlot>);
}
BENCHMARK(BM_LocalisationPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PrPdPage(benchmark::State& state)
{
    runPage(state, makePage<PrPdPlot>);
}
BENCHMARK(BM_PrPdPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VwdPage(benchmark::State& state)
{
    runPage(state, makePage<VwdPlot>);
}
BENCHMARK(BM_VwdPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LeakCurrentPage(benchmark::State& state)
{
    runPage(state, makePage<LeakCurrentPlot>);
}
BENCHMARK(BM_LeakCurrentPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DeveloperPage(benchmark::State& state)
{
    runPage(state, makePage<DeveloperPlot>);
}
BENCHMARK(BM_DeveloperPage)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    app.setReportOver(qEnvironmentVariableIntValue("CORVANE_BENCH_STALLS"));
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    app.setStyleSheet(GlobalConfiguration::instance()->styleSheet());
    const int result = BenchSupport::runBenchmarks(argc, argv);
    CoreContext::instance()->backgroundWorker()->drain(5000);
    CoreContext::instance()->backgroundWorker()->stop();
    return result;
}
