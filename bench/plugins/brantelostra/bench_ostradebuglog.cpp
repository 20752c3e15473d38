// The Ostra debug page's LON trace over a long run, offscreen: 200 000 trace lines (watch, alive,
// measured-data and request lines in turn, as the handler traces a running source) emitted as
// the device's inspect events, in bursts of 100 from the event loop, the page shown and painted
// meanwhile, until the page has written the last line; once with no filter, once with "Filter
// WATCH" and "Filter MDATA" checked (three of four lines dropped). Reported: the time per line, the
// longest GUI-thread event (bench/support/guistallprobe.h), the lines the log holds at the end (its
// bound is 10 000) and the resident memory after. Targets: below 1 ms a line, no event above 16 ms.
//   bench/plugins/brantelostra/bench_ostradebuglog --benchmark_counters_tabular=true
// REPORT_OVER_MS=8 in the environment also writes every event longer than that to stderr (the
// bench's own burst is the timer "feed", the page's batches the unnamed one).

#include "benchmain.h"
#include "guistallprobe.h"

#include "brantelostra.h"
#include "brantelostrainspect.h"
#include "ostradebugwidget.h"

#include "ui/kit/checkbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <functional>

namespace {

constexpr int Lines = 200000;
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

// Lines of the handler's trace, of the lengths it writes.
QString traceLine(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral(
                   "NVD_WATCH [netst = 4, count = %1, sopt = 8, version = 2.50, lver = 1, "
                   "svar = 2]")
            .arg(i % 256);
    case 1:
        return QStringLiteral("NVD_ALIVE_X [count = %1, node = 0, vers = 2.50]").arg(i % 256);
    case 2:
        return QStringLiteral("NVD_MDATA [hv_refval = 2000, hv_actval = %1, cu_actval = 1500, "
                              "hv_endval = %1, cu_endval = 1500, pflags = [hvact_n], fcount = 0, "
                              "fflags = [cyclic]]")
            .arg(1990 + i % 10);
    default:
        return QStringLiteral("NVD_PDM_TO_VLF %1 xr_poll(14) [xflags = [], mode = md_none]")
            .arg(i % 256);
    }
}

// Emits the lines and runs the event loop until the page has written the last of them.
double feed(BrantelOstra& device, const QPlainTextEdit* log)
{
    int next = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setObjectName(QStringLiteral("feed"));
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        for (int i = 0; i < Burst && next < Lines; ++i, ++next)
            emit device.inspectEvent(InspectEventOstraLonTrace,
                                     {{QStringLiteral("text"), traceLine(next)}});
        if (next >= Lines)
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    probe()->startMeasuring();
    if (qEnvironmentVariableIsSet("REPORT_OVER_MS"))
        probe()->setReportOver(qEnvironmentVariable("REPORT_OVER_MS").toDouble());
    tick.start();
    loop.exec();
    // The last line passes both filters; the page writes what it holds once per pass.
    const QString last = traceLine(Lines - 1);
    QElapsedTimer bound;
    bound.start();
    while (!log->document()->lastBlock().text().endsWith(last) && bound.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    probe()->stopMeasuring();
    return clock.nsecsElapsed() / 1e9;
}

void BM_OstraTrace(benchmark::State& state)
{
    const bool filtered = state.range(0) != 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        BrantelOstra device;
        Ostra::DebugWidget page;
        page.setDevice(&device);
        page.resize(832, 799);
        page.show();
        QCoreApplication::processEvents();
        if (filtered) {
            page.findChild<CheckBox*>(QStringLiteral("filterWatchCheckBox"))->setChecked(true);
            page.findChild<CheckBox*>(QStringLiteral("filterMdataCheckBox"))->setChecked(true);
        }
        auto* log = page.findChild<QPlainTextEdit*>(QStringLiteral("logTextEdit"));
        const double seconds = feed(device, log);
        state.SetIterationTime(seconds);
        state.counters["ms_per_line"] = seconds * 1000.0 / Lines;
        state.counters["longest_event_ms"] = probe()->longestMs();
        state.counters["longest_cpu_ms"] = probe()->longestCpuMs();
        state.counters["lines_kept"] = log->blockCount();
        state.counters["rss_mb_after"] = residentMegabytes();
        state.counters["rss_mb_growth"] = residentMegabytes() - before;
        state.SetLabel(probe()->longestEvent().left(120).toStdString());
    }
}

} // namespace

BENCHMARK(BM_OstraTrace)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"filtered"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

CORVANE_BENCHMARK_MAIN(StallProbeApplication)
