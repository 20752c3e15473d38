// The program's cable manager over an embedded SQLite database holding 5,000 cables of 3 phases
// with 10 segments each: the database layer's reload and the cable manager's reload measured
// apart, the location maps of every cable rebuilt, and one cable change re-validated (its number
// rule walks every cable). Memory figures are the process's resident size after the run and
// its high-water mark, in MB.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/cablevalidator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"

#include "recordstore/databaseconfig.h"
#include "recordstore/repositorymanager.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/station.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "benchmain.h"
#include "cablerecordsfill.h"
#include "processmemory.h"
#include <benchmark/benchmark.h>

namespace {

using RecordStore::Database::DatabaseConfig;

constexpr int Cables = 5000;
constexpr int PhasesPerCable = 3;
constexpr int SegmentsPerPhase = 10;
constexpr int Stations = 1000;

void reportMemory(benchmark::State& state)
{
    state.counters["rss MB"] = BenchSupport::processMemoryMb("VmRSS");
    state.counters["peak MB"] = BenchSupport::processMemoryMb("VmHWM");
}

// The core context's database on a filled file, loaded once per process with its cable
// manager.
class Fixture
{
public:
    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
    bool ready() const { return m_ready; }
    Db::DatabaseManager* database() const { return CoreContext::instance()->databaseManager(); }
    CableManager* cables() const { return CoreContext::instance()->cableManager(); }

private:
    Fixture()
    {
        // Settings and data of this run stay in its own folders.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        GlobalConfiguration::instance()->setDataPath(m_folder.path());
        CoreContext* core = CoreContext::instance();
        DatabaseConfig::SetDefaultFolder(m_folder.path());
        {
            Db::DatabaseManager manager(false, QString());
            m_ready = manager.init() && fill(manager.repositoryManager());
        }
        m_ready = m_ready && core->databaseManager()->init() &&
                  core->cableManager()->initialize() &&
                  core->cableManager()->cables().size() == Cables;
    }

    static bool fill(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
    {
        BenchSupport::CableTable table;
        table.cables = Cables;
        table.stations = Stations;
        table.phasesPerCable = PhasesPerCable;
        table.segmentsPerPhase = SegmentsPerPhase;
        table.joints = true;
        return BenchSupport::fillCableTable(manager, table);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_folder;
    bool m_ready = false;
};

bool ready(benchmark::State& state)
{
    if (Fixture::instance().ready())
        return true;
    state.SkipWithError("cannot fill and load the database");
    return false;
}

void BM_DatabaseReload(benchmark::State& state)
{
    if (!ready(state))
        return;
    Fixture& fixture = Fixture::instance();
    // The database layer alone: the cable manager does not follow here.
    QObject::disconnect(fixture.database(), &Db::DatabaseManager::reloaded, fixture.cables(),
                        &CableManager::reload);
    for (auto _ : state) {
        if (!fixture.database()->reload())
            state.SkipWithError("reload failed");
    }
    // The registry follows the reloaded database again before the next benchmark.
    fixture.cables()->reload();
    QObject::connect(fixture.database(), &Db::DatabaseManager::reloaded, fixture.cables(),
                     &CableManager::reload);
    reportMemory(state);
}
BENCHMARK(BM_DatabaseReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CableManagerReload(benchmark::State& state)
{
    if (!ready(state))
        return;
    CableManager* cables = Fixture::instance().cables();
    for (auto _ : state)
        cables->reload();
    if (cables->cables().size() != Cables)
        state.SkipWithError("not every cable was registered");
    reportMemory(state);
}
BENCHMARK(BM_CableManagerReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildLocationMaps(benchmark::State& state)
{
    if (!ready(state))
        return;
    CableManager* cables = Fixture::instance().cables();
    for (auto _ : state)
        cables->rebuildLocationMaps();
}
BENCHMARK(BM_RebuildLocationMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RevalidateOneChange(benchmark::State& state)
{
    if (!ready(state))
        return;
    Cable* cable = Fixture::instance().cables()->cables().last();
    cable->setCableType(3);
    cable->setOperationVoltage(10000.0);
    cable->setLocation(QStringLiteral("Town"));
    CableValidator validator;
    validator.setCable(cable);
    int round = 0;
    // Every change of the cable re-runs all rules; the number rule compares with every cable.
    for (auto _ : state)
        cable->setCableNumber(QStringLiteral("K-new-%1").arg(++round));
    if (!validator.isValid())
        state.SkipWithError("the changed cable should be valid");
}
BENCHMARK(BM_RevalidateOneChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
