// Automatic ratings of the rating view from stored events on a cable with a joint: the statistic
// of each event selection model, where a task measured from station B counts its events, and the
// ratings that reach the stored task when the view closes.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentisolation.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "plots/mappingevent.h"
#include "ui/plotscreens/adviceplot.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QApplication>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Thresholds of steps 0 to 3; a rating of k exceeded steps is (k + 2) / 5 with five steps.
const QList<QPointF> Thresholds{{0, 20e-12}, {1, 80e-12}, {2, 300e-12}, {3, 900e-12}};
constexpr int Phase = 1;

// A cable section by value: the cable may load its segment objects anew while a test runs.
struct Section
{
    QUuid id;
    int position = -1;
};

struct RatedCable
{
    Cable* cable = nullptr;
    // The two cable sections of the phase: from station A up to the joint, and behind it.
    Section first;
    Section second;
};

// 250 m on each phase, and a joint and 310 m more on the rated phase; the sections' insulation
// rates by the thresholds.
RatedCable ratedCable()
{
    RatedCable rated;
    GuiTest::CableSpec spec;
    spec.jointPhases = {Phase};
    rated.cable = GuiTest::buildCable(spec);
    if (!rated.cable)
        return rated;
    // The cable lists its segments in no particular order; the sections are told apart by
    // their position along the phase.
    QList<Segment*> sections;
    for (Segment* segment : rated.cable->segments(Phase)) {
        if (!segment->isJoint())
            sections << segment;
    }
    std::sort(sections.begin(), sections.end(),
              [](const Segment* a, const Segment* b) { return a->position() < b->position(); });
    if (sections.size() == 2) {
        rated.first = {sections.at(0)->id(), sections.at(0)->position()};
        rated.second = {sections.at(1)->id(), sections.at(1)->position()};
    }
    if (SegmentIsolation* isolation = CoreContext::instance()->cableManager()->defaultSegmentIsolation()) {
        for (bool aged : {false, true})
            GlobalConfiguration::instance()->setEvaluationClasses(isolation->id(), Thresholds,
                                                                  aged);
    }
    return rated;
}

// A task of the cable with one stored measurement of the phase holding the events, each
// (position in metres, charge in coulombs).
Task* taskWithEvents(Cable* cable, const QList<QPair<double, double>>& events)
{
    // The current task, as the rating view is opened on it.
    Task* task = GuiTest::buildTask({cable->id(), {}, true});
    if (!task)
        return nullptr;
    GuiTest::MeasurementSpec spec;
    spec.phase = Phase;
    spec.cableLength = cable->phaseLength(Phase);
    spec.charge = {{0.0, QVector<float>(100, 1e-12f)}};
    double time = 0.0;
    for (const auto& event : events) {
        // Classified valid by the operator: the statistics set the system class of stored
        // events anew.
        PdLocEvent located = GuiTest::pdEvent(time += 0.001, event.first, event.second, 0x20);
        located.setTestVoltage(12000.0);
        spec.events << located;
    }
    if (!GuiTest::buildMeasurement(task, spec).saved)
        return nullptr;
    // The view opens on a stored task: what saving the measurement started (its analysis and
    // updates) has run and reported.
    for (int pass = 0; pass < 3; ++pass) {
        if (!CoreContext::instance()->backgroundWorker()->waitForIdle(20000))
            return nullptr;
        QCoreApplication::processEvents();
    }
    return task;
}

} // namespace

