// The calibration curve of the TDR plot: which calibration a phase shows, when the curve is
// announced, its inversion against the selected event and its alignment with an event.

#include "plotscreentestsupport.h"

#include "ui/plotscreens/calibrationcurveviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QtTest>

namespace {

// Drives a CalibrationCurveViewModel through its task, phase, visibility and event flags, and
// checks the curve model it builds and the signals it sends. A fixture supplies a measurement with
// an event and a PD channel; the model opens views on these, and the tests push points or events
// into the same views. Keys and cursors arrive through queued work, so tests wait for them before
// using a key.
constexpr int AllPhases = 1000;
// The measurement kind that counts as a calibration here; the same fixture with kind 7 leaves the
// curve model empty.
constexpr int CalibrationByLength = 2;

} // namespace

class TestCalibrationCurveViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void aPhaseWithoutItsOwnCalibrationShowsThatOfAllPhases()
    {
        // Zero length registers no cable, and the channels belong to all phases only, so phase 2
        // has no calibration of its own.
        TdrDataFixture fixture(0.0, 0.0, CalibrationByLength, AllPhases);
        CalibrationCurveViewModel model;
        model.setTask(fixture.task.get());
        QSignalSpy added(&model, &CalibrationCurveViewModel::addCurve);
        model.setPhase(2);
        QVERIFY(model.curveModel());
        QTRY_VERIFY(!model.curveModel()->keys().isEmpty());
        // The curve model reports the phase it fell back to, not the requested 2.
        QCOMPARE(model.curveModel()->phase(), AllPhases);
        const int key = model.firstKey();
        QVERIFY(model.hasCurve(key));
        // The views' own reads of the stored channels finish first; a read that lands later
        // would replace what the test hands them.
        settle();
        fixture.setPd({QPointF(0, 1e-9), QPointF(1e-6, -2e-9)});
        QTRY_VERIFY(added.contains(QVariantList{key}));
    }

    void aTaskWithoutCalibrationLeavesTheCurveModelEmpty()
    {
        TdrDataFixture fixture(0.0, 0.0, 7, AllPhases);
        CalibrationCurveViewModel model;
        model.setTask(fixture.task.get());
        model.setPhase(0);
        // Lets pending work finish first; otherwise the empty key list could merely mean that the
        // keys had not come yet.
        settle();
        QVERIFY(model.curveModel()->keys().isEmpty());
        QCOMPARE(model.firstKey(), -1);
    }

    void withoutTaskNothingIsBuilt()
    {
        CalibrationCurveViewModel model;
        // The capture has to exist before setPhase, which logs the message.
        LogCapture log;
        model.setPhase(0);
        QVERIFY(!model.curveModel());
        QVERIFY(log.contains(QStringLiteral("Task is null.")));
        // Queries without a curve model answer empty.
        QCOMPARE(model.firstKey(), -1);
        QVERIFY(model.boundingRect(0).isNull());
        QVERIFY(!model.calibrationCursor(0));
        QVERIFY(model.curvePoints(0).isEmpty());
    }

    void showingTwiceAnnouncesTheCurveOnce()
    {
        // Without a task there is no curve model, so this tests the visibility switch alone: a
        // repeated show is not announced again.
        CalibrationCurveViewModel model;
        QSignalSpy added(&model, &CalibrationCurveViewModel::addCurve);
        QSignalSpy removed(&model, &CalibrationCurveViewModel::removeCurve);
        // Hiding without a curve model says nothing.
        model.setCurveVisible(false);
        model.setCurveVisible(true);
        model.setCurveVisible(true);
        QCOMPARE(added.count(), 1);
        // No curve exists, so the signal carries -1, the same value firstKey() gives.
        QCOMPARE(added.first().first().toInt(), -1);
        model.setCurveVisible(false);
        // Covers both hides, the one before the first show and the one after it.
        QCOMPARE(removed.count(), 0);
    }

    void theCurveIsNegatedWhenTheFlagsDiffer_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("calibration");
        QTest::addColumn<bool>("inverted");
        // Inverted is the exclusive or of the two flags: two set flags cancel out and leave the
        // curve as it is.
        QTest::newRow("both false") << false << false << false;
        QTest::newRow("both true") << true << true << false;
        QTest::newRow("selected only") << true << false << true;
        QTest::newRow("calibration only") << false << true << true;
    }

    void theCurveIsNegatedWhenTheFlagsDiffer()
    {
        QFETCH(bool, selected);
        QFETCH(bool, calibration);
        QFETCH(bool, inverted);
        TdrDataFixture fixture(0.0, 0.0, CalibrationByLength, AllPhases);
        CalibrationCurveViewModel model;
        model.setTask(fixture.task.get());
        model.setPhase(0);
        QTRY_VERIFY(model.firstKey() >= 0);
        model.setCurveVisible(true);
        model.setSelectedEventFlag(selected);
        model.setCalibrationEventFlag(calibration);
        // The returned points are dropped; what counts is the inversion found in the views'
        // configuration after the points were asked for.
        model.curvePoints(model.firstKey());
        const auto views = viewsOf<ChannelView>(fixture.measurement, fixture.pd);
        // An empty list would let the loop below pass without comparing anything.
        QVERIFY(!views.isEmpty());
        for (const auto& view : views)
            QCOMPARE(view->viewConfig().inverted, inverted);
    }

    void aligningMovesThePulseOntoTheEvent()
    {
        TdrDataFixture fixture(0.0, 0.0, CalibrationByLength, AllPhases);
        CalibrationCurveViewModel model;
        model.setTask(fixture.task.get());
        model.setPhase(0);
        QTRY_VERIFY(model.firstKey() >= 0);
        const int key = model.firstKey();
        settle();
        // The event's first pulse lies at 2 µs and its second at 6 µs; the alignment below works
        // from the first.
        fixture.setEvents({tdrEvent(3, fixture.events, AllPhases, 2e-6, 6e-6)});
        // The cursor follows the events with a delay, and aligning needs it.
        QTRY_VERIFY(model.calibrationCursor(key));
        TdrPlotViewModel* curve = model.curveModel();
        const Timespan before = curve->viewTimespan();

        // A negative event time is refused and the visible span stays as it was.
        model.alignToEvent(-1e-6, key, 1e-6, 10e-6);
        QCOMPARE(curve->viewTimespan(), before);

        model.alignToEvent(50e-6, key, 1e-6, 10e-6);
        // The span begins 1 µs ahead of the pulse at 2 µs and is 10 µs long, so it runs from 1 to
        // 11 µs. The offset carries the pulse to the event: 50 - 2 = 48 µs.
        QCOMPARE(curve->viewTimespan(), Timespan(1e-6, 11e-6));
        QVERIFY(qAbs(curve->timeOffset() - 48e-6) < 1e-12);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestCalibrationCurveViewModel)
#include "tst_calibrationcurveviewmodel.moc"
