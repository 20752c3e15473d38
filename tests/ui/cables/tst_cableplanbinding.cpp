// The cable plan bound to a cable of the program's database: empty cables, the delayed
// rebuild, clicks and cuts turned into signals about segments and joints, evaluations from the
// hosts, image export and its failure, and the QML scene loading without a warning.

#include "cablescreenfixture.h"

#include "cables/cable.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"
#include "ui/cables/cableplan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace CableScreens;

namespace {

// Filled from two sources: the message handler while the tests run, and the logger's entries in
// cleanupTestCase, which then requires the list to be empty.
QStringList g_qmlWarnings;
// What qInstallMessageHandler returned at the start; messages are passed on to it and
// cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps a message when it is above debug and info level and its text mentions QML or a .qml file.
// Kept or not, the message still goes on to the previous handler, so the test's normal output
// stays complete.
void collectQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (text.contains(QLatin1String(".qml")) || text.contains(QLatin1String("QML"))))
        g_qmlWarnings.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Counts strongly red pixels one by one. The number means little alone, since the drawing may hold
// red of its own; evaluationColoursInThePicture compares two pictures.
int reddish(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += (c.red() > 200 && c.green() < 60 && c.blue() < 60) ? 1 : 0;
        }
    }
    return count;
}

// What a printed plan shows, read from the picture alone: the strips (bands of rows that are
// mostly not paper white) and, along each strip, its sections (runs of one colour wider than a
// joint or the phase's name). A strip is read along its row with the fewest changes of colour,
// where no section name is written over it.
struct Section
{
    // First and last column of the run, both included: 10 to 14 is a width of 5.
    int from = 0;
    int to = 0;
    QColor colour;
    int width() const { return to - from + 1; }
};

struct Strip
{
    int top = 0;
    int bottom = 0;
    // The row along which the sections' colours are read, chosen in stripsOf between top and
    // bottom.
    int row = 0;
    int from = 0; // the strip's first and last column, without the station lines
    int to = 0;
    QVector<Section> sections;
};

bool isPaper(const QColor& colour)
{
    return colorsClose(colour, Qt::white, 40);
}

// Compares each pixel with its left neighbour, so a row of one even colour gives 0 and each edge
// of a letter or section adds to the count. stripsOf uses it to find a row free of writing.
int colourChanges(const QImage& image, int y)
{
    int changes = 0;
    for (int x = 1; x < image.width(); ++x)
        changes += colorsClose(image.pixelColor(x - 1, y), image.pixelColor(x, y), 24) ? 0 : 1;
    return changes;
}

// Works in three passes: bands of painted rows first, then the columns of the station lines, then
// the colour runs inside each band. The later passes depend on the earlier ones, because the runs
// leave out the station columns.
QVector<Strip> stripsOf(const QImage& image)
{
    QVector<Strip> strips;
    for (int y = 0; y < image.height(); ++y) {
        int painted = 0;
        for (int x = 0; x < image.width(); ++x)
            painted += isPaper(image.pixelColor(x, y)) ? 0 : 1;
        // Integer arithmetic: at a width of 1200 a row needs more than 720 painted pixels. Station
        // lines alone paint too few columns to turn a paper row into a strip.
        const bool inStrip = painted > image.width() * 6 / 10;
        // A strip grows only by the row directly below it. With rows 10 to 12 painted, row 13
        // extends the strip, while a painted row 15 after a paper row 14 starts a new one.
        if (inStrip && (strips.isEmpty() || strips.last().bottom != y - 1))
            strips.append(Strip{y, y, 0, 0, 0, {}});
        else if (inStrip)
            strips.last().bottom = y;
    }
    // The station lines run down the whole picture, beside the strips.
    QVector<bool> stationLine(image.width(), true);
    // A column stays marked only if no row in it is paper; the inner loop stops at the first paper
    // pixel. This relies on paper above, below or between the strips, or the strips' own columns
    // would be marked too.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height() && stationLine[x]; ++y)
            stationLine[x] = !isPaper(image.pixelColor(x, y));
    }
    for (Strip& strip : strips) {
        // Inside the strip's outline.
        const int margin = (strip.bottom - strip.top) / 10 + 1;
        // For a strip of rows 20 to 79 the margin is 59 / 10 + 1 = 6, so rows 26 to 73 are
        // candidates. The strict comparison keeps the topmost row among equals.
        strip.row = strip.top + margin;
        for (int y = strip.row; y <= strip.bottom - margin; ++y) {
            if (colourChanges(image, y) < colourChanges(image, strip.row))
                strip.row = y;
        }
        QVector<Section> runs;
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, strip.row);
            // A skipped column also ends the current run, because the next painted column no
            // longer follows the run's last one.
            if (stationLine[x] || isPaper(colour))
                continue;
            // Compares with the neighbouring pixel and not with the run's first colour, so a soft
            // gradient stays one run. The colour stored for the run is that of its first column.
            if (!runs.isEmpty() && runs.last().to == x - 1 &&
                colorsClose(image.pixelColor(x - 1, strip.row), colour, 24))
                runs.last().to = x;
            else
                runs.append(Section{x, x, colour});
        }
        // Taken from all runs before the narrow ones are dropped, so the positions of joints are
        // measured against the strip's whole extent.
        strip.from = runs.isEmpty() ? 0 : runs.first().from;
        strip.to = runs.isEmpty() ? 0 : runs.last().to;
        for (const Section& run : qAsConst(runs)) {
            // With a span of 1000 columns a run must be wider than 50 to count as a section.
            if (run.width() > (strip.to - strip.from) / 20)
                strip.sections.append(run);
        }
    }
    return strips;
}

