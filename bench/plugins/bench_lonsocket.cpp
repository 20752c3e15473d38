// The LON socket against the interface peer: the damped-AC network (host 8/18, controller 8/17)
// from open() to connected(), in RNI and SLTA framing, with the controller's tables already as
// nominal and with one reconfiguration pass. Each iteration runs on a fresh peer, so that a pass
// always has work.
#include "benchmain.h"

#include "common/lon/lonsocket.h"

#include <QEventLoop>
#include <QTimer>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {

// Measures a LonSocket against a simulated network in two ways: how long it takes to connect, and
// how long an update needs to reach the host and come back. A scenario file tells the peer process
// which controller to play, and the peer's first output line gives the port, which is set on the
// socket before it opens. Start-up times are taken here with a local event loop; round trips are
// computed afterwards from the record the peer writes. The record may be read only after the peer
// has ended.
bool startPeer(QProcess& process, const QTemporaryDir& dir, const QString& framing,
               bool reconfigure, quint16* port, const QJsonObject& extra = {})
{
    const QString script =
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/lon/lon_interface_peer.py");
    const QJsonArray nominal{"510100", "12020f", "12110f", "511200", "512200"};
    const QJsonArray differing{"51010f", "12020f", "12110f", "51120f", "51220f"};
    QJsonObject controller{{"subnet", 8},
                                 {"node", 17},
                                 {"neuron_id", "0a0b0c0d0e11"},
                                 {"program_id", "081100E1"},
                                 {"nv_count", 5},
                                 {"nv_config", reconfigure ? differing : nominal},
                                 {"address_table", QJsonArray{"0112439708"}},
                                 {"state", 4}};
    if (extra.contains("outputs"))
        controller.insert("outputs", extra.value("outputs"));
    QJsonObject scenario{
        {"framing", framing},
        {"interface", QJsonObject{{"state", 4}, {"subnet", 8}, {"node", 18}}},
        {"nodes", QJsonArray{controller}}};
    if (extra.contains("echo"))
        scenario.insert("echo", extra.value("echo"));
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                  {script, QStringLiteral("--lifetime"), QStringLiteral("120"),
                   QStringLiteral("--scenario"), file.fileName(), QStringLiteral("--record"),
                   dir.filePath(QStringLiteral("record.jsonl"))});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

} // namespace

// open() is given a host and a config but no port, and the port is known only once the peer has
// printed it, so it is set on the member directly, before open(). The class stands between the two
// anonymous namespaces on purpose: inside one it would be a different type from the global
// LonSocketProbe.
class LonSocketProbe
{
public:
    static void setPort(LonSocket& socket, quint16 port) { socket.m_portOverride = port; }
};

