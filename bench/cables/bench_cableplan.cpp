// The cable plan of a long cable, on the software Qt Quick renderer: a three-phase cable of 60
// sections per phase (with the joints between them 357 segments), the time of one full rebuild
// of the plan from the cable and of rendering the plan 2000 pixels wide into a PNG file, as the
// report production does.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/cableentity.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"
#include "plots/cableplanwidget.h"
#include "ui/cables/cableplan.h"

#include "recordstore/databaseconfig.h"

#include <QApplication>
#include <QTemporaryDir>

#include "benchmain.h"
#include <benchmark/benchmark.h>

namespace {

// Builds one long cable in memory and times two operations of CablePlan on it: rebuilding the plan
// and writing it as an image. The Fixture sets up the core context on temporary folders, registers
// the cable once and hands it to both benchmarks, which only read it. Each benchmark puts a
// CableDetailViewModel between the cable and the plan, and makes both before its timed loop.
constexpr int SectionsPerPhase = 60;

// Before the application object is made: the plan is Qt Quick, measured on the software
// renderer as in the tests and on machines without a GPU.
const bool softwareRenderer = qputenv("QT_QUICK_BACKEND", "software");

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

// Holds the registered cable as a plain pointer that it does not delete. The pointer may be used
// only when ready() is true, as it is null after a failed set-up.
class Fixture
{
public:
    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
    bool ready() const { return m_ready; }
    Cable* cable() const { return m_cable; }
    QString folder() const { return m_folder.path(); }

private:
    Fixture()
    {
        // Paths are redirected before the core context is first used, so the database is opened in
        // the temporary folder.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        GlobalConfiguration::instance()->setDataPath(m_folder.path());
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path());
        CoreContext::registerMetaTypes();
        m_ready =
            CoreContext::instance()->databaseManager()->init() && cableManager()->initialize();
        if (!m_ready)
            return;
        // Both descriptions come from the catalogue, so they can be looked up only after
        // initialize() has succeeded; without either one the cable cannot be built.
        const SegmentDescription* section =
            cableManager()->segmentDescription(Db::SegmentDescriptionEntity::UnknownCablePieceId);
        const SegmentDescription* joint =
            cableManager()->segmentDescription(Db::SegmentDescriptionEntity::UnknownJointId);
        if (!section || !joint) {
            m_ready = false;
            return;
        }
        Db::CableEntity entity;
        entity.setId(QUuid::createUuid());
        entity.setNumber(QStringLiteral("K-60"));
        for (unsigned int phase = 0; phase < 3; ++phase) {
            // Positions start at 0 in each phase and count sections and joints together. Section i
            // lands on 2i and the joint before it on 2i - 1, so the last section, 59, has position
            // 118 and a phase has 119 segments.
            unsigned int position = 0;
            for (int i = 0; i < SectionsPerPhase; ++i) {
                if (i > 0) {
                    // Each returned reference is filled in before the next createSegment() call,
                    // so nothing here depends on it staying valid while the entity grows.
                    Db::SegmentEntity& link = entity.createSegment(phase, QUuid::createUuid());
                    link.setIndex(position++);
                    link.setDetail(joint->entity());
                }
                Db::SegmentEntity& piece = entity.createSegment(phase, QUuid::createUuid());
                piece.setIndex(position++);
                // Lengths run from 50 to 109, so the sections of a phase differ and add up to
                // 4770.
                piece.setLength(50.0 + i);
                piece.setDetail(section->entity());
            }
        }
        m_cable = cableManager()->registerCable(entity);
        if (m_cable)
            m_cable->setCableType(2);
        m_ready = m_cable != nullptr;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_folder;
    Cable* m_cable = nullptr;
    bool m_ready = false;
};

void BM_CablePlanRebuild(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("fixture not ready");
        return;
    }
    CableDetailViewModel detail;
    detail.setCable(fixture.cable(), false);
    CablePlan plan;
    // A fixed size, set before the model, gives every rebuild the same area to lay out.
    plan.resize(1280, 300);
    plan.setModel(&detail);
    for (auto _ : state) {
        // Called directly rather than through a change of the cable, so the pass contains the
        // plan's work and not that of other listeners.
        plan.onCableChanged(true);
        benchmark::DoNotOptimize(plan.planWidget()->phaseCount());
    }
    // Should read 357; another figure means the measured cable is not the intended one.
    state.counters["segments"] = fixture.cable()->segments(Cable::AllPhases).size();
}
BENCHMARK(BM_CablePlanRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CablePlanRenderImage(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.ready()) {
        state.SkipWithError("fixture not ready");
        return;
    }
    CableDetailViewModel detail;
    detail.setCable(fixture.cable(), false);
    CablePlan plan;
    plan.setModel(&detail);
    // Every pass writes to the same path, so the files do not pile up, and the last one goes with
    // the fixture's folder.
    const QString file = fixture.folder() + QStringLiteral("/plan.png");
    for (auto _ : state) {
        if (!plan.renderImage(file, 2000, 300)) {
            state.SkipWithError("the plan was not written");
            // SkipWithError() does not leave the loop by itself, so the return is needed to stop
            // after the first failed image.
            return;
        }
    }
}
BENCHMARK(BM_CablePlanRenderImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