class TestAdviceRatings : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { GlobalConfiguration::instance()->resetEvaluationClasses(); }

    void statisticOfEachSelectionModel_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<double>("rating");
        // Charges 10, 90, 350 and 950 pC: the highest exceeds all four thresholds; the median
        // is the third smallest (350 pC, three exceeded), not the second (90 pC, two) nor the
        // mean of the middle two (220 pC, two); the mean is 350 pC.
        QTest::newRow("maximum") << 0 << 1.0;
        QTest::newRow("median: the third of four") << 1 << 0.8;
        QTest::newRow("mean") << 2 << 0.8;
    }

    void statisticOfEachSelectionModel()
    {
        QFETCH(int, model);
        QFETCH(double, rating);
        QCOMPARE(GlobalConfiguration::instance()->evaluationSteps(), 5);
        GlobalConfiguration::instance()->setEventSelectionModel(model);
        const RatedCable rated = ratedCable();
        QVERIFY(!rated.first.id.isNull());
        Task* task = taskWithEvents(rated.cable,
                                    {{100.0, 950e-12}, {110.0, 10e-12}, {120.0, 350e-12},
                                     {130.0, 90e-12}});
        QVERIFY(task);
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(task);
        QTRY_COMPARE_WITH_TIMEOUT(plot->charges(Phase, 2 + rated.first.position).size(), 4,
                                  20000);
        QTRY_COMPARE(task->segmentEvaluation(Phase, rated.first.id), rating);
        // The section behind the joint has no event.
        QCOMPARE(task->segmentEvaluation(Phase, rated.second.id), 0.2);
    }

    void eventsOfAStationBTaskCountFromTheOtherEnd_data()
    {
        QTest::addColumn<bool>("fromB");
        QTest::newRow("measured at station A: 100 m lies before the joint") << false;
        QTest::newRow("measured at station B: 100 m is 460 m from A, behind it") << true;
    }

    void eventsOfAStationBTaskCountFromTheOtherEnd()
    {
        QFETCH(bool, fromB);
        GlobalConfiguration::instance()->setEventSelectionModel(0);
        const RatedCable rated = ratedCable();
        QVERIFY(!rated.first.id.isNull());
        QCOMPARE(rated.cable->phaseLength(Phase), 560.0);
        Task* task = taskWithEvents(rated.cable, {{100.0, 120e-12}});
        QVERIFY(task);
        if (fromB)
            task->setStationId(rated.cable->stationB()->id());
        QCOMPARE(task->measuredAtStationB(), fromB);
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(task);
        const Section hit = fromB ? rated.second : rated.first;
        const Section quiet = fromB ? rated.first : rated.second;
        QTRY_COMPARE_WITH_TIMEOUT(plot->charges(Phase, 2 + hit.position),
                                  QVector<double>{120e-12}, 20000);
        QVERIFY(plot->charges(Phase, 2 + quiet.position).isEmpty());
        QTRY_COMPARE(task->segmentEvaluation(Phase, hit.id), 0.6);
        QCOMPARE(task->segmentEvaluation(Phase, quiet.id), 0.2);

        // The plan is drawn from the measuring end: from station B its A end is termination B.
        QVERIFY(rated.cable->terminationA() && rated.cable->terminationB());
        const QUuid a = rated.cable->terminationA()->id();
        const QUuid b = rated.cable->terminationB()->id();
        QTRY_COMPARE(task->terminationAEvaluation(Phase, a), 0.2);
        QTRY_COMPARE(task->terminationBEvaluation(Phase, b), 0.2);
        plot->onStationAEvaluationChanged(0.8, Phase);
        QCOMPARE(task->terminationBEvaluation(Phase, b), fromB ? 0.8 : 0.2);
        QCOMPARE(task->terminationAEvaluation(Phase, a), fromB ? 0.2 : 0.8);
    }

    void closingTheViewStoresTheRatings()
    {
        GlobalConfiguration::instance()->setEventSelectionModel(0);
        const RatedCable rated = ratedCable();
        QVERIFY(!rated.first.id.isNull());
        Task* task = taskWithEvents(rated.cable, {{100.0, 950e-12}});
        QVERIFY(task);
        QVERIFY(task->save());
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(task);
        QTRY_COMPARE_WITH_TIMEOUT(task->segmentEvaluation(Phase, rated.first.id), 1.0, 20000);
        plot.reset();
        // What the view left in the task is what the store holds.
        QVERIFY(task->reload());
        QCOMPARE(task->segmentEvaluation(Phase, rated.first.id), 1.0);
        QCOMPARE(task->autoEvaluation(), Task::Tristate::Yes);
    }
};

CORVANE_GUI_TEST_MAIN(TestAdviceRatings)
#include "tst_adviceratings.moc"
