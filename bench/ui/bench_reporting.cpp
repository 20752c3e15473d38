// The reporting screen: the CPU time it takes while it stands idle for 30 s (its histogram
// alignment runs every 100 ms; target below 5 % of one core), and the side bar's rebuild of
// its lists on a task switch for a task of 200 measurements, which runs in the GUI thread
// (target below 200 ms).
//   bench/ui/bench_reporting --benchmark_counters_tabular=true

#include "reportingmeasurements.h"

#include "devices/taskcontroller.h"
#include "ui/mainwindow.h"
#include "ui/reporting/reporting.h"
#include "ui/reporting/reportingselecteddatasidebar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>
#include <benchmark/benchmark.h>

#include "benchmain.h"

#include <sys/resource.h>

namespace {

constexpr int Measurements = 200;

// CPU time of the process (RUSAGE_SELF) or of the calling thread (RUSAGE_THREAD).
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
           usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

// The controller's current task with 200 measurements of VWD data, every tenth flagged.
Task* measuredTask()
{
    static Task* made = []() -> Task* {
        if (!ReportFixture::startCore())
            return nullptr;
        const ReportFixture::Scene scene = ReportFixture::makeScene();
        if (!scene.task)
            return nullptr;
        TaskController* controller = CoreContext::instance()->taskController();
        controller->setCurrentMeasurementTask(scene.task->entityId());
        Task* task = controller->currentTask();
        for (int i = 0; task && i < Measurements; ++i) {
            ReportingMeasurements::Spec spec;
            spec.phase = i % 3;
            spec.chunks = 2;
            spec.vwdFlag = i % 10 == 0;
            spec.leakCurrent = i % 7 == 0;
            if (!ReportingMeasurements::add(task, spec))
                return nullptr;
        }
        return task;
    }();
    return made;
}

void BM_SidebarRebuild(benchmark::State& state)
{
    Task* task = measuredTask();
    if (!task) {
        state.SkipWithError("fixture not built");
        return;
    }
    double longestMs = 0.0;
    double fillCpuMs = 0.0;
    int listed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuMs(RUSAGE_THREAD);
        // A new side bar fills its lists for the controller's task at once.
        ReportingSelectedDataSidebar sidebar;
        fillCpuMs += cpuMs(RUSAGE_THREAD) - cpuBefore;
        const double ms = clock.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, ms);
        listed = sidebar.vwdItems().size() + sidebar.leakCurrentItems().size();
    }
    state.counters["longest_fill_ms"] = longestMs;
    // The GUI thread's own time for a fill: on a loaded machine the wall time also holds the
    // time the thread waited for a core.
    state.counters["fill_cpu_ms"] = fillCpuMs / double(state.iterations());
    state.counters["entries"] = listed;
}
BENCHMARK(BM_SidebarRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleScreen(benchmark::State& state)
{
    if (!measuredTask()) {
        state.SkipWithError("fixture not built");
        return;
    }
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    window.showReporting();
    if (!qobject_cast<Reporting*>(window.currentScreen())) {
        state.SkipWithError("the screen did not open");
        return;
    }
    QTest::qWait(2000);
    double share = 0.0;
    for (auto _ : state) {
        const double before = cpuMs(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(30000);
        share = (cpuMs(RUSAGE_SELF) - before) / clock.elapsed() * 100.0;
    }
    state.counters["cpu_percent_of_a_core"] = share;
}
BENCHMARK(BM_IdleScreen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
