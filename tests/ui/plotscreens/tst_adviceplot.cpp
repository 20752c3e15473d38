// The rating view: ratings from thresholds, a phase without events, the old-cable thresholds,
// saving the task at the end and a task that is gone first.

#include "plotscreentestsupport.h"

#include "cables/segment.h"
#include "cables/terminator.h"
#include "core/globalconfiguration.h"
#include "ui/plotscreens/adviceplot.h"
#include "workertestcase.h"

#include <QApplication>
#include <QtTest>

#include <memory>

namespace {

// Checks how AdvicePlot turns charges into ratings and how it reads and writes the task it is
// given. Thresholds go into the shared GlobalConfiguration under a fresh type id; a test then
// either asks the plot for a rating directly or hands it a task and reads the evaluations back
// from that task. A plot with a living task tries to save it when it is destroyed, so the order in
// which plot and task end matters here.
const QList<QPointF> NewThresholds{{0, 20e-12}, {1, 80e-12}, {2, 300e-12}, {3, 900e-12}};
// Each limit is ten times its counterpart above, so one charge tells the two sets apart: 120 pC
// exceeds two of the new limits and none of these.
const QList<QPointF> AgedThresholds{{0, 200e-12}, {1, 800e-12}, {2, 3000e-12}, {3, 9000e-12}};

} // namespace

