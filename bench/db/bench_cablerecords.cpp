// Start-up and reload of the database manager on an embedded SQLite database holding 1,000
// cables of 3 phases with 10 segments each and 200 stations: time per call and the number of
// record-store reads and writes it takes.

#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"

#include "recordstore/databaseconfig.h"
#include "recordstore/repositorymanager.h"
#include "recordstore/tablegateway.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/station.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "benchmain.h"
#include "cablerecordsfill.h"
#include <benchmark/benchmark.h>

namespace {

using RecordStore::Database::DatabaseConfig;
using RecordStore::Database::TableGateway;

// The four sizes go straight into the table description that fill() hands on, asking for 1,000 x 3
// x 10 = 30,000 segments. Cables is also the count the reload result is compared with, so the
// filled database and the check stay in step.
constexpr int Cables = 1000;
constexpr int PhasesPerCable = 3;
constexpr int SegmentsPerPhase = 10;
constexpr int Stations = 200;
// Two built-in terminations and one of the user's.
const QUuid Terminations[] = {QUuid(QStringLiteral("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}")),
                              QUuid(QStringLiteral("{d6f928c7-f1a7-4d06-84b3-817c0a720dff}")),
                              QUuid(QStringLiteral("{0b7d3a52-52c5-4c8e-9d43-1f1c1c3c2a10}"))};

// Fills the folder's database once per process; the benchmarks only read it.
class Fixture
{
public:
    // The function-local static is built on the first call. Both benchmarks call this ahead of
    // their timed loop, so filling is never measured. A failed fill is not tried again: ready()
    // then stays false for the rest of the process.
    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
    bool ready() const { return m_ready; }

private:
    Fixture()
    {
        // Set before a manager is constructed. The setting is static, so the managers that the
        // benchmarks create later find the same filled database without being told the folder.
        DatabaseConfig::SetDefaultFolder(m_folder.path());
        Db::DatabaseManager manager(false, QString());
        // The short circuit matters: the repository manager is asked for only after init() has
        // succeeded.
        m_ready = manager.init() && fill(manager.repositoryManager());
    }

    static bool fill(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
    {
        BenchSupport::CableTable table;
        table.cables = Cables;
        table.stations = Stations;
        table.phasesPerCable = PhasesPerCable;
        table.segmentsPerPhase = SegmentsPerPhase;
        table.terminations = {std::begin(Terminations), std::end(Terminations)};
        return BenchSupport::fillCableTable(manager, table);
    }

    // Held as a member because the directory is deleted with its QTemporaryDir; it has to outlast
    // every manager the benchmarks open on it.
    QTemporaryDir m_folder;
    bool m_ready = false;
};

void countCalls(benchmark::State& state, quint64 calls)
{
    // kAvgIterations divides the summed calls by the iterations: 200 calls over 5 iterations are
    // shown as 40.
    state.counters["store calls"] =
        benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
}

void BM_DatabaseManagerInit(benchmark::State& state)
{
    if (!Fixture::instance().ready()) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    quint64 calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<Db::DatabaseManager>(false, QString());
        // callCount() is a running total, so the calls of one init() are the difference between
        // two readings. Both are taken while the clock is stopped.
        const quint64 before = TableGateway::callCount();
        state.ResumeTiming();
        if (!manager->init())
            state.SkipWithError("init failed");
        state.PauseTiming();
        calls += TableGateway::callCount() - before;
        benchmark::DoNotOptimize(manager->cableRepository()->cables().size());
        // Destroyed while the clock is stopped, so that tearing the manager down does not count as
        // start-up time. The clock must run again before the next pass, which begins by pausing
        // it.
        manager.reset();
        state.ResumeTiming();
    }
    countCalls(state, calls);
}
BENCHMARK(BM_DatabaseManagerInit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DatabaseManagerReload(benchmark::State& state)
{
    if (!Fixture::instance().ready()) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    Db::DatabaseManager manager(false, QString());
    if (!manager.init()) {
        state.SkipWithError("init failed");
        return;
    }
    quint64 calls = 0;
    for (auto _ : state) {
        const quint64 before = TableGateway::callCount();
        if (!manager.reload())
            state.SkipWithError("reload failed");
        calls += TableGateway::callCount() - before;
    }
    // Looks at the state after the last reload, outside the timing. It also catches reloads that
    // add to the list instead of replacing it: two such passes would leave more than 1,000 cables.
    if (manager.cableRepository()->cables().size() != Cables)
        state.SkipWithError("not every cable was loaded");
    countCalls(state, calls);
}
BENCHMARK(BM_DatabaseManagerReload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
