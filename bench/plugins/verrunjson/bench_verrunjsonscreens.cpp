// The test van's screens over a long run, offscreen, under the GUI-thread stall probe.
//
// BM_DebugPageEightHours: the debug page shown while eight hours of inspect events arrive, each
// delivered as a queued call of its own (as the adapter's signals are), a minute of them per pass
// of the event loop with the page repainted between: about 150 000 state lines (van, wrapper,
// DAC and connection states in turn) and the received and merged documents (events 1008 and
// 1009) at 10 per second each. Reported: the time of the call per state line (a burst of lines
// reaches the logs in batches later, so their insertion is in the next figure) and per document
// (of the documents of one pass each JSON view lays out only the first and the last; one that
// comes alone, as at the van's own pace, costs one layout of its text, about 0.35 ms),
// the whole run's time per line with the insertions and repaints ("all in"), the longest
// GUI-thread event and the resident memory after. Targets: below 1 ms a line, no event above
// 16 ms. CORVANE_BENCH_STALLS=<ms> also lists every event longer than that.
//
// BM_HvOffFromPanel: the van's control panel (createWidget(2)) with HV on in a sine test at the
// van peer, which streams Measuring at 10 per second, beside a plot that is replotted with new
// data every 20 ms. A scripted click on the panel's "HV Off" until the peer records
// {"do HvOff":null}, over 100 runs: median and worst. Target: worst below 250 ms.
//   bench/plugins/verrunjson/bench_verrunjsonscreens --benchmark_counters_tabular=true

#include "benchmain.h"
#include "vanbench.h"
#include "guistallprobe.h"
#include "processmemory.h"

#include "debugwidget.h"
#include "verrunjson.h"

#include "core/corecontext.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVector>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

namespace {

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double residentMegabytes()
{
    return BenchSupport::processMemoryMb("VmRSS");
}

// --- the debug page over eight hours --------------------------------------------------------

constexpr int Seconds = 8 * 3600;
constexpr int StateLines = 150000;
constexpr int DocumentsPerSecond = 10;
// The events of one minute are queued per pass of the event loop: each is delivered as an event
// of its own, as the adapter's queued signals are, and the page repaints between the minutes.
constexpr int SecondsPerPass = 60;

void BM_DebugPageEightHours(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMegabytes();
        VrJson::DebugWidget page;
        page.resize(803, 735);
        page.show();
        QCoreApplication::processEvents();
        // What the van sends at 10 per second, as the adapter reports it: the document received
        // and the state merged from it.
        const QByteArray received =
            R"({"Measuring":{"Voltage":10012,"Current":0.0041,"VoltageMean":7080,)"
            R"("CurrentMean":0.0029,"Frequency":0.1,"Capacitance":4.7e-08,"Charging":false}})";
        const QByteArray merged =
            R"({"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"ModeActive"},)"
            R"("Measuring":{"Voltage":10012,"Current":0.0041,"VoltageMean":7080,)"
            R"("CurrentMean":0.0029,"Frequency":0.1,"Capacitance":4.7e-08,"Charging":false}})";
        const QVariantHash receivedHash{{QStringLiteral("json"), received}};
        const QVariantHash mergedHash{{QStringLiteral("json"), merged}};
        const QStringList vanStates{QStringLiteral("HvDeviceModeActive"),
                                    QStringLiteral("HvDeviceReadyForStart"),
                                    QStringLiteral("HvDeviceDischarging")};
        int second = 0;
        int lines = 0;
        qint64 documents = 0;
        qint64 lineNs = 0;
        qint64 documentNs = 0;
        qint64 lineCpuNs = 0;
        qint64 documentCpuNs = 0;
        // Wall time and the GUI thread's own CPU time: on a loaded machine the wall time also
        // holds the time the thread waited for a core.
        const auto timed = [](qint64* sum, qint64* cpuSum, const std::function<void()>& call) {
            const qint64 cpuStart = threadCpuNs();
            QElapsedTimer clock;
            clock.start();
            call();
            *sum += clock.nsecsElapsed();
            *cpuSum += threadCpuNs() - cpuStart;
        };
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            for (int pass = 0; pass < SecondsPerPass && second < Seconds; ++pass, ++second) {
                // The state lines of this second, spread evenly over the eight hours.
                const int due = int(qint64(second + 1) * StateLines / Seconds);
                for (int line = lines; line < due; ++line) {
                    const int kind = line % 4;
                    const QVariantHash text{
                        {QStringLiteral("text"), vanStates.at(line % vanStates.size())}};
                    QMetaObject::invokeMethod(
                        &page,
                        [&, kind, text] {
                            timed(&lineNs, &lineCpuNs, [&] {
                                if (kind == 3)
                                    page.onInspectEvent(12, {{QStringLiteral("int"), 2}});
                                else
                                    page.onInspectEvent(kind == 0 ? 1004 : kind == 1 ? 1007 : 1006,
                                                        text);
                            });
                        },
                        Qt::QueuedConnection);
                }
                lines = due;
                for (int i = 0; i < DocumentsPerSecond; ++i) {
                    QMetaObject::invokeMethod(
                        &page,
                        [&] {
                            timed(&documentNs, &documentCpuNs, [&] {
                                page.onInspectEvent(1008, receivedHash);
                                page.onInspectEvent(1009, mergedHash);
                            });
                        },
                        Qt::QueuedConnection);
                    documents += 2;
                }
            }
            if (second >= Seconds) {
                tick.stop();
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            }
        });
        QElapsedTimer clock;
        clock.start();
        // CORVANE_BENCH_STALLS=<ms> writes every longer event to stderr as it ends.
        probe()->setReportOver(qEnvironmentVariableIntValue("CORVANE_BENCH_STALLS"));
        probe()->startMeasuring();
        tick.start();
        loop.exec();
        probe()->stopMeasuring();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["state_lines"] = lines;
        state.counters["documents"] = double(documents);
        state.counters["ms_per_line"] = lineNs / 1e6 / lines;
        state.counters["cpu_ms_per_line"] = lineCpuNs / 1e6 / lines;
        state.counters["us_per_document"] = documentNs / 1e3 / double(documents);
        state.counters["cpu_us_per_document"] = documentCpuNs / 1e3 / double(documents);
        state.counters["ms_per_line_all_in"] = seconds * 1000.0 / lines;
        state.counters["longest_event_ms"] = probe()->longestMs();
        state.counters["longest_cpu_ms"] = probe()->longestCpuMs();
        state.counters["rss_mb_after"] = residentMegabytes();
        state.counters["rss_mb_growth"] = residentMegabytes() - before;
        state.SetLabel(probe()->longestEvent().left(120).toStdString());
    }
}

