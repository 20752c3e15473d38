/*
 * Checks the geometry, hit testing, selection, label colour and evaluation rules of the phase,
 * segment and station models directly, without the widget that shows them. Elements enter a
 * PhaseViewModel through setSegments, which makes the phase their parent; their relative positions
 * are read after refreshDisplayData, while segmentIndex and selectPosition are called without it.
 * Functions ending in _data fill a table, and Qt Test runs the function of the same stem once per
 * row, so the two names must stay paired. The tests share no objects and do not depend on their
 * order.
 */
#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"

#include <QSignalSpy>
#include <QtTest>

#include "plottestmain.h"

using PlotComponents::PhaseViewModel;
using PlotComponents::SegmentViewModel;
using PlotComponents::StationViewModel;

namespace {

// A phase of a 100 m segment, a joint and a 50 m segment.
QList<SegmentViewModel*> threeElements()
{
    // The elements are created without a parent, so they must be handed to a phase, which then
    // owns them. The middle one has length 0 and is the element the tests expect to be a joint.
    return {new SegmentViewModel(100, QStringLiteral("A"), Qt::red, QUuid::createUuid()),
            new SegmentViewModel(0, QString(), Qt::black, QUuid::createUuid()),
            new SegmentViewModel(50, QStringLiteral("B"), Qt::blue, QUuid::createUuid())};
}

} // namespace

class TestCablePlanViewModels : public QObject
{
    Q_OBJECT

private slots:
    void lengthsAndFractions()
    {
        PhaseViewModel phase(0);
        phase.setSegments(threeElements());
        // Brings x and width up to date as fractions of the phase length: the first segment gets
        // 100 / 150 = 2/3, the joint starts there with width 0, and the last one takes the
        // remaining 1/3.
        phase.refreshDisplayData();

        QCOMPARE(phase.length(), 150.0);
        QCOMPARE(phase.segmentCount(), 3);
        QCOMPARE(phase.segmentObjects().size(), 2);
        QCOMPARE(phase.jointObjects().size(), 1);
        const QList<SegmentViewModel*>& e = phase.elements();
        QCOMPARE(e[0]->x(), 0.0);
        QCOMPARE(e[0]->width(), 2.0 / 3.0);
        QCOMPARE(e[1]->x(), 2.0 / 3.0);
        QCOMPARE(e[1]->width(), 0.0);
        QCOMPARE(e[2]->x(), 2.0 / 3.0);
        QVERIFY(qFuzzyCompare(e[2]->width(), 1.0 / 3.0));
        QVERIFY(e[1]->isJoint());
        QCOMPARE(e[0]->parent(), &phase);
    }