// Turns the strips into text for failure messages, so a failed comparison shows what was read from
// the picture.
QString describe(const QVector<Strip>& strips)
{
    QStringList lines;
    for (const Strip& strip : strips) {
        QStringList sections;
        for (const Section& section : strip.sections)
            sections.append(QStringLiteral("%1..%2 %3")
                                .arg(section.from)
                                .arg(section.to)
                                .arg(section.colour.name()));
        // Each arg() fills the lowest marker left, not the next one in the text. The row belongs
        // to %6 and therefore has to be passed last, after the sections.
        lines.append(QStringLiteral("rows %1..%2 (read along %6), columns %3..%4: %5")
                         .arg(strip.top)
                         .arg(strip.bottom)
                         .arg(strip.from)
                         .arg(strip.to)
                         .arg(sections.join(QStringLiteral(", ")))
                         .arg(strip.row));
    }
    return lines.join(QLatin1Char('\n'));
}

// Binds a plan to one cable the way the tests need it: the cable is set on the detail model before
// the plan receives that model. The cable is held by pointer, so the tests create it before the
// screen and it outlives the screen.
struct PlanScreen
{
    explicit PlanScreen(Cable* cable)
    {
        detail.setCable(cable, false);
        plan.resize(1200, 300);
        plan.setModel(&detail);
    }
    // Declared before the plan so that it is destroyed after it; the plan is never left with a
    // model that is already gone.
    CableDetailViewModel detail;
    CablePlan plan;

    // Phases count from 0, so L1 is phase 0. A rebuild replaces the phase objects, so ask again
    // after one instead of keeping the pointer.
    PlotComponents::PhaseViewModel* phase(int id) const { return plan.planWidget()->phase(id); }
};

} // namespace

class TestCablePlanBinding : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase runs before the others, cleanupTestCase
    // after them, and a slot ending in _data supplies the rows for the test of the same name.
    void initTestCase();
    void cleanupTestCase();
    void emptyCableShowsEmptyPlan();
    void drawsPhasesAndStations();
    void burstRebuildsOnceAfterLastChange();
    void theSceneSeesARebuildOnceAndWhole();
    void cutPositionsAreLimitedToTheSegment_data();
    void cutPositionsAreLimitedToTheSegment();
    void jointClickIsOnlyAJointClick();
    void selectionFromOutside();
    void revertedEvaluationCountsFromTheOtherEnd();
    void rebuildDropsSegmentEvaluations();
    void stationEvaluationsFollowTheDrawnSide();
    void secondModelEmitsOncePerChange();
    void renderImageWritesThePicture();
    void renderImageReportsFailure();
    void evaluationColoursInThePicture();

private:
    ViewModelFixture::ProgramDatabase m_database;
    // Set in initTestCase and read in cleanupTestCase; it collects what is logged by all tests in
    // between.
    RecordingEngine* m_log = nullptr;
};

