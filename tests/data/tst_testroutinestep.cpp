/*
 * Checks that a step hands out its four values with their types, and that steps and step lists
 * behave as values: changing a copy leaves the source alone. Step lists reach a routine through
 * its constructor or setSteps() and come back through steps(). The tests share no state and can
 * run in any order.
 */
#include "data/testroutinestep.h"
#include "devices/testroutine.h"

#include <QtTest>

class TestTestRoutineStep : public QObject
{
    Q_OBJECT

private slots:
    void valuesKeepTheirTypes()
    {
        const TestRoutineStep step(1.7, 3, 0, -2);
        QCOMPARE(step.value(0).userType(), int(QMetaType::Double));
        QCOMPARE(step.value(0).toDouble(), 1.7);
        // Index 0 holds the double; 1 to 3 have to stay int, also where the value is 0.
        for (int index = 1; index <= 3; ++index)
            QCOMPARE(step.value(index).userType(), int(QMetaType::Int));
        QCOMPARE(step.value(1).toInt(), 3);
        QCOMPARE(step.value(3).toInt(), -2);
        // One past either end gives an invalid QVariant instead of an access out of bounds.
        QVERIFY(!step.value(4).isValid());
        QVERIFY(!step.value(-1).isValid());
    }

    void copiedStepListsChangeIndependently()
    {
        const QVector<TestRoutineStep> original{TestRoutineStep(1.7, 3, 0, 0),
                                                TestRoutineStep(0, 0, 0, 0)};
        QVector<TestRoutineStep> copy = original;
        copy[1] = TestRoutineStep(2.5, -1, 4, 5);
        copy.append(TestRoutineStep(3.0, 1, 1, 1));
        QCOMPARE(original.size(), 2);
        QCOMPARE(original.at(1).value(0).toDouble(), 0.0);
        QCOMPARE(original.at(1).value(1).toInt(), 0);
        QCOMPARE(copy.at(1).value(1).toInt(), -1);
        QCOMPARE(original.at(0).value(0).toDouble(), 1.7);
        QCOMPARE(original.at(0).value(1).toInt(), 3);
    }

    void routineCopiesSteps()
    {
        TestRoutine routine(QStringLiteral("R"), {TestRoutineStep(1.0, 1, 1, 1)});
        QVector<TestRoutineStep> steps = routine.steps();
        // Changes the local list; the routine takes it over with setSteps() below.
        steps[0] = TestRoutineStep(2.0, 0, 0, 0);
        QCOMPARE(routine.steps().at(0).value(0).toDouble(), 1.0);
        routine.setSteps(steps);
        routine.setName(QStringLiteral("S"));
        QCOMPARE(routine.steps().at(0).value(0).toDouble(), 2.0);
        QCOMPARE(routine.name(), QStringLiteral("S"));
    }
};

QTEST_GUILESS_MAIN(TestTestRoutineStep)
#include "tst_testroutinestep.moc"
