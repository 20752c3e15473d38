// The segment list in edit mode, driven through its buttons and table: enabling rules, the
// cutting mode, cutting a section where the plan cut it, column sizing, the "Phase" column and
// what becomes current after a removal.

#include "cablescreenfixture.h"

#include "cables/cablebuilder.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "ui/cables/cablesegmentlistwidget.h"

#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace CableScreens;

namespace {

// Each test loads a cable into a view model, attaches an editable segment list to it, and presses
// the list's buttons, clicks its table or calls its slots. The results are read back from the
// cable as parallel lists and from the list's signals and current row. Sections are rows of the
// table while joints are not, so a row number differs from a position in the phase. Several checks
// poll, because the table, the column widths and the texts may be updated only once events are
// processed.
struct Segments
{
    // The four lists run in parallel: entry i of each describes the same segment of the phase,
    // joints included.
    QList<double> lengths;
    QList<QUuid> ids;
    QList<QDate> dates;
    QList<QUuid> descriptions;
};

Segments segmentsOf(const Cable* cable, unsigned int phase)
{
    Segments result;
    for (const QUuid& id : cable->segmentsOfPhase(phase)) {
        const Segment* segment = cable->segment(id);
        // A joint is recorded as -1.0, so it cannot be mistaken for a section of any length.
        result.lengths.append(segment->isJoint() ? -1.0 : segment->length());
        result.ids.append(id);
        result.dates.append(segment->installationDate());
        // A segment without a description gives a null id, which keeps the four lists equally
        // long.
        result.descriptions.append(
            segment->segmentDescription() ? segment->segmentDescription()->id() : QUuid());
    }
    return result;
}

struct ListScreen
{
    explicit ListScreen(Cable* cable)
    {
        detail.setCable(cable, false);
        list.setViewModel(&detail);
        // The tests press the buttons in the edit frame, so the list is put into edit mode from
        // the start.
        list.setEditable(true);
        list.resize(850, 400);
    }
    // Declared before the list that uses it, so the list is destroyed first and its view model is
    // still there at that time.
    CableDetailViewModel detail;
    CableSegmentListWidget list;

    bool enabled(const char* name) { return child<QPushButton>(&list, name)->isEnabled(); }
};

} // namespace

class TestCableSegmentListWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void segmentOrders();
    void emptyCableEnablesOnlyAdd();
    void cutButtonsAreExclusive();
    void cutAtTheEndsChangesNothing_data();
    void cutAtTheEndsChangesNothing();
    void cutFirstSection();
    void cutLaterSection();
    void burstOfListChangesResizesOnce();
    void phaseColumnFollowsDesign();
    void removingLastSectionSelectsPrevious();
    void selectingUnknownIdKeepsSelection();
    void buttonsOpenTheDialogs();
    void languageChangeRetranslates();

private:
    ViewModelFixture::ProgramDatabase m_database;
};

void TestCableSegmentListWidget::initTestCase()
{
    QVERIFY(m_database.start());
    QVERIFY(catalogue().xlpeType);
}

void TestCableSegmentListWidget::segmentOrders()
{
    FixtureCable made = threePhaseCable();
    QList<Segment*> segments = made.cable->segments(Cable::AllPhases);
    // A null pointer is added and the order reversed, so the sort has real work to do and has to
    // place the null entry too.
    segments.append(nullptr);
    std::reverse(segments.begin(), segments.end());
    std::sort(segments.begin(), segments.end(), &CableSegmentListWidget::segmentsAscending);
    QCOMPARE(segments.last(), nullptr);
    QCOMPARE(segments.first()->id(), made.phases[0].first());
    // Phase 0 has five segments, joints included, so index 4 is its last one in ascending order.
    QCOMPARE(segments.at(4)->id(), made.phases[0].last());
    // The phases keep their order and only the positions within each phase run backwards. Indexes
    // 0 to 4 hold phase 0 from its end, and index 5 is the end of phase 1. Null stays last.
    std::sort(segments.begin(), segments.end(), &CableSegmentListWidget::segmentsReversePositions);
    QCOMPARE(segments.first()->id(), made.phases[0].last());
    QCOMPARE(segments.at(5)->id(), made.phases[1].last());
    QCOMPARE(segments.last(), nullptr);
    // std::sort needs a strict ordering, in which an element never comes before its equal. That
    // includes two null pointers.
    QVERIFY(!CableSegmentListWidget::segmentsAscending(nullptr, nullptr));
}

