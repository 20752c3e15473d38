// The cable list and the catalogue filters at scale, on the program's cable and task managers
// with an embedded database of their own: filling the cable list with 5,000 cables and 20,000
// tasks (tasks indexed by cable once per fill) and refreshing one row after a cable change;
// filtering 10,000 rows with the wildcard pattern "*12*" over the searched columns and sorting
// them by cable number; and re-filtering 2,000 cable types with the duplicates flag on.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmenttype.h"
#include "cables/station.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "cables/viewmodels/cablelistviewmodel.h"
#include "cables/viewmodels/segmentdescriptionfiltermodel.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "db/cableentity.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"
#include "devices/task.h"

#include "recordstore/databaseconfig.h"

#include <QApplication>
#include <QTemporaryDir>

#include "benchmain.h"
#include <benchmark/benchmark.h>

namespace {

// Times the cable list and catalogue models in five benchmarks that share one process-wide
// Fixture. The first call of ready() builds it, outside the timed loops, and each benchmark
// returns early when it is not usable. Two benchmarks work on the registered cables through
// CableListViewModel, two put a filter proxy on SyntheticRows instead, and the last adds its own
// cable types to the shared manager. What they change there, such as a cable's number, stays
// changed for whatever runs later in the process.
constexpr int Cables = 5000;
constexpr int Tasks = 20000;
constexpr int Stations = 1000;
constexpr int FilterRows = 10000;
constexpr int Types = 2000;

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

// The core context on an empty database in a folder of its own, with the cables, stations and
// tasks registered in memory once per process.
class Fixture
{
public:
    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
    bool ready() const { return m_ready; }
    const QList<QUuid>& cableIds() const { return m_cableIds; }

private:
    Fixture()
    {
        // The environment and both folder settings have to be in place before init() below, so
        // that the database is opened in the temporary folder.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        GlobalConfiguration::instance()->setDataPath(m_folder.path());
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path());
        CoreContext::registerMetaTypes();
        CoreContext* core = CoreContext::instance();
        // The && keeps the cable manager from being initialized on a database that failed to open.
        m_ready = core->databaseManager()->init() && cableManager()->initialize();
        if (!m_ready)
            return;
        CableManager* cables = cableManager();
        QList<Station*> stations;
        for (int i = 0; i < Stations; ++i) {
            Db::StationEntity entity(QUuid::createUuid());
            entity.setName(QStringLiteral("Station %1").arg(i));
            entity.setCity(QStringLiteral("Town %1").arg(i % 97));
            stations.append(cables->registerStation(entity));
        }
        // Neighbouring stations are paired and the index wraps: cable 0 joins stations 0 and 1,
        // cable 999 joins 999 and 0, and cable 1000 starts again at 0 and 1.
        for (int i = 0; i < Cables; ++i) {
            Db::CableEntity entity;
            entity.setId(QUuid::createUuid());
            entity.setNumber(QStringLiteral("K-%1").arg(i));
            entity.setStationA(stations.at(i % Stations)->entity());
            entity.setStationB(stations.at((i + 1) % Stations)->entity());
            entity.setVoltage(20000.0);
            Cable* cable = cables->registerCable(entity);
            if (!cable) {
                m_ready = false;
                return;
            }
            // Kept in registration order, so the id at index i belongs to the cable numbered "K-i"
            // at first.
            m_cableIds.append(cable->id());
        }
        TaskManager* tasks = core->taskManager();
        const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
        // The modulo spreads the tasks evenly, four to a cable: cable 0 gets tasks 0, 5000, 10000
        // and 15000. Creation times are one minute apart, so no two tasks share one.
        for (int i = 0; i < Tasks; ++i) {
            Task* task = tasks->createTask();
            if (!task) {
                m_ready = false;
                return;
            }
            task->setCable(m_cableIds.at(i % Cables));
            task->setCreatedAt(start.addSecs(i * 60));
        }
    }

    // Members of a static object, so both folders last until the process ends and are then removed
    // with their contents.
    QTemporaryDir m_home;
    QTemporaryDir m_folder;
    QList<QUuid> m_cableIds;
    bool m_ready = false;
};

// Gate for the benchmarks: on false the run is already marked as failed and the caller must return
// without touching the managers. A failed set-up is not tried again, because the fixture is built
// only once.
bool ready(benchmark::State& state)
{
    if (Fixture::instance().ready())
        return true;
    state.SkipWithError("cannot set up the cable and task managers");
    return false;
}

