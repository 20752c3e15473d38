// The task list and its filter at an hour-long campaign's scale: 2000 tasks with 20 measurements
// each (as the per-kind and per-mode counts the rows show).
//
//   bench/viewmodels/bench_tasklist --benchmark_filter=Construct
//   bench/viewmodels/bench_tasklist --benchmark_filter=TaskChanged
//   bench/viewmodels/bench_tasklist --benchmark_filter=SwitchCables

#include "benchmain.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "data/jobs/taskjobs.h"
#include "db/cableentity.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "devices/task.h"
#include "viewmodels/taskfilterlistviewmodel.h"
#include "viewmodels/tasklistviewmodel.h"

#include <QApplication>

#include <atomic>
#include <memory>

namespace {

constexpr int TaskCount = 2000;

// Plain data shared by the benchmarks below. The task pointers are borrowed: tasks come from the
// task manager and are not deleted here.
struct Campaign
{
    QList<QUuid> cables;
    QList<Task*> tasks;
};

// Ten cables, 2000 tasks spread over them; each task holds 20 measurements of several kinds and
// modes.
const Campaign& campaign()
{
    // Built by the first call and then reused, so whichever benchmark runs first pays for it. The
    // object is deliberately held by pointer and not deleted, so no destructor runs for it at
    // exit.
    static Campaign* made = [] {
        auto* result = new Campaign;
        CoreContext::registerMetaTypes();
        CoreContext* core = CoreContext::instance();
        core->backgroundWorker()->start();
        core->databaseManager()->init();
        CableManager* cables = core->cableManager();
        for (int i = 0; i < 10; ++i) {
            Db::CableEntity entity;
            entity.setId(QUuid::createUuid());
            entity.setNumber(QStringLiteral("K-%1").arg(i));
            // Each cable gets two new stations, so no two cables share one.
            entity.setStationA(cables->addStation(QUuid::createUuid())->entity());
            entity.setStationB(cables->addStation(QUuid::createUuid())->entity());
            // A valid cable, so that its complete tasks pass the filter.
            entity.setVoltage(12000.0);
            entity.setType(Cables::Entities::Enumerations::CableType(1));
            Db::SegmentTypeEntity type;
            type.setId(Db::SegmentTypeEntity::CableTypeId);
            Db::SegmentDescriptionEntity description;
            description.setType(type);
            description.setVelocity(1.6e8);
            // The segment is filled in through this reference, which has to happen before the
            // entity goes to registerCable.
            Db::SegmentEntity& segment = entity.createSegment(1, QUuid::createUuid());
            segment.setIndex(0);
            segment.setLength(500.0);
            segment.setDetail(description);
            cables->registerSegmentDescription(description);
            // A cable that is turned down is left out. At least one has to be accepted, since the
            // task loop takes the index modulo the size of this list.
            if (Cable* cable = cables->registerCable(entity))
                result->cables << cable->id();
        }
        for (int i = 0; i < TaskCount; ++i) {
            Task* task = core->taskManager()->createTask();
            // With all ten cables present, tasks 0, 10, 20 and so on share the first one, which
            // makes 200 tasks per cable.
            task->setCable(result->cables.at(i % result->cables.size()));
            task->setTester(QStringLiteral("Tester %1").arg(i % 7));
            // The counts add up to 10 + 6 + 4 = 20, the same total as the 12 + 8 of the operation
            // modes; keep both in step when changing one.
            task->setMeasurementSemanticInfo(
                {{0, {{4, 3}, {5, 3}, {7, 4}}}, {1, {{6, 2}, {7, 4}}}, {2, {{10, 2}, {3, 2}}}});
            task->setOperationModes({{0, 12}, {8, 8}});
            result->tasks << task;
        }
        return result;
    }();
    return *made;
}

void drainEvents()
{
    QCoreApplication::processEvents();
}

// The campaign is created ahead of the loop and stays out of the timing. Tearing down both models
// is inside it, the proxy before its source because it is declared later.
void Construct(benchmark::State& state)
{
    campaign();
    for (auto _ : state) {
        TaskListViewModel list;
        TaskFilterListViewModel proxy;
        proxy.setSourceModel(&list);
        benchmark::DoNotOptimize(list.rowCount());
    }
    state.counters["tasks"] = TaskCount;
}
BENCHMARK(Construct)->Unit(benchmark::kMillisecond)->UseRealTime();

void TaskChanged(benchmark::State& state)
{
    const Campaign& data = campaign();
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    proxy.filterByCableId(data.cables.first());
    // Task 1000 belongs to the first cable, as 1000 % 10 = 0, so its row passes the cable filter
    // set above.
    Task* task = data.tasks.at(TaskCount / 2);
    // Lets the first count alternate between 13 and 12, so no call repeats the previous values.
    int flip = 0;
    for (auto _ : state) {
        // A real change, so that the row is rewritten and the proxy re-filters it.
        task->setOperationModes({{0, 12 + (++flip % 2)}, {8, 8}});
        // Called directly, so the row update is timed without waiting for the event loop.
        list.onTaskChanged(task->taskEntity().id());
    }
    drainEvents();
}
BENCHMARK(TaskChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SwitchCables(benchmark::State& state)
{
    const Campaign& data = campaign();
    TaskListViewModel list;
    TaskFilterListViewModel proxy;
    proxy.setSourceModel(&list);
    // Atomic because the direct connection runs the lambda in whichever thread emits the signal.
    std::atomic<int> analyses{0};
    const auto connection = QObject::connect(
        CoreContext::instance()->backgroundWorker(), &BackgroundWorker::addJobSignal,
        CoreContext::instance()->backgroundWorker(),
        [&analyses](AbstractJobSharedPtr job) {
            if (job.dynamicCast<Jobs::TaskAnalyze>())
                ++analyses;
        },
        Qt::DirectConnection);
    // The two pairs have no cable in common, so a switch replaces all visible rows.
    const QVector<QUuid> first{data.cables.at(0), data.cables.at(1)};
    const QVector<QUuid> second{data.cables.at(2), data.cables.at(3)};
    bool toggle = false;
    int switches = 0;
    for (auto _ : state) {
        proxy.filterByCableId((toggle = !toggle) ? first : second);
        ++switches;
    }
    // The lambda refers to a local variable while the worker lives on, so the connection has to
    // end before this function does.
    QObject::disconnect(connection);
    state.counters["analyses_per_switch"] = double(analyses.load()) / qMax(1, switches);
    state.counters["visible_rows"] = proxy.rowCount();
    // Works off the queued jobs here, so that they do not run into the next benchmark.
    CoreContext::instance()->backgroundWorker()->drain(60000);
    drainEvents();
}
BENCHMARK(SwitchCables)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