void TestCableSegmentListWidget::emptyCableEnablesOnlyAdd()
{
    FixtureCable made = makeCable(2, {});
    ListScreen screen(made.cable);
    QVERIFY(child<QWidget>(&screen.list, "editFrame")->isVisibleTo(&screen.list));
    QVERIFY(screen.enabled("addSegmentButton"));
    // These five buttons all act on a current section, and an empty cable has none.
    for (const char* name : {"insertSegmentButton", "editSegmentButton", "removeSegmentButton",
                             "cutOnePhaseButton", "cutAllPhaseButton"})
        QVERIFY2(!screen.enabled(name), name);
}

void TestCableSegmentListWidget::cutButtonsAreExclusive()
{
    FixtureCable made = threePhaseCable();
    ListScreen screen(made.cable);
    QSignalSpy mode(&screen.list, &CableSegmentListWidget::cuttingModeChanged);
    auto* one = child<QPushButton>(&screen.list, "cutOnePhaseButton");
    auto* all = child<QPushButton>(&screen.list, "cutAllPhaseButton");
    click(&screen.list, "cutOnePhaseButton");
    // The signal carries 1 for cutting one phase, 3 for all phases and 0 for no cutting.
    // takeLast() looks at the final value only, however many signals one click sends.
    QCOMPARE(mode.takeLast().at(0).toInt(), 1);
    QVERIFY(!screen.enabled("addSegmentButton"));
    click(&screen.list, "cutAllPhaseButton");
    QCOMPARE(mode.takeLast().at(0).toInt(), 3);
    QVERIFY(!one->isChecked());
    QVERIFY(all->isChecked());
    // Clicking the checked button again leaves the cutting mode, and the buttons for adding and
    // editing come back.
    click(&screen.list, "cutAllPhaseButton");
    QCOMPARE(mode.takeLast().at(0).toInt(), 0);
    QVERIFY(screen.enabled("addSegmentButton"));
    QVERIFY(screen.enabled("editSegmentButton"));
}

void TestCableSegmentListWidget::cutAtTheEndsChangesNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("position");
    QTest::newRow("first at 0") << 0 << 0.0;
    // A cut at 0 or at the full length would leave a piece of 0 m, so it must be ignored. Indexes
    // 0 and 2 are the 120 m and 80 m sections, with the joint between them.
    QTest::newRow("first at its length") << 0 << 120.0;
    QTest::newRow("later at 0") << 2 << 0.0;
    QTest::newRow("later at its length") << 2 << 80.0;
}

void TestCableSegmentListWidget::cutAtTheEndsChangesNothing()
{
    QFETCH(int, index);
    QFETCH(double, position);
    FixtureCable made = threePhaseCable();
    ListScreen screen(made.cable);
    const Segments before = segmentsOf(made.cable, 0);
    screen.list.onSegmentCut(made.phases[0].at(index), position);
    const Segments after = segmentsOf(made.cable, 0);
    // The ids are compared as well as the lengths, since a section replaced by an equal one would
    // leave the lengths unchanged.
    QCOMPARE(after.ids, before.ids);
    QCOMPARE(after.lengths, before.lengths);
}

// Cutting 120 m at 45 m gives 45 m and 75 m with a default joint between them. At the first
// section the front piece is the new segment: it has a new id and keeps the old date, while the
// piece behind the joint gets today's date.
void TestCableSegmentListWidget::cutFirstSection()
{
    FixtureCable made = makeCable(1, {QStringLiteral("X120 J P80")});
    ListScreen screen(made.cable);
    const double phaseLength = made.cable->phaseLength(0);
    screen.list.onSegmentCut(made.phases[0].first(), 45.0);
    const Segments after = segmentsOf(made.cable, 0);
    QCOMPARE(after.lengths, QList<double>({45.0, -1.0, 75.0, -1.0, 80.0}));
    QVERIFY(!made.phases[0].contains(after.ids.at(0)));
    QCOMPARE(after.dates.at(0), QDate(2011, 5, 17));
    QCOMPARE(after.descriptions.at(1), CableManager::defaultJointDescriptionId());
    QCOMPARE(after.dates.at(2), QDate::currentDate());
    QCOMPARE(after.descriptions.at(2), catalogue().xlpeType->id());
    // A cut only divides: 45 + 75 + 80 is the same 200 m as 120 + 80.
    QCOMPARE(made.cable->phaseLength(0), phaseLength);
}

