// The history download from the source peer over loopback: every stored file fetched chunk by
// chunk into the adapter's private folder, at chunks of 1, 16 and 60 KiB. Reports MB/s and the
// longest stall of the thread the adapter lives in (measured by a 2 ms timer beside it).

#include "wavoraadapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

constexpr int FileCount = 4;
constexpr int FileSize = 2 * 1024 * 1024;

// Writes the scenario into dir, starts the peer on it and takes the first line the peer prints as
// its port. False means a step failed or that line was no number. The caller keeps both process
// and dir alive while the peer is in use.
bool startPeer(QProcess& process, const QTemporaryDir& dir, int chunk, quint16* port)
{
    QJsonArray files;
    for (int i = 0; i < FileCount; ++i)
        files.append(QJsonObject{{QStringLiteral("folder"), QStringLiteral("2024-03-04")},
                                 {QStringLiteral("name"), QStringLiteral("f%1.bin").arg(i)},
                                 {QStringLiteral("time"), 1709553600 + i},
                                 {QStringLiteral("size"), FileSize}});
    const QJsonObject scenario{{QStringLiteral("files"), files},
                               {QStringLiteral("chunk"), chunk}};
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario).toJson());
    // Closing flushes the scenario to disk before the peer is started with its path.
    file.close();
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                  {QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py"),
                   QStringLiteral("--lifetime"), QStringLiteral("300"),
                   QStringLiteral("--scenario"), file.fileName()});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(30000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

void BM_WavoraDownload(benchmark::State& state)
{
    const int chunk = int(state.range(0)) * 1024;
    QTemporaryDir dir;
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, dir, chunk, &port)) {
        state.SkipWithError("peer did not start");
        return;
    }
    // These totals outlive the loop, since the counters are set from them after the last
    // iteration.
    qint64 longestStallMs = 0;
    double seconds = 0.0;
    qint64 bytes = 0;
    for (auto _ : state) {
        WavoraAdapter adapter;
        QTimer pump;
        // The adapter's request manager is driven from here every 50 ms, so requests advance
        // through this timer only while the event loop runs.
        QObject::connect(&pump, &QTimer::timeout, &adapter,
                         &WavoraAdapter::processRequestManager);
        pump.start(50);
        bool identified = false;
        QObject::connect(&adapter, &AbstractHvDeviceAdapter::deviceParametersChanged,
                         [&] { identified = true; });
        adapter.open(QStringLiteral("127.0.0.1:%1").arg(port));
        QElapsedTimer bound;
        bound.start();
        // Waits for the first parameter change as the sign that the connection stands. After 10 s
        // the run goes on regardless, and a dead connection then shows as an incomplete download.
        while (!identified && bound.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

        QElapsedTimer tick;
        qint64 lastTick = 0;
        qint64 stall = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        // The probe lives in the adapter's thread, so whatever blocks that thread delays its tick.
        // The widest distance between two ticks is kept: ticks at 10 and 47 ms give 37, reported
        // as 35 once the timer's own 2 ms are taken off.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 at = tick.elapsed();
            stall = std::max(stall, at - lastTick);
            lastTick = at;
        });
        QElapsedTimer run;
        run.start();
        tick.start();
        probe.start(2);
        // Called after the probe has started, so that work done inside the call itself counts as a
        // stall too.
        adapter.requestAllFiles();
        // Every chunk but the last of a file is full; the file is done when all are written.
        const qint64 expected = qint64(FileCount) * FileSize;
        // Progress is read from the file sizes on disk. A file not yet created counts as 0 bytes,
        // and the sum has to reach 4 x 2 MiB = 8388608 bytes.
        const auto done = [&] {
            qint64 total = 0;
            for (int i = 0; i < FileCount; ++i)
                total += QFileInfo(adapter.downloadFolder() +
                                   QStringLiteral("/2024-03-04/f%1.bin").arg(i))
                             .size();
            return total >= expected;
        };
        while (!done() && run.elapsed() < 240000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        seconds += run.nsecsElapsed() / 1e9;
        // Stopped before the final check, and before the locals its handler writes to go out of
        // scope.
        probe.stop();
        if (!done()) {
            state.SkipWithError("download incomplete");
            break;
        }
        bytes += expected;
        longestStallMs = std::max(longestStallMs, stall - 2);
        // UseManualTime() makes this the reported time, so connecting and identifying stay out of
        // it.
        state.SetIterationTime(run.nsecsElapsed() / 1e9);
        adapter.close();
    }
    // Waiting after the kill lets the process end before QProcess and the temporary folder are
    // destroyed.
    peer.kill();
    peer.waitForFinished(5000);
    // MB here is 1e6 bytes, not MiB. The check avoids dividing by zero when no iteration got as
    // far as being timed.
    state.counters["MB/s"] = seconds > 0 ? double(bytes) / seconds / 1e6 : 0.0;
    state.counters["longest_stall_ms"] = double(longestStallMs);
}
// The arguments are KiB. A 2 MiB file makes 2048 chunks of 1 KiB, but 35 of 60 KiB, the last
// holding 8192 bytes.
BENCHMARK(BM_WavoraDownload)
    ->Arg(1)
    ->Arg(16)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