void TestCablePlanBinding::initTestCase()
{
    // Installed before anything else, so messages from starting the database are seen as well.
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    m_log = installRecordingEngine();
    // A failed check in initTestCase keeps the test functions from running, so they can rely on
    // the database and the catalogue's cable type.
    QVERIFY(m_database.start());
    QVERIFY(catalogue().xlpeType);
}

void TestCablePlanBinding::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    // The plan widget hands the scene's warnings and load errors to the logger.
    for (const auto& entry : m_log->entries()) {
        // Entries may have fewer than two parts; value() then gives an empty string, which matches
        // neither condition below.
        QStringList parts;
        for (const QVariant& part : entry.second)
            parts.append(part.toString());
        if (parts.value(0) == QLatin1String("[CablePlanWidget]:") &&
            parts.value(1).startsWith(QLatin1Char('[')))
            g_qmlWarnings.append(parts.join(QLatin1Char(' ')));
    }
    // A QML warning fails the run here, at the end, and not in the test that caused it; the joined
    // text is the hint to its origin.
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
}

// A cable without phases still has its stations: the plan names them, but shows no phases and no
// length.
void TestCablePlanBinding::emptyCableShowsEmptyPlan()
{
    FixtureCable made = makeCable(2, {});
    PlanScreen screen(made.cable);
    QVERIFY(screen.plan.planWidget()->phases().isEmpty());
    QVERIFY(child<QLabel>(&screen.plan, "cableLengthLabel")->text().isEmpty());
    QCOMPARE(child<QLabel>(&screen.plan, "stationALabel")->text(), QStringLiteral("Nordhafen"));
}

void TestCablePlanBinding::drawsPhasesAndStations()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QCOMPARE(screen.plan.planWidget()->phases().size(), 3);
    // L1 is "X120 J P80 J X200": sections at the even indexes 0, 2 and 4, joints at 1 and 3.
    // Joints are elements too, with length 0, so the total is 120 + 80 + 200 = 400 m.
    QCOMPARE(screen.phase(0)->segmentCount(), 5);
    QCOMPARE(screen.phase(0)->elements().at(2)->label(), catalogue().pilcType->name());
    QCOMPARE(screen.phase(0)->elements().at(1)->length(), 0.0);
    QCOMPARE(child<QLabel>(&screen.plan, "cableLengthLabel")->text(),
             QStringLiteral("Cable length: 400 m"));
    QCOMPARE(screen.plan.planWidget()->stationA()->name(), QStringLiteral("Nordhafen"));
    QCOMPARE(screen.plan.planWidget()->stationB()->name(), QStringLiteral("Suedpark"));
    QVERIFY(screen.plan.planWidget()->isPhaseLabelVisible());
    screen.plan.setReverted(true);
    QCOMPARE(child<QLabel>(&screen.plan, "stationALabel")->text(), QStringLiteral("Suedpark"));
    // Reversed drawing puts the cable's last element first; the ids stay those of the cable.
    QCOMPARE(screen.phase(0)->elements().first()->id(), made.phases[0].last());

    // The station pictures the host asked for go with the cable and come back with the next one.
    auto* picture = child<QLabel>(&screen.plan, "stationAImageLabel");
    // The plan is never shown on screen, where isVisible() would be false throughout;
    // isVisibleTo() tells whether the label would appear with its parent.
    QVERIFY(!picture->isVisibleTo(&screen.plan));
    screen.plan.setStationImagesVisible(true);
    QVERIFY(picture->isVisibleTo(&screen.plan));
    screen.plan.setModel(nullptr);
    QVERIFY(!picture->isVisibleTo(&screen.plan));
    QVERIFY(screen.plan.planWidget()->phases().isEmpty());
    QVERIFY(screen.plan.planWidget()->stationA()->name().isEmpty());
    screen.plan.setModel(&screen.detail);
    QVERIFY(picture->isVisibleTo(&screen.plan));
    QCOMPARE(screen.plan.planWidget()->phases().size(), 3);
}