// For a later section the roles are swapped. The front piece, next to the existing joint, gets
// today's date, and the rear piece is the new segment with the old date and the same cable type.
void TestCableSegmentListWidget::cutLaterSection()
{
    FixtureCable made = makeCable(1, {QStringLiteral("X80 J P120")});
    ListScreen screen(made.cable);
    const double phaseLength = made.cable->phaseLength(0);
    screen.list.onSegmentCut(made.phases[0].at(2), 45.0);
    const Segments after = segmentsOf(made.cable, 0);
    QCOMPARE(after.lengths, QList<double>({80.0, -1.0, 45.0, -1.0, 75.0}));
    QCOMPARE(after.dates.at(2), QDate::currentDate());
    QCOMPARE(after.descriptions.at(3), CableManager::defaultJointDescriptionId());
    QCOMPARE(after.dates.at(4), QDate(2011, 5, 17));
    QVERIFY(!made.phases[0].contains(after.ids.at(4)));
    QCOMPARE(after.descriptions.at(4), catalogue().pilcType->id());
    QCOMPARE(made.cable->phaseLength(0), phaseLength);
}

void TestCableSegmentListWidget::burstOfListChangesResizesOnce()
{
    FixtureCable made = threePhaseCable();
    ListScreen screen(made.cable);
    auto* timer = screen.list.findChild<QTimer*>(QStringLiteral("resizeTimer"));
    QVERIFY(timer);
    // Building the screen may already have started the timer. Waiting for it to stop keeps that
    // first resize out of the count.
    QTRY_VERIFY(!timer->isActive());
    QSignalSpy resized(timer, &QTimer::timeout);
    for (int i = 0; i < 3; ++i)
        emit made.cable->segmentListChanged(made.cable->id());
    QVERIFY(timer->isActive());
    QTRY_COMPARE(resized.count(), 1);
    // One timeout has been seen by now. The extra wait gives a second one time to appear, which
    // would mean that the signals were not merged.
    QTest::qWait(120);
    QCOMPARE(resized.count(), 1);
}

void TestCableSegmentListWidget::phaseColumnFollowsDesign()
{
    FixtureCable single = makeCable(1, {QStringLiteral("X100")});
    ListScreen screen(single.cable);
    auto* table = child<QTableView>(&screen.list, "segmentTableView");
    QVERIFY(table->isColumnHidden(0));
    // Changing the design of a cable already on display has to bring the column back without
    // loading the cable again.
    single.cable->setCableType(2);
    QTRY_VERIFY(!table->isColumnHidden(0));

    FixtureCable three = threePhaseCable();
    ListScreen other(three.cable);
    QVERIFY(!child<QTableView>(&other.list, "segmentTableView")->isColumnHidden(0));
    // Three phases give 8 rows in total, as joints have no row of their own.
    QCOMPARE(child<QTableView>(&other.list, "segmentTableView")->model()->rowCount(), 8);
}

