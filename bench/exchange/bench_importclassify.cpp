// The cable step of an import: classifying a source of 100 and 300 cables of 3 phases with 20
// segments each against a database holding the same cables, one in three changed in the source
// (new segment ids and other lengths, so that it is offered for replacement with a comparison
// copy); the others are identical and only referenced. Reported per cable; the time must grow
// linearly with the source.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/databasemanager.h"
#include "exchange/cableconverter.h"
#include "exchange/cablenode.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/evaluationnode.h"
#include "exchange/importcontext.h"
#include "exchange/segmentnode.h"

#include "recordstore/databaseconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "benchmain.h"
#include "cablerecordsfill.h"
#include <benchmark/benchmark.h>

namespace {

// Upper limit for the benchmark's arguments too: the fixture's id list is indexed up to the
// argument, so a larger argument needs a larger value here.
constexpr int Cables = 300;

class Session : public DataImportSession
{
public:
    bool isValid() override { return true; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

// Serves prepared nodes from memory, so no file parsing enters the measured time. Despite their
// names, the take methods remove nothing, which lets one reader serve every iteration.
class Reader : public QObject, public CableReaderInterface
{
public:
    bool load() override { return true; }
    QList<QUuid> takeCables() override { return order; }
    bool hasCable(const QUuid& id) override { return nodes.contains(id); }
    // An unknown id gives a null pointer, the default value of the hash.
    QSharedPointer<CableNode> takeCable(const QUuid& id) override { return nodes.value(id); }
    QHash<QUuid, QSharedPointer<CableNode>> nodes;
    // Kept beside the hash because QHash has no defined order; the cables are offered in the order
    // they were added.
    QList<QUuid> order;
};

// The node an export of the cable gives; changed: new segment ids and 1 m longer sections.
QSharedPointer<CableNode> sourceNode(const Cable* cable, bool changed)
{
    // A throwaway registry for this one conversion. What the new node keeps from the export is
    // held by shared pointers and survives it.
    DataExchangeNode registries;
    const QSharedPointer<CableNode> exported = CableConverter::toCableNode(cable, registries);
    CableRecord record = exported->record();
    record.fileVersion = 4;
    // The cable and its segments are rebuilt from copied records, so the exported nodes stay as
    // they were. Stations, segment descriptions and the evaluation are passed on and shared.
    auto node = QSharedPointer<CableNode>::create(record);
    node->setStationA(exported->stationA());
    node->setStationB(exported->stationB());
    for (int phase : exported->phases()) {
        for (const auto& segment : exported->segments(phase)) {
            SegmentRecord r = segment->record();
            // Each segment of a changed cable gets a new id, but only cable sections grow: a
            // section of 100 m becomes 101 m, while a joint keeps its length.
            if (changed) {
                r.uuid = QUuid::createUuid();
                if (!r.isJoint)
                    r.length += 1;
            }
            auto copy = QSharedPointer<SegmentNode>::create(r);
            copy->setSegmentDescription(segment->segmentDescription());
            node->addSegment(copy);
        }
    }
    if (exported->evaluation())
        node->setEvaluation(exported->evaluation());
    return node;
}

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
    QString source;

private:
    Fixture()
    {
        // The environment is redirected before the configuration and the core context are first
        // used, so that paths derived from it point into the temporary directory and not into the
        // user's own.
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
        table.stations = 100;
        table.segmentsPerPhase = 20;
        table.joints = true;
        {
            // This manager only fills the database. Its scope ends before the core context's own
            // manager opens the same database below.
            Db::DatabaseManager manager(false, QString());
            m_ready =
                manager.init() && BenchSupport::fillCableTable(manager.repositoryManager(), table);
        }
        // Each step needs the one before it, and the short circuit stops at the first failure. The
        // final count makes sure that the cable manager sees every filled cable.
        m_ready = m_ready && core->databaseManager()->init() &&
                  core->cableManager()->initialize() &&
                  core->cableManager()->cables().size() == Cables;
        for (const Cable* cable : core->cableManager()->cables())
            cables.append(cable->id());
        // Sorting by the id's text makes a cable's position independent of the order in which the
        // manager lists them. The benchmark picks the changed cables by position.
        std::sort(cables.begin(), cables.end(),
                  [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
        // The session needs a source path, but the cables come from the Reader, so a two-byte file
        // is enough. Comparing the written size with 2 also detects a failed write.
        source = m_folder.filePath(QStringLiteral("data.keld"));
        QFile file(source);
        m_ready = m_ready && file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_folder;
    bool m_ready = false;
};

void BM_ClassifyCables(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("fixture failed");
        return;
    }
    const int count = int(state.range(0));
    CableManager* cables = CoreContext::instance()->cableManager();
    Reader reader;
    for (int c = 0; c < count; ++c) {
        const Cable* cable = cables->cable(fixture.cables.at(c));
        // Positions 0, 3, 6 and so on are changed: 34 of 100 cables, or 100 of 300. The candidates
        // counter can be compared with these numbers.
        reader.nodes.insert(cable->id(), sourceNode(cable, c % 3 == 0));
        reader.order.append(cable->id());
    }
    int candidates = 0;
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        // A separate timer covers the set-up and the classification only. The importer's
        // destruction at the end of the pass falls into the benchmark's own time, but not into "ms
        // per cable".
        QElapsedTimer timer;
        timer.start();
        Session session;
        session.setSourcePath(fixture.source);
        DataImporter importer;
        // The context refers to the session and the reader by plain pointers, so both must outlive
        // the importer. The session is declared before it and is therefore destroyed after it.
        auto* context = new ImportContext;
        context->session = &session;
        context->cableReader = &reader;
        importer.setContext(context);
        importer.prepareCableImport();
        nanoseconds += timer.nsecsElapsed();
        candidates = int(importer.context()->replaceCandidates.size());
        state.PauseTiming();
        // Removes the comparison copies from the shared cable manager, so that each iteration
        // starts from the same state. It is done while the clock is stopped.
        cables->clearTemporaryCables();
        state.ResumeTiming();
    }
    // The time is summed over the iterations: 900 ms for 3 iterations of 300 cables gives 1 ms per
    // cable.
    state.counters["ms per cable"] = nanoseconds / 1e6 / (double(count) * state.iterations());
    state.counters["candidates"] = candidates;
}
BENCHMARK(BM_ClassifyCables)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
