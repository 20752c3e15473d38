// Loading the task side of a large database: 5,000 tasks with 6,000 ratings (one per cable of
// 1,000 cables, one per task), in records per second; and a reload of the whole database with
// 10,000 reports whose PDF files stay in the database (rows per second).

#include "db/databasemanager.h"
#include "db/ratingrepository.h"
#include "db/reportrepository.h"
#include "db/taskrepository.h"

#include "recordstore/databaseconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "benchmain.h"
#include "largedatabase.h"
#include <benchmark/benchmark.h>

namespace {

LargeDatabase::Sizes sizes()
{
    LargeDatabase::Sizes sizes;
    sizes.fileBytesMin = 1024;
    sizes.fileBytesMax = 2048;
    return sizes;
}

// Fills the folder's database once per process and keeps one manager on it. Destroyed before
// the application object.
class Fixture
{
public:
    static Fixture& instance()
    {
        if (!s_instance)
            s_instance.reset(new Fixture);
        return *s_instance;
    }
    static void release() { s_instance.reset(); }
    bool ready() const { return m_ready; }
    Db::DatabaseManager& manager() { return *m_manager; }

private:
    static std::unique_ptr<Fixture> s_instance;

    Fixture()
    {
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path());
        m_manager = std::make_unique<Db::DatabaseManager>(false, QString());
        m_ready = m_manager->init() && LargeDatabase::fill(m_manager->repositoryManager(), sizes());
        m_ready = m_ready && m_manager->reload();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<Db::DatabaseManager> m_manager;
    bool m_ready = false;
};

std::unique_ptr<Fixture> Fixture::s_instance;

void BM_TasksWithRatingsLoad(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    Db::RatingRepository* ratings = fixture.manager().ratingRepository();
    Db::TaskRepository* tasks = fixture.manager().taskRepository();
    for (auto _ : state) {
        if (!ratings->load() || !tasks->load())
            state.SkipWithError("load failed");
    }
    if (tasks->entities().size() != sizes().tasks)
        state.SkipWithError("not every task was loaded");
    int rated = 0;
    for (const Db::TaskEntity* task : tasks->entities())
        rated += task->rating().isNull() ? 0 : 1;
    if (rated != sizes().ratings - sizes().cables)
        state.SkipWithError("not every task found its rating");
    state.SetItemsProcessed(state.iterations() * (sizes().tasks + sizes().ratings));
}
BENCHMARK(BM_TasksWithRatingsLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeDatabaseReload(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    for (auto _ : state) {
        if (!fixture.manager().reload())
            state.SkipWithError("reload failed");
    }
    if (fixture.manager().reportRepository()->reports().size() != sizes().reports)
        state.SkipWithError("not every report was loaded");
    state.SetItemsProcessed(state.iterations() * sizes().rows());
}
BENCHMARK(BM_WholeDatabaseReload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // As the program's entry does: the zone file is read once, not at every stored time read.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    QCoreApplication app(argc, argv);
    const int result = BenchSupport::runBenchmarks(argc, argv);
    Fixture::release();
    return result;
}