void TestCableSegmentListWidget::removingLastSectionSelectsPrevious()
{
    FixtureCable made = makeCable(1, {QStringLiteral("X100 J P50 J X70")});
    ListScreen screen(made.cable);
    QSignalSpy selected(&screen.list, &CableSegmentListWidget::segmentSelected);
    auto* table = child<QTableView>(&screen.list, "segmentTableView");
    QTRY_COMPARE(table->model()->rowCount(), 3);
    // Row 2 is the third section, which is index 4 in the phase because of the two joints.
    const QRect last = table->visualRect(table->model()->index(2, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, last.center());
    QCOMPARE(selected.last().at(0).toUuid(), made.phases[0].at(4));
    click(&screen.list, "removeSegmentButton");
    // The joint in front of the removed section goes with it, so the phase does not end in a
    // joint.
    QCOMPARE(segmentsOf(made.cable, 0).lengths, QList<double>({100.0, -1.0, 50.0}));
    // The selection moves to the section before, so the button stays usable and can be pressed
    // again without a new click in the table.
    QTRY_COMPARE(table->currentIndex().data(Qt::UserRole + 1).toUuid(), made.phases[0].at(2));
    QVERIFY(screen.enabled("removeSegmentButton"));
    click(&screen.list, "removeSegmentButton");
    click(&screen.list, "removeSegmentButton");
    // Three removals empty a phase of five segments, because each later section takes its joint
    // along.
    QVERIFY(!made.cable->hasSegments(0));
    QVERIFY(!screen.enabled("removeSegmentButton"));
    QVERIFY(!screen.enabled("cutOnePhaseButton"));
}

void TestCableSegmentListWidget::selectingUnknownIdKeepsSelection()
{
    FixtureCable made = threePhaseCable();
    ListScreen screen(made.cable);
    auto* table = child<QTableView>(&screen.list, "segmentTableView");
    screen.list.selectSegment(made.phases[1].at(2));
    const int row = table->currentIndex().row();
    QCOMPARE(table->currentIndex().data(Qt::UserRole + 1).toUuid(), made.phases[1].at(2));
    // A random id matches no row, so the table keeps its current row instead of clearing it.
    screen.list.selectSegment(QUuid::createUuid());
    QCOMPARE(table->currentIndex().row(), row);
    // The stored id is the unknown one, so the edit button acts on nothing.
    QVERIFY(screen.enabled("editSegmentButton"));
}

void TestCableSegmentListWidget::buttonsOpenTheDialogs()
{
    FixtureCable made = threePhaseCable();
    ListScreen screen(made.cable);
    screen.list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen.list));
    QSignalSpy mode(&screen.list, &CableSegmentListWidget::cuttingModeChanged);
    {
        // Prepared before the click, since the click returns only after the modal dialog has been
        // closed.
        ModalAnswer close(QStringLiteral("Close"));
        click(&screen.list, "addSegmentButton");
        QVERIFY(close.answered());
        QCOMPARE(close.dialogTitle(), QStringLiteral("Add Cable Section"));
    }
    // The dialog ran first; the cutting mode is reset after it.
    QCOMPARE(mode.count(), 1);
    QCOMPARE(mode.last().at(0).toInt(), 0);

    auto* table = child<QTableView>(&screen.list, "segmentTableView");
    QTRY_VERIFY(table->model()->rowCount() > 1);
    const QRect second = table->visualRect(table->model()->index(1, 2));
    {
        ModalAnswer cancel(QStringLiteral("Cancel"));
        // The single click makes the row current before the double click opens the dialog. Row 1
        // is the second section, which starts at 120 m, as the title shows.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(cancel.answered());
        QCOMPARE(cancel.dialogTitle(), QStringLiteral("Edit cable section @120m"));
    }
    {
        ModalAnswer cancel(QStringLiteral("Cancel"));
        // The insert button works on the row that is still current from the cancelled edit, so its
        // title names the same 120 m.
        click(&screen.list, "insertSegmentButton");
        QVERIFY(cancel.answered());
        QCOMPARE(cancel.dialogTitle(), QStringLiteral("Insert Cable Section @120m"));
    }
    // None of the dialogs was confirmed, so phase 0 is exactly as it was built.
    QCOMPARE(segmentsOf(made.cable, 0).lengths, QList<double>({120.0, -1.0, 80.0, -1.0, 200.0}));
}

void TestCableSegmentListWidget::languageChangeRetranslates()
{
    FixtureCable made = threePhaseCable();
    ListScreen screen(made.cable);
    // Marks only texts of this widget's own translation context, so the expected string also
    // proves that the button looks its text up there.
    MarkingTranslator translator({QStringLiteral("CableSegmentListWidget")});
    switchLanguage(&translator, true);
    // Qt announces a new language through events, so the text may change a little later than the
    // switch.
    QTRY_COMPARE(child<QPushButton>(&screen.list, "cutAllPhaseButton")->text(),
                 MarkingTranslator::marked(QStringLiteral("CableSegmentListWidget"),
                                           QStringLiteral("Cut all Phases")));
    // Removing the translator checks the way back to the plain text and leaves the application's
    // language as it was.
    switchLanguage(&translator, false);
    QTRY_COMPARE(child<QPushButton>(&screen.list, "cutAllPhaseButton")->text(),
                 QStringLiteral("Cut all Phases"));
}

CORVANE_CABLE_SCREEN_TEST_MAIN(TestCableSegmentListWidget)
#include "tst_cablesegmentlistwidget.moc"