// Tests that give the plot a task hold the plot in a unique_ptr, so that they choose the moment of
// its destruction, and with it the save attempt.
class TestAdvicePlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and data row. The configuration is one instance
    // for the whole program, so thresholds left in it would carry over into the next test.
    void cleanup()
    {
        finishQueuedJobs();
        GlobalConfiguration::instance()->resetEvaluationClasses();
    }

    void ratingByThresholds_data()
    {
        QTest::addColumn<double>("charge");
        QTest::addColumn<double>("rating");
        // The rating starts at 0.2 and rises by 0.2 for each exceeded threshold: 120 pC exceeds 20
        // and 80 pC, which gives 0.6, and 950 pC exceeds all four, which gives 1.0.
        QTest::newRow("15 pC, none exceeded") << 15e-12 << 0.2;
        // A charge equal to a threshold does not exceed it; 80 pC therefore counts only the 20 pC
        // limit and rates 0.4.
        QTest::newRow("20 pC equals the first") << 20e-12 << 0.2;
        QTest::newRow("80 pC equals the second") << 80e-12 << 0.4;
        QTest::newRow("120 pC") << 120e-12 << 0.6;
        QTest::newRow("950 pC") << 950e-12 << 1.0;
    }

    void ratingByThresholds()
    {
        QFETCH(double, charge);
        QFETCH(double, rating);
        const QUuid type = QUuid::createUuid();
        // Stored under the aged flag, since the plot below has no task to say how old the cable is
        // and rates by the aged set.
        GlobalConfiguration::instance()->setEvaluationClasses(type, NewThresholds, true);
        AdvicePlot plot;
        QVERIFY(qAbs(plot.ratingOf(charge, type) - rating) < 1e-12);
    }

    void undefinedOldCableFlagUsesAgedThresholds()
    {
        PlotFixture fixture;
        fixture.task->setCableId(registerCable(100.0, 1.6e8)->id());
        fixture.task->setOldCable(Task::Tristate::Undecided);
        const QUuid type = QUuid::createUuid();
        GlobalConfiguration::instance()->setEvaluationClasses(type, NewThresholds, false);
        GlobalConfiguration::instance()->setEvaluationClasses(type, AgedThresholds, true);
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(fixture.task.get());
        // 120 pC exceeds no aged threshold.
        QVERIFY(qAbs(plot->ratingOf(120e-12, type) - 0.2) < 1e-12);
        // The plot is not given the task again: ratingOf has to follow the task's current flag. By
        // the new limits the same 120 pC now rates 0.6.
        fixture.task->setOldCable(Task::Tristate::No);
        QVERIFY(qAbs(plot->ratingOf(120e-12, type) - 0.6) < 1e-12);
        // Both messages come from the save attempt in the plot's destructor, so they must be
        // registered before the reset. Qt Test also fails the test if an expected message never
        // arrives, which makes these lines a check that the save was tried.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't save task")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Datasource is 0")));
        plot.reset();
    }

    void phaseWithoutEventsRatesZero()
    {
        PlotFixture fixture;
        Cable* cable = registerCable(100.0, 1.6e8);
        fixture.task->setCableId(cable->id());
        Segment* segment = cable->segments(CablePhase).first();
        // Starts from a value other than zero, so that the 0.0 awaited below can only come from
        // the plot.
        fixture.task->setSegmentEvaluation(CablePhase, segment->id(), 0.8);
        fixture.task->setAutoEvaluation(Task::Tristate::Undecided);
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(fixture.task.get());
        // Setting the task has already turned Undecided into Yes; unlike the segment's rating,
        // this needs no waiting.
        QCOMPARE(fixture.task->autoEvaluation(), Task::Tristate::Yes);
        // The plan reports its changes queued.
        QTRY_COMPARE(fixture.task->segmentEvaluation(CablePhase, segment->id()), 0.0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't save task")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Datasource is 0")));
        plot.reset();
    }

    void mirroredPlanWritesTheOtherTermination()
    {
        PlotFixture fixture;
        Cable* cable = registerCable(100.0, 1.6e8);
        fixture.task->setCableId(cable->id());
        // With automatic rating off, the values compared below are those the two station handlers
        // write.
        fixture.task->setAutoEvaluation(Task::Tristate::No);
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(fixture.task.get());
        // A cable without a termination object gives a null id.
        const QUuid a = cable->terminationA() ? cable->terminationA()->id() : QUuid();
        const QUuid b = cable->terminationB() ? cable->terminationB()->id() : QUuid();
        // Mirrored, the plan's A end stands for termination B: 0.6 reported for A lands on B, and
        // 0.4 reported for B lands on A. Once mirroring is off, 0.8 for A replaces that 0.4 on
        // termination A.
        plot->setPlanMirrored(true);
        plot->onStationAEvaluationChanged(0.6, CablePhase);
        QCOMPARE(fixture.task->terminationBEvaluation(CablePhase, b), 0.6);
        plot->onStationBEvaluationChanged(0.4, CablePhase);
        QCOMPARE(fixture.task->terminationAEvaluation(CablePhase, a), 0.4);
        plot->setPlanMirrored(false);
        plot->onStationAEvaluationChanged(0.8, CablePhase);
        QCOMPARE(fixture.task->terminationAEvaluation(CablePhase, a), 0.8);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't save task")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Datasource is 0")));
        plot.reset();
    }

    void taskGoneBeforeTheView()
    {
        // The fixture is on the heap too, so that the task can end before the plot, the reverse of
        // the other tests.
        auto fixture = std::make_unique<PlotFixture>();
        fixture->task->setCableId(registerCable(100.0, 1.6e8)->id());
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(fixture->task.get());
        fixture.reset();
        // Nothing is saved and nothing logged: the task is not touched.
        plot.reset();
    }

    void operatorEditsSwitchAutomaticRatingOff()
    {
        PlotFixture fixture;
        fixture.task->setCableId(registerCable(100.0, 1.6e8)->id());
        auto plot = std::make_unique<AdvicePlot>();
        plot->setTask(fixture.task.get());
        // The plot is never shown, so isVisible() would be false for any child; isHidden() tells
        // whether this widget itself was hidden.
        QVERIFY(plot->findChild<QWidget*>(QStringLiteral("noEvaluationwidget"))->isHidden());
        // An edit by hand turns automatic rating off, and the button then turns it on again.
        plot->onEvaluationChangedByUser();
        QCOMPARE(fixture.task->autoEvaluation(), Task::Tristate::No);
        plot->onAutoEvaluationButtonClicked();
        QCOMPARE(fixture.task->autoEvaluation(), Task::Tristate::Yes);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't save task")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Datasource is 0")));
        plot.reset();
    }
};

// The test object is made after the QApplication, which the widgets in its tests need.
CORVANE_PLOT_SCREEN_TEST_MAIN(TestAdvicePlot)

#include "tst_adviceplot.moc"