    void displayRangeClipsText_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("textX");
        QTest::addColumn<double>("textWidth");
        QTest::addColumn<bool>("clipped");
        // The text area is the range cut to 0..1, so 0.8..1.4 leaves 0.8 with width 0.2. A partial
        // overlap does not count as clipped; only a range wholly outside does, and its text sits
        // at the nearer edge with width 0.
        QTest::newRow("inside") << 0.2 << 0.5 << 0.2 << 0.3 << false;
        QTest::newRow("overlaps the end") << 0.8 << 1.4 << 0.8 << 0.2 << false;
        QTest::newRow("left of the range") << -0.5 << -0.1 << 0.0 << 0.0 << true;
        QTest::newRow("right of the range") << 1.2 << 1.5 << 1.0 << 0.0 << true;
    }

    void displayRangeClipsText()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        SegmentViewModel segment(10, QString(), Qt::red, QUuid());
        segment.setDisplayRange(start, end);
        // The segment's own x keeps the value given, even below 0 or above 1; only the text
        // position is cut.
        QCOMPARE(segment.x(), start);
        QTEST(segment.textX(), "textX");
        QFETCH(double, textWidth);
        // An absolute tolerance, because a relative one demands an exact match in the rows that
        // expect 0.
        QVERIFY(qAbs(segment.textWidth() - textWidth) < 1e-12);
        QTEST(segment.textClipped(), "clipped");
    }

    void segmentIndexByPixel_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("index");
        // On a bar of 300 px each metre takes 2 px, so the joint is centred on 200. With a joint
        // width of 6 it covers about 197 to 203, which puts 196 and 204 just outside it. The same
        // half width of 3 px is kept free at the end, hence -1 for 298.
        QTest::newRow("first segment") << 196.0 << 0;
        QTest::newRow("joint") << 200.0 << 1;
        QTest::newRow("second segment") << 204.0 << 2;
        QTest::newRow("half a joint before the end") << 298.0 << -1;
        QTest::newRow("start") << 0.0 << -1;
        QTest::newRow("left of the start") << -20.0 << -1;
        QTest::newRow("not a number") << qQNaN() << -1;
    }

    void segmentIndexByPixel()
    {
        QFETCH(double, position);
        QFETCH(int, index);
        PhaseViewModel phase(0);
        phase.setSegments(threeElements());
        QCOMPARE(phase.segmentIndex(position, 300, 6), index);
        QObject* element = phase.segment(position, 300, 6);
        // segment() must agree with segmentIndex(): the element at that index, or null for -1. The
        // list is not read for -1, as at() needs a valid index.
        QCOMPARE(element, index < 0 ? nullptr : phase.elements().at(index));
    }

    void zeroLengthPhase()
    {
        PhaseViewModel phase(1);
        phase.setSegments({new SegmentViewModel(0, QString(), Qt::red, QUuid::createUuid()),
                           new SegmentViewModel(0, QString(), Qt::red, QUuid::createUuid())});
        phase.refreshDisplayData();
        // With a total length of 0 no fraction can be computed; the display values must come out
        // as 0 and not as NaN.
        for (SegmentViewModel* element : phase.elements()) {
            QCOMPARE(element->x(), 0.0);
            QCOMPARE(element->width(), 0.0);
        }
        for (double position : {-1.0, 0.0, 1.0, 150.0, 300.0})
            QCOMPARE(phase.segmentIndex(position, 300, 6), -1);
    }

    void setSegmentsIgnoresKnownElements()
    {
        PhaseViewModel phase(0);
        QList<SegmentViewModel*> elements = threeElements();
        phase.setSegments(elements);
        QSignalSpy lengthSpy(&phase, &PhaseViewModel::lengthChanged);
        QSignalSpy segmentsSpy(&phase, &PhaseViewModel::segmentsChanged);
        // A known element and a null pointer are both skipped, and the call adds to the phase
        // instead of replacing its content, so three elements remain. Both signals are still sent
        // once, as is segmentsChanged for the empty list below.
        phase.setSegments({elements[0], nullptr});
        QCOMPARE(phase.segmentCount(), 3);
        QCOMPARE(phase.length(), 150.0);
        QCOMPARE(lengthSpy.count(), 1);
        QCOMPARE(segmentsSpy.count(), 1);
        phase.setSegments({});
        QCOMPARE(segmentsSpy.count(), 2);
    }

    void labelColourByLightness_data()
    {
        QTest::addColumn<double>("lightness");
        QTest::addColumn<QColor>("label");
        // The limit 0.6 itself still belongs to the white label; black starts above it.
        QTest::newRow("0.6") << 0.6 << QColor(Qt::white);
        QTest::newRow("0.61") << 0.61 << QColor(Qt::black);
        QTest::newRow("black") << 0.0 << QColor(Qt::white);
    }

    void labelColourByLightness()
    {
        QFETCH(double, lightness);
        const QColor color = QColor::fromHslF(0.3, 0.5, lightness);
        SegmentViewModel segment(10, QString(), color, QUuid());
        QTEST(segment.labelColor(), "label");
    }

    void evaluationsReachThePhase()
    {
        PhaseViewModel phase(0);
        phase.setSegments(threeElements());
        QSignalSpy spy(&phase, &PhaseViewModel::evaluationChanged);
        phase.setSegmentEvaluation(1, 0.6);
        // Valid indexes are 0 to 2, so 3 and -1 are ignored. Had either been accepted, the phase
        // would report 0.8 instead of 0.6.
        phase.setSegmentEvaluation(3, 0.8);
        phase.setSegmentEvaluation(-1, 0.8);
        QCOMPARE(phase.evaluation(), 0.6);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toReal(), 0.6);
        QCOMPARE(spy.at(0).at(1).value<QUuid>(), phase.elements().at(1)->id());
        // Setting the value an element already has sends no second signal.
        phase.setSegmentEvaluation(1, 0.6);
        QCOMPARE(spy.count(), 1);
    }

    void stationFallsBackToL1()
    {
        StationViewModel station;
        QSignalSpy l1(&station, &StationViewModel::evaluationL1Changed);
        QSignalSpy l2(&station, &StationViewModel::evaluationL2Changed);
        QSignalSpy any(&station, &StationViewModel::evaluationChanged);
        station.setEvaluationL1(0.4);
        QCOMPARE(station.evaluationL1(), 0.4);
        // L2 and L3 have no value of their own yet and therefore return that of L1. Only the L1
        // signal and the general one are sent, the latter with phase index 0 as its second
        // argument.
        QCOMPARE(station.evaluationL2(), 0.4);
        QCOMPARE(station.evaluationL3(), 0.4);
        QCOMPARE(l1.count(), 1);
        QCOMPARE(any.count(), 1);
        QCOMPARE(any.at(0).at(1).toInt(), 0);

        // An explicit 0.0 ends the fallback for L2 but is not announced by a signal. L3 keeps
        // following L1.
        station.setEvaluationL2(0.0);
        QCOMPARE(l2.count(), 0);
        QCOMPARE(any.count(), 1);
        QCOMPARE(station.evaluationL2(), 0.0);
        QCOMPARE(station.evaluationL3(), 0.4);

        station.setPhaseEvaluation(2, 0.8);
        QCOMPARE(station.evaluation(2), 0.8);
        QCOMPARE(any.count(), 2);
    }

    void selectPosition()
    {
        PhaseViewModel phase(0);
        phase.setSegments(threeElements());
        const QList<SegmentViewModel*>& e = phase.elements();
        e[1]->setSelected(true);
        // Positions here are lengths, not pixels. 100 is the border of both segments, so both are
        // selected; 120 lies only in the second, and the first is deselected.
        phase.selectPosition(100);
        QVERIFY(e[0]->isSelected());
        QVERIFY(e[2]->isSelected());
        QVERIFY(e[1]->isSelected()); // joints are left as they are
        phase.selectPosition(120);
        QVERIFY(!e[0]->isSelected());
        QVERIFY(e[2]->isSelected());
        // Unlike selectPosition, this resets the joint too.
        phase.clearSelection();
        for (SegmentViewModel* element : e)
            QVERIFY(!element->isSelected());
    }
};

// The class is declared in a source file, so the moc output included below is needed for its
// meta-object to be built.
CORVANE_PLOT_TEST_MAIN(TestCablePlanViewModels)
#include "tst_cableplanviewmodels.moc"
