// The measurement poll of a running VLF sine test against the source peer, which answers every
// request after 0, 20 or 100 ms: the period the polls actually reach the source with, its worst
// gap and the request time-outs, over 20 s per delay (about a minute in all).

#include "wavora.h"

#include "core/corecontext.h"

#include <QApplication>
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

#include <atomic>

#include "benchmain.h"

namespace {

constexpr int RunSeconds = 20;

// Atomic because Qt calls a message handler in whichever thread logs the message.
std::atomic<int> timeouts{0};
QtMessageHandler previousHandler = nullptr;

// Counts time-outs by the text of the log message, so rewording that message would silently leave
// the counter at 0. The text is checked before the type, which lets debug messages count although
// they are not passed on.
void countTimeouts(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("request timeout")))
        ++timeouts;
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, text);
}

// The delay under test reaches the peer through the scenario file. The peer also gets a record
// path in dir, which pollTimes() reads later, so dir has to outlive the run.
bool startPeer(QProcess& process, const QTemporaryDir& dir, int delayMs, quint16* port)
{
    const QJsonObject scenario{{QStringLiteral("answer_delay_ms"), delayMs},
                               {QStringLiteral("step_ms"), 50}};
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                  {QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py"),
                   QStringLiteral("--lifetime"), QStringLiteral("120"),
                   QStringLiteral("--record"), dir.filePath(QStringLiteral("record.jsonl")),
                   QStringLiteral("--scenario"), file.fileName()});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

// Peer-clock times of the measurement requests received while the source ran.
QList<double> pollTimes(const QString& recordPath)
{
    QFile file(recordPath);
    QList<double> times;
    // Without a readable record the list is empty, which the caller reports as 0 polls.
    if (!file.open(QIODevice::ReadOnly))
        return times;
    while (!file.atEnd()) {
        // A line that is not complete JSON, such as one still being written, parses to an empty
        // object and fails the test below instead of ending the loop.
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        // The mask drops the two top bits of a 16-bit state before comparing: 0x8008 & 0x3FFF is 8
        // and matches.
        if (line.value(QStringLiteral("cmd")).toInt() == 0x0303 &&
            (line.value(QStringLiteral("state")).toInt() & 0x3FFF) == 8)
            times.append(line.value(QStringLiteral("t")).toDouble());
    }
    return times;
}

// Serves events without spinning until the condition holds or the bound has passed.
template <typename Condition>
bool waitFor(Condition condition, int boundMs)
{
    QElapsedTimer bound;
    bound.start();
    // The condition is looked at about every 20 ms, with a nested event loop sleeping in between
    // so that the device's timers and sockets keep working. A condition that is always false turns
    // this into a fixed pause that still serves events.
    while (!condition() && bound.elapsed() < boundMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Evaluated once more, so a condition that came true during the last slice still counts as
    // met.
    return condition();
}

void BM_WavoraPoll(benchmark::State& state)
{
    const int delayMs = int(state.range(0));
    QTemporaryDir dir;
    QProcess peer;
    quint16 port = 0;
    if (!startPeer(peer, dir, delayMs, &port)) {
        state.SkipWithError("peer did not start");
        return;
    }
    // The counter is global and would otherwise carry over from the previous delay. It is read
    // after the loop, so time-outs while opening and stopping are included.
    timeouts = 0;
    double period = 0.0;
    double worstGap = 0.0;
    int polls = 0;
    for (auto _ : state) {
        Wavora device;
        device.initialize();
        device.setSettings({{QStringLiteral("ConnectionString"),
                             QStringLiteral("127.0.0.1:%1").arg(port)}});
        device.open();
        if (!waitFor([&] { return device.openState() == 2; }, 15000)) {
            state.SkipWithError("not opened");
            break;
        }
        // The result is not checked: with an empty list the loop below selects no mode, and the
        // run ends at the HV wait.
        waitFor([&] { return !device.operationModeList().isEmpty(); }, 15000);
        for (const OperationModeInfo& mode : device.operationModeList()) {
            if (mode.operationMode() == OperationModeSinusTest)
                device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                         QVariant::fromValue(mode));
        }
        device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 20000.0);
        // One hour is far longer than the measured 20 s, so the set duration does not end the test
        // during the measurement.
        device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                 QVariant::fromValue(TestDuration(QTime(1, 0))));
        // The safety circuit is reported closed before the start.
        waitFor([&] { return false; }, 1500);
        device.start();
        if (!waitFor([&] { return device.lastStatus().flags().testFlag(StatusHv); }, 20000)) {
            state.SkipWithError("no HV");
            break;
        }
        waitFor([&] { return false; }, RunSeconds * 1000);
        // Read before the stop, so the polls of the stopping phase stay out of the figures.
        const QList<double> times = pollTimes(dir.filePath(QStringLiteral("record.jsonl")));
        polls = times.size();
        if (polls > 1) {
            // n polls enclose n - 1 gaps: 41 polls over 20 s give 20 / 40 = 0.5 s, reported as 500
            // ms. With fewer than two polls both figures stay 0.
            period = (times.last() - times.first()) / (polls - 1);
            for (int i = 1; i < polls; ++i)
                worstGap = std::max(worstGap, times.at(i) - times.at(i - 1));
        }
        device.stop(true);
        // Gives the event loop half a second to carry out the stop before the connection is
        // closed.
        waitFor([&] { return false; }, 500);
        device.close();
        device.shutdown();
    }
    peer.kill();
    peer.waitForFinished(5000);
    state.counters["period_ms"] = period * 1000.0;
    state.counters["worst_gap_ms"] = worstGap * 1000.0;
    state.counters["polls"] = polls;
    state.counters["timeouts"] = timeouts.load();
}
// One iteration per delay, since each takes more than 20 s of real waiting. The counters carry the
// result, not the iteration time.
BENCHMARK(BM_WavoraPoll)->Arg(0)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin on construction.
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    // Installed before any benchmark runs, with the earlier handler kept so that countTimeouts()
    // can pass on warnings and errors.
    previousHandler = qInstallMessageHandler(countTimeouts);
    return BenchSupport::runBenchmarks(argc, argv);
}
