// The HV sources' service pages over a long run, offscreen: 100 000 inspect events appended to
// the VLF source's debug page (log, signal and state lines in turn) and 100 000 LON packets to
// the damped-AC page's packet list, fed in bursts of 100 from the event loop as queued device
// signals arrive, the pages shown and painted meanwhile, until the pages show every line; and
// 100 000 pieces of the damped-AC page's console output and process-flow signals in turn (its
// console tab shown, auto scroll on).
// Reported: the time per line, the longest GUI-thread event (bench/support/guistallprobe.h) and
// the resident memory after. Targets: at most 1 ms a line on average, no event above 16 ms.
//   bench/ui/bench_hvpages --benchmark_counters_tabular=true
// CORVANE_BENCH_STALLS=<ms> also lists every event longer than that.

#include "benchmain.h"
#include "guistallprobe.h"

#include "dampexdebugwidget.h"
#include "wavordebugwidget.h"

#include "ui/kit/checkbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

constexpr int Lines = 100000;
constexpr int Burst = 100;

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

// Appends every line through the event loop, a burst per timer tick, until the page shows all
// of them; the seconds it took.
double feed(const std::function<void(int)>& append, const std::function<bool()>& allShown)
{
    int next = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        for (int i = 0; i < Burst && next < Lines; ++i)
            append(next++);
        if (next >= Lines && allShown())
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    // CORVANE_BENCH_STALLS=<ms> writes every longer event to stderr as it ends.
    probe()->setReportOver(qEnvironmentVariableIntValue("CORVANE_BENCH_STALLS"));
    probe()->startMeasuring();
    tick.start();
    loop.exec();
    probe()->stopMeasuring();
    return clock.nsecsElapsed() / 1e9;
}

void report(benchmark::State& state, double seconds, double memoryBefore)
{
    state.SetIterationTime(seconds);
    state.counters["ms_per_line"] = seconds * 1000.0 / Lines;
    state.counters["longest_event_ms"] = probe()->longestMs();
    state.counters["longest_cpu_ms"] = probe()->longestCpuMs();
    state.counters["rss_mb_after"] = residentMegabytes();
    state.counters["rss_mb_growth"] = residentMegabytes() - memoryBefore;
    state.SetLabel(probe()->longestEvent().left(120).toStdString());
}

void BM_VlfDebugPageEvents(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMegabytes();
        Wavor::DebugWidget page;
        page.resize(803, 735);
        page.show();
        QCoreApplication::processEvents();
        const int kinds[] = {2, 3, 1000};
        const QList<QPlainTextEdit*> logs = {
            page.findChild<QPlainTextEdit*>(QStringLiteral("logTextEdit")),
            page.findChild<QPlainTextEdit*>(QStringLiteral("signalsLogPlainTextEdit")),
            page.findChild<QPlainTextEdit*>(QStringLiteral("statesLogPlainTextEdit"))};
        // The lines in the three logs; the states log holds the page's own first lines too.
        const auto shown = [&logs] {
            int lines = 0;
            for (const QPlainTextEdit* log : logs)
                lines += log->document()->isEmpty() ? 0 : log->blockCount();
            return lines;
        };
        const int ownLines = shown();
        const double seconds = feed(
            [&page, &kinds](int i) {
                page.onInspectEvent(kinds[i % 3],
                                    {{QStringLiteral("text"),
                                      QStringLiteral("HvDeviceReadyForStart line %1").arg(i)}});
            },
            [&shown, ownLines] { return shown() - ownLines >= Lines; });
        report(state, seconds, before);
    }
}

// The damped-AC debug page at its own size, shown on the tab of that index.
void showOnTab(DampexDebugWidget& page, int tab)
{
    page.resize(420, 452);
    page.show();
    QCoreApplication::processEvents();
    page.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
}

void BM_DampexPacketList(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMegabytes();
        DampexDebugWidget page;
        showOnTab(page, 2);
        page.findChild<CheckBox*>(QStringLiteral("checkShowNetworkPackes"))->click();
        const QDateTime now = QDateTime::currentDateTime();
        const QTextDocument* list =
            page.findChild<QTextBrowser*>(QStringLiteral("textNetwork"))->document();
        const double seconds = feed(
            [&page, &now](int i) {
                const QByteArray payload =
                    QByteArray::fromHex("0206001208200000000000000000000000010300") +
                    QByteArray::number(i);
                page.onNetworkPacket(
                    LonSocketData(now.addMSecs(i), LonDataSelector(0x12, 0x11), payload),
                    i % 2 == 0);
            },
            [list] { return list->blockCount() >= Lines; });
        report(state, seconds, before);
    }
}

void BM_DampexConsoleAndSignals(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMegabytes();
        DampexDebugWidget page;
        showOnTab(page, 1);
        const QTextDocument* console =
            page.findChild<QPlainTextEdit*>(QStringLiteral("consoleBrowser"))->document();
        const QTextDocument* signalView =
            page.findChild<QPlainTextEdit*>(QStringLiteral("textSignals"))->document();
        // Every piece ends a line; an empty document has one block.
        const auto shown = [console, signalView] {
            return console->blockCount() - 1 + signalView->blockCount() - 1;
        };
        const double seconds = feed(
            [&page](int i) {
                if (i % 2 == 0)
                    page.onConsoleData("CTRL> status " + QByteArray::number(i) + " ok\n");
                else
                    page.onSignal(QStringLiteral("InfoProcessFlow %1").arg(i));
            },
            [&shown] { return shown() >= Lines; });
        report(state, seconds, before);
    }
}

} // namespace

BENCHMARK(BM_VlfDebugPageEvents)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DampexPacketList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DampexConsoleAndSignals)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

CORVANE_BENCHMARK_MAIN(StallProbeApplication)
