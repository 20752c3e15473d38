// Loading one large oscillating-wave measurement: a 200 MB binary PD record and a table of a
// million voltage and charge lines, written by the tests' fixture writer into a temporary
// folder. Reports MB/s of PD bytes, table lines per second and, for the whole load, the peak
// resident memory (VmHWM, reset through /proc/self/clear_refs first) against the size of the
// float samples it yields.
//
//   build/bench/ondiximporter/bench_loadchannels [--benchmark_filter=...]
// ONDIX_BENCH_PD_BYTES and ONDIX_BENCH_TAN_LINES change the sizes.

#include "benchmain.h"
#include "processmemory.h"

#include "data/channelhelper.h"
#include "io/channelloader.h"
#include "model/ondixmeasuremententry.h"
#include "session/ondixsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace OndixImporter;

// Creates one measurement folder on first use and times three loads of it through
// Io::loadChannels: the PD channel alone, voltage and charge together, and the whole request.
// folder() builds and keeps the shared Folder, and withChannels() narrows a copy of its request to
// the semantics a benchmark wants. Each benchmark checks ok before it uses the request and skips
// with an error when the setup failed.
struct Folder
{
    // Deletes the files when destroyed, so it must outlive every load of request. The pointer lets
    // Folder be returned by value although a QTemporaryDir cannot be copied.
    std::unique_ptr<QTemporaryDir> dir;
    Io::ChannelLoaderInputData request;
    qint64 pdBytes = 0;
    qint64 tanLines = 0;
    bool ok = false;
};

// An unset, non-numeric, zero or negative variable gives the fallback: "5000000" is used, while
// "2e8" does not parse as an integer and falls back.
qint64 sizeSetting(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// The static's initialiser runs at the first call, before that benchmark's timed loop. A failed
// setup is kept as well: later callers get the same ok == false and the writer is not started
// again.
Folder& folder()
{
    static Folder shared = [] {
        Folder made;
        made.pdBytes = sizeSetting("ONDIX_BENCH_PD_BYTES", 200000000);
        made.tanLines = sizeSetting("ONDIX_BENCH_TAN_LINES", 1000000);
        made.dir = std::make_unique<QTemporaryDir>();
        QProcess writer;
        writer.start(QStringLiteral("python3"),
                     {QStringLiteral(CORVANE_SOURCE_DIR
                                     "/tests/plugins/dataExchange/ondiximporter/ondix_writer.py"),
                      QStringLiteral("size"), QStringLiteral("1"), QString::number(made.pdBytes),
                      QString::number(made.tanLines), made.dir->path()});
        // The limit is in milliseconds, so ten minutes. A python3 that cannot be started also ends
        // here, since waitForFinished then returns false.
        if (!writer.waitForFinished(600000) || writer.exitCode() != 0) {
            std::fprintf(stderr, "writer failed: %s\n", writer.readAllStandardError().constData());
            return made;
        }
        OndixSession session;
        session.setSourcePath(
            QDir(made.dir->path()).filePath(QStringLiteral("test/StartMask.dat")));
        const QList<int> ids = session.measurementIds(4);
        if (ids.size() != 1)
            return made;
        made.request = session.measurementEntry(ids.first())->loadRequest();
        made.ok = made.request.channels.size() == 3;
        return made;
    }();
    return shared;
}

// Works on a copy, so the shared request keeps all its channels for the next benchmark. Matching
// channels keep their order.
Io::ChannelLoaderInputData withChannels(const Io::ChannelLoaderInputData& request,
                                        QList<int> semantics)
{
    Io::ChannelLoaderInputData only = request;
    only.channels.clear();
    for (const ChannelInfo& channel : request.channels) {
        if (semantics.contains(channel.semantic))
            only.channels << channel;
    }
    return only;
}

void BM_BinaryPdRecord(benchmark::State& state)
{
    Folder& f = folder();
    if (!f.ok) {
        state.SkipWithError("no folder");
        return;
    }
    const Io::ChannelLoaderInputData request = withChannels(f.request, {ChannelSemantic::PdRaw});
    for (auto _ : state) {
        const Io::ChannelLoaderResultData result = Io::loadChannels(request);
        if (!result.success)
            state.SkipWithError(qPrintable(result.errorText));
        benchmark::DoNotOptimize(result.channelData.size());
    }
    // The rate rests on the requested record size, not on what the load returned: 5 iterations of
    // 200000000 bytes count as 1000000000.
    state.SetBytesProcessed(state.iterations() * f.pdBytes);
}

void BM_VoltageAndChargeTable(benchmark::State& state)
{
    Folder& f = folder();
    if (!f.ok) {
        state.SkipWithError("no folder");
        return;
    }
    const Io::ChannelLoaderInputData request =
        withChannels(f.request, {ChannelSemantic::VoltageRaw, ChannelSemantic::ChargeRaw});
    for (auto _ : state) {
        const Io::ChannelLoaderResultData result = Io::loadChannels(request);
        if (!result.success)
            state.SkipWithError(qPrintable(result.errorText));
        benchmark::DoNotOptimize(result.channelData.size());
    }
    // Both channels come from the same lines; a line counts once.
    state.SetItemsProcessed(state.iterations() * f.tanLines);
    // The library multiplies this value by the iterations and divides by the elapsed time: 1000000
    // lines, 5 iterations and 2 s give 2500000 lines/s.
    state.counters["lines/s"] =
        benchmark::Counter(double(f.tanLines), benchmark::Counter::kIsIterationInvariantRate);
}

// The peak is the high-water mark after the load less the resident memory just before it, so what
// the process already held is not charged to the load. The counters show the last iteration, not
// the largest.
void BM_WholeMeasurementPeakMemory(benchmark::State& state)
{
    Folder& f = folder();
    if (!f.ok) {
        state.SkipWithError("no folder");
        return;
    }
    double peak = 0;
    double output = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchSupport::resetPeakMemory();
        const double before = BenchSupport::processMemoryMb("VmRSS");
        state.ResumeTiming();
        const Io::ChannelLoaderResultData result = Io::loadChannels(f.request);
        state.PauseTiming();
        if (!result.success)
            state.SkipWithError(qPrintable(result.errorText));
        peak = BenchSupport::processMemoryMb("VmHWM") - before;
        output = 0;
        for (const ByteArrayPtr& samples : result.channelData)
            output += samples->size() / (1024.0 * 1024.0);
        // The result is freed at the end of the loop body, after this, so releasing the samples is
        // part of the measured time.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.pdBytes);
    state.counters["peak_MB"] = peak;
    state.counters["floats_MB"] = output;
    // A peak of 900 for an output of 600 gives 1.5; without output the ratio is 0 instead of a
    // division by zero.
    state.counters["peak_per_output"] = output > 0 ? peak / output : 0;
}

// Wall time makes waiting for the disk or for other threads count, which the main thread's CPU
// time would leave out.
BENCHMARK(BM_BinaryPdRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VoltageAndChargeTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WholeMeasurementPeakMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
