// Phase and cable evaluation of a task from its rating and its cable's terminations and
// segments, and the removal of values of segments the cable no longer has.

#include "../core/coretestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "db/cableentity.h"
#include "db/stationentity.h"
#include "db/taskentity.h"
#include "devices/task.h"

#include "cables/entities/rating.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

// One cable, with a segment in each of three phases, two terminations and a station B, is
// registered once with the program's cable manager. Each test then puts a task of its own on the
// stack and ties it to the cable by id alone, and the task finds the cable's parts through that
// manager. The tests write values under known and unknown element ids and compare what the task
// makes of them.
class TestTaskEvaluation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The device manager refuses to start without its plugin folder next to the program.
        QVERIFY(QDir().mkpath(QCoreApplication::applicationDirPath() +
                              QStringLiteral("/plugins/devices")));
        QVERIFY(CoreContext::instance()->init());
        Db::CableEntity cable;
        cable.setId(QUuid::createUuid());
        Db::StationEntity station(m_stationB);
        cable.setStationB(station);
        cable.setTerminationAId(m_terminationA);
        cable.setTerminationBId(m_terminationB);
        // The array index is the phase, so m_segments[2] is the only segment of phase 2.
        for (int phase = 0; phase < 3; ++phase) {
            m_segments[phase] = QUuid::createUuid();
            cable.createSegment(phase, m_segments[phase]);
        }
        QVERIFY(CoreContext::instance()->cableManager()->registerCable(cable));
        m_cableId = cable.id();
    }

    // Each result is the largest value, but at least 0. In the first row phase 0 has 1.0 and 1.0,
    // giving 1.0, and the cable takes 3.0 from phase 2. In the second row the largest value is
    // -1.0, yet the result is 0. Unset values, given as NaN, do not count, so in the last row
    // phase 0 gives 0 and the cable 2.0.
    void evaluation_data()
    {
        QTest::addColumn<QList<double>>("segmentValues");
        QTest::addColumn<double>("terminationA0");
        QTest::addColumn<double>("phase0");
        QTest::addColumn<double>("cable");
        QTest::newRow("phase 2 worst") << QList<double>{1.0, 1.0, 3.0} << 1.0 << 1.0 << 3.0;
        QTest::newRow("all negative") << QList<double>{-1.0, -2.0, -1.0} << -3.0 << 0.0 << 0.0;
        QTest::newRow("termination decides") << QList<double>{1.0, 0.0, 0.0} << 2.5 << 2.5 << 2.5;
        QTest::newRow("unset values")
            << QList<double>{qQNaN(), qQNaN(), 2.0} << qQNaN() << 0.0 << 2.0;
    }

    void evaluation()
    {
        QFETCH(QList<double>, segmentValues);
        QFETCH(double, terminationA0);
        QFETCH(double, phase0);
        QFETCH(double, cable);
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setCableId(m_cableId);
        Task task(entity, nullptr);
        for (int phase = 0; phase < 3; ++phase)
            task.setSegmentEvaluation(phase, m_segments[phase], segmentValues.at(phase));
        task.setTerminationAEvaluation(0, m_terminationA, terminationA0);
        // A value under an id the cable does not have plays no part.
        task.setSegmentEvaluation(0, QUuid::createUuid(), 9.0);
        QCOMPARE(task.phaseEvaluation(0), phase0);
        QCOMPARE(task.cableEvaluation(), cable);
    }

    void setCableLinksOnlyKnownCables()
    {
        Db::TaskEntity entity(QUuid::createUuid());
        Task task(entity, nullptr);
        QSignalSpy idChanged(&task, &Task::cableIdChanged);
        QVERIFY(!task.setCable(QUuid()));
        QVERIFY(!task.setCable(QUuid::createUuid()));
        QVERIFY(task.cableId().isNull());
        QVERIFY(task.setCable(m_cableId));
        // The change made through the task shows in the local entity, so the two share their data.
        // Linking a known cable this way does not emit cableIdChanged.
        QCOMPARE(entity.cableId(), m_cableId);
        QCOMPARE(idChanged.count(), 0);
    }

    void measuringEnd()
    {
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setCableId(m_cableId);
        Task task(entity, nullptr);
        QVERIFY(!task.isMeasuredAtStationB());
        task.setStationId(m_stationB);
        QVERIFY(task.isMeasuredAtStationB());
        // The station id is still that of station B, but with an unknown cable there is no end to
        // compare it with. The task is then invalid as well.
        task.setCableId(QUuid::createUuid());
        QVERIFY(!task.isMeasuredAtStationB());
        QVERIFY(!task.isValid());
    }

    // Values of elements the cable no longer has go, whether they are kept under a segment or
    // under a cable end; the values of the cable's own segments and terminations stay.
    void staleValuesAreRemoved()
    {
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setCableId(m_cableId);
        Task task(entity, nullptr);
        // The gone ids are used for one segment, an end B and an end A, spread over phases 1 and
        // 2, so that each kind of key is covered.
        const QUuid goneSegment = QUuid::createUuid();
        const QUuid goneTermination = QUuid::createUuid();
        task.setSegmentEvaluation(1, m_segments[1], 1.0);
        task.setSegmentEvaluation(1, goneSegment, 4.0);
        task.setTerminationAEvaluation(1, m_terminationA, 2.0);
        task.setTerminationBEvaluation(1, goneTermination, 3.0);
        task.setTerminationBEvaluation(0, m_terminationB, 1.5);
        task.setTerminationAEvaluation(2, goneTermination, 5.0);
        task.setSegmentEvaluation(2, m_segments[2], 0.5);

        task.removeStaleEvaluations();

        const Db::RatingEntity& rating = task.rating();
        // Whole maps are compared, so a stale key left behind fails the test just as a lost value
        // does.
        QCOMPARE(rating.valuesOfPhase(0),
                 (QMap<QString, double>{{Db::RatingEntity::terminationBKey(m_terminationB), 1.5}}));
        QCOMPARE(rating.valuesOfPhase(1),
                 (QMap<QString, double>{{Db::RatingEntity::segmentKey(m_segments[1]), 1.0},
                                        {Db::RatingEntity::terminationAKey(m_terminationA), 2.0}}));
        QCOMPARE(rating.valuesOfPhase(2),
                 (QMap<QString, double>{{Db::RatingEntity::segmentKey(m_segments[2]), 0.5}}));
        // What is left decides the evaluation: the gone termination's 5.0 no longer counts.
        QCOMPARE(rating.rating()->summary(-1), 2.0);
        QCOMPARE(task.cableEvaluation(), 2.0);
    }

private:
    QUuid m_cableId;
    // These ids are made with the test object, before initTestCase() builds the cable from them;
    // the segment ids are filled in there.
    QUuid m_stationB = QUuid::createUuid();
    QUuid m_terminationA = QUuid::createUuid();
    QUuid m_terminationB = QUuid::createUuid();
    QUuid m_segments[3];
};

CORVANE_TEST_MAIN_WITH(QApplication, TestTaskEvaluation)
#include "tst_taskevaluation.moc"