// --- HV off from the panel -------------------------------------------------------------------

constexpr int Runs = 100;

using VanBench::RecordTail;
using VanBench::waitFor;

// A plot that the GUI thread redraws with new data every 20 ms, as the measuring screen's
// plots are during a measurement.
class BusyPlot
{
public:
    BusyPlot()
    {
        m_plot.resize(800, 500);
        m_curve.attach(&m_plot);
        m_plot.show();
        QObject::connect(&m_timer, &QTimer::timeout, &m_plot, [this] { redraw(); });
        m_timer.start(20);
    }

private:
    void redraw()
    {
        constexpr int Points = 20000;
        QVector<double> x(Points);
        QVector<double> y(Points);
        for (int i = 0; i < Points; ++i) {
            x[i] = i;
            y[i] = std::sin((i + m_phase) * 0.01) * 10000.0 + (i * 7919 % 101);
        }
        m_phase += 50;
        m_curve.setSamples(x, y);
        m_plot.replot();
    }

    QwtPlot m_plot;
    QwtPlotCurve m_curve;
    QTimer m_timer;
    int m_phase = 0;
};

void BM_HvOffFromPanel(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    const std::unique_ptr<PeerProcess> peer = VanBench::startPeer(100, 600);
    if (!peer) {
        state.SkipWithError("no van peer");
        return;
    }
    VerrunJson device;
    device.initialize();
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    device.createWidget(2, layout);
    QWidget* panel = host.findChild<QWidget*>(QStringLiteral("ControlWidget"));
    auto* hvOff = host.findChild<QAbstractButton*>(QStringLiteral("hvOffButton"));
    auto* pages = host.findChild<QStackedWidget*>(QStringLiteral("stateWidget"));
    QWidget* hvOnPage = host.findChild<QWidget*>(QStringLiteral("hvOnPage"));
    if (!panel || !hvOff || !pages || !hvOnPage) {
        state.SkipWithError("no control panel with its HV-off button");
        return;
    }
    host.resize(380, 600);
    host.show();
    BusyPlot plot;
    if (const char* failure = VanBench::openForSineTest(device, *peer)) {
        state.SkipWithError(failure);
        return;
    }

    RecordTail tail(peer->recordPath());
    QList<double> latencies;
    probe()->startMeasuring();
    for (auto _ : state) {
        for (int run = 0; run < Runs; ++run) {
            device.start();
            // HV on: the panel shows its HV-off button, which the operator presses.
            if (!waitFor([&] { return pages->currentWidget() == hvOnPage && hvOff->isVisible(); },
                         20000)) {
                state.SkipWithError("the panel did not show HV on");
                return;
            }
            tail.sawDocument("do HvOff");
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(hvOff, Qt::LeftButton);
            if (!waitFor([&] { return tail.sawDocument("do HvOff"); }, 5000)) {
                state.SkipWithError("no do HvOff");
                return;
            }
            latencies.append(double(clock.nsecsElapsed()) / 1e6);
            waitFor(
                [&] {
                    return !device.isStarted() && !device.currentStatusFlags().testFlag(StatusHv);
                },
                20000);
        }
    }
    probe()->stopMeasuring();
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies.at(latencies.size() / 2);
    state.counters["worst_ms"] = latencies.last();
    state.counters["longest_event_ms"] = probe()->longestMs();
    state.SetLabel(probe()->longestEvent().left(120).toStdString());
    device.shutdown();
}

} // namespace

BENCHMARK(BM_DebugPageEightHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HvOffFromPanel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

CORVANE_BENCHMARK_MAIN(StallProbeApplication)
