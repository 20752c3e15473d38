// Connection of the first-generation PD device object to its peer over loopback, from open()
// to opened(): the link, the identification and version test, the read of every device-side
// parameter, the fixed 1000 ms start-up delay and the charge gains. Reports the whole time, the
// time up to the passed version test, the start-up delay apart and the frames the device sent.

#include "benchmain.h"
#include "benchpeer.h"
#include "core/corecontext.h"
#include "device/corvane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

int recordedFrames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count('\n');
}

void BM_OpenToOpened(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    QProcess peer;
    quint16 port = 0;
    if (!BenchCorvane1::startPeer(peer, &port, {QStringLiteral("--record"), record})) {
        state.SkipWithError("peer did not start");
        return;
    }
    double total = 0.0;
    double versions = 0.0;
    double startup = 0.0;
    double afterStartup = 0.0;
    int frames = 0;
    for (auto _ : state) {
        Corvane device;
        device.initialize();
        device.setParameterValue(1151, QStringLiteral("127.0.0.1:%1").arg(port));
        qint64 versionsAt = -1;
        qint64 openedAt = -1;
        QElapsedTimer clock;
        QObject::connect(
            device.store().data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), &device,
            [&](int id, int status) {
                if (id == 1009 && status == 0 && versionsAt < 0)
                    versionsAt = clock.nsecsElapsed();
            });
        QObject::connect(&device, &AbstractDevice::opened, &device,
                         [&] { openedAt = clock.nsecsElapsed(); });
        const int before = recordedFrames(record);
        clock.start();
        device.open();
        if (!BenchCorvane1::waitFor([&] { return openedAt >= 0; }, 20000)) {
            state.SkipWithError("not opened");
            break;
        }
        // Usable once every answer of the connection sequence is in.
        if (!BenchCorvane1::waitFor([&] { return device.store()->changedParameters().isEmpty(); },
                                    20000)) {
            state.SkipWithError("gains not confirmed");
            break;
        }
        const double usable = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(usable);
        total += usable;
        versions += versionsAt / 1e9;
        startup += 1.0;
        afterStartup += usable - openedAt / 1e9;
        frames += recordedFrames(record) - before;
        device.close();
        BenchCorvane1::waitFor([&] { return device.openState() == 0; }, 10000);
    }
    const double runs = double(state.iterations());
    if (runs > 0) {
        state.counters["usable_ms"] = 1e3 * total / runs;
        state.counters["versions_ms"] = 1e3 * versions / runs;
        state.counters["startup_delay_ms"] = 1e3 * startup / runs;
        state.counters["opened_to_usable_ms"] = 1e3 * afterStartup / runs;
        state.counters["without_delay_ms"] = 1e3 * (total - startup) / runs;
        state.counters["frames"] = frames / runs;
    }
    peer.kill();
    peer.waitForFinished(5000);
}
BENCHMARK(BM_OpenToOpened)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
