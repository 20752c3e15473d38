// The damped-AC source's alive answers under load: the device object with its controller in the
// controller's own thread, against the controller peer behind the LON interface peer, which
// sends an alive packet every 100 ms and besides charge-progress packets at 10 per second and
// service events at 5 per second. The peer measures, on its own clock, the time from each alive
// packet to the PC's answer; the benchmark reports the median, the 99th percentile and the
// worst of them over 30 s, and the alive packets left unanswered (target: p99 below 100 ms).

#include "dampexwrapper.h"

#include "common/lon/lonsocket.h"
#include "core/corecontext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "benchmain.h"

// The LON stack's port seam.
class LonSocketProbe
{
public:
    static void setPort(LonSocket& socket, quint16 port) { socket.m_portOverride = port; }
};

namespace {

constexpr int RunSeconds = 30;
constexpr int AlivePeriodMs = 100;

bool startPeer(QProcess& process, const QTemporaryDir& dir, quint16* port)
{
    const QJsonObject scenario{{QStringLiteral("framing"), QStringLiteral("rni")},
                               {QStringLiteral("controller"),
                                QJsonObject{{QStringLiteral("alive_ms"), AlivePeriodMs},
                                            {QStringLiteral("background"),
                                             QJsonObject{{QStringLiteral("progress_hz"), 10},
                                                         {QStringLiteral("event_hz"), 5}}}}}};
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    process.start(
        QStandardPaths::findExecutable(QStringLiteral("python3")),
        {QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/branteldampex/branteldampex_peer.py"),
         QStringLiteral("--lifetime"), QString::number(RunSeconds + 90), QStringLiteral("--record"),
         dir.filePath(QStringLiteral("record.jsonl")), QStringLiteral("--scenario"),
         file.fileName()});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

// The peer's record of the alive answers: the delay of each in milliseconds and the alive
// value it answered.
struct Replies
{
    std::vector<double> delays;
    std::vector<int> values;
};

Replies aliveReplies(const QString& recordPath)
{
    Replies replies;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return replies;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        if (line.value(QStringLiteral("kind")).toString() == QLatin1String("alive-reply")) {
            replies.delays.push_back(line.value(QStringLiteral("delay_ms")).toDouble());
            replies.values.push_back(line.value(QStringLiteral("value")).toInt());
        }
    }
    return replies;
}

template <typename Condition> bool waitFor(Condition condition, int boundMs)
{
    QElapsedTimer bound;
    bound.start();
    while (!condition() && bound.elapsed() < boundMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

void BM_DampexAliveReply(benchmark::State& state)
{
    QTemporaryDir dir;
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, dir, &port)) {
        state.SkipWithError("peer did not start");
        return;
    }
    std::vector<double> delays;
    int missing = 0;
    for (auto _ : state) {
        DampexWrapper device;
        device.initialize();
        device.setSettings({{QStringLiteral("LonModule"), 3},
                            {QStringLiteral("LonNetworkAddress"), QStringLiteral("127.0.0.1")}});
        LonSocket* socket = nullptr;
        waitFor([&] { return (socket = device.controller()->findChild<LonSocket*>()) != nullptr; },
                10000);
        if (!socket) {
            state.SkipWithError("no LON socket");
            break;
        }
        LonSocketProbe::setPort(*socket, port);
        device.open();
        if (!waitFor([&] { return device.isOpen(); }, 60000)) {
            state.SkipWithError("not opened");
            break;
        }
        const QString record = dir.filePath(QStringLiteral("record.jsonl"));
        const size_t before = aliveReplies(record).delays.size();
        waitFor([] { return false; }, RunSeconds * 1000);
        const Replies all = aliveReplies(record);
        delays.assign(all.delays.begin() + long(before), all.delays.end());
        // The alive value rises by one with every packet: a step of more is an unanswered one.
        for (size_t i = before + 1; i < all.values.size(); ++i)
            missing += ((all.values.at(i) - all.values.at(i - 1) + 256) % 256) - 1;
        device.close();
        waitFor([&] { return device.openState() == 0; }, 20000);
        device.shutdown();
    }
    peer.kill();
    peer.waitForFinished(5000);
    if (delays.empty())
        return;
    std::sort(delays.begin(), delays.end());
    const auto at = [&delays](double share) {
        return delays.at(std::min(delays.size() - 1, size_t(share * double(delays.size()))));
    };
    state.counters["replies"] = double(delays.size());
    state.counters["unanswered"] = missing;
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = delays.back();
}
BENCHMARK(BM_DampexAliveReply)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    QCoreApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    return BenchSupport::runBenchmarks(argc, argv);
}
