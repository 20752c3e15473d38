// Record-store throughput on the embedded SQLite database: reading every rating and writing a
// batch of ratings in one call, in records per second.

#include "recordstore/databaseconfig.h"
#include "recordstore/recordstorefacade.h"
#include "recordstore/repositorymanager.h"

#include "cables/entities/rating.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include "benchmain.h"

namespace {

using Cables::Entities::Rating;
using RecordStore::Database::DatabaseConfig;

constexpr int StoredRatings = 100000;
constexpr int InsertBatch = 10000;

// Cable and task ids are new on every call, so batches inserted one after another do not repeat
// them. The measure id and the comment follow the index and do recur in each batch: index 7 gives
// measure id 7 and "rating 7".
std::vector<std::shared_ptr<Rating>> makeRatings(int count)
{
    std::vector<std::shared_ptr<Rating>> ratings;
    ratings.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto rating = std::make_shared<Rating>();
        rating->SetCableID(QUuid::createUuid());
        rating->SetTaskID(QUuid::createUuid());
        rating->SetMeasureID(i);
        rating->SetComment(QStringLiteral("rating %1").arg(i));
        rating->setValue(0, QUuid::createUuid().toString(), 0.5);
        rating->setValue(1, QUuid::createUuid().toString(), 0.25);
        ratings.push_back(rating);
    }
    return ratings;
}

// The database file lies inside the folder, so the folder must outlive the connection. Both
// callers declare it before the manager and so destroy it after. They also test the result for
// null before using it.
std::shared_ptr<RecordStore::RepositoryManager> connect(const QTemporaryDir& folder)
{
    auto config = std::make_shared<DatabaseConfig>();
    config->SetType(DatabaseConfig::SQLite3);
    config->SetDatabaseName(folder.filePath(QStringLiteral("bench.sqlite")));
    return RecordStore::RecordStoreFacade::Instance()->Connect(config);
}

void BM_GetAllRatings(benchmark::State& state)
{
    QTemporaryDir folder;
    auto manager = connect(folder);
    auto ratings = manager ? manager->CableRepositories()->Ratings() : nullptr;
    // Connecting and storing the ratings happen ahead of the loop and are not timed. A null
    // manager, a null repository and a failed insert all end in the same error.
    if (!ratings || !ratings->Insert(makeRatings(StoredRatings))) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    for (auto _ : state) {
        const auto all = ratings->GetAll();
        benchmark::DoNotOptimize(all.size());
    }
    // kIsRate divides by the elapsed time, here wall-clock time: 20 passes of 100,000 ratings in 4
    // s give 500,000 records per second.
    state.counters["records/s"] =
        benchmark::Counter(double(state.iterations()) * StoredRatings, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetAllRatings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsertRatings(benchmark::State& state)
{
    QTemporaryDir folder;
    auto manager = connect(folder);
    if (!manager) {
        state.SkipWithError("cannot open the database");
        return;
    }
    auto ratings = manager->CableRepositories()->Ratings();
    // Nothing is deleted between passes, so the table grows while it is measured: the third pass
    // inserts into a table that already holds 20,000 ratings.
    for (auto _ : state) {
        state.PauseTiming();
        // Creating ids and formatting strings for 10,000 ratings would blur the insert time, so
        // the batch is made while the clock is stopped.
        auto batch = makeRatings(InsertBatch);
        state.ResumeTiming();
        if (!ratings->Insert(batch))
            state.SkipWithError("insert failed");
    }
    state.counters["records/s"] =
        benchmark::Counter(double(state.iterations()) * InsertBatch, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InsertRatings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
