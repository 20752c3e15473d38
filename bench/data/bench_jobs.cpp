// Throughput and latency of the background worker, and the cost of its table cleanup.
#include "core/backgroundworker.h"
#include "data/jobs/abstractjob.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include "benchmain.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class NoOpJob : public AbstractJob
{
public:
    bool execute() override { return true; }
};

double percentileMicros(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

// Queues jobs from this (GUI) thread and records, per job, the time from addJob to the job's
// started signal, which the job emits in the worker thread.
struct LatencyRecorder
{
    explicit LatencyRecorder(int count)
        : added(static_cast<size_t>(count))
        , started(static_cast<size_t>(count))
    {}

    AbstractJobSharedPtr makeJob(int index)
    {
        AbstractJobSharedPtr job(new NoOpJob);
        SteadyClock::time_point* slot = &started[static_cast<size_t>(index)];
        QObject::connect(job.data(), &AbstractJob::started,
                         [slot](quint64) { *slot = SteadyClock::now(); });
        return job;
    }

    std::vector<double> latenciesMicros() const
    {
        std::vector<double> result;
        result.reserve(added.size());
        for (size_t i = 0; i < added.size(); ++i) {
            result.push_back(
                std::chrono::duration<double, std::micro>(started[i] - added[i]).count());
        }
        return result;
    }

    std::vector<SteadyClock::time_point> added;
    std::vector<SteadyClock::time_point> started;
};

void BM_QueueNoOpJobs(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<double> latencies;
    double jobsPerSecond = 0.0;
    for (auto _ : state) {
        BackgroundWorker worker(0, false);
        worker.start();
        LatencyRecorder recorder(count);
        std::vector<AbstractJobSharedPtr> jobs;
        jobs.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            jobs.push_back(recorder.makeJob(i));

        const auto begin = SteadyClock::now();
        for (int i = 0; i < count; ++i) {
            recorder.added[static_cast<size_t>(i)] = SteadyClock::now();
            worker.addJob(std::move(jobs[static_cast<size_t>(i)]));
        }
        if (!worker.waitForIdle(600000))
            state.SkipWithError("worker did not become idle");
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - begin).count();
        state.SetIterationTime(seconds);
        jobsPerSecond = count / seconds;
        latencies = recorder.latenciesMicros();
        worker.stop();
    }
    state.counters["jobs_per_s"] = jobsPerSecond;
    state.counters["add_to_started_p50_us"] = percentileMicros(latencies, 0.50);
    state.counters["add_to_started_p99_us"] = percentileMicros(latencies, 0.99);
}
BENCHMARK(BM_QueueNoOpJobs)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One job at a time on an idle worker: the latency without a backlog in front of the job.
void BM_IdleAddToStarted(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BackgroundWorker worker(0, false);
    worker.start();
    LatencyRecorder recorder(count);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            AbstractJobSharedPtr job = recorder.makeJob(i);
            recorder.added[static_cast<size_t>(i)] = SteadyClock::now();
            worker.addJob(std::move(job));
            if (!worker.waitForIdle(60000)) {
                state.SkipWithError("worker did not become idle");
                break;
            }
        }
    }
    const std::vector<double> latencies = recorder.latenciesMicros();
    state.counters["add_to_started_p50_us"] = percentileMicros(latencies, 0.50);
    state.counters["add_to_started_p99_us"] = percentileMicros(latencies, 0.99);
    worker.stop();
}
BENCHMARK(BM_IdleAddToStarted)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fills the table with ended entries; the jobs run inside addJob so no thread is involved.
void fillTable(BackgroundWorker& worker, int count)
{
    for (int i = 0; i < count; ++i)
        worker.addJob(AbstractJobSharedPtr(new NoOpJob));
}

// A pass that looks at every entry and removes none of them: the cost paid every minute.
void BM_CleanupPassKeepAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    qint64 clock = QDateTime::currentMSecsSinceEpoch();
    BackgroundWorker worker(0, true);
    worker.setClock([&clock] { return clock; });
    fillTable(worker, count);
    clock += 10000;
    for (auto _ : state)
        worker.onJobCleanup();
    if (worker.jobStates().size() != count)
        state.SkipWithError("entries were removed");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CleanupPassKeepAll)->Arg(100000)->Unit(benchmark::kMillisecond);

// A pass that removes every entry of a full table.
void BM_CleanupPassRemoveAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    qint64 clock = QDateTime::currentMSecsSinceEpoch();
    BackgroundWorker worker(0, true);
    worker.setClock([&clock] { return clock; });
    for (auto _ : state) {
        state.PauseTiming();
        fillTable(worker, count);
        clock += (BackgroundWorker::EntryLifetimeSecs + 1) * 1000;
        state.ResumeTiming();
        worker.onJobCleanup();
    }
    if (!worker.jobStates().isEmpty())
        state.SkipWithError("entries were kept");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CleanupPassRemoveAll)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

// The worker object and its cleanup live in this thread, as in the program; the end of each
// execution comes back through this thread's event loop.
CORVANE_BENCHMARK_MAIN(QCoreApplication)