namespace {

// Any framing other than "slta" gives RNI. All devices of the damped-AC table are added, but only
// the first entry of its valid systems.
LonSocketConfig dampedAcConfig(const QString& framing)
{
    LonSocketConfig config;
    config.setInterfaceType(framing == QLatin1String("slta") ? CNm::RemoteSLTA : CNm::RemoteRNI);
    for (const DEVICE& device : DampedAcTables::devices)
        config.addDevice(device);
    config.addValidSystem(DampedAcTables::validSystems[0]);
    config.setHost(DampedAcTables::hostNode, DampedAcTables::networkType);
    return config;
}

void startups(benchmark::State& state, const QString& framing, bool reconfigure)
{
    QTemporaryDir dir;
    // Process-wide, so relative paths used from here on resolve inside this benchmark's temporary
    // directory.
    QDir::setCurrent(dir.path()); // the network images go here
    double worstMs = 0;
    for (auto _ : state) {
        QProcess peer;
        quint16 port = 0;
        if (!startPeer(peer, dir, framing, reconfigure, &port)) {
            state.SkipWithError("the interface peer did not start");
            return;
        }
        // Lives outside the inner block because it is checked after the socket is gone. The block
        // destroys the socket while the peer is still running, so the peer is not killed under an
        // open link.
        bool connected = false;
        {
            LonSocket socket;
            LonSocketProbe::setPort(socket, port);
            QEventLoop loop;
            QObject::connect(&socket, &LonSocket::connected, &loop, [&] {
                connected = true;
                loop.quit();
            });
            // A disconnect ends the wait with connected still false, so a refused start is
            // reported at once and not after the 60 s limit.
            QObject::connect(&socket, &LonSocket::disconnected, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            QElapsedTimer clock;
            clock.start();
            // The clock covers open() and the event loop up to connected(). Starting the peer and
            // tearing down the socket lie outside it.
            socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig(framing));
            loop.exec();
            const double ms = clock.nsecsElapsed() / 1e6;
            // A failed attempt sets no time, so the 60 s limit cannot slip into the results as a
            // measurement.
            if (connected) {
                worstMs = std::max(worstMs, ms);
                state.SetIterationTime(ms / 1000.0);
            }
        }
        peer.kill();
        peer.waitForFinished(5000);
        // The peer is already down at this point, so returning here leaves no process behind.
        if (!connected) {
            state.SkipWithError("the socket did not connect");
            return;
        }
    }
    state.counters["worst_ms"] = worstMs;
}

// The controller's update on 0x11/0x12 every 100 ms carries a sequence number; the host
// writes it back on 0x12/0x11 from readyRead, as the controller object answers alive packets.
// The peer time-stamps both on its own clock. Optionally 20 further updates a second on
// 0x11/0x22 as background load.
void roundTrips(benchmark::State& state, bool load)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // At one update per 100 ms, 100 echoes take about 10 s, well inside the 60 s limit below.
    constexpr int echoes = 100;
    // The numbers hold node and variable in one value: 0x1112 is the 0x11/0x12 that the lambda
    // below filters for, and 0x1211 the {0x12, 0x11} it answers with. They must be changed
    // together.
    QJsonObject extra{{"echo", QJsonObject{{"node", 1},
                                           {"selector", 0x1112},
                                           {"answer", 0x1211},
                                           {"period_ms", 100},
                                           {"length", 20}}}};
    // A period of 50 ms gives the 20 further updates a second.
    if (load)
        extra.insert("outputs", QJsonArray{QJsonObject{
                                    {"selector", 0x1122}, {"value", "00"}, {"period_ms", 50}}});
    QList<double> trips;
    for (auto _ : state) {
        QProcess peer;
        quint16 port = 0;
        if (!startPeer(peer, dir, QStringLiteral("rni"), false, &port, extra)) {
            state.SkipWithError("the interface peer did not start");
            return;
        }
        {
            LonSocket socket;
            LonSocketProbe::setPort(socket, port);
            int answered = 0;
            QEventLoop loop;
            QObject::connect(&socket, &LonSocket::readyRead, &loop, [&] {
                // One readyRead may stand for several packets, so all that are waiting are
                // handled.
                for (const LonSocketData& packet : socket.readPackets()) {
                    // Drops the background updates on 0x11/0x22, which would otherwise be answered
                    // and counted as echoes.
                    if (packet.selector().node() != 0x11 || packet.selector().nv() != 0x12)
                        continue;
                    // The data goes back unchanged, since it carries the sequence number by which
                    // the peer's record pairs an answer with its update.
                    socket.write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11},
                                               packet.data()));
                    // quit() does not leave the for loop, so packets already read are still
                    // answered and the count can pass 100.
                    if (++answered >= echoes)
                        loop.quit();
                }
            });
            QObject::connect(&socket, &LonSocket::disconnected, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig(QStringLiteral("rni")));
            loop.exec();
        }
        // Waiting for the process to end makes sure nothing is still being written to the record
        // when it is read.
        peer.kill();
        peer.waitForFinished(5000);
        // Send times by sequence number. An update recorded as sent at 12.500 s and answered at
        // 12.507 s gives a trip of 7 ms; an answer without a recorded send is ignored.
        QMap<qint64, double> sent;
        QFile record(dir.filePath(QStringLiteral("record.jsonl")));
        if (!record.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no peer record");
            return;
        }
        while (!record.atEnd()) {
            // A line that does not parse, such as one cut short by the kill, becomes an empty
            // object and matches neither kind.
            const QJsonObject entry = QJsonDocument::fromJson(record.readLine()).object();
            const qint64 seq = entry.value("seq").toVariant().toLongLong();
            if (entry.value("kind").toString() == QLatin1String("echo-sent"))
                sent.insert(seq, entry.value("ts").toDouble());
            else if (entry.value("kind").toString() == QLatin1String("echo-answer") &&
                     sent.contains(seq))
                trips.append((entry.value("ts").toDouble() - sent.value(seq)) * 1000.0);
        }
        // A further iteration in the same directory then reads only the entries of its own peer.
        QFile::remove(record.fileName());
    }
    // Also guards the statistics below, which index into the list.
    if (trips.isEmpty()) {
        state.SkipWithError("no update came back");
        return;
    }
    std::sort(trips.begin(), trips.end());
    state.counters["answered"] = trips.size();
    state.counters["p50_ms"] = trips.at(trips.size() / 2);
    // With exactly 100 trips the index is 99, the last one, so p99 equals the maximum; with 300 it
    // is 297. The p50 index for 100 trips is 50.
    state.counters["p99_ms"] = trips.at(qMin(trips.size() - 1, trips.size() * 99 / 100));
    state.counters["max_ms"] = trips.last();
}

void BM_NvRoundTrip(benchmark::State& state)
{
    roundTrips(state, false);
}
// Same run as without load, so the difference between the two results shows what the background
// updates cost.
void BM_NvRoundTripUnderLoad(benchmark::State& state)
{
    roundTrips(state, true);
}

void BM_StartupRni(benchmark::State& state)
{
    startups(state, QStringLiteral("rni"), false);
}
void BM_StartupRniReconfigure(benchmark::State& state)
{
    startups(state, QStringLiteral("rni"), true);
}
void BM_StartupSlta(benchmark::State& state)
{
    startups(state, QStringLiteral("slta"), false);
}
void BM_StartupSltaReconfigure(benchmark::State& state)
{
    startups(state, QStringLiteral("slta"), true);
}

} // namespace

// Manual time keeps the fresh peer that each iteration starts out of the reported figure.
BENCHMARK(BM_StartupRni)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartupRniReconfigure)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartupSlta)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartupSltaReconfigure)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One iteration already holds about 100 round trips. The time reported for it is that of the whole
// run; the trip times are in the counters.
BENCHMARK(BM_NvRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NvRoundTripUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

CORVANE_BENCHMARK_MAIN(QCoreApplication)