void BM_CableListFill(benchmark::State& state)
{
    if (!ready(state))
        return;
    CableListViewModel model;
    for (auto _ : state)
        model.onDatabaseReloaded();
    // Checked after the loop, so it costs no measured time; a short list turns the result into an
    // error instead of a flatteringly fast figure.
    if (model.rowCount() != Cables)
        state.SkipWithError("not every cable is listed");
}
// Wall time decides how many passes are run. The library may call the function several times with
// growing pass counts, so everything before the loop has to bear repetition.
BENCHMARK(BM_CableListFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CableListRowRefresh(benchmark::State& state)
{
    if (!ready(state))
        return;
    CableListViewModel model;
    // A cable from the middle of the list, index 2500. The model is not reloaded here, so the row
    // must already be there after construction.
    Cable* cable = cableManager()->cable(Fixture::instance().cableIds().at(Cables / 2));
    int round = 0;
    // The change reaches the row through the cable's own signal.
    for (auto _ : state)
        cable->setCableNumber(QStringLiteral("K-changed-%1").arg(++round));
    // Column 1 holds the cable number. After three passes it must read "K-changed-3"; an older
    // text means the signal did not update the row.
    if (model.indexById(cable->id(), 1).data().toString() !=
        QStringLiteral("K-changed-%1").arg(round))
        state.SkipWithError("the row did not follow the cable");
}
BENCHMARK(BM_CableListRowRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cable list of synthetic rows: numbers, cities and station names, all stored.
class SyntheticRows : public CableListViewModel
{
public:
    SyntheticRows()
    {
        // Drops the rows the base class has loaded from the manager, leaving exactly FilterRows
        // synthetic ones.
        clearRows();
        for (int i = 0; i < FilterRows; ++i) {
            // Each column repeats with its own period, so matches are scattered. Row 109 becomes
            // "C9-109", "Town 12", "Village 20", "Station 109" and "Station 110".
            updateRow(QUuid::createUuid(),
                      {{1, QStringLiteral("C%1-%2").arg(i % 50).arg(i), Qt::DisplayRole, {}},
                       {2, QStringLiteral("Town %1").arg(i % 97), Qt::DisplayRole, {}},
                       {3, QStringLiteral("Village %1").arg(i % 89), Qt::DisplayRole, {}},
                       {4, QStringLiteral("Station %1").arg(i % 1000), Qt::DisplayRole, {}},
                       {5, QStringLiteral("Station %1").arg((i + 1) % 1000), Qt::DisplayRole, {}},
                       {8, true, Qt::UserRole, {}}});
        }
    }
};

void BM_CableListFilterWildcard(benchmark::State& state)
{
    if (!ready(state))
        return;
    SyntheticRows source;
    // Declared after the source and therefore destroyed before it, so the proxy never outlives the
    // model it points to.
    CableListFilterViewModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A QRegExp carries its own case sensitivity, so it is given here as well as on the proxy. The
    // stars on both sides let "12" stand anywhere in a text, as in "C12-62" or "Town 12".
    proxy.setFilterRegExp(
        QRegExp(QStringLiteral("*12*"), Qt::CaseInsensitive, QRegExp::WildcardUnix));
    for (auto _ : state) {
        proxy.invalidate();
        // invalidate() only discards the proxy's row mapping; asking for the row count builds it
        // again, which is what runs the filter over all rows inside the timed pass.
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    state.counters["shown"] = proxy.rowCount();
}
BENCHMARK(BM_CableListFilterWildcard)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CableListSortByNumber(benchmark::State& state)
{
    if (!ready(state))
        return;
    SyntheticRows source;
    CableListFilterViewModel proxy;
    proxy.setSourceModel(&source);
    bool ascending = true;
    for (auto _ : state) {
        // The direction flips each time because a proxy that is already sorted by this column in
        // this order may return at once, leaving nothing to measure.
        proxy.sort(1, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_CableListSortByNumber)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CableTypeDuplicatesFilter(benchmark::State& state)
{
    if (!ready(state))
        return;
    CableManager* cables = cableManager();
    SegmentType* type = cables->segmentType(Db::SegmentTypeEntity::CableTypeId);
    if (!type) {
        state.SkipWithError("the catalogue has no cable type");
        return;
    }
    // Static, since the library may call this function more than once and each further
    // registration would add another 2,000 types to the shared manager.
    static bool registered = false;
    if (!registered) {
        for (int i = 0; i < Types; ++i) {
            // The integer division yields 500 names: types 0 to 3 are all "Type 0", with
            // velocities from 1.0e8 to 1.0e8 + 3.
            Db::SegmentDescriptionEntity entity(QUuid::createUuid());
            entity.setType(type->entity());
            // Every name four times, with different velocities, so all are listed.
            entity.setName(QStringLiteral("Type %1").arg(i / 4));
            entity.setVelocity(1.0e8 + i);
            cables->registerSegmentDescription(entity);
        }
        registered = true;
    }
    SegmentDescriptionListViewModel model;
    SegmentDescriptionFilterModel proxy;
    proxy.setSourceModel(&model);
    proxy.setTypeFilter(SegmentDescriptionFilterModel::CableTypes);
    proxy.filterFavoritesOnly(false);
    proxy.filterDuplicates(true);
    SegmentDescription* edited = cables->segmentDescriptions().last();
    int round = 0;
    for (auto _ : state) {
        // A change of the source, then the full pass that follows it.
        edited->setName(QStringLiteral("Edited %1").arg(++round));
        proxy.invalidate();
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    // The source may also hold catalogue entries that were not registered here, so both counts are
    // reported to show how much the filter lets through.
    state.counters["rows"] = model.rowCount();
    state.counters["shown"] = proxy.rowCount();
}
BENCHMARK(BM_CableTypeDuplicatesFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
