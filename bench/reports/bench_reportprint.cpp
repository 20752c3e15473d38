// A whole report print of a task of 3 phases, 6 measurements and 20 000 located PD events, with
// the default template and the built engine program, through the report manager on the real
// background worker: the total time, each section generator's time and the engine's time, how
// late a 16 ms timer of the GUI thread fires meanwhile (worst and 99th percentile), the
// longest GUI-thread event (stall_ms, named in the label), the most CPU time one event took
// (event_cpu_max_ms: a long event of little CPU waited or was preempted) and the events a print
// delivers. Every measurement is complete: each
// has its PD-event channel and PRPD pattern on every phase and the frequency of its raw voltage,
// the ordinary one its voltage and charge curves.
// CORVANE_BENCH_STALLS=<ms> writes every GUI event longer than that to stderr as it ends.
//   bench/reports/bench_reportprint --benchmark_counters_tabular=true

#include "fixtures/measuredtaskfixture.h"
#include "fixtures/printfixture.h"

#include "ui/cables/cableplan.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "guistallprobe.h"

#include <algorithm>
#include <vector>

namespace {

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

MeasuredTaskFixture::MeasuredScene& scene()
{
    static MeasuredTaskFixture::MeasuredScene* made = [] {
        auto* result = new MeasuredTaskFixture::MeasuredScene;
        if (!ReportFixture::startCore())
            return result;
        GlobalConfiguration::instance()->setNcReportPath(QStringLiteral(CORVANE_BUILD_DIR));
        MeasuredTaskFixture::Shape shape;
        shape.pdEvents = 20000;
        shape.everyKind = false;
        shape.complete = true;
        *result = MeasuredTaskFixture::makeMeasuredScene(shape);
        // The running program has loaded the cable plan's scene for its screens long before a
        // print; a first plan made here stands for that, outside the measurement.
        delete new CablePlan();
        return result;
    }();
    return *made;
}

void BM_ReportPrint(benchmark::State& state)
{
    MeasuredTaskFixture::MeasuredScene& measured = scene();
    if (!measured.report || measured.measurements.size() != 6) {
        state.SkipWithError("fixture not built");
        return;
    }
    ReportManager* reports = PrintFixture::manager();
    RecordingEngine* recorder = installRecordingEngine();
    std::vector<double> lateness;
    QHash<QString, double> generatorMs;
    double engineMs = 0.0;
    double picturesMs = 0.0;
    double stallMs = 0.0;
    double eventCpuMs = 0.0;
    double events = 0.0;
    QString longest;
    bool ok = true;
    for (auto _ : state) {
        recorder->clear();
        PrintFixture::Watch watch;
        QElapsedTimer clock;
        QTimer tick;
        tick.setInterval(16);
        tick.setTimerType(Qt::PreciseTimer);
        qint64 last = -1;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                lateness.push_back(std::max(0.0, (now - last) / 1e6 - 16.0));
            last = now;
        });
        clock.start();
        tick.start();
        probe()->startMeasuring();
        reports->printReport(measured.report->entityId());
        ok = watch.waitForPrintEnd(600000) && watch.printed.count() == 1 && ok;
        probe()->stopMeasuring();
        tick.stop();
        eventCpuMs = std::max(eventCpuMs, probe()->longestCpuMs());
        events += double(probe()->events());
        if (probe()->longestMs() > stallMs) {
            stallMs = probe()->longestMs();
            longest = probe()->longestEvent();
        }
        const QRegularExpression generator(
            QStringLiteral("^\\[ReportPrint\\]: Generator (\\w+) was running (\\d+) ms"));
        const QRegularExpression pictures(QStringLiteral(
            "^\\[ReportPrint\\]: Pictures were written (\\d+) ms after the generators"));
        const QRegularExpression engine(
            QStringLiteral("^\\[ReportPrint\\]: Created PDF File with NC Report in "
                           "\\[\\d+ms\\]\\[(\\d+)ms\\]\\[(\\d+)ms\\]"));
        for (const QString& line : recorder->texts(QxtLogger::InfoLevel)) {
            const QRegularExpressionMatch g = generator.match(line);
            if (g.hasMatch())
                generatorMs[g.captured(1)] += g.captured(2).toDouble();
            const QRegularExpressionMatch p = pictures.match(line);
            if (p.hasMatch())
                picturesMs += p.captured(1).toDouble();
            const QRegularExpressionMatch e = engine.match(line);
            if (e.hasMatch())
                engineMs += e.captured(2).toDouble() - e.captured(1).toDouble();
        }
    }
    qxtLog->removeLoggerEngine(QStringLiteral("TestRecorder"));
    if (!ok) {
        state.SkipWithError("print failed");
        return;
    }
    const double runs = double(state.iterations());
    for (auto it = generatorMs.cbegin(); it != generatorMs.cend(); ++it)
        state.counters[(QStringLiteral("gen_") + it.key() + QStringLiteral("_ms")).toStdString()] =
            it.value() / runs;
    state.counters["engine_ms"] = engineMs / runs;
    state.counters["pictures_wait_ms"] = picturesMs / runs;
    state.counters["stall_ms"] = stallMs;
    state.counters["event_cpu_max_ms"] = eventCpuMs;
    state.counters["gui_events"] = events / runs;
    state.SetLabel(QStringLiteral("longest: %1").arg(longest).left(200).toStdString());
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        state.counters["gui_late_worst_ms"] = lateness.back();
        state.counters["gui_late_p99_ms"] = lateness[size_t(double(lateness.size() - 1) * 0.99)];
    }
}
BENCHMARK(BM_ReportPrint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    // The program's folders go to a temporary folder; the benchmark's own options stay apart.
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    std::vector<char*> args = testArguments(1, argv);
    int appArgc = static_cast<int>(args.size()) - 1;
    StallProbeApplication app(appArgc, args.data());
    app.setReportOver(qEnvironmentVariableIntValue("CORVANE_BENCH_STALLS"));
    const int result = BenchSupport::runBenchmarks(argc, argv);
    ReportFixture::core()->backgroundWorker()->drain(60000);
    return result;
}
