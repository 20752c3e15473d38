// The network-interface link against the interface peer over loopback: synchronous management
// requests per second through CNm (the peer answers at once; a queued order ends the link's
// 40 ms wait for data, so the rate is bound by the 5 ms slices of that wait), in RNI and SLTA
// framing, and the time from openNetworkInterface to Connected.
#include "benchmain.h"

#include "common/lon/cnm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Drives the CNm link against a Python peer process that prints its port once it is up. One helper
// starts the peer with a scenario of a single node, another polls the link until it is connected.
// The request benchmarks share one body that differs by framing and sends each request after the
// previous one has completed, while the last benchmark times the connection itself. In all of them
// the peer must be up before the link opens, and the link is stopped before the peer is killed.
bool startPeer(QProcess& process, const QTemporaryDir& dir, const QString& framing, quint16* port)
{
    const QString script =
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/lon/lon_interface_peer.py");
    const QJsonObject node{{"subnet", 1}, {"node", 5}, {"state", 4}};
    const QJsonObject scenario{{"framing", framing}, {"nodes", QJsonArray{node}}};
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                  {script, QStringLiteral("--lifetime"), QStringLiteral("300"),
                   QStringLiteral("--scenario"), file.fileName()});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

// Polls every 200 µs for up to 15 s, so a measured connect time can be late by about one such
// step. The state is read again after the loop, so the result reflects the link and not the clock.
bool waitConnected(CNm& nm)
{
    QElapsedTimer clock;
    clock.start();
    while (nm.getConnectState() != CNm::Connected && clock.elapsed() < 15000)
        QThread::usleep(200);
    return nm.getConnectState() == CNm::Connected;
}

void requests(benchmark::State& state, const QString& framing)
{
    // Destruction runs in reverse order, so on an early return the link goes first, then the peer,
    // then the directory with its scenario.
    QTemporaryDir dir;
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, dir, framing, &port)) {
        state.SkipWithError("the interface peer did not start");
        return;
    }
    CNm nm;
    // Any framing other than "slta" opens as RNI.
    nm.openNetworkInterface(framing == QLatin1String("slta") ? CNm::RemoteSLTA : CNm::RemoteRNI,
                            QStringLiteral("127.0.0.1"), port);
    nm.start();
    if (!waitConnected(nm)) {
        state.SkipWithError("the link did not connect");
        return;
    }
    qint64 done = 0;
    qint64 failed = 0;
    QElapsedTimer clock;
    // Started once the link is connected, so connecting does not count in the rate.
    clock.start();
    for (auto _ : state) {
        ExplicitMsg response;
        // The 1 and 5 match the subnet and node that startPeer writes into the scenario.
        // Completing the handle at once makes the exchange synchronous, with one request
        // outstanding at a time.
        const qint32 handle = nm.snd_mgnt_cmd(0x51, 1, 5, 0, nullptr, 3);
        if (nm.completeRequest(handle, &response))
            ++done;
        else
            ++failed;
    }
    const double seconds = clock.elapsed() / 1000.0;
    state.counters["requests_per_s"] = seconds > 0 ? done / seconds : 0;
    state.counters["failed"] = double(failed);
    nm.stop();
    peer.kill();
    peer.waitForFinished(5000);
}

void BM_SyncRequestsRni(benchmark::State& state)
{
    requests(state, QStringLiteral("rni"));
}

void BM_SyncRequestsSlta(benchmark::State& state)
{
    requests(state, QStringLiteral("slta"));
}

void BM_OpenToConnected(benchmark::State& state)
{
    QTemporaryDir dir;
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, dir, QStringLiteral("rni"), &port)) {
        state.SkipWithError("the interface peer did not start");
        return;
    }
    // The peer is started once, outside the loop, so its start-up is not in the times.
    double worstMs = 0;
    for (auto _ : state) {
        // The peer serves one connection at a time: each link is closed before the next.
        CNm nm;
        QElapsedTimer clock;
        clock.start();
        nm.openNetworkInterface(CNm::RemoteRNI, QStringLiteral("127.0.0.1"), port);
        nm.start();
        if (!waitConnected(nm)) {
            state.SkipWithError("the link did not connect");
            // SkipWithError does not leave the loop by itself. A break instead of a return still
            // reaches the peer's clean-up below.
            break;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms);
        // Takes seconds, so 42 ms is passed as 0.042. Stopping the link comes afterwards and is
        // not counted.
        state.SetIterationTime(ms / 1000.0);
        nm.stop();
    }
    state.counters["worst_ms"] = worstMs;
    peer.kill();
    peer.waitForFinished(5000);
}

} // namespace

BENCHMARK(BM_SyncRequestsRni)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SyncRequestsSlta)->Unit(benchmark::kMillisecond)->Iterations(200);
// Manual time makes the benchmark report what SetIterationTime was given instead of the whole loop
// body.
BENCHMARK(BM_OpenToConnected)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

CORVANE_BENCHMARK_MAIN(QCoreApplication)
