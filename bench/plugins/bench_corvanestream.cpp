// The PD device at the peer's top rate on loopback, through the device object and the wrapper to
// the program-side take: chunks/s and MB/s taken, the GUI stall as the largest lateness of a
// 16 ms timer, and the most bytes the wrapper held in pending and untaken chunks. The peer hands
// out blocks of 20 triggers (test voltage and charge, 3 x 4096 samples each) per running poll.

#include "benchmain.h"
#include "wrapperbench.h"

#include "common/zep/measurementcommands.h"
#include "core/corecontext.h"
#include "data/abstractqueryobject.h"
#include "device/corvane_v2.h"
#include "device/corvanewrapper_v2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace {

using WrapperBench::Environment;

// Streams measurement records from a Python peer process through the wrapper and counts what the
// program side takes. The scenario goes to a file, the peer starts and prints its port, and the
// wrapper connects to that port before the timed run begins. During the run the main thread pumps
// its event loop: one lambda takes the chunks as they are announced, another runs on a timer tick
// and samples lateness and held bytes. Both lambdas write to locals of the benchmark function,
// which turns them into counters after the run.
constexpr int RunMilliseconds = 5000;

// One trigger's signal is 3 x 4096 = 12288 samples, 122.88 ms at 1e5 samples/s, of a decaying 200
// Hz sine. The amplitude 4194304 is 2^22 and the factor 256 is 2^8, so values stay within 2^30 and
// fit a signed 32-bit integer with the low eight bits zero. At i = 125 the sine is at its first
// crest and the decay is still about 0.996.
QJsonObject scenario()
{
    QJsonArray sine;
    for (int i = 0; i < 3 * 4096; ++i) {
        const double t = i / 1e5;
        sine.append(
            qint64(std::lround(std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 200.0 * t) * 4194304.0)) *
            256);
    }
    // The sample count of a block is 20 x 3 x 4096 = 245760. The sine has exactly the 12288
    // samples of one trigger, while the second block is given a single constant value.
    auto block = [](const QJsonArray& signal) {
        return QJsonObject{{"triggers", 20},
                           {"packets", 3},
                           {"samples", 4096},
                           {"signal", signal},
                           {"repeat", 1000}};
    };
    return QJsonObject{
        {"identify", QJsonObject{{"protocol", 2},
                                 {"firmware", 23},
                                 {"software", 11},
                                 {"hardware", 4},
                                 {"device_type", 0}}},
        {"measurement", QJsonObject{{"blocks", QJsonObject{{"1", block(sine)},
                                                           {"2", block(QJsonArray{1 << 20})}}}}}};
}

// Starts the peer program; its first line is the port.
bool startPeer(QProcess& process, const QTemporaryDir& dir, quint16* port)
{
    const QString script =
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane2/corvane2_peer.py");
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario()).toJson());
    // Closing flushes the scenario to disk, so the peer finds the whole file when it starts.
    file.close();
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                  {script, QStringLiteral("--lifetime"), QStringLiteral("60"),
                   QStringLiteral("--scenario"), file.fileName()});
    // The port can be read only once the peer has written something. Each wait may last up to 10
    // s, and a missing interpreter already fails the first one.
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    // False if the line was not a number; the port is then 0.
    return ok;
}

void BM_PeerStream(benchmark::State& state)
{
    // Declared before the peer, so it is destroyed after it and the scenario file outlives the
    // process that reads it.
    QTemporaryDir dir;
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, dir, &port)) {
        state.SkipWithError("peer did not start");
        return;
    }
    CorvaneWrapper_v2 wrapper;
    if (!WrapperBench::connectWrapper(wrapper, port)) {
        state.SkipWithError("device did not connect");
        return;
    }
    wrapper.setEnvironment(Environment());
    wrapper.setPartnerReady(true);

    qint64 chunks = 0;
    qint64 bytes = 0;
    qint64 heldMost = 0;
    qint64 stallMost = 0;
    // Without a context object the lambda runs directly inside the signal's emission, so a chunk
    // is taken as soon as it is announced. A failed take is not counted, and a chunk without data
    // adds no bytes.
    QObject::connect(&wrapper, &AbstractDevice::channelDataAvailable, [&](int channel, int token) {
        bool ok = false;
        const ChannelData chunk = wrapper.takeChannelData(channel, token, &ok);
        if (ok) {
            ++chunks;
            bytes += chunk.data ? chunk.data->size() : 0;
        }
    });
    QElapsedTimer frame;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // A tick 45 ms after the last one is 29 ms late. Early ticks give negative values, which
        // the starting value 0 hides.
        stallMost = std::max(stallMost, frame.restart() - 16);
        // Sampled at ticks, so this is the largest value seen by the timer, not a record of every
        // change.
        heldMost = std::max(heldMost, wrapper.heldBytes());
    });

    for (auto _ : state) {
        wrapper.start();
        // Started after wrapper.start(), so the time that call takes does not count as a stall.
        frame.start();
        ticker.start();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < RunMilliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ticker.stop();
        wrapper.stop(false);
        // Read after stop(), so the time stopping takes is part of the divisor of both rates.
        const double seconds = run.elapsed() / 1000.0;
        state.counters["chunks_per_s"] = chunks / seconds;
        state.counters["MB_per_s"] = bytes / seconds / 1e6;
        state.counters["gui_stall_ms"] = double(stallMost);
        state.counters["held_MB"] = heldMost / 1e6;
    }
    wrapper.close();
    peer.kill();
    peer.waitForFinished(5000);
}
// One iteration, because the totals and maxima are not reset between passes while the clock is.
BENCHMARK(BM_PeerStream)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed.
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    qRegisterMetaType<MeasurementCommands>("MeasurementCommands");
    return BenchSupport::runBenchmarks(argc, argv);
}
