// Building the export tree: DataExporter::start over 1,000 and 5,000 cables of 3 phases with 20
// segments each (500 stations) and 2,000 and 10,000 tasks on them, measured until a stand-in
// exporter is handed the tree (the start goes over them in slices over passes of the event loop,
// which runs meanwhile). Every task's measurements are in memory already, as after a
// session of reviewing them, so the time is the converters' and the registries' alone. The
// counter "lookUps" is the number of registry look-ups; time and look-ups must grow linearly
// with the export.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "db/databasemanager.h"
#include "devices/task.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportinterface.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"

#include "recordstore/databaseconfig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "benchmain.h"
#include "cablerecordsfill.h"
#include "processmemory.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int Cables = 5000;
constexpr int TasksPerCable = 2;

class Session : public DataExportSession
{
public:
    bool isValid() override { return true; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

class Exporter : public QObject, public DataExportInterface
{
public:
    void start(QSharedPointer<DataExchangeNode> root) override
    {
        tree = root;
        handed.quit();
    }
    bool cancel() override { return true; }
    // The start goes over the export in slices over passes of the event loop; this runs the
    // loop until the tree is handed over, within a bound.
    void waitForTree()
    {
        if (tree)
            return;
        QTimer::singleShot(600000, &handed, &QEventLoop::quit);
        handed.exec();
    }
    QSharedPointer<DataExchangeNode> tree;
    QEventLoop handed;
};

// The core context on a database of the cables, with their tasks registered and loaded.
class Fixture
{
public:
    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
    bool ready() const { return m_ready; }
    QList<QUuid> cables;
    QList<QUuid> tasks;

private:
    Fixture()
    {
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        GlobalConfiguration::instance()->setDataPath(m_folder.path());
        CoreContext::registerMetaTypes();
        CoreContext* core = CoreContext::instance();
        core->backgroundWorker()->start();
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path());
        BenchSupport::CableTable table;
        table.cables = Cables;
        table.stations = 500;
        table.segmentsPerPhase = 20;
        table.joints = true;
        {
            Db::DatabaseManager manager(false, QString());
            m_ready =
                manager.init() && BenchSupport::fillCableTable(manager.repositoryManager(), table);
        }
        m_ready = m_ready && core->databaseManager()->init() &&
                  core->cableManager()->initialize() &&
                  core->cableManager()->cables().size() == Cables;
        if (!m_ready)
            return;
        for (const Cable* cable : core->cableManager()->cables())
            cables.append(cable->id());
        std::sort(cables.begin(), cables.end(),
                  [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
        TaskManager* taskManager = core->taskManager();
        for (int c = 0; m_ready && c < Cables; ++c) {
            const Cable* cable = core->cableManager()->cable(cables.at(c));
            for (int t = 0; m_ready && t < TasksPerCable; ++t) {
                Task* task = taskManager->createTask(
                    QUuid::createUuid(), QStringLiteral("Task_bench_%1_%2").arg(c).arg(t));
                m_ready = task != nullptr;
                if (!m_ready)
                    break;
                task->setCableId(cable->id());
                if (const Station* station = t == 0 ? cable->stationA() : cable->stationB())
                    task->setStationId(station->id());
                task->loadMeasurements();
                tasks.append(task->entityId());
            }
        }
        m_ready = m_ready && core->backgroundWorker()->drain(600000);
        QCoreApplication::processEvents();
        if (!m_ready)
            qWarning("tasks not registered or loaded");
        for (const QUuid& id : qAsConst(tasks))
            m_ready = m_ready && taskManager->task(id)->isLoaded();
    }

    QTemporaryDir m_home;
    QTemporaryDir m_folder;
    bool m_ready = false;
};

void BM_ExportTree(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("fixture failed");
        return;
    }
    const int cableCount = int(state.range(0));
    qint64 lookUps = 0;
    qint64 nodes = 0;
    for (auto _ : state) {
        Session session;
        Exporter exporter;
        DataExporter dataExporter;
        dataExporter.setContext(new ExportContext(&session, &exporter));
        for (int c = 0; c < cableCount; ++c)
            dataExporter.context()->addCable(fixture.cables.at(c));
        for (int t = 0; t < cableCount * TasksPerCable; ++t)
            dataExporter.context()->addTask(fixture.tasks.at(t));
        dataExporter.start();
        exporter.waitForTree();
        state.PauseTiming();
        if (!exporter.tree || exporter.tree->cableIds().size() != cableCount ||
            exporter.tree->taskIds().size() != cableCount * TasksPerCable)
            state.SkipWithError("the tree is incomplete");
        else {
            lookUps = exporter.tree->registryLookUps();
            nodes = exporter.tree->collectChildren<BaseNode>(false).size();
        }
        exporter.tree.reset();
        state.ResumeTiming();
    }
    state.counters["lookUps"] = double(lookUps);
    state.counters["rootChildren"] = double(nodes);
    state.counters["peak MB"] = BenchSupport::processMemoryMb("VmHWM");
}
BENCHMARK(BM_ExportTree)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
