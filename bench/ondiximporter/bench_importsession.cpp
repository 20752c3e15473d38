// The oscillating-wave import as the program drives it, through the tests' program-side harness
// and the built plugin module: a folder of 50 measurements (a 4 MiB binary PD record and a
// 100,000-line table each) and one calibration per phase, written by the fixture writer.
//   BM_Scan: setting the source until both reader loads and the session's own parse returned.
//   BM_LoadAll: every measurement requested and every chunk taken as it is announced; MiB/s of
//     PD bytes, table lines per second, the peak resident memory over the float output, and the
//     longest GUI-thread event while results are delivered and split (its name is the label).
//   BM_ReleaseDuringLoad: how long release waits for a running load of a 96 MiB PD record.
//
//   build/bench/ondiximporter/bench_importsession [--benchmark_filter=...]

#include "benchmain.h"
#include "guistallprobe.h"
#include "ondixharness.h"
#include "ondixwriter.h"
#include "processmemory.h"

#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace OndixHarness;

constexpr int Measurements = 50;
constexpr qint64 PdBytes = 4 << 20;
constexpr qint64 TanLines = 100000;
constexpr qint64 LargePdBytes = qint64(96) << 20;

struct Setup
{
    std::unique_ptr<QTemporaryDir> dir;
    QString module;
    QString startMask;
    QString largeStartMask;
    bool ok = false;
};

Setup& setup()
{
    static Setup shared = [] {
        Setup made;
        made.dir = std::make_unique<QTemporaryDir>();
        made.module = installModule(made.dir->path());
        QString errors;
        const QString outdir = made.dir->filePath(QStringLiteral("folder"));
        const QString large = made.dir->filePath(QStringLiteral("large"));
        if (made.module.isEmpty() ||
            !OndixTest::runWriter({QStringLiteral("size"), QString::number(Measurements),
                                   QString::number(PdBytes), QString::number(TanLines), outdir},
                                  &errors) ||
            !OndixTest::runWriter({QStringLiteral("size"), QStringLiteral("1"),
                                   QString::number(LargePdBytes), QStringLiteral("200000"), large},
                                  &errors)) {
            std::fprintf(stderr, "set-up failed: %s\n", qPrintable(errors));
            return made;
        }
        made.startMask = QDir(outdir).filePath(QStringLiteral("test/StartMask.dat"));
        made.largeStartMask = QDir(large).filePath(QStringLiteral("test/StartMask.dat"));
        made.ok = true;
        return made;
    }();
    return shared;
}

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

QList<int> measurementIds(ImportHarness& harness)
{
    const QSharedPointer<TaskNode> task = harness.tasks->takeTask(QUuid());
    return task ? task->measurementIds() : QList<int>();
}

// Runs the event loop until every id has its answer; false after ten minutes.
bool waitForAnswers(ImportHarness& harness, const QList<int>& ids)
{
    QElapsedTimer bound;
    bound.start();
    int answered = 0;
    while (bound.elapsed() < 600000) {
        while (answered < ids.size() && harness.answersFor(ids[answered]) > 0)
            ++answered;
        if (answered == ids.size())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return false;
}

void BM_Scan(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no folder");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<ImportHarness>(s.module);
        state.ResumeTiming();
        harness->session->setSourcePath(s.startMask);
        state.PauseTiming();
        if (harness->loads != QList<QPair<bool, bool>>{{true, true}})
            state.SkipWithError("the loads failed");
        found = measurementIds(*harness).size();
        harness.reset();
        state.ResumeTiming();
    }
    state.counters["measurements"] = found;
}

void BM_LoadAll(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no folder");
        return;
    }
    double peak = 0;
    double output = 0;
    double longest = 0;
    QString longestName;
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<ImportHarness>(s.module);
        harness->session->setSourcePath(s.startMask);
        const QList<int> ids = measurementIds(*harness);
        if (ids.size() != Measurements + 3) {
            state.SkipWithError("measurements missing");
            return;
        }
        BenchSupport::resetPeakMemory();
        const double before = BenchSupport::processMemoryMb("VmRSS");
        probe()->startMeasuring();
        state.ResumeTiming();
        for (int id : ids)
            harness->tasks->requestMeasurementData(id);
        const bool done = waitForAnswers(*harness, ids);
        state.PauseTiming();
        probe()->stopMeasuring();
        if (!done || !harness->eventsNamed(QStringLiteral("failed")).isEmpty())
            state.SkipWithError("a request failed or was not answered");
        peak = BenchSupport::processMemoryMb("VmHWM") - before;
        output = 0;
        for (const Chunk& chunk : harness->chunks)
            output += chunk.data.data ? chunk.data.data->size() / (1024.0 * 1024.0) : 0;
        if (probe()->longestMs() > longest) {
            longest = probe()->longestMs();
            longestName = probe()->longestEvent();
        }
        harness.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Measurements * PdBytes);
    state.counters["tan_lines/s"] = benchmark::Counter(
        double(Measurements * TanLines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = peak;
    state.counters["floats_MB"] = output;
    state.counters["peak_per_output"] = output > 0 ? peak / output : 0;
    state.counters["longest_gui_ms"] = longest;
    state.SetLabel(longestName.left(200).toStdString());
}

void BM_ReleaseDuringLoad(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<ImportHarness>(s.module);
        harness->session->setSourcePath(s.largeStartMask);
        const QSharedPointer<TaskNode> task = harness->tasks->takeTask(QUuid());
        int large = 0;
        for (int id : task->measurementIds()) {
            if (task->measurement(id)->semantic() > 2)
                large = id;
        }
        harness->tasks->requestMeasurementData(large);
        // Half-way into the load, roughly: the table is read before the PD record.
        QThread::msleep(150);
        state.ResumeTiming();
        harness->session->release();
        state.PauseTiming();
        if (harness->answersFor(large) != 1)
            state.SkipWithError("the dropped request was not answered");
        harness.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReleaseDuringLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

CORVANE_BENCHMARK_MAIN(StallProbeApplication)
