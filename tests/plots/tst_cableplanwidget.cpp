/*
 * Drives a CablePlanWidget through its public methods and checks the values and signals that come
 * back. Phases are made by addPhase, filled with setSegments, and clicked through
 * setSelectedPosition, which takes pixel positions in place of real mouse events. A spy counts
 * only what follows its creation, so where it is created is part of each expectation. Unit system
 * and style belong to the global configuration shared by the tests; init resets them, and a test
 * that needs other settings makes them before it builds its plan.
 */
#include "plots/cableplanwidget.h"

#include "core/globalconfiguration.h"

#include <QSignalSpy>
#include <QtTest>

#include "plottestmain.h"

using PlotComponents::PhaseViewModel;
using PlotComponents::SegmentViewModel;

namespace {

// Keeps the element ids outside the models so that signal arguments can be compared with them.
// Each object draws three new ids, so phases filled from different objects share none.
struct Ids
{
    QUuid first = QUuid::createUuid();
    QUuid joint = QUuid::createUuid();
    QUuid second = QUuid::createUuid();
};

// Elements 100, a joint, 50 (display length unit).
PhaseViewModel* addThreeElementPhase(CablePlanWidget& plan, int phaseId, const Ids& ids,
                                     qreal scale = 1.0)
{
    // The plan creates the phase and returns it; the caller only fills it. The scale stretches
    // both segments alike and leaves the joint at 0, so 3.0 gives a phase of 450 and 1000 / 150
    // one of 1000, with the joint still at two thirds.
    PhaseViewModel* phase = plan.addPhase(phaseId);
    phase->setSegments(
        {new SegmentViewModel(100 * scale, QStringLiteral("A"), Qt::red, ids.first),
         new SegmentViewModel(0, QString(), Qt::black, ids.joint),
         new SegmentViewModel(50 * scale, QStringLiteral("B"), Qt::blue, ids.second)});
    return phase;
}

} // namespace

class TestCablePlanWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row. Without it, the
    // feet or the colour-blind style set by one row would carry over into the next test.
    void init()
    {
        GlobalConfiguration::instance()->setUnitSystem(false);
        GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::DefaultStyle);
    }

    void emptyPlan()
    {
        CablePlanWidget plan;
        QVERIFY(plan.isEmpty());
        QCOMPARE(plan.phaseCount(), 0);
        QCOMPARE(plan.length(), 0.0);
        QVERIFY(plan.phaseList().isEmpty());
        QCOMPARE(plan.evaluationL1(), 0.0);
        QCOMPARE(plan.evaluationL2(), 0.0);
        QCOMPARE(plan.evaluationL3(), 0.0);
        QCOMPARE(plan.evaluationAll(), 0.0);
        QCOMPARE(plan.objectName(), QStringLiteral("CablePlanWidget"));
        QCOMPARE(plan.lengthUnit(), QStringLiteral("m"));
        // The lookup is by object name, which renderToImage() below relies on as well.
        QVERIFY(plan.findChild<QWidget*>(QStringLiteral("quickWidget")));
        QCOMPARE(plan.labelsVisible(), 1.0);
        // The setter takes a bool, while the property is read as a number: 1.0 for shown and 0.0
        // for hidden.
        plan.setLabelsVisible(false);
        QCOMPARE(plan.labelsVisible(), 0.0);
    }

    // Scenes and report code address these by index: their order is part of the interface.
    void metaObjectOrder()
    {
        const QMetaObject& mo = CablePlanWidget::staticMetaObject;
        // A property's index follows its place in the class declaration. Inserting or moving one
        // shifts the index of those after it, so a new property belongs at the end, both in the
        // class and in this list.
        const QStringList properties{"isAutoScale",
                                     "isEmpty",
                                     "isLengthVisible",
                                     "isPhaseLabelVisible",
                                     "isEvaluation",
                                     "isPhaseLabelInside",
                                     "showEvaConclusion",
                                     "conclusionEvaType",
                                     "phaseEvaType",
                                     "useSegmentDescriptionLabels",
                                     "mouseZoom",
                                     "simpleSheath",
                                     "labelsVisible",
                                     "length",
                                     "cuttingMode",
                                     "cableType",
                                     "lengthUnit",
                                     "phaseLabelAlignment",
                                     "phaseList",
                                     "phaseCount",
                                     "from",
                                     "to",
                                     "stationA",
                                     "stationB",
                                     "heightHint",
                                     "fontSize",
                                     "evaluationL1",
                                     "evaluationL2",
                                     "evaluationL3",
                                     "evaluationAll",
                                     "backgroundColor",
                                     "textColor"};
        // Subtracting the offset leaves out the properties inherited from the base classes. The
        // counts are compared first, so that an added or missing property fails here before the
        // names are compared one by one.
        QCOMPARE(mo.propertyCount() - mo.propertyOffset(), properties.size());
        for (int i = 0; i < properties.size(); ++i)
            QCOMPARE(QString(mo.property(mo.propertyOffset() + i).name()), properties.at(i));

        // Names count exactly as spelt, "Lable" included, since QML handlers and string-based
        // connections find a signal by its name.
        const QStringList signalNames{"isAutoScaleChanged",
                                      "isLengthVisibleChanged",
                                      "isPhaseLableInsideChanged",
                                      "isPhaseLableVisibleChanged",
                                      "cuttingModeChanged",
                                      "isEvaluationChanged",
                                      "showEvaConclusionChanged",
                                      "useSegmentDescriptionLabelsChanged",
                                      "mouseZoomChanged",
                                      "simpleSheathChanged",
                                      "heightHintChanged",
                                      "labelsVisibleChanged",
                                      "lengthChanged",
                                      "cableTypeChanged",
                                      "lengthUnitChanged",
                                      "phaseLabelAlignmentChanged",
                                      "phasesChanged",
                                      "phaseCountChanged",
                                      "fromChanged",
                                      "toChanged",
                                      "segmentCut",
                                      "segmentsCut",
                                      "segmentClicked",
                                      "segmentDoubleClicked",
                                      "stationClicked",
                                      "stationDoubleClicked",
                                      "fontSizeChanged",
                                      "evaluationL1Changed",
                                      "evaluationL2Changed",
                                      "evaluationL3Changed",
                                      "evaluationAllChanged",
                                      "conclusionEvaTypeChanged",
                                      "phaseEvaTypeChanged",
                                      "evaluationChangedByUser",
                                      "backgroundColorChanged",
                                      "textColorChanged"};
        QStringList declared;
        // The method table also holds slots and invokable methods, so only signals are collected,
        // in their order of declaration. A signal with a default argument would appear twice,
        // because moc adds an entry for the shorter call.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            if (mo.method(i).methodType() == QMetaMethod::Signal)
                declared << QString(mo.method(i).name());
        }
        QCOMPARE(declared, signalNames);
    }

    void meaningOfPhaseIdsOutsideTheThree()
    {
        CablePlanWidget plan;
        QSignalSpy countSpy(&plan, &CablePlanWidget::phaseCountChanged);
        Ids ids;
        // Scaled to 450 and rated 0.8, this phase would stand out in the plan's length and
        // evaluation if it were included there.
        PhaseViewModel* odd = addThreeElementPhase(plan, 7, ids, 3.0);
        odd->setSegmentEvaluation(0, 0.8);
        // An id outside 0 to 2 makes the plan non-empty and is counted while it is alone, but
        // phaseList, length and evaluationAll leave it out.
        QVERIFY(!plan.isEmpty());
        QCOMPARE(plan.phaseCount(), 1);
        QVERIFY(plan.phaseList().isEmpty());
        QCOMPARE(plan.length(), 0.0);
        QCOMPARE(plan.evaluationAll(), 0.0);

        addThreeElementPhase(plan, 0, Ids());
        plan.addPhase(1);
        plan.addPhase(2);
        // Phase 7 is still registered, yet the count is 3 and not 4 once the three regular phases
        // exist. The signal carries the same number.
        QCOMPARE(plan.phaseCount(), 3);
        QCOMPARE(countSpy.last().at(0).toInt(), 3);
        QCOMPARE(plan.length(), 150.0);
        QCOMPARE(plan.phaseList().size(), 3);
        QCOMPARE(plan.phaseList().first(), plan.phase(0));
    }

    void addingAPhaseTwice()
    {
        CablePlanWidget plan;
        PhaseViewModel* phase = plan.addPhase(1);
        QSignalSpy spy(&plan, &CablePlanWidget::phasesChanged);
        // The capture must exist before the second addPhase, whose message it is to catch.
        LogCapture log;
        // A repeated id gives back the existing phase, so pointers held by callers stay usable and
        // phasesChanged is not sent.
        QCOMPARE(plan.addPhase(1), phase);
        QCOMPARE(spy.count(), 0);
        QVERIFY(log.contains(QStringLiteral("[CablePlanWidget]: PhaseId 1 already contained!")));

        plan.clearPhases();
        QCOMPARE(spy.count(), 1);
        QVERIFY(plan.isEmpty());
        // Clearing a plan that is already empty changes nothing and sends nothing.
        plan.clearPhases();
        QCOMPARE(spy.count(), 1);
    }

    void visibilityChangesAreDebounced()
    {
        CablePlanWidget plan;
        PhaseViewModel* phase = plan.addPhase(0);
        QSignalSpy spy(&plan, &CablePlanWidget::phasesChanged);
        // No operation hides a phase; the owner's phase announces it.
        emit phase->isVisibleChanged(false);
        // Three announcements in a row must end in a single phasesChanged.
        emit phase->isVisibleChanged(true);
        emit phase->isVisibleChanged(false);
        // Nothing is sent directly from within the emit; the plan answers later, from the event
        // loop.
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(2000));
        // The wait above ends with the first signal. This further time gives a surplus second one
        // the chance to arrive and break the count.
        QTest::qWait(300);
        QCOMPARE(spy.count(), 1);
    }

    void setRange()
    {
        CablePlanWidget plan;
        LogCapture log;
        QSignalSpy fromSpy(&plan, &CablePlanWidget::fromChanged);
        // A range whose start exceeds its end is refused whole: no value changes, no signal is
        // sent, and a message is logged.
        plan.setRange(5, 3);
        QCOMPARE(fromSpy.count(), 0);
        QCOMPARE(plan.from(), 0.0);
        QCOMPARE(plan.to(), 0.0);
        QVERIFY(log.contains(QStringLiteral("greater than to")));

        plan.addPhase(0)->setSegments(
            {new SegmentViewModel(100, QString(), Qt::red, QUuid::createUuid())});
        QCOMPARE(plan.length(), 100.0);
        // Refused again, but now the plan has a length. While auto scale is on, the range read
        // back is the full one, 0 to 100.
        plan.setRange(5, 3);
        QCOMPARE(plan.from(), 0.0);
        QCOMPARE(plan.to(), 100.0);

        // One list for the three signals records their order as well as their values, which
        // separate spies could not show.
        QStringList order;
        connect(&plan, &CablePlanWidget::isAutoScaleChanged, this,
                [&order](bool on) { order << QStringLiteral("auto %1").arg(on); });
        connect(&plan, &CablePlanWidget::fromChanged, this,
                [&order](qreal v) { order << QStringLiteral("from %1").arg(v); });
        connect(&plan, &CablePlanWidget::toChanged, this,
                [&order](qreal v) { order << QStringLiteral("to %1").arg(v); });
        // This equals the range already in effect, so nothing is announced and auto scale stays
        // on.
        plan.setRange(0, 100);
        QVERIFY2(order.isEmpty(), qPrintable(order.join(',')));
        // Setting one end switches auto scale off. That is announced first, then both ends follow,
        // including from, whose value is still 0.
        plan.setTo(80);
        QCOMPARE(order, QStringList({"auto 0", "from 0", "to 80"}));

        order.clear();
        plan.autoScale();
        QVERIFY(plan.isAutoScale());
        // On the way back to auto scale the to signal carries 0, not the length of 100, and from
        // is not announced.
        QCOMPARE(order, QStringList({"auto 1", "to 0"}));
    }

    void selectedPositionSignals_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("idCount");
        // In mode 0 the number of clicks decides: one, two, or no signal at all for three. Shift
        // in mode 0 and Alt in mode 1 turn the click into a cut through several phases, which mode
        // 2 does without a modifier; mode 1 alone cuts one phase.
        QTest::newRow("click") << 0 << 1 << 0 << "clicked" << 1;
        QTest::newRow("double click") << 0 << 2 << 0 << "double" << 1;
        QTest::newRow("triple click") << 0 << 3 << 0 << "" << 0;
        // The flag is cast because a value must have exactly the type its column was declared
        // with.
        QTest::newRow("shift in mode 0") << 0 << 1 << int(Qt::ShiftModifier) << "cuts" << 2;
        QTest::newRow("alt in mode 1") << 1 << 1 << int(Qt::AltModifier) << "cuts" << 2;
        QTest::newRow("mode 1") << 1 << 1 << 0 << "cut" << 1;
        QTest::newRow("mode 2") << 2 << 1 << 0 << "cuts" << 2;
    }

    void selectedPositionSignals()
    {
        QFETCH(int, mode);
        QFETCH(int, clicks);
        QFETCH(int, modifiers);
        QFETCH(QString, signal);
        QFETCH(int, idCount);

        CablePlanWidget plan;
        Ids l1;
        Ids l2;
        // Both phases have the same layout but different ids, so an id in a signal tells which
        // phase it came from.
        addThreeElementPhase(plan, 0, l1);
        addThreeElementPhase(plan, 1, l2);
        plan.setCuttingMode(mode);
        QSignalSpy clicked(&plan, &CablePlanWidget::segmentClicked);
        QSignalSpy doubled(&plan, &CablePlanWidget::segmentDoubleClicked);
        QSignalSpy cut(&plan, &CablePlanWidget::segmentCut);
        QSignalSpy cuts(&plan, &CablePlanWidget::segmentsCut);

        // 60 of 300 px on a 150 m phase: 30 m, in the first segment of both phases.
        plan.setSelectedPosition(1, 60, 300, 6, clicks, modifiers);
        // Each of the four signals is checked in every row, so a click that sends a second,
        // unexpected signal fails too.
        QCOMPARE(clicked.count(), signal == "clicked" ? 1 : 0);
        QCOMPARE(doubled.count(), signal == "double" ? 1 : 0);
        QCOMPARE(cut.count(), signal == "cut" ? 1 : 0);
        QCOMPARE(cuts.count(), signal == "cuts" ? 1 : 0);
        if (signal == "clicked")
            QCOMPARE(clicked.first().at(0).value<QUuid>(), l2.first);
        if (signal == "cut") {
            // 60 / 300 of 150 m is 30 m, and the id is that of the clicked phase 1.
            QCOMPARE(cut.first().at(0).toReal(), 30.0);
            QCOMPARE(cut.first().at(1).value<QUuid>(), l2.first);
        }
        if (signal == "cuts") {
            QCOMPARE(cuts.first().at(0).toReal(), 30.0);
            const auto ids = cuts.first().at(1).value<QList<QUuid>>();
            QCOMPARE(ids.size(), idCount);
            // The cut reaches phase 0 as well, although phase 1 was clicked, and the ids come in
            // phase order.
            QCOMPARE(ids, QList<QUuid>({l1.first, l2.first}));
        }
    }

    void cutPositionIsInMetres_data()
    {
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("metres");
        // A position past the bar is held at its end: 1000 px on a 300 px bar cuts at 150 m, not
        // at 500 m. A position that is not a number counts as the start.
        QTest::newRow("beyond the bar") << false << 1000.0 << 150.0;
        QTest::newRow("not a number") << false << qQNaN() << 0.0;
        QTest::newRow("feet, whole phase") << true << 300.0 << 1000.0 / 3.2808399;
    }

    void cutPositionIsInMetres()
    {
        QFETCH(bool, imperial);
        QFETCH(double, position);
        QFETCH(double, metres);
        // Set before the plan is built, as the plan's length unit is checked right after
        // construction.
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        CablePlanWidget plan;
        QCOMPARE(plan.lengthUnit(), imperial ? QStringLiteral("ft") : QStringLiteral("m"));
        // 1000 ft shown when imperial: the owner hands lengths in the display unit.
        addThreeElementPhase(plan, 0, Ids(), imperial ? 1000.0 / 150.0 : 1.0);
        plan.setCuttingMode(1);
        QSignalSpy cut(&plan, &CablePlanWidget::segmentCut);
        plan.setSelectedPosition(0, position, 300, 6, 1, 0);
        // The cut is sent in every row, so an unusable position is corrected and does not cancel
        // it.
        QCOMPARE(cut.count(), 1);
        // An absolute tolerance, since one row expects 0, where a relative comparison would allow
        // no deviation.
        QVERIFY(qAbs(cut.first().at(0).toReal() - metres) < 1e-9);
        // Checks the result against the known length of 1000 ft, independently of the factor in
        // the table. That factor is rounded, hence the wider tolerance.
        if (imperial)
            QVERIFY(qAbs(cut.first().at(0).toReal() - 304.8) < 1e-3);
    }

    void selectedPositionOnNothing()
    {
        CablePlanWidget plan;
        plan.addPhase(0);
        QSignalSpy clicked(&plan, &CablePlanWidget::segmentClicked);
        // A phase without length has no scale to turn pixels into a position, so the click is
        // dropped, like one on an id that was never added.
        plan.setSelectedPosition(0, 10, 300, 6, 1, 0); // length 0
        plan.setSelectedPosition(2, 10, 300, 6, 1, 0); // not registered
        QCOMPARE(clicked.count(), 0);
        addThreeElementPhase(plan, 1, Ids());
        // 200 px is 100 m, exactly on the joint, and it is reported like a segment.
        plan.setSelectedPosition(1, 200, 300, 6, 1, 0); // joint, which has an id
        // Near the end no element is hit, but the signal is still sent, with a null id. Receivers
        // must be ready for that, as the last check shows.
        plan.setSelectedPosition(1, 299, 300, 6, 1, 0); // no element
        QCOMPARE(clicked.count(), 2);
        QVERIFY(!clicked.at(0).at(0).value<QUuid>().isNull());
        QVERIFY(clicked.at(1).at(0).value<QUuid>().isNull());
    }

    void evaluationsTakeTheLargest()
    {
        CablePlanWidget plan;
        PhaseViewModel* phase = addThreeElementPhase(plan, 1, Ids());
        QSignalSpy l2(&plan, &CablePlanWidget::evaluationL2Changed);
        QSignalSpy all(&plan, &CablePlanWidget::evaluationAllChanged);

        // Each level of the plan is the largest value among the two stations and the phase of that
        // level; evaluationAll is the largest of the levels.
        plan.stationA()->setEvaluationL2(0.4);
        QCOMPARE(plan.evaluationL2(), 0.4);
        plan.stationB()->setEvaluationL1(0.6); // L2 of station B falls back to it
        QCOMPARE(plan.evaluationL2(), 0.6);
        QCOMPARE(plan.evaluationL3(), 0.6);
        // Phase id 1 is L2, so L1 stays at the 0.6 of station B while L2 and the overall value
        // rise to 0.8.
        phase->setSegmentEvaluation(2, 0.8);
        QCOMPARE(plan.evaluationL2(), 0.8);
        QCOMPARE(plan.evaluationL1(), 0.6);
        QCOMPARE(plan.evaluationAll(), 0.8);
        // The signals carry the changed value; readers re-read the property.
        QCOMPARE(l2.count(), 2);
        // Only station A's 0.4 and the segment's 0.8 were announced for L2. The rise to 0.6
        // through the fallback of station B sent no L2 signal, so the value alone shows it.
        QCOMPARE(l2.first().at(0).toReal(), 0.4);
        // The overall value rose three times, to 0.4, 0.6 and 0.8, and each step was announced.
        QCOMPARE(all.count(), 3);

        QSignalSpy byUser(&plan, &CablePlanWidget::evaluationChangedByUser);
        // Only passes on that the user made a change; no evaluation needs to differ for the signal
        // to be sent.
        plan.userChangedEvaluation();
        QCOMPARE(byUser.count(), 1);
    }

    void selection()
    {
        CablePlanWidget plan;
        PhaseViewModel* l1 = addThreeElementPhase(plan, 0, Ids());
        PhaseViewModel* l2 = addThreeElementPhase(plan, 1, Ids());
        // Positions are lengths along the phase: 20 lies in the first segment and 120 in the last.
        // With false as the last argument, the selection in the other phase is kept.
        plan.selectSegment(0, 20, false);
        plan.selectSegment(1, 120, false);
        QVERIFY(l1->elements().at(0)->isSelected());
        QVERIFY(l2->elements().at(2)->isSelected());
        // With true, the earlier selection is cleared in both phases before the new segment is
        // selected, so the one in phase 0 goes too.
        plan.selectSegment(1, 20, true);
        QVERIFY(!l1->elements().at(0)->isSelected());
        QVERIFY(l2->elements().at(0)->isSelected());
        QVERIFY(!l2->elements().at(2)->isSelected());
    }

    void colourCorrection_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // Outputs are written as #AARRGGBB, so a plain name comes back as a full code even when
        // the colour stays the same.
        QTest::newRow("default style") << 0 << "red"
                                       << "#ffff0000";
        // In the rows of style 1 the red and blue parts change places while green stays: ff0000
        // becomes 0000ff and ffff00 becomes 00ffff. White has equal parts and is unchanged.
        QTest::newRow("colour-blind red") << 1 << "red"
                                          << "#ff0000ff";
        QTest::newRow("colour-blind yellow") << 1 << "#ffff00"
                                             << "#ff00ffff";
        QTest::newRow("colour-blind white") << 1 << "white"
                                            << "#ffffffff";
    }

    void colourCorrection()
    {
        QFETCH(int, style);
        QFETCH(QString, input);
        // The style is global, so the plan takes no argument for it; init puts the default back
        // before the next row.
        GlobalConfiguration::instance()->setStyleSheetType(
            static_cast<GlobalConfiguration::Stylesheets>(style));
        CablePlanWidget plan;
        QTEST(plan.colorCorrection(input), "output");
    }

    void iconsAndTexts()
    {
        CablePlanWidget plan;
        // The icon is chosen by the evaluation value: 0.8 gives the red one, and 0.0, the value of
        // an unrated plan, the white one.
        QCOMPARE(plan.getEvaIcon(0.8, 4),
                 QStringLiteral("qrc:///icons/100x100/rhombus-100-red.png"));
        QCOMPARE(plan.getEvaIcon(0.0, 4),
                 QStringLiteral("qrc:///icons/100x100/rhombus-100-white.png"));
        QCOMPARE(plan.getEvaDescription(1), QStringLiteral("Inconspicuous"));
        QCOMPARE(plan.getEvaDescription(4), QStringLiteral("Defective"));
        // A number outside the known grades falls back to the text for no rating.
        QCOMPARE(plan.getEvaDescription(7), QStringLiteral("Not rated"));
        QCOMPARE(plan.conclusionEvaType(), 4);
        QCOMPARE(plan.phaseEvaType(), 4);
    }

    void renderToImage()
    {
        CablePlanWidget plan;
        plan.addPhase(0)->setSegments(
            {new SegmentViewModel(100, QString(), QColor(200, 0, 0), QUuid::createUuid())});
        // Created before rendering, because renderToImage itself moves the phase labels inside,
        // and that must be announced once.
        QSignalSpy inside(&plan, &CablePlanWidget::isPhaseLableInsideChanged);
        const QImage image = plan.renderToImage(1600);
        // Rendered also when the widget was never shown: the segment crosses the middle.
        bool segmentDrawn = false;
        // Column 800 is the middle of the 1600 px width. One pixel of exactly the segment's colour
        // is enough, so the test does not depend on the height at which the bar is drawn.
        for (int y = 0; y < image.height(); ++y)
            segmentDrawn = segmentDrawn || image.pixelColor(800, y) == QColor(200, 0, 0);
        QVERIFY(segmentDrawn);
        // Only the width is passed in; the height of 367 is worked out by the plan.
        QCOMPARE(image.size(), QSize(1600, 367));
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        // Both the label setting and the size of the inner widget keep the values used for the
        // image after the call returns.
        QVERIFY(plan.isPhaseLabelInside());
        QCOMPARE(inside.count(), 1);
        QCOMPARE(plan.findChild<QWidget*>(QStringLiteral("quickWidget"))->size(), QSize(1600, 367));
    }

    void minimumSizeHint()
    {
        CablePlanWidget plan;
        QSignalSpy spy(&plan, &CablePlanWidget::heightHintChanged);
        plan.setHeightHint(123.6);
        // The same hint again must not send a second signal.
        plan.setHeightHint(123.6);
        QCOMPARE(spy.count(), 1);
        // The hint is rounded to whole pixels: 123.6 becomes 124, where cutting off the fraction
        // would give 123.
        QCOMPARE(plan.minimumSizeHint().height(), 124);
    }
};

// The moc output included below belongs to the test class above and has to follow its declaration.
CORVANE_PLOT_TEST_MAIN(TestCablePlanWidget)
#include "tst_cableplanwidget.moc"