void TestCablePlanBinding::burstRebuildsOnceAfterLastChange()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy rebuilt(screen.plan.planWidget(), &CablePlanWidget::phasesChanged);
    // Becomes null when the phase object is destroyed, which is how the test notices that the
    // rebuild has replaced it.
    QPointer<PlotComponents::PhaseViewModel> before = screen.phase(0);
    // Each notice follows a change of the first section's length.
    const QUuid section = made.phases[0].first();
    // Writes the new length into a copy of the entity, hands it back to the cable, then sends the
    // notice by hand.
    auto change = [&](double length) {
        Db::CableEntity entity = made.cable->entity();
        entity.segment(section).setLength(length);
        made.cable->setEntity(entity);
        emit screen.detail.cableViewModel()->cableChanged();
    };
    QElapsedTimer burst;
    burst.start();
    change(121.0);
    QTest::qWait(40);
    change(122.0);
    QTest::qWait(40);
    QElapsedTimer sinceLast;
    change(123.0);
    sinceLast.start();
    // The burst must fit within the delay for the single rebuild to be expected.
    if (burst.elapsed() >= 200)
        QSKIP("The machine stalled during the burst of changes");
    // Still the old object: none of the three changes has caused a rebuild at once.
    QVERIFY(before);
    QTRY_VERIFY(!before);
    // The delay has to run from the last change. Counted from the first, the rebuild would come at
    // least 80 ms sooner, because of the two waits of 40 ms.
    QVERIFY2(sinceLast.elapsed() >= 240, qPrintable(QString::number(sinceLast.elapsed())));
    // One rebuild may raise the signal more than once, so the count is noted and must not grow
    // during a further wait longer than the delay.
    const int afterOne = rebuilt.count();
    QVERIFY(afterOne > 0);
    QTest::qWait(350);
    QCOMPARE(rebuilt.count(), afterOne);
    QVERIFY(screen.phase(0));
    QCOMPARE(screen.phase(0)->elements().first()->length(), 123.0);
}

// The scene makes its items anew for every change of the phase list: a rebuild reaches it once,
// with every phase and its segments in place.
void TestCablePlanBinding::theSceneSeesARebuildOnceAndWhole()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    CablePlanWidget* widget = screen.plan.planWidget();
    QStringList seen;
    // Records at each signal what a listener would find at that moment, so a half-filled list
    // would show up as an extra or shorter entry.
    connect(widget, &CablePlanWidget::phasesChanged, this, [&] {
        QStringList phases;
        for (QObject* object : widget->phaseList()) {
            auto* phase = qobject_cast<PlotComponents::PhaseViewModel*>(object);
            phases << QString::number(phase->segmentCount());
        }
        seen << phases.join(QLatin1Char(' '));
    });
    Db::CableEntity entity = made.cable->entity();
    entity.segment(made.phases[1].first()).setLength(150.0);
    made.cable->setEntity(entity);
    // Called directly, this rebuilds without the delay: the results are checked on the next lines
    // without waiting.
    screen.plan.onCableChanged(true);
    // One entry means one signal. L1 and L2 have five elements each, L3 ("X150 J X250") has three.
    QCOMPARE(seen, QStringList{QStringLiteral("5 5 3")});
    QCOMPARE(screen.phase(1)->elements().first()->length(), 150.0);
    // The scene drew the new plan: three strips.
    const QVector<Strip> strips = stripsOf(widget->renderToImage(1200));
    QVERIFY2(strips.size() == 3, qPrintable(describe(strips)));
}

void TestCablePlanBinding::cutPositionsAreLimitedToTheSegment_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("cut");
    // Positions count from the start of the cable, cuts from the start of the section. The section
    // used is P80, from 120 to 200 m: 100 lies before it and gives 0, 150 gives 150 - 120 = 30,
    // and 260 would give 140 but is limited to its length of 80.
    QTest::newRow("before its start") << 100.0 << 0.0;
    QTest::newRow("inside") << 150.0 << 30.0;
    QTest::newRow("beyond its end") << 260.0 << 80.0;
}

