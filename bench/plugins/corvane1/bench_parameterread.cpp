// One full parameter read of the first-generation PD device against its peer over loopback:
// every device-side id requested at once, as the device object does after it connected. The
// protocol handler runs in a thread of its own and its answers reach the parameter store in the
// GUI thread, as in the program. Reports the frames sent, the time until the last parameter's
// status arrived and the time per block round trip.

#include "common/parameterhandler.h"
#include "common/zep/zepconverter_v2.h"
#include "core/corecontext.h"
#include "device/corvane.h"
#include "device/corvaneparameters.h"
#include "protocol/kelprotocolhandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>

#include "benchmain.h"
#include "benchpeer.h"

namespace {

using BenchCorvane1::startPeer;
using BenchCorvane1::waitFor;

void BM_FullParameterRead(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, &port)) {
        state.SkipWithError("peer did not start");
        return;
    }
    Corvane device;
    device.registerParameters();
    const QList<int> ids = device.deviceParameterIds();

    ParameterHandler store(nullptr, QStringLiteral("[KEL.data]:"));
    for (const auto& row : CorvaneParameters::rows)
        store.add(row.id, QVariant());
    store.update(CorvaneParameters::NetworkAddressId, QStringLiteral("127.0.0.1:%1").arg(port), 0);

    QThread thread;
    auto* handler = new KelProtocolHandler(&store);
    handler->moveToThread(&thread);
    QObject::connect(handler, &KelProtocolHandler::parameterChanged, &store,
                     &ParameterHandler::update);
    std::atomic<int> frames{0};
    QObject::connect(
        handler->converter(), &ZepConverter_v2::frameToTransmit, handler,
        [&frames](const QByteArray&) { ++frames; }, Qt::DirectConnection);
    bool open = false;
    QObject::connect(handler, &KelProtocolHandler::connectionChanged, &store,
                     [&open](bool now) { open = now; });
    QSet<int> reported;
    QObject::connect(&store,
                     QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged),
                     [&reported](int id, int) { reported.insert(id); });
    thread.start();
    QMetaObject::invokeMethod(handler, [handler] { handler->onOpen(); });
    if (!waitFor([&] { return open; }, 10000)) {
        state.SkipWithError("no connection");
    } else {
        double seconds = 0.0;
        int sent = 0;
        for (auto _ : state) {
            reported.clear();
            const int before = frames.load();
            QElapsedTimer clock;
            clock.start();
            QMetaObject::invokeMethod(handler,
                                      [handler, ids] { handler->onRequestParameter(ids); });
            if (!waitFor([&] { return reported.size() >= ids.size(); }, 30000)) {
                state.SkipWithError("not every parameter was reported");
                break;
            }
            const double elapsed = clock.nsecsElapsed() / 1e9;
            state.SetIterationTime(elapsed);
            seconds += elapsed;
            sent += frames.load() - before;
        }
        const double runs = double(state.iterations());
        state.counters["frames"] = runs > 0 ? sent / runs : 0.0;
        state.counters["last_status_ms"] = runs > 0 ? 1e3 * seconds / runs : 0.0;
        state.counters["us_per_block"] = sent > 0 ? 1e6 * seconds / sent : 0.0;
    }
    QMetaObject::invokeMethod(
        handler, [handler] { delete handler; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait(10000);
    peer.kill();
    peer.waitForFinished(5000);
}
BENCHMARK(BM_FullParameterRead)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
