// The IEC summary page on a task of 3 phases x 20 measurements in channel files: the time from
// starting a calculation to the table enabled again, and how long a job queued right behind the
// calculation waits before it runs (target: below 1 s each).
//   bench/reports/bench_iectable --benchmark_counters_tabular=true

#include "fixtures/iecfixture.h"

#include "ui/reporting/iectablewidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <benchmark/benchmark.h>

#include "benchmain.h"

#include <atomic>
#include <memory>

namespace {

// Each measurement covers all three phases, and its index also raises the amplitudes, from 17000
// at the first to 26500 at the last.
constexpr int MeasurementsPerPhase = 20;

// Notes when it runs.
class MarkerJob : public AbstractJob
{
public:
    // The time stamp is shared with the waiting benchmark, while the clock is only borrowed and
    // must live until the job has run.
    explicit MarkerJob(std::shared_ptr<std::atomic<qint64>> ranAt, const QElapsedTimer* clock)
        : m_ranAt(std::move(ranAt))
        , m_clock(clock)
    {}
    bool execute() override
    {
        // Elapsed time is not negative, so any stored value differs from the initial -1 that means
        // "not run yet".
        m_ranAt->store(m_clock->nsecsElapsed());
        return true;
    }

private:
    std::shared_ptr<std::atomic<qint64>> m_ranAt;
    const QElapsedTimer* m_clock;
};

// Inception, extinction and ordinary measurements of every phase stepping through the voltage
// with pulses, as a long test leaves them.
Task* task()
{
    // Built on the first call and kept for the process. A failed build is kept as well: later
    // calls return null again without a new attempt.
    static Task* made = []() -> Task* {
        if (!ReportFixture::startCore())
            return nullptr;
        const ReportFixture::Scene scene = ReportFixture::makeScene();
        if (!scene.task)
            return nullptr;
        // Taken in turn, these give seven measurements each of semantic 4 and 5 and six of
        // semantic 7.
        const int semantics[] = {4, 5, 7};
        for (int i = 0; i < MeasurementsPerPhase; ++i) {
            IecFixture::MeasurementSpec spec;
            spec.semantic = semantics[i % 3];
            spec.operationMode = 5;
            for (int phase = 0; phase < 3; ++phase) {
                IecFixture::PhaseSpec phaseSpec;
                phaseSpec.phase = phase;
                phaseSpec.frequency = 0.1;
                phaseSpec.largestAmplitude = 17000.0 + 500.0 * i;
                phaseSpec.voltageAmplitude = 17000.0 + 500.0 * i;
                phaseSpec.chargeAmplitude = (20 + i) * 1e-12;
                phaseSpec.inceptionVoltage = 9000.0 + 100.0 * phase;
                phaseSpec.extinctionVoltage = 8000.0 + 100.0 * phase;
                // The voltage climbs in steps of 400 from 6000 to 17600, while the charge cycles
                // through 10e-12 to 16e-12.
                for (int chunk = 0; chunk < 30; ++chunk)
                    phaseSpec.chunks << IecFixture::constantChunk(
                        1000, float(6000.0 + 400.0 * chunk), float((10 + chunk % 7) * 1e-12));
                spec.phases << phaseSpec;
            }
            if (!IecFixture::addMeasurement(scene.task, spec))
                return nullptr;
        }
        return scene.task;
    }();
    return made;
}

void BM_IecTableRefresh(benchmark::State& state)
{
    Task* measured = task();
    if (!measured) {
        state.SkipWithError("fixture not built");
        return;
    }
    IecTableWidget widget;
    widget.show();
    widget.setTask(measured);
    // The first calculation is awaited outside the loop, so the timed passes start from a filled,
    // idle table. The enabled table is the sign that a calculation has ended.
    if (!QTest::qWaitFor([&] { return widget.table()->isEnabled(); }, 60000)) {
        state.SkipWithError("no first calculation");
        return;
    }
    double refreshMs = 0.0;
    double queueDelayMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        auto ranAt = std::make_shared<std::atomic<qint64>>(-1);
        clock.start();
        // The refresh must come before the marker job, which is meant to queue behind it. The wait
        // below measures the calculation only if this call has already disabled the table.
        widget.startRefreshData();
        CoreContext::instance()->addJob(new MarkerJob(ranAt, &clock));
        if (!QTest::qWaitFor([&] { return widget.table()->isEnabled(); }, 60000))
            state.SkipWithError("the calculation did not finish");
        refreshMs = clock.nsecsElapsed() / 1e6;
        if (!QTest::qWaitFor([&] { return ranAt->load() >= 0; }, 120000))
            state.SkipWithError("the queued job did not run");
        // The clock started before the refresh, so this delay includes the calculation ahead of
        // the marker.
        queueDelayMs = ranAt->load() / 1e6;
    }
    // Both times are overwritten in each pass, so the counters show the last one.
    state.counters["refresh_ms"] = refreshMs;
    state.counters["queued_job_waited_ms"] = queueDelayMs;
    state.counters["cell_L2_PDIV"] = widget.table()->item(2, 2)->text().toDouble();
}
BENCHMARK(BM_IecTableRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // These settings come before the QApplication because Qt chooses its platform plugin while
    // constructing it.
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