void TestCablePlanBinding::cutPositionsAreLimitedToTheSegment()
{
    QFETCH(double, position);
    QFETCH(double, cut);
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy cuts(&screen.plan, &CablePlan::segmentCut);
    const QUuid section = made.phases[0].at(2);
    // The widget's signal is emitted by hand in place of a click in the scene; this holds for the
    // click tests below as well.
    emit screen.plan.planWidget()->segmentCut(position, section);
    QCOMPARE(cuts.count(), 1);
    QCOMPARE(cuts.first().at(0).toUuid(), section);
    QCOMPARE(cuts.first().at(1).toDouble(), cut);
    // Joints and ids the cable does not hold are not cut.
    emit screen.plan.planWidget()->segmentsCut(
        position, {made.phases[0].at(1), QUuid(), QUuid::createUuid(), section});
    // Four ids went in and just the section's came out: one more signal than before.
    QCOMPARE(cuts.count(), 2);
}

void TestCablePlanBinding::jointClickIsOnlyAJointClick()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy joints(&screen.plan, &CablePlan::jointClicked);
    QSignalSpy sections(&screen.plan, &CablePlan::segmentClicked);
    QSignalSpy doubleSections(&screen.plan, &CablePlan::segmentDblClicked);
    emit screen.plan.planWidget()->segmentClicked(made.phases[0].at(1));
    QCOMPARE(joints.count(), 1);
    QCOMPARE(sections.count(), 0);
    emit screen.plan.planWidget()->segmentClicked(made.phases[0].at(0));
    emit screen.plan.planWidget()->segmentClicked(QUuid::createUuid());
    emit screen.plan.planWidget()->segmentDoubleClicked(made.phases[2].at(2));
    // The section's click, the unknown id and the double click leave the joint count at 1. The
    // unknown id adds no section click either, and the double click is reported only as such.
    QCOMPARE(joints.count(), 1);
    QCOMPARE(sections.count(), 1);
    QCOMPARE(doubleSections.count(), 1);
}

void TestCablePlanBinding::selectionFromOutside()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.onSelectSegment(made.phases[1].at(2));
    // Collects the ids of all selected elements of a phase, so the comparisons also catch a
    // selection that was left behind.
    const auto selectedIds = [&screen](int phase) {
        QList<QUuid> ids;
        for (const auto* segment : screen.phase(phase)->elements()) {
            if (segment->isSelected())
                ids.append(segment->id());
        }
        return ids;
    };
    QCOMPARE(selectedIds(1), QList<QUuid>({made.phases[1].at(2)}));
    QVERIFY(selectedIds(0).isEmpty());
    // Selecting in L1 clears the selection in L2: one selection holds for the whole plan, not one
    // per phase.
    screen.plan.onSelectSegment(made.phases[0].at(4));
    QCOMPARE(selectedIds(0), QList<QUuid>({made.phases[0].at(4)}));
    QVERIFY(selectedIds(1).isEmpty());
    // An id the cable does not hold changes nothing.
    screen.plan.onSelectSegment(QUuid::createUuid());
    QCOMPARE(selectedIds(0), QList<QUuid>({made.phases[0].at(4)}));
}

void TestCablePlanBinding::revertedEvaluationCountsFromTheOtherEnd()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.setReverted(true);
    screen.plan.setSegmentEvaluation(0, 0, 0.6);
    const auto& strip = screen.phase(0)->elements();
    // The index counts in the cable's order, not the drawn one: element 0 of the reversed L1 is
    // drawn last.
    QCOMPARE(strip.last()->evaluation(), 0.6);
    QCOMPARE(strip.last()->id(), made.phases[0].first());
    QCOMPARE(strip.first()->evaluation(), 0.0);
    // Outside the strip or an unknown phase: nothing.
    screen.plan.setSegmentEvaluation(0, 5, 0.8);
    screen.plan.setSegmentEvaluation(7, 0, 0.8);
    for (const auto* segment : strip)
        QVERIFY(segment->evaluation() == 0.0 || segment == strip.last());
}

// A rebuild makes the segments anew and their evaluations start at 0 again; a host that still
// needs them has to set them once more.
void TestCablePlanBinding::rebuildDropsSegmentEvaluations()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.setSegmentEvaluation(1, 2, 0.4);
    QCOMPARE(screen.phase(1)->elements().at(2)->evaluation(), 0.4);
    screen.plan.onCableChanged(true);
    for (const auto* segment : screen.phase(1)->elements())
        QCOMPARE(segment->evaluation(), 0.0);
}

