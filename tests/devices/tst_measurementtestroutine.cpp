// The automatic test routine driven the way the measuring screen drives it, with short timers.

#include "devices/measurementtestroutine.h"
#include "viewmodels/measuringviewmodel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Plays runs of the automatic test routine against a real view model, with waits of a few
// milliseconds. Starting the routine makes it request a measurement; Screen answers by switching
// measuring on and later off, and the routine then reports a kind to save and moves the model to
// its next state until it is back at 0. Two tests cut such a run short, and two do without Screen
// and feed in charge amplitudes and step numbers directly. The model is declared before the
// routine that points to it, so it outlives the routine.
TestRoutine fiveSteps()
{
    return TestRoutine(QStringLiteral("Five"),
                       {TestRoutineStep(0.5, 10, 20, 30), TestRoutineStep(1.0, 11, 21, 31),
                        TestRoutineStep(1.5, 12, 22, 32), TestRoutineStep(2.0, 13, 23, 33),
                        TestRoutineStep(1.7, 14, 24, 34)});
}

// Plays the measuring screen: every requested measurement runs for a while and then ends.
struct Screen
{
    // The lambdas capture this, so a Screen has to stay where it was built; its QObject member
    // already rules out copying. For a step to count as done, runMs must exceed the routine's
    // start guard, as 15 ms does against 5 ms in the full run.
    Screen(MeasurementTestRoutine& routine, MeasuringViewModel& model, int runMs)
    {
        QObject::connect(&routine, &MeasurementTestRoutine::startTestroutineMeasurement, &context,
                         [&routine, runMs]() {
                             routine.setMeasuring(true);
                             // The routine is the timer's context object, so a shot still pending
                             // when the routine is destroyed is dropped.
                             QTimer::singleShot(runMs, &routine,
                                                [&routine]() { routine.setMeasuring(false); });
                         });
        QObject::connect(&routine, &MeasurementTestRoutine::saveTestroutineMeasurement, &context,
                         [this](int kind) { saved.append(kind); });
        QObject::connect(&model, &MeasuringViewModel::isRoutineStateChanged, &context,
                         [this](int state) { states.append(state); });
    }

    // Receiver of the three connections: its destruction ends them, so no signal reaches the lists
    // once the Screen is gone.
    QObject context;
    QList<int> saved;
    QList<int> states;
};

} // namespace

class TestMeasurementTestRoutine : public QObject
{
    Q_OBJECT

private slots:
    void runsEveryStateOfTheMode_data();
    void runsEveryStateOfTheMode();
    void abortedMeasurementEndsTheRoutine();
    void shortMeasurementDoesNotAdvance();
    void thresholdAndInceptionStep();
    void stepListsPerState();
};

void TestMeasurementTestRoutine::runsEveryStateOfTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<int>>("saved");
    // States 1 to 4 save the kinds 6, 7, 4 and 5 in that order, so a kind cannot be computed from
    // the state number.
    QTest::newRow("DAC positive") << 0 << QList<int>{1, 2, 3, 4, 0} << QList<int>{6, 7, 4, 5};
    QTest::newRow("DAC positive withstand")
        << 8 << QList<int>{1, 2, 3, 4, 0} << QList<int>{6, 7, 4, 5};
    // Mode 5 goes from state 3 straight back to 0, so there is no fourth save and kind 5 does not
    // occur.
    QTest::newRow("VLF CR test") << 5 << QList<int>{1, 2, 3, 0} << QList<int>{6, 7, 4};
}

void TestMeasurementTestRoutine::runsEveryStateOfTheMode()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, saved);
    MeasuringViewModel model;
    MeasurementTestRoutine routine(&model);
    routine.setIntervals(5, 5, 5, 5);
    routine.setTestRoutine(fiveSteps());
    model.setOperationMode(mode);
    QCOMPARE(model.lastTestOperationMode(), mode);
    Screen screen(routine, model, 15);
    routine.startRoutine();
    // Spins the event loop until the lists match, which is what lets the timers fire at all.
    QTRY_COMPARE(screen.states, states);
    QCOMPARE(screen.saved, saved);
    QVERIFY(model.isRoutineCompleted());
    QTest::qWait(50);
    QCOMPARE(screen.states, states); // nothing starts again
}

void TestMeasurementTestRoutine::abortedMeasurementEndsTheRoutine()
{
    MeasuringViewModel model;
    MeasurementTestRoutine routine(&model);
    routine.setIntervals(5, 5, 5, 5);
    model.setOperationMode(0);
    // Ten seconds keep Screen's own timer out of the way, so the calls below are what ends a
    // recording.
    Screen screen(routine, model, 10000);
    routine.startRoutine();
    // The disturbance level ends normally, once its start guard has run out: the end is
    // reported until the routine takes it (saves the step), however late the guard's timer
    // comes. Reported again after that, it would be a second end of the same recording.
    QTRY_VERIFY([&] {
        if (!screen.saved.isEmpty())
            return true;
        routine.setMeasuring(false);
        return false;
    }());
    QTRY_COMPARE(model.routineState(), 2);
    // The compares that follow do not wait, so the routine has to react within the emit: step
    // saved, state back to 0, run not marked as completed.
    emit model.measurementFinished(false);
    QCOMPARE(screen.saved, QList<int>({6, 7}));
    QCOMPARE(model.routineState(), 0);
    QVERIFY(!model.isRoutineCompleted());
    // Longer than the 5 ms intervals, so a timer left running by the aborted step would show up as
    // a state change.
    QTest::qWait(30);
    QCOMPARE(model.routineState(), 0);
}

