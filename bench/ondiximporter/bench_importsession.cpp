// The oscillating-wave import as the program drives it, through the tests' program-side harness
// and the built plugin module: a folder of 50 measurements (a 4 MiB binary PD record and a
// 100,000-line table each) and one calibration per phase, written by the fixture writer.
//   BM_CatFolder: the baseline, `cat` of every data file of the folder (calibrations, PD records,
//     tables) to /dev/null: the time the bytes take to be read at all.
//   BM_Scan: setting the source until both reader loads and the session's own parse returned.
//   BM_LoadAll: every measurement requested and every chunk taken as it is announced; MiB/s of
//     PD bytes, table lines per second, the peak resident memory over the float output, and the
//     longest GUI-thread event while results are delivered and split (its name is the label).
//   BM_FolderLoad: the whole folder load, setting the source through every measurement's
//     answer. Both loads report x_cat, their time over that of a `cat` of the same files run
//     right before in the same iteration (warm page cache for both).
//   BM_ReleaseDuringLoad: how long release waits for a running load of a 96 MiB PD record.
//
//   build/bench/ondiximporter/bench_importsession [--benchmark_filter=...]
// ONDIX_BENCH_MODULE names another build of the module to measure (an earlier one, to compare).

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
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
        made.module = installModule(made.dir->path(), qEnvironmentVariable("ONDIX_BENCH_MODULE"));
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

// Runs the event loop until every id has its answer; false after ten minutes. The GUI thread
// sleeps while no event comes, as the program's does.
bool waitForAnswers(ImportHarness& harness, const QList<int>& ids)
{
    QTimer wake;
    wake.start(100);
    QElapsedTimer bound;
    bound.start();
    int answered = 0;
    while (bound.elapsed() < 600000) {
        while (answered < ids.size() && harness.answersFor(ids[answered]) > 0)
            ++answered;
        if (answered == ids.size())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return false;
}

// The files a load of the folder reads: every calibration, PD record and table.
QStringList dataFiles(const QString& startMask)
{
    const QDir folder = QFileInfo(startMask).dir();
    QStringList files;
    for (const QString& name : folder.entryList(
             {QStringLiteral("*.cal"), QStringLiteral("*.loc"), QStringLiteral("*.tan")},
             QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

// Milliseconds of a `cat` of the files to /dev/null; negative when it failed. Started with
// posix_spawn, so that a large benchmark process costs the baseline no copy of its page tables.
double catMs(const QStringList& files)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(files.size()) + 1);
    encoded.emplace_back("cat");
    for (const QString& file : files)
        encoded.push_back(QFile::encodeName(file));
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

qint64 bytesOf(const QStringList& files)
{
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    return bytes;
}

void BM_CatFolder(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no folder");
        return;
    }
    const QStringList files = dataFiles(s.startMask);
    // Warm: the loads below read from the page cache as well.
    catMs(files);
    for (auto _ : state) {
        if (catMs(files) < 0)
            state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(files));
    state.counters["files"] = files.size();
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
    const QStringList files = dataFiles(s.startMask);
    double catTotal = 0;
    double loadTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        catTotal += catMs(files);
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
        QElapsedTimer timer;
        timer.start();
        for (int id : ids)
            harness->tasks->requestMeasurementData(id);
        const bool done = waitForAnswers(*harness, ids);
        loadTotal += timer.nsecsElapsed() / 1e6;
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
    state.counters["x_cat"] = catTotal > 0 ? loadTotal / catTotal : 0;
    state.SetLabel(longestName.left(200).toStdString());
}

void BM_FolderLoad(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no folder");
        return;
    }
    const QStringList files = dataFiles(s.startMask);
    double catTotal = 0;
    double loadTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        catTotal += catMs(files);
        auto harness = std::make_unique<ImportHarness>(s.module);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        harness->session->setSourcePath(s.startMask);
        const QList<int> ids = measurementIds(*harness);
        for (int id : ids)
            harness->tasks->requestMeasurementData(id);
        const bool done = waitForAnswers(*harness, ids);
        loadTotal += timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        if (ids.size() != Measurements + 3 || !done ||
            !harness->eventsNamed(QStringLiteral("failed")).isEmpty())
            state.SkipWithError("a request failed or was not answered");
        harness.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(files));
    state.counters["files"] = files.size();
    state.counters["files/s"] =
        benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cat_ms"] = catTotal / std::max<qint64>(1, state.iterations());
    state.counters["x_cat"] = catTotal > 0 ? loadTotal / catTotal : 0;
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

BENCHMARK(BM_CatFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FolderLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReleaseDuringLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

CORVANE_BENCHMARK_MAIN(StallProbeApplication)