void TestCablePlanBinding::stationEvaluationsFollowTheDrawnSide()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy left(&screen.plan, &CablePlan::stationAEvaluationChanged);
    QSignalSpy right(&screen.plan, &CablePlan::stationBEvaluationChanged);
    screen.plan.setStationAEvaluation(1, 0.4);
    QCOMPARE(left.count(), 1);
    QCOMPARE(screen.plan.planWidget()->stationA()->evaluationL2(), 0.4);
    screen.plan.setReverted(true);
    // After reversal the cable's station A is drawn on the right, so the value arrives at the
    // widget's station B and is announced by the signal for B. Phase index 2 is L3.
    screen.plan.setStationAEvaluation(2, 0.8);
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.first().at(1).toInt(), 2);
    QCOMPARE(screen.plan.planWidget()->stationB()->evaluationL3(), 0.8);
}

void TestCablePlanBinding::secondModelEmitsOncePerChange()
{
    FixtureCable first = threePhaseCable();
    FixtureCable second = makeCable(1, {QStringLiteral("X300 J P100")});
    CableDetailViewModel firstDetail;
    firstDetail.setCable(first.cable, false);
    PlanScreen screen(second.cable);
    // Goes from the second cable to the first and back. A connection left over from the earlier
    // binding would double the counts below.
    screen.plan.setModel(&firstDetail);
    screen.plan.setModel(&screen.detail);
    QCOMPARE(screen.plan.planWidget()->phases().size(), 1);

    QSignalSpy joints(&screen.plan, &CablePlan::jointClicked);
    QSignalSpy stations(&screen.plan, &CablePlan::stationAEvaluationChanged);
    QSignalSpy segments(&screen.plan, &CablePlan::segmentEvaluationChanged);
    QSignalSpy cuts(&screen.plan, &CablePlan::segmentCut);
    emit screen.plan.planWidget()->segmentClicked(second.phases[0].at(1));
    screen.plan.setStationAEvaluation(0, 0.2);
    emit screen.plan.planWidget()->segmentCut(10.0, second.phases[0].at(0));
    screen.plan.setSegmentEvaluation(0, 2, 0.6);
    // This signal may arrive later than the call, hence the waiting comparison. The further 50 ms
    // give a duplicate time to show up.
    QTRY_COMPARE(segments.count(), 1);
    QTest::qWait(50);
    QCOMPARE(segments.count(), 1);
    QCOMPARE(segments.first().at(0).toInt(), 0);
    QCOMPARE(segments.first().at(1).toUuid(), second.phases[0].at(2));
    QCOMPARE(joints.count(), 1);
    QCOMPARE(stations.count(), 1);
    QCOMPARE(cuts.count(), 1);

    // A change of the first cable no longer reaches the plan.
    QSignalSpy rebuilt(screen.plan.planWidget(), &CablePlanWidget::phasesChanged);
    emit firstDetail.cableViewModel()->cableChanged();
    // Longer than the rebuild delay, so a rebuild started by the first cable would have happened
    // by now.
    QTest::qWait(350);
    QCOMPARE(rebuilt.count(), 0);
}

