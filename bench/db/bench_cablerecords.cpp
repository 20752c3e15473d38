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

#include <benchmark/benchmark.h>
#include "benchmain.h"

namespace {

using RecordStore::Database::DatabaseConfig;
using RecordStore::Database::TableGateway;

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
    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
    bool ready() const { return m_ready; }

private:
    Fixture()
    {
        DatabaseConfig::SetDefaultFolder(m_folder.path());
        Db::DatabaseManager manager(false, QString());
        m_ready = manager.init() && fill(manager.repositoryManager());
    }

    static bool fill(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
    {
        const auto unit = manager->CableRepositories();
        std::vector<std::shared_ptr<Cables::Entities::Station>> stations;
        for (int i = 0; i < Stations; ++i) {
            auto station = std::make_shared<Cables::Entities::Station>();
            station->SetName(QStringLiteral("Station %1").arg(i));
            stations.push_back(station);
        }
        std::vector<std::shared_ptr<Cables::Entities::Cable>> cables;
        std::vector<std::shared_ptr<Cables::Entities::Phase>> phases;
        std::vector<std::shared_ptr<Cables::Entities::Segment>> segments;
        std::vector<std::shared_ptr<Cables::Entities::Rating>> ratings;
        for (int c = 0; c < Cables; ++c) {
            auto cable = std::make_shared<Cables::Entities::Cable>();
            cable->SetNumber(QStringLiteral("K-%1").arg(c));
            cable->SetStationAId(stations[std::size_t(c % Stations)]->Id());
            cable->SetStationBId(stations[std::size_t((c + 1) % Stations)]->Id());
            cable->SetTerminationAId(Terminations[c % 3]);
            cable->SetTerminationBId(Terminations[(c + 1) % 3]);
            cables.push_back(cable);
            auto rating = std::make_shared<Cables::Entities::Rating>();
            rating->SetCableID(cable->Id());
            ratings.push_back(rating);
            for (int p = 0; p < PhasesPerCable; ++p) {
                auto phase = std::make_shared<Cables::Entities::Phase>();
                phase->SetCableId(cable->Id());
                phase->SetIndex(unsigned(p));
                phases.push_back(phase);
                for (int s = 0; s < SegmentsPerPhase; ++s) {
                    auto segment = std::make_shared<Cables::Entities::Segment>();
                    segment->SetPhaseId(phase->Id());
                    segment->SetDetailId(Db::SegmentDescriptionEntity::UnknownCablePieceId);
                    segment->SetIndex(unsigned(s));
                    segment->SetLength(50.0);
                    segments.push_back(segment);
                }
            }
        }
        return unit->Stations()->Insert(stations) && unit->Cables()->Insert(cables) &&
               unit->Phases()->Insert(phases) && unit->Segments()->Insert(segments) &&
               unit->Ratings()->Insert(ratings);
    }

    QTemporaryDir m_folder;
    bool m_ready = false;
};

void countCalls(benchmark::State& state, quint64 calls)
{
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
        const quint64 before = TableGateway::callCount();
        state.ResumeTiming();
        if (!manager->init())
            state.SkipWithError("init failed");
        state.PauseTiming();
        calls += TableGateway::callCount() - before;
        benchmark::DoNotOptimize(manager->cableRepository()->cables().size());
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
    if (manager.cableRepository()->cables().size() != Cables)
        state.SkipWithError("not every cable was loaded");
    countCalls(state, calls);
}
BENCHMARK(BM_DatabaseManagerReload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