void TestMeasurementTestRoutine::shortMeasurementDoesNotAdvance()
{
    // The start guard outlasts the measurement, which ends as soon as it started.
    MeasuringViewModel model;
    MeasurementTestRoutine routine(&model);
    routine.setIntervals(10000, 5, 5, 5);
    model.setOperationMode(0);
    Screen screen(routine, model, 100000);
    routine.startRoutine();
    routine.setMeasuring(false);
    QTest::qWait(40);
    QCOMPARE(model.routineState(), 1);
    QVERIFY(screen.saved.isEmpty());
    // Stopping is what saves here: the list is empty before and holds kind 6 right after, so a
    // step cut off in state 1 is still kept.
    routine.stopRoutine();
    QCOMPARE(screen.saved, QList<int>({6}));
    QCOMPARE(model.routineState(), 0);
    QTest::qWait(30);
    QCOMPARE(model.routineState(), 0);
}

void TestMeasurementTestRoutine::thresholdAndInceptionStep()
{
    MeasuringViewModel model;
    MeasurementTestRoutine routine(&model);
    model.setRoutineState(1);
    // Amplitudes of zero or below leave the threshold at 0; the 2.0 that follows raises it to 3.0.
    routine.onChargeAmplitude(0.0);
    routine.onChargeAmplitude(-1.0);
    QCOMPARE(routine.chargeThreshold(), 0.0);
    routine.onChargeAmplitude(2.0);
    QCOMPARE(routine.chargeThreshold(), 3.0);

    model.setRoutineState(2);
    routine.onStepCounter(1.9);
    routine.onChargeAmplitude(3.0); // not above the threshold
    QCOMPARE(routine.inceptionStep(), 0);
    // The first amplitude above 3.0 arrives while the counter is at 2, so 2 becomes the inception
    // step. The 9.0 at step 3 comes too late to move it.
    routine.onStepCounter(2.0);
    routine.onChargeAmplitude(4.0);
    QCOMPARE(routine.inceptionStep(), 2);
    routine.onStepCounter(3.0);
    routine.onChargeAmplitude(9.0);
    QCOMPARE(routine.inceptionStep(), 2);

    model.setRoutineState(0);
    // In state 0 an amplitude sets nothing and both values read 0, so the next run does not
    // inherit the last result.
    routine.onChargeAmplitude(1.0);
    QCOMPARE(routine.inceptionStep(), 0);
    QCOMPARE(routine.chargeThreshold(), 0.0);
}

void TestMeasurementTestRoutine::stepListsPerState()
{
    using Steps = QList<MeasurementTestRoutine::StepPair>;
    MeasuringViewModel model;
    MeasurementTestRoutine routine(&model);
    routine.setTestRoutine(fiveSteps());
    model.setOperationMode(0);
    QCOMPARE(routine.stepListForState(2).size(), 5);
    // A pair holds the count first, the reverse of the TestRoutineStep arguments: (0.5, 10, ...)
    // becomes (10, 0.5).
    QCOMPARE(routine.stepListForState(2).first(), MeasurementTestRoutine::StepPair(10, 0.5));
    // 2.0 is the largest leading value of the five steps but not the last, which is 1.7; taking
    // the last entry would fail here.
    QCOMPARE(routine.stepListForState(4), Steps({{1, 2.0}}));
    QCOMPARE(routine.stepListForState(3), Steps({{1, 2.0}})); // no inception step
    QVERIFY(routine.stepListForState(1).isEmpty());

    // Passing through state 0 clears the previous inception step. Since the first hit is kept, the
    // second call would otherwise still see step 3. The threshold is then 0, so an amplitude of
    // 1.0 is enough.
    auto inceptionAt = [&](int step) {
        model.setRoutineState(0);
        routine.onChargeAmplitude(0.0);
        model.setRoutineState(2);
        routine.onStepCounter(step);
        routine.onChargeAmplitude(1.0);
        return routine.stepListForState(3);
    };
    // Steps count from 1, so step 3 picks the third entry, 1.5. Step 6 lies past the five entries
    // and falls back to 2.0, as without an inception step.
    QCOMPARE(inceptionAt(3), Steps({{1, 1.5}}));
    QCOMPARE(inceptionAt(6), Steps({{1, 2.0}}));

    model.setOperationMode(3);
    QCOMPARE(model.lastTestOperationMode(), 3);
    QCOMPARE(routine.adjustStepList(routine.stepListForState(2)).first().first, 22);
    model.setOperationMode(0);
    QCOMPARE(routine.adjustStepList(routine.stepListForState(2)).first().first, 10);
    QVERIFY(routine.adjustStepList({}).isEmpty());
}

// The guiless main still creates a QCoreApplication, which the timers and waits need.
QTEST_GUILESS_MAIN(TestMeasurementTestRoutine)
#include "tst_measurementtestroutine.moc"