void TestCablePlanBinding::renderImageWritesThePicture()
{
    FixtureCable made = threePhaseCable();
    // Three single cores, with white paper between the strips: the common sheath of a type-2
    // cable is drawn over them (its print is compared in tst_cableplan).
    made.cable->setCableType(3);
    PlanScreen screen(made.cable);
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("plan.png"));
    // A picture left by an earlier run must not pass for the new one.
    QFile::remove(file);
    QVERIFY(screen.plan.renderImage(file, 1305, 96));
    QImageReader reader(file);
    QCOMPARE(QString::fromLatin1(reader.format()), QStringLiteral("png"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(1305, 300));
    // Paper white above and below the strips.
    const QVector<Strip> strips = stripsOf(image);
    const QString shown = describe(strips);
    QVERIFY2(strips.size() == 3, qPrintable(shown));
    QVERIFY2(strips.first().top > 0 && strips.last().bottom < image.height() - 1,
             qPrintable(shown));
    // Each phase drawn along the whole width, its sections where the cable has them: L1 and L2
    // "X120 J P80 J X200", L3 "X150 J X250" (400 m each), each type in its own colour.
    const QVector<QVector<double>> boundaries = {{120, 200}, {120, 200}, {150}};
    // For each section the index into typeColour: 0 for the X type, 1 for the P type.
    const QVector<QVector<int>> types = {{0, 1, 0}, {0, 1, 0}, {0, 0}};
    QColor typeColour[2];
    for (int phase = 0; phase < 3; ++phase) {
        const Strip& strip = strips.at(phase);
        QVERIFY2(strip.to - strip.from > image.width() * 9 / 10, qPrintable(shown));
        QVERIFY2(strip.sections.size() == types.at(phase).size(), qPrintable(shown));
        const double length = strip.to - strip.from;
        for (int index = 0; index < boundaries.at(phase).size(); ++index) {
            // A joint lies between two sections; where it stands is the boundary.
            const double joint =
                (strip.sections.at(index).to + strip.sections.at(index + 1).from) / 2.0;
            const double expected = boundaries.at(phase).at(index) / 400.0;
            // The position is compared as a share of the strip: the first joint of L1 belongs at
            // 120 / 400 = 0.3. The tolerance of 0.02 corresponds to 8 m of the 400.
            QVERIFY2(qAbs((joint - strip.from) / length - expected) < 0.02,
                     qPrintable(QStringLiteral("joint %1 of L%2 at %3 (expected %4 of the "
                                               "strip)\n%5")
                                    .arg(index + 1)
                                    .arg(phase + 1)
                                    .arg(joint)
                                    .arg(expected)
                                    .arg(shown)));
        }
        for (int index = 0; index < strip.sections.size(); ++index) {
            // A default QColor is invalid, so the first section of a type sets the reference and
            // every later one, in any phase, has to match it.
            QColor& expected = typeColour[types.at(phase).at(index)];
            if (!expected.isValid())
                expected = strip.sections.at(index).colour;
            QVERIFY2(colorsClose(strip.sections.at(index).colour, expected, 24), qPrintable(shown));
        }
    }
    // Without this, a picture with all sections in one colour would pass the checks above.
    QVERIFY2(!colorsClose(typeColour[0], typeColour[1], 40), qPrintable(shown));
}

void TestCablePlanBinding::renderImageReportsFailure()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    // A folder that cannot exist because a file stands in its place.
    QFile blocker(QDir::current().absoluteFilePath(QStringLiteral("blocker")));
    // Opening for writing creates the file, so the path below it can be neither a folder nor hold
    // a picture.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = blocker.fileName() + QStringLiteral("/plan.png");
    QVERIFY(!screen.plan.renderImage(file, 870, 96));
    QVERIFY(!QFile::exists(file));
    // No format for the suffix: nothing is written either.
    const QString odd = QDir::current().absoluteFilePath(QStringLiteral("plan.nosuchformat"));
    QVERIFY(!screen.plan.renderImage(odd, 870, 96));
    QVERIFY(!QFile::exists(odd));
    // The wildcard also finds files whose names only begin like the target, such as a partly
    // written one with a further suffix.
    const QStringList leftovers =
        QDir::current().entryList({QStringLiteral("plan.nosuchformat*")}, QDir::Files);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
}

void TestCablePlanBinding::evaluationColoursInThePicture()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    // Switched on before the first picture, so both are drawn in the same mode and differ only by
    // the evaluations.
    screen.plan.setIsEvaluation(true);
    const QString plain = QDir::current().absoluteFilePath(QStringLiteral("plan-plain.png"));
    QVERIFY(screen.plan.renderImage(plain, 1600, 96));
    // Rates every element of L1, joints included; L2 and L3 stay without an evaluation.
    for (int index = 0; index < screen.phase(0)->segmentCount(); ++index)
        screen.plan.setSegmentEvaluation(0, index, 0.8);
    const QString rated = QDir::current().absoluteFilePath(QStringLiteral("plan-rated.png"));
    QVERIFY(screen.plan.renderImage(rated, 1600, 96));
    const int before = reddish(QImage(plain));
    const int after = reddish(QImage(rated));
    // The first count covers red that the plan shows anyway; 500 more pixels are too many to be a
    // few stray edge pixels.
    QVERIFY2(after > before + 500, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included at the
// end of the same file.
CORVANE_CABLE_SCREEN_TEST_MAIN(TestCablePlanBinding)
#include "tst_cableplanbinding.moc"
