// The look-ups behind the report screens and the repair job: the IEC overview of one phase of a
// report among 10,000 reports with 3 IEC records each, and the task manager's lists of unclaimed
// task folders and tasks without folder over 5,000 tasks and 5,000 task folders.

#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "db/databasemanager.h"
#include "db/overviewrepository.h"
#include "db/taskrepository.h"

#include "recordstore/databaseconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "benchmain.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int Reports = 10000;
constexpr int PhasesPerReport = 3;
constexpr int Tasks = 5000;
// Of the 5,000 folders, 4,000 belong to tasks and 1,000 are unclaimed; 1,000 tasks lack theirs.
constexpr int TasksWithFolder = 4000;
constexpr int Folders = 5000;

void BM_IecEntityOfReportPhase(benchmark::State& state)
{
    Db::OverviewRepository repository;
    QList<QUuid> reports;
    for (int r = 0; r < Reports; ++r) {
        const QUuid report = QUuid::createUuid();
        reports.append(report);
        for (int phase = 0; phase < PhasesPerReport; ++phase) {
            auto iec = Db::IecEntityPtr::create();
            iec->setReportId(report);
            iec->setPhaseIndex(phase);
            repository.addIecEntity(iec);
        }
    }
    int next = 0;
    for (auto _ : state) {
        const QUuid& report = reports.at(next % Reports);
        benchmark::DoNotOptimize(repository.iecEntity(report, next % PhasesPerReport));
        ++next;
    }
}
BENCHMARK(BM_IecEntityOfReportPhase)->Unit(benchmark::kMicrosecond);

// One database and data folder for the list benchmarks, filled once. It is destroyed before
// the application object: a database manager that outlives it crashes at exit.
class TaskFixture
{
public:
    static TaskFixture& instance()
    {
        if (!s_instance)
            s_instance.reset(new TaskFixture);
        return *s_instance;
    }
    static void release() { s_instance.reset(); }
    bool ready() const { return m_ready; }
    TaskManager& manager() { return *m_manager; }

private:
    static std::unique_ptr<TaskFixture> s_instance;

    TaskFixture()
    {
        QDir data(m_folder.path());
        GlobalConfiguration::instance()->setDataPath(data.path());
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(data.path());
        m_database = std::make_unique<Db::DatabaseManager>(false, QString());
        m_ready = m_database->init();
        for (int i = 0; m_ready && i < Tasks; ++i) {
            Db::TaskEntity task(QUuid::createUuid());
            task.setTaskPath(
                QStringLiteral("Task_20260101-000000_%1").arg(i, 8, 10, QLatin1Char('0')));
            m_ready = m_database->taskRepository()->add(task);
            if (i < TasksWithFolder)
                m_ready = m_ready && data.mkdir(task.taskPath());
        }
        for (int i = TasksWithFolder; m_ready && i < Folders; ++i)
            m_ready = data.mkdir(QStringLiteral("Task_orphan_%1").arg(i));
        m_manager = std::make_unique<TaskManager>(m_database.get());
    }

    QTemporaryDir m_folder;
    std::unique_ptr<Db::DatabaseManager> m_database;
    std::unique_ptr<TaskManager> m_manager;
    bool m_ready = false;
};

std::unique_ptr<TaskFixture> TaskFixture::s_instance;

void BM_OrphanTaskFolders(benchmark::State& state)
{
    TaskFixture& fixture = TaskFixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("fixture failed");
        return;
    }
    for (auto _ : state) {
        const QStringList orphans = fixture.manager().orphanTaskFolders();
        if (orphans.size() != Folders - TasksWithFolder)
            state.SkipWithError("wrong number of unclaimed folders");
    }
}
BENCHMARK(BM_OrphanTaskFolders)->Unit(benchmark::kMillisecond);

void BM_TasksWithoutFolder(benchmark::State& state)
{
    TaskFixture& fixture = TaskFixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("fixture failed");
        return;
    }
    for (auto _ : state) {
        const QList<QUuid> missing = fixture.manager().tasksWithoutFolder();
        if (missing.size() != Tasks - TasksWithFolder)
            state.SkipWithError("wrong number of tasks without folder");
    }
}
BENCHMARK(BM_TasksWithoutFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = BenchSupport::runBenchmarks(argc, argv);
    TaskFixture::release();
    return result;
}
