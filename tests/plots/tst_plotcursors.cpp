// Cursors on the abstract plot widget and the cursor item.
#include "plottestsupport.h"

#include "plots/cursoreditor.h"
#include "plots/mappingplotwidget.h"
#include "plots/plotoverlay.h"
#include "plots/qwtplotcursor.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_shapeitem.h>
#include <qwt_symbol.h>

namespace {

// A shown plot with a fixed x axis 0..100 over a canvas of known width.
struct ShownPlot
{
    // Both axes get fixed intervals, with autoscaling off, so that the pixel of an axis value
    // depends on the window's layout and not on the curves or cursors a test adds.
    ShownPlot()
    {
        AxisSettings axis = plot.axisSettings(QwtPlot::xBottom);
        axis.setAutoScaling(false);
        axis.setInterval(0.0, 100.0, 0.0);
        plot.setAxisSettings(QwtPlot::xBottom, axis);
        AxisSettings left = plot.axisSettings(QwtPlot::yLeft);
        left.setAutoScaling(false);
        left.setInterval(0.0, 10.0, 0.0);
        plot.setAxisSettings(QwtPlot::yLeft, left);
        plot.resize(640, 480);
        plot.show();
        // The canvas has its final size once the window is laid out and shown; pixel positions
        // taken earlier would not match the clicks and grabs that follow.
        if (!QTest::qWaitForWindowExposed(&plot))
            qWarning("plot window not exposed");
        // Brings the scales up to date with the intervals set above before a test asks for a
        // canvas map.
        plot.replot();
    }
    QWidget* canvas() const { return plot.plot()->canvas(); }
    // Gives the canvas coordinate of an x value, unrounded. Callers round it themselves where they
    // need a whole pixel for a click or a colour.
    double pixel(double x) const { return plot.plot()->canvasMap(QwtPlot::xBottom).transform(x); }

    // Declared in the struct, so it outlives the models a test declares after its ShownPlot. Those
    // are destroyed first, while their items may still be on the plot, which is a case
    // deletedModel() covers.
    CurvePlot plot;
};

// Start of the pattern for an expected warning; each test appends the text it waits for.
// QTest::ignoreMessage() must come before the call that warns, and the test fails if the message
// does not arrive.
const char warningTag[] = "^\\[AbstractPlotWidget\\]: .*";

} // namespace

// Tests cursors on a real plot widget in three groups. The first checks rules and bookkeeping:
// types, pairs, selection, labels, removal. The second draws the plot twice, with its own
// shortcuts and with Qwt's plain loop, and compares the images. The third changes a cursor on a
// shown canvas, grabs it, drops the kept picture and grabs again, so that a partial repaint is
// held against a whole one. Each test builds its own plot.
class TestPlotCursors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typeLimits();
    void listWithNullEntry();
    void pairing();
    void selectingPair();
    void leftClickOnEmptyCanvasClears();
    void wheelMovesSelectedByOnePixel();
    void toleranceAloneChangesNothing();
    void removeUnknownReappliesSettings();
    void unpairKeepsSelection();
    void cursorSetShownAnewStartsFresh();
    void removeSeveral();
    void labelShowsPrefixedPosition();
    void labelFlipsAtCanvasEdge();
    void templateChangeRepaintsOldArea();
    void deletedModel();
    void overlayShape();
    void drawingSkipsOnlyWhatLeavesNoPixel();
    void cursorSetShownAnewDrawsInItsOrder();
    void linesPaintedOverLeaveTheSamePixels_data();
    void linesPaintedOverLeaveTheSamePixels();
    void labelDrawsAsItsText_data();
    void labelDrawsAsItsText();
    void changedCursorsRepaintAsAWholeRedraw_data();
    void changedCursorsRepaintAsAWholeRedraw();
    void canvasLooksStayAfterCursorChange_data();
    void canvasLooksStayAfterCursorChange();
    void eventChartStaysAfterCursorChange_data();
    void eventChartStaysAfterCursorChange();
};

// Runs once before the other slots. Label texts such as "2.000mV" are compared literally, so the
// decimal point must not depend on the machine's locale.
void TestPlotCursors::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

// One minimum and one maximum cursor fit on a plot, while cursors of type 3 may be added in
// number. Every refusal returns false and logs its own warning, and the ids stay unique across
// types.
void TestPlotCursors::typeLimits()
{
    CurvePlot plot;
    PlotCursor min1(1), min2(2), max1(3), max2(4);
    QVERIFY(plot.addCursor(&min1, MinimumCursor));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QString::fromLatin1(warningTag) +
                                            "Only one minimum cursor can be defined!"));
    QVERIFY(!plot.addCursor(&min2, MinimumCursor));
    QVERIFY(plot.addCursor(&max1, MaximumCursor));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QString::fromLatin1(warningTag) +
                                            "Only one maximum cursor can be defined!"));
    QVERIFY(!plot.addCursor(&max2, MaximumCursor));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warningTag) +
                                                          "Cursor with id 1 already present!"));
    // The type differs from the one min1 was added with, so the refusal here rests on the id
    // alone.
    QVERIFY(!plot.addCursor(&min1, CursorType(3)));

    QList<PlotCursor*> free;
    for (int id = 10; id < 15; ++id) {
        // The plot is the parent and deletes these models; the loop needs no list of its own to
        // free them.
        free.append(new PlotCursor(id, &plot));
        QVERIFY(plot.addCursor(free.last(), CursorType(3)));
    }
    QVERIFY(plot.cursorItem(14));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warningTag) +
                                                          "Cursor instance is 0!"));
    QVERIFY(!plot.addCursor(nullptr, CursorType(3)));

    // Removing the minimum cursor frees its place.
    QVERIFY(plot.removeCursor(1));
    QVERIFY(plot.addCursor(&min2, MinimumCursor));
}

// A null entry spoils the result but not the rest of the list: entries after it are still added,
// and the return value tells the caller that something was left out.
void TestPlotCursors::listWithNullEntry()
{
    CurvePlot plot;
    PlotCursor a(1, 10.0, QStringLiteral("a")), c(3, 30.0, QStringLiteral("c")),
        skipped(4, 40.0, QString());
    const PlotCursorPairList list = {{&a, CursorType(2)},
                                     {nullptr, CursorType(2)},
                                     {&c, CursorType(2)},
                                     {&skipped, CursorType(2)}};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warningTag) +
                                                          "Cursor instance at index 1 is 0!"));
    // The set holds ids to pass over, so cursor 4 stays off the plot without a warning. The false
    // result comes from the null entry at index 1.
    QVERIFY(!plot.addCursor(list, true, {4}));
    QVERIFY(plot.cursorItem(1));
    QVERIFY(plot.cursorItem(3));
    QVERIFY(!plot.cursorItem(4));
    bool ok = false;
    QCOMPARE(plot.cursorPosition(3, &ok), 30.0);
    QVERIFY(ok);
    // The returned number says nothing for an unknown id; the flag is what tells a missing cursor
    // from one standing at zero.
    plot.cursorPosition(99, &ok);
    QVERIFY(!ok);
}

// Follows the partner links through pairing, pairing again and unpairing. A link has two ends, so
// each step checks both, and a cursor without a partner reports its own id.
void TestPlotCursors::pairing()
{
    CurvePlot plot;
    PlotCursor a(1, 10.0, QStringLiteral("a")), b(2, 20.0, QStringLiteral("b")),
        h(3, 5.0, QStringLiteral("h"));
    QVERIFY(plot.addCursor(&a, CursorType(2)));
    QVERIFY(plot.addCursor(&b, CursorType(2)));
    QVERIFY(plot.addCursor(&h, CursorType(3)));
    // A level cursor measures on the other axis than the upright ones, so there is no common
    // distance for a pair and the attempt below is refused.
    QVERIFY(plot.setCursorVertical(3, false));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QString::fromLatin1(warningTag) +
                                            "Cursors 1 3 must have same axis and orientation!"));
    QVERIFY(!plot.pairCursor(1, 3));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warningTag) +
                                                          "Cursor 1 can't be paired with itself!"));
    QVERIFY(!plot.pairCursor(1, 1));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warningTag) +
                                                          "Cursor 9 does not exist!"));
    QVERIFY(!plot.pairCursor(1, 9));

    QVERIFY(plot.pairCursor(1, 2));
    QCOMPARE(plot.partnerOf(1), 2);
    QCOMPARE(plot.partnerOf(2), 1);
    QCOMPARE(plot.partnerOf(3), 3);
    // The labels face away from each other: the lower to the left, the higher to the right.
    QCOMPARE(plot.cursorItem(1)->labelAlignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(plot.cursorItem(2)->labelAlignment(), Qt::AlignRight | Qt::AlignTop);
    // The move takes cursor 1 from 10 to 30, past its partner at 20. It is now the higher one, so
    // the two labels must swap sides.
    a.setPosition(30.0);
    plot.updateCursorLabelPosition(1);
    QCOMPARE(plot.cursorItem(1)->labelAlignment(), Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(plot.cursorItem(2)->labelAlignment(), Qt::AlignLeft | Qt::AlignTop);

    // Pairing a cursor again ends its former pair on both sides.
    PlotCursor d(4, 50.0, QString());
    QVERIFY(plot.addCursor(&d, CursorType(2)));
    QVERIFY(plot.pairCursor(4, 2));
    QCOMPARE(plot.partnerOf(1), 1);
    QCOMPARE(plot.partnerOf(2), 4);
    QVERIFY(plot.unpairCursor(4));
    QCOMPARE(plot.partnerOf(2), 2);
    // The pair ended two lines above, so there is nothing left to undo and the call reports false.
    QVERIFY(!plot.unpairCursor(4));
    // Pairs are applied in order: 1 joins 2, then 4 takes 1 away, which leaves 2 on its own. A
    // later entry wins over an earlier one.
    QVERIFY(plot.pairCursors({{1, 2}, {4, 1}}));
    QCOMPARE(plot.partnerOf(4), 1);
    QCOMPARE(plot.partnerOf(2), 2);
}

// Selecting one cursor of a pair selects both: the one asked for becomes primary, its partner
// secondary. Pen width, height in the stack, label and editor all have to follow that state.
void TestPlotCursors::selectingPair()
{
    CurvePlot plot;
    CursorSettings settings = plot.cursorSettings();
    // Three different widths, 5, 4 and 1, let the pen of an item show whether it is primary,
    // secondary or not selected.
    settings.setPrimarySelectedSize(5);
    settings.setSecondarySelectedSize(4);
    settings.setSize(1);
    plot.setCursorSettings(settings);
    PlotCursor a(1, 10.0, QStringLiteral("a")), b(2, 20.0, QStringLiteral("b")),
        c(3, 30.0, QStringLiteral("c"));
    QVERIFY(plot.addCursor(&a, CursorType(2)));
    QVERIFY(plot.addCursor(&b, CursorType(2)));
    QVERIFY(plot.addCursor(&c, CursorType(2)));
    QVERIFY(plot.pairCursor(1, 2));

    QSignalSpy selected(&plot, &AbstractPlotWidget::cursorSelected);
    QSignalSpy deselected(&plot, &AbstractPlotWidget::cursorDeselected);
    plot.selectCursor(1, true);
    QCOMPARE(selected.count(), 2);
    // The signal carries the id and whether the cursor is the primary one; the primary is
    // announced before its partner.
    QCOMPARE(selected.at(0), (QList<QVariant>{1, true}));
    QCOMPARE(selected.at(1), (QList<QVariant>{2, false}));
    bool primary = true;
    QVERIFY(plot.isCursorSelected(2, &primary));
    QVERIFY(!primary);
    QCOMPARE(plot.cursorItem(1)->linePen().width(), 5);
    QCOMPARE(plot.cursorItem(2)->linePen().width(), 4);
    QCOMPARE(plot.cursorItem(3)->linePen().width(), 1);
    // A selected cursor is raised from 19 to 22, so it is drawn over its unselected neighbours.
    QCOMPARE(plot.cursorItem(1)->z(), 22.0);
    QCOMPARE(plot.cursorItem(3)->z(), 19.0);
    QVERIFY(plot.cursorItem(1)->testLabelFlag(QwtPlotCursor::LabelVisible));
    QVERIFY(!plot.cursorItem(3)->testLabelFlag(QwtPlotCursor::LabelVisible));
    QCOMPARE(plot.cursorEditor()->currentCursor(), plot.cursorItem(1));
    QCOMPARE(plot.cursorEditor()->selection().size(), 2);

    // Selecting the primary again does nothing.
    plot.selectCursor(1, true);
    QCOMPARE(selected.count(), 2);

    // Without a second argument the selection is replaced, so both cursors of the former pair are
    // reported as deselected and drop back to 19.
    plot.selectCursor(3);
    QCOMPARE(deselected.count(), 2);
    QCOMPARE(plot.cursorItem(1)->z(), 19.0);
    QCOMPARE(plot.cursorEditor()->selection().size(), 1);

    // Per-cursor overrides: a width for unselected, a style for all.
    QVERIFY(plot.setCursorWidth(1, 3));
    QVERIFY(plot.setCursorStyle(1, Qt::DotLine));
    QCOMPARE(plot.cursorItem(1)->linePen().width(), 3);
    QCOMPARE(plot.cursorItem(1)->linePen().style(), Qt::DotLine);
    // A negative width and Qt::NoPen both mean "no override": the item returns to the size from
    // the settings, 1, and to a solid line.
    QVERIFY(plot.setCursorWidth(1, -1));
    QVERIFY(plot.setCursorStyle(1, Qt::NoPen));
    QCOMPARE(plot.cursorItem(1)->linePen().width(), 1);
    QCOMPARE(plot.cursorItem(1)->linePen().style(), Qt::SolidLine);
    QVERIFY(!plot.setCursorWidth(9, 3));

    // An unselectable cursor is not selected, and no signal says so.
    QVERIFY(plot.setCursorSelectable(2, false));
    plot.clearCursorSelection();
    // The spy is emptied after the selection is cleared, so the count below belongs to the refused
    // call alone.
    selected.clear();
    plot.selectCursor(2);
    QCOMPARE(selected.count(), 0);
    QVERIFY(!plot.isCursorSelected(2));
}

// A click anywhere on the canvas is reported with the ids it hit, an empty list included. What it
// does to the selection depends on the button: a right click on an empty spot keeps it, a left
// click ends it.
void TestPlotCursors::leftClickOnEmptyCanvasClears()
{
    ShownPlot shown;
    PlotCursor a(1, 50.0, QString());
    QVERIFY(shown.plot.addCursor(&a, CursorType(2)));
    shown.plot.selectCursor(1);
    QSignalSpy clicked(&shown.plot, &AbstractPlotWidget::cursorsClicked);
    // The spot at 10 is 40 axis units away from the cursor at 50, far beyond the reach of the
    // selection tolerance.
    const QPoint empty(int(shown.pixel(10.0)), 100);

    QTest::mouseClick(shown.canvas(), Qt::RightButton, Qt::NoModifier, empty);
    QVERIFY(shown.plot.isCursorSelected(1));
    QTest::mouseClick(shown.canvas(), Qt::LeftButton, Qt::NoModifier, empty);
    QVERIFY(!shown.plot.isCursorSelected(1));
    QCOMPARE(clicked.count(), 2);
    QVERIFY(clicked.at(1).at(0).value<QList<int>>().isEmpty());

    // A left click on the cursor selects it.
    QTest::mouseClick(shown.canvas(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(shown.pixel(50.0))), 100));
    QVERIFY(shown.plot.isCursorSelected(1));
    QCOMPARE(clicked.last().at(0).value<QList<int>>(), QList<int>{1});
}

// A wheel notch moves the selected cursor by one pixel, not by a fixed axis distance, and the
// model has to take over the value that belongs to the new pixel.
void TestPlotCursors::wheelMovesSelectedByOnePixel()
{
    ShownPlot shown;
    PlotCursor a(1, 50.0, QString()), b(2, 60.0, QString());
    QVERIFY(shown.plot.addCursor(&a, CursorType(2)));
    QVERIFY(shown.plot.addCursor(&b, CursorType(2)));
    QSignalSpy moved(&shown.plot, &AbstractPlotWidget::cursorMoved);
    // An angle delta of 120 is one notch of a common wheel. The position is the same for each
    // event and far from the cursors: the wheel acts on the selection, not on what lies under the
    // pointer.
    auto wheel = [&](int delta) {
        const QPointF pos(10, 10);
        QWheelEvent event(pos, shown.canvas()->mapToGlobal(pos.toPoint()), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent events are not propagated; a real wheel over the canvas reaches the widget.
        QApplication::sendEvent(&shown.plot, &event);
    };

    // With nothing selected the notch is ignored, so neither a signal nor a new position may
    // result.
    wheel(120);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(a.position(), 50.0);

    shown.plot.selectCursor(1);
    const double pixel = shown.plot.cursorItem(1)->pixelPosition();
    wheel(-120);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(shown.plot.cursorItem(1)->pixelPosition(), pixel - 1.0);
    // The item moved first and the model followed. Unless both hold the same value, the next
    // change from the model would put the line somewhere else.
    QCOMPARE(a.position(), shown.plot.cursorItem(1)->cursorValue());
    QVERIFY(a.position() < 50.0);
    QCOMPARE(b.position(), 60.0);
    // A notch back must land on the very pixel it started from, so repeated steps do not drift.
    wheel(120);
    QCOMPARE(shown.plot.cursorItem(1)->pixelPosition(), pixel);
}

// The property lives on a settings object found by its name, "Cursor". A new tolerance is stored
// there, while the editor keeps its 7 and the plot neither replots nor touches the pens.
void TestPlotCursors::toleranceAloneChangesNothing()
{
    ShownPlot shown;
    PlotCursor a(1, 50.0, QString());
    QVERIFY(shown.plot.addCursor(&a, CursorType(2)));
    const QPen pen = shown.plot.cursorItem(1)->linePen();
    const int replots = shown.plot.replots;
    auto* wrapper = shown.plot.findChild<QWidget*>(QStringLiteral("Cursor"));
    wrapper->setProperty("selectionTolerance", 1);
    QCOMPARE(shown.plot.cursorSettings().selectionTolerance(), 1);
    QCOMPARE(shown.plot.cursorEditor()->selectionTolerance(), 7);
    QCOMPARE(shown.plot.replots, replots);
    QCOMPARE(shown.plot.cursorItem(1)->linePen(), pen);
}

// Removing an unknown id returns false but still runs the common ending of a removal: one replot,
// with the settings applied to the remaining cursors.
void TestPlotCursors::removeUnknownReappliesSettings()
{
    CurvePlot plot;
    PlotCursor a(1, 50.0, QString());
    QVERIFY(plot.addCursor(&a, CursorType(2)));
    // A pen set by hand on the item is a marker: it disappears when the settings are applied
    // again, which makes that step visible to the test.
    plot.cursorItem(1)->setLinePen(QPen(Qt::red, 9));
    const int replots = plot.replots;
    QVERIFY(!plot.removeCursor(7));
    QCOMPARE(plot.replots, replots + 1);
    QCOMPARE(plot.cursorItem(1)->linePen().width(), plot.cursorSettings().size());

    QVERIFY(plot.removeCursor(1));
    QVERIFY(!plot.cursorItem(1));
    // The model no longer drives a removed cursor.
    a.setPosition(10.0);
    a.setLabel(QStringLiteral("gone"));
}

void TestPlotCursors::cursorSetShownAnewStartsFresh()
{
    // A view model reports a new cursor set by taking the old one off and adding the new one:
    // cursors shown again look and behave as cursors shown for the first time.
    ShownPlot shown;
    CurvePlot& plot = shown.plot;
    PlotCursor a(1, 10.0, QStringLiteral("a")), b(2, 20.0, QStringLiteral("b"));
    // The reference: a cursor new to the plot with the label of cursor 1 and the position it will
    // have when it returns. Whatever differs between the two items is left over from before.
    PlotCursor fresh(9, 30.0, QStringLiteral("a"));
    const PlotCursorPairList set = {{&a, CursorType(2)}, {&b, CursorType(2)}};
    QVERIFY(plot.addCursor(set));
    QVERIFY(plot.pairCursor(1, 2));
    // Each override here changes something a reused item could carry along: pen, flags, label
    // colour, label visibility and, from the call above, the partner.
    QVERIFY(plot.setCursorStyle(1, Qt::DashLine));
    QVERIFY(plot.setCursorWidth(1, 5));
    QVERIFY(plot.setCursorSelectable(1, false));
    QVERIFY(plot.setCursorMovable(1, false));
    QVERIFY(plot.setCursorLabelColor(1, Qt::red));
    QVERIFY(plot.setCursorLabelVisible(1, true));

    plot.removeAllCursors();
    QVERIFY(!plot.cursorItem(1));
    // The model moves while its cursor is off the plot, so the item has to read the position anew
    // when it is added, not rely on having heard the signal.
    a.setPosition(30.0);
    QVERIFY(plot.addCursor(set));
    QVERIFY(plot.addCursor(&fresh, CursorType(2)));
    const QwtPlotCursor* again = plot.cursorItem(1);
    const QwtPlotCursor* first = plot.cursorItem(9);
    QVERIFY(again && first);
    QCOMPARE(again->cursorValue(), 30.0);
    QCOMPARE(again->linePen(), first->linePen());
    QCOMPARE(again->labelTemplate().color(), first->labelTemplate().color());
    QCOMPARE(again->testLabelFlag(QwtPlotCursor::LabelVisible),
             first->testLabelFlag(QwtPlotCursor::LabelVisible));
    QVERIFY(again->testFlag(QwtPlotCursor::Selectable | QwtPlotCursor::Movable));
    QCOMPARE(again->labelAlignment(), first->labelAlignment());
    QCOMPARE(plot.partnerOf(1), 1);
    // The model still drives it.
    a.setPosition(40.0);
    QCOMPARE(plot.cursorItem(1)->cursorValue(), 40.0);

    // A cursor deleted while its set is off the plot, and another one under its id later.
    plot.removeAllCursors();
    {
        PlotCursor gone(3, 50.0, QString());
        QVERIFY(plot.addCursor(&gone, CursorType(2)));
        plot.removeAllCursors();
    }
    // Lets queued events run before id 3 is used again, so that anything pending from the deleted
    // model would show its effect now.
    QCoreApplication::processEvents();
    PlotCursor later(3, 60.0, QString());
    QVERIFY(plot.addCursor(&later, CursorType(2)));
    // Moving the second model proves that the item is tied to it and not to the deleted one that
    // had the same id.
    later.setPosition(70.0);
    QCOMPARE(plot.cursorItem(3)->cursorValue(), 70.0);
}

// A batch is removed as far as it can be: ids 1 and 2 go although 7 is unknown, and the result is
// false because of 7. The plot replots once for the batch, not once per cursor.
void TestPlotCursors::removeSeveral()
{
    CurvePlot plot;
    PlotCursor a(1, 10.0, QString()), b(2, 20.0, QString()), c(3, 30.0, QString());
    QVERIFY(plot.addCursor({{&a, CursorType(2)}, {&b, CursorType(2)}, {&c, CursorType(2)}}));
    QVERIFY(plot.pairCursor(1, 3));
    const int replots = plot.replots;
    QVERIFY(!plot.removeCursors({1, 2, 7}));
    QCOMPARE(plot.replots, replots + 1);
    QVERIFY(!plot.cursorItem(1) && !plot.cursorItem(2));
    QVERIFY(plot.cursorItem(3));
    // Cursor 1 was its partner and is gone, so the remaining end of the link must be cleared as
    // well.
    QCOMPARE(plot.partnerOf(3), 3);
    // Removed cursors no longer follow their models.
    a.setPosition(15.0);
    QVERIFY(!plot.cursorItem(1));
}

// Cursor 2 is chosen as primary and 1 follows as its partner. Once the pair ends, the reason for
// selecting 1 is gone, while 2 stays selected and primary, even though the call names cursor 1.
void TestPlotCursors::unpairKeepsSelection()
{
    CurvePlot plot;
    PlotCursor a(1, 10.0, QString()), b(2, 20.0, QString());
    QVERIFY(plot.addCursor(&a, CursorType(2)));
    QVERIFY(plot.addCursor(&b, CursorType(2)));
    QVERIFY(plot.pairCursor(1, 2));
    plot.selectCursor(2, true);
    QVERIFY(plot.isCursorSelected(1));
    QVERIFY(plot.unpairCursor(1));
    bool primary = false;
    QVERIFY(plot.isCursorSelected(2, &primary));
    QVERIFY(primary);
    QVERIFY(!plot.isCursorSelected(1));
    plot.removeAllCursors();
    QVERIFY(!plot.cursorItem(2));
    // The editor keeps its own selection of items; one left in it would refer to a cursor that is
    // no longer on the plot.
    QVERIFY(plot.cursorEditor()->selection().isEmpty());
}

// The label is a template: %1 is replaced by the position, written with the unit of the axis and,
// if wanted, an SI prefix. Position, axis unit, number format and template can each change it.
void TestPlotCursors::labelShowsPrefixedPosition()
{
    ShownPlot shown;
    AxisSettings axis = shown.plot.axisSettings(QwtPlot::xBottom);
    // Prefix indices 3 to 9 are allowed; 0.002 takes index 5, so it is shown as 2 with an "m"
    // before the unit.
    axis.setBaseUnit(QStringLiteral("V"), 3, 9);
    axis.setInterval(0.0, 0.004, 0.0);
    shown.plot.setAxisSettings(QwtPlot::xBottom, axis);

    PlotCursor a(1, 0.002, QStringLiteral("U = %1"));
    QVERIFY(shown.plot.addCursor(&a, CursorType(2)));
    QVERIFY(shown.plot.setCursorLabelVisible(1, true));
    QwtPlotCursor* item = shown.plot.cursorItem(1);
    QCOMPARE(item->cursorLabel().text(), QStringLiteral("U = 2.000mV"));
    QVERIFY(shown.plot.setCursorValueFormat(1, 1, true));
    QCOMPARE(item->cursorLabel().text(), QStringLiteral("U = 2.0mV"));
    // Without a prefix the value is rounded as it stands: 0.002 with one decimal reads 0.0.
    QVERIFY(shown.plot.setCursorValueFormat(1, 1, false));
    QCOMPARE(item->cursorLabel().text(), QStringLiteral("U = 0.0V"));
    QVERIFY(shown.plot.setCursorValueFormat(1, 2, true));

    // The item has to rebuild its text when the axis changes, although neither the cursor nor its
    // format did.
    axis.setBaseUnit(QStringLiteral("A"), 3, 9);
    shown.plot.setAxisSettings(QwtPlot::xBottom, axis);
    QCOMPARE(item->cursorLabel().text(), QStringLiteral("U = 2.00mA"));

    a.setLabel(QStringLiteral("fixed"));
    QCOMPARE(item->cursorLabel().text(), QStringLiteral("fixed"));
    // A label set through the plot belongs to the item alone. The model keeps its own text, so the
    // two may differ from here on.
    QVERIFY(shown.plot.setCursorLabel(1, QStringLiteral("own")));
    QCOMPARE(item->cursorLabel().text(), QStringLiteral("own"));
    QCOMPARE(a.label(), QStringLiteral("fixed"));
}

// The alignment is a wish: the label goes to that side of the line as long as it fits, and to the
// opposite side where the canvas ends too soon.
void TestPlotCursors::labelFlipsAtCanvasEdge()
{
    ShownPlot shown;
    PlotCursor a(1, 50.0, QStringLiteral("label"));
    QVERIFY(shown.plot.addCursor(&a, CursorType(2)));
    QVERIFY(shown.plot.setCursorLabelVisible(1, true));
    QwtPlotCursor* item = shown.plot.cursorItem(1);
    const QRectF canvas = shown.canvas()->contentsRect();

    item->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QPointF middle(canvas.center().x(), 50);
    QVERIFY(item->labelRect(canvas, middle).right() <= middle.x());
    // Two pixels from the left edge there is no room for the text on the left, so the label must
    // start to the right of the line.
    const QPointF nearLeft(canvas.left() + 2, 50);
    QVERIFY(item->labelRect(canvas, nearLeft).left() > nearLeft.x());

    item->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    QVERIFY(item->labelRect(canvas, middle).left() >= middle.x());
    const QPointF nearRight(canvas.right() - 2, 50);
    QVERIFY(item->labelRect(canvas, nearRight).right() < nearRight.x());

    // Vertical lines carry the label at the top, inside the canvas.
    const QRectF top = item->labelRect(canvas, middle);
    QVERIFY(top.top() >= canvas.top());

    // A horizontal cursor on the left axis, at the top of the canvas: the label goes below.
    QVERIFY(shown.plot.setCursorVertical(1, false));
    item->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QPointF nearTop(100, canvas.top() + 1);
    QVERIFY(item->labelRect(canvas, nearTop).top() > nearTop.y());
    const QPointF lower(100, canvas.center().y());
    QVERIFY(item->labelRect(canvas, lower).bottom() <= lower.y());

    // A hidden label takes no room. Code that needs the rectangle must ask for it before hiding
    // the label, as labelDrawsAsItsText() does.
    item->setLabelFlag(QwtPlotCursor::LabelVisible, false);
    QVERIFY(item->labelRect(canvas, lower).isEmpty());
}

// The canvas still shows the old label when the text gets shorter, so the region to repaint must
// cover the old area and the new one. With the new one alone, the end of the long text would stay
// visible.
void TestPlotCursors::templateChangeRepaintsOldArea()
{
    ShownPlot shown;
    PlotCursor a(1, 50.0, QStringLiteral("a rather long label to see"));
    QVERIFY(shown.plot.addCursor(&a, CursorType(2)));
    QVERIFY(shown.plot.setCursorLabelVisible(1, true));
    QwtPlotCursor* item = shown.plot.cursorItem(1);
    const QRectF canvas = shown.canvas()->contentsRect();
    const QPointF pos(item->pixelPosition(), 0);
    const QRect oldLabel = item->labelRect(canvas, pos).toAlignedRect();
    QVERIFY(!oldLabel.isEmpty());

    a.setLabel(QStringLiteral("x"));
    const QRect newLabel = item->labelRect(canvas, pos).toAlignedRect();
    QVERIFY(newLabel.width() < oldLabel.width());
    const QRegion region = item->repaintRegion();
    // Subtracting the region from the label's rectangle leaves nothing exactly when the rectangle
    // lies wholly within it.
    QVERIFY((QRegion(oldLabel) - region).isEmpty());
    QVERIFY((QRegion(newLabel) - region).isEmpty());

    // Once drawn, only the new state is left to repaint.
    shown.canvas()->repaint();
    QVERIFY(!(QRegion(oldLabel) - item->repaintRegion()).isEmpty());
}

// A model may be deleted while its item is on the plot. The item then reports no model, keeps its
// last value and can still be moved, selected and removed.
void TestPlotCursors::deletedModel()
{
    CurvePlot plot;
    auto* cursor = new PlotCursor(1, 5.0, QString());
    QVERIFY(plot.addCursor(cursor, CursorType(2)));
    QwtPlotCursor* item = plot.cursorItem(1);
    QCOMPARE(item->cursorValue(), 5.0);
    delete cursor;
    QVERIFY(!item->plotCursor());
    item->setXValue(7.0);
    // With no model, syncing in either direction must leave the item as it is; the value 7 set
    // just before shows that nothing overwrote it.
    item->syncFromPlotCursor();
    item->syncToPlotCursor();
    QCOMPARE(item->cursorValue(), 7.0);
    plot.selectCursor(1);
    plot.clearCursorSelection();
    QVERIFY(plot.removeCursor(1));
}

// The overlay owns at most one shape, made on request. Until then it covers nothing, and a second
// request returns the same item.
void TestPlotCursors::overlayShape()
{
    ShownPlot shown;
    PlotOverlay overlay(shown.plot.plot());
    const QPointF inside(shown.pixel(50.0),
                         shown.plot.plot()->canvasMap(QwtPlot::yLeft).transform(5));
    QVERIFY(!overlay.contains(inside));
    QVERIFY(overlay.region().isEmpty());
    QwtPlotShapeItem* shape = overlay.createShape();
    QVERIFY(shape);
    QCOMPARE(overlay.createShape(), shape);
    // At 21 the shape lies above unselected cursors, at 19, and below selected ones, at 22.
    QCOMPARE(shape->z(), 21.0);
    // An item with this attribute would take part in autoscaling, and the shape would then stretch
    // the axes.
    QVERIFY(!shape->testItemAttribute(QwtPlotItem::AutoScale));
    // The rectangle is in axis units and spans 40 to 60 by 2 to 8, so (50, 5) is inside and 90 is
    // not. contains() and region() work in canvas pixels.
    shape->setRect(QRectF(40, 2, 20, 6));
    QVERIFY(overlay.contains(inside));
    QVERIFY(!overlay.contains(QPointF(shown.pixel(90.0), inside.y())));
    QVERIFY(overlay.region().contains(inside.toPoint()));
    overlay.removeShape();
    QVERIFY(!overlay.hasShape());
}

void TestPlotCursors::labelDrawsAsItsText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("withoutMargins");

    // Text layout depends on the resolution of the device. The rows run at the screen's own, and
    // one at twice that, where a layout made for the screen would have the wrong size.
    const int screen = QApplication::desktop()->logicalDpiX();
    QFont bold = QApplication::font();
    bold.setPointSizeF(11.5);
    bold.setBold(true);
    QFont pixels = QApplication::font();
    pixels.setPixelSize(13);
    QFont italic = QApplication::font();
    italic.setItalic(true);
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    // The column is declared as int and Qt Test insists on the exact type of each value, so
    // alignment flags are turned into plain integers.
    const int centre = Qt::AlignCenter;
    // Each text after the first replaces the one before on the same item, drawn in between.
    QTest::newRow("distances") << QStringList{"0 m", "1,234 m", "17 m"} << QApplication::font()
                               << centre << false << 31.37 << screen << false;
    QTest::newRow("bold, fraction of a pixel")
        << QStringList{"-12.5 µs", "Wg fi"} << bold << centre << false << 48.61 << screen << false;
    QTest::newRow("pixel-sized font")
        << QStringList{"U = 2.0mV"} << pixels << centre << false << 70.05 << screen << false;
    QTest::newRow("italic, top left")
        << QStringList{"fj 0.1 m"} << italic << int(Qt::AlignLeft | Qt::AlignTop) << false << 12.5
        << screen << false;
    QTest::newRow("bottom right, vertical")
        << QStringList{"42 m", "7 m"} << bold << int(Qt::AlignRight | Qt::AlignBottom) << true
        << 5.3 << screen << false;
    QTest::newRow("laid out without margins") << QStringList{"0 m", "5 m"} << QApplication::font()
                                              << centre << false << 20.2 << screen << true;
    QTest::newRow("other resolution") << QStringList{"0 m", "88 m"} << QApplication::font()
                                      << centre << false << 50.0 << 2 * screen << false;
    // Outer spaces, a tab, an ampersand, a line break and a right-to-left letter each need more
    // than placing one glyph after another.
    QTest::newRow("text it formats itself")
        << QStringList{" 3 m ", "a\tb", "a&b", "x\ny", "\u05D0 5 m"} << QApplication::font()
        << centre << false << 40.0 << screen << false;
    QTest::newRow("underlined") << QStringList{"9 m"} << underlined << centre << false << 60.7
                                << screen << false;
}

// The label of a cursor is drawn from its layout kept between paints; the pixels must be those
// of its text drawn afresh in its place, over a background it blends into, after each change of
// the text too.
void TestPlotCursors::labelDrawsAsItsText()
{
    QFETCH(QStringList, texts);
    QFETCH(QFont, font);
    QFETCH(int, flags);
    QFETCH(bool, vertical);
    QFETCH(double, position);
    QFETCH(int, dpi);
    QFETCH(bool, withoutMargins);

    ShownPlot shown;
    QwtPlot* qwt = shown.plot.plot();
    PlotCursor cursor(1, position, texts.first());
    QVERIFY(shown.plot.addCursor(&cursor, CursorType(3)));
    QVERIFY(shown.plot.setCursorLabelVisible(1, true));
    QwtPlotCursor* item = shown.plot.cursorItem(1);
    QwtText text = item->labelTemplate();
    text.setFont(font);
    text.setRenderFlags(flags);
    text.setColor(QColor(20, 40, 160));
    // The attribute makes QwtText lay the text out without its margins, which changes both the
    // size of the label and where the text starts in it.
    text.setLayoutAttribute(QwtText::MinimumLayout, withoutMargins);
    item->setLabelTemplate(text);
    item->setLabelOrientation(vertical ? Qt::Vertical : Qt::Horizontal);

    const QRectF canvasRect = qwt->canvas()->contentsRect();
    const QwtScaleMap xMap = qwt->canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = qwt->canvasMap(QwtPlot::yLeft);
    // Each picture starts from the same gradient. Smoothed glyph edges blend with what is under
    // them, so a text shifted or drawn twice shows up in the pixels.
    const auto background = [&] {
        QImage image(qwt->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
        // An image states its resolution in dots per metre: 96 dpi becomes 96 / 0.0254, rounded to
        // 3780, and reads back as 96.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        QLinearGradient gradient(0.0, 0.0, image.width(), image.height());
        gradient.setColorAt(0.0, QColor(250, 240, 200));
        gradient.setColorAt(1.0, QColor(60, 90, 70));
        painter.fillRect(image.rect(), gradient);
        return image;
    };
    const auto drawn = [&] {
        QImage image = background();
        QPainter painter(&image);
        item->draw(&painter, xMap, yMap, canvasRect);
        return image;
    };
    // Builds the reference in two steps: the item draws its line with the label off, then QwtText
    // draws the text straight into the label's rectangle, past anything the item keeps between
    // paints.
    const auto expected = [&] {
        QImage image = background();
        QPainter painter(&image);
        const QPointF pos(xMap.transform(item->xValue()), yMap.transform(item->yValue()));
        // Taken while the label is still visible, since a hidden one has an empty rectangle.
        const QRectF rect = item->labelRect(canvasRect, pos);
        item->setLabelFlag(QwtPlotCursor::LabelVisible, false);
        item->draw(&painter, xMap, yMap, canvasRect);
        // The same item draws the next picture, so the label has to be switched on again.
        item->setLabelFlag(QwtPlotCursor::LabelVisible, true);
        painter.translate(rect.topLeft());
        if (vertical)
            painter.rotate(-90.0);
        item->cursorLabel().draw(&painter, QRectF(0.0, 0.0, rect.width(), rect.height()));
        return image;
    };
    // Confirms that the resolution survived the rounding; otherwise the row for another resolution
    // would not test what it says.
    QCOMPARE(background().logicalDpiX(), dpi);
    for (const QString& label : qAsConst(texts)) {
        cursor.setLabel(label);
        QCOMPARE(item->cursorLabel().text(), label);
        const QImage first = drawn();
        QCOMPARE(first, expected());
        // Again from what the first paint kept, moved by a fraction of a pixel.
        cursor.setPosition(cursor.position() + 0.0371);
        QCOMPARE(drawn(), expected());
    }
    // A new font is laid out anew.
    QFont larger = font;
    // A font sized in pixels reports a negative point size, so it gets 15 points here and then a
    // pixel size, 13 + 5 = 18, which replaces it. A font of 11.5 points becomes 17.25.
    larger.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.5 : 15.0);
    if (font.pixelSize() > 0)
        larger.setPixelSize(font.pixelSize() + 5);
    text = item->labelTemplate();
    text.setFont(larger);
    item->setLabelTemplate(text);
    QCOMPARE(drawn(), expected());
}

void TestPlotCursors::linesPaintedOverLeaveTheSamePixels_data()
{
    QTest::addColumn<int>("pairs");
    QTest::addColumn<double>("step");
    // Colours and widths are handed out in turn, the nth cursor taking entry n modulo the length
    // of the list, so lists of different lengths give changing combinations.
    QTest::addColumn<QList<QColor>>("colours");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("horizontal");
    // Zero means that no line is smoothed; 3 means the first of every three cursors.
    QTest::addColumn<int>("smoothedEvery");
    QTest::addColumn<bool>("shapeBetween");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("mixedFonts");
    // Says whether at least one line is expected to be left out, so that a row cannot pass merely
    // because the shortcut did not apply.
    QTest::addColumn<bool>("leavesLinesOut");

    const QList<QColor> black{Qt::black};
    const QList<QColor> colours{Qt::black, QColor(0, 120, 255), Qt::red};
    const QList<QColor> translucent{Qt::black, QColor(0, 160, 0, 110), QColor(0, 160, 0, 110)};
    // Pairs of a solid and a dashed line, each with its label, the pairs' lines on one pixel
    // (the event cursors of a long window) or spread over the canvas.
    QTest::newRow("labelled pairs on one pixel")
        << 300 << 1e-5 << black << QList<int>{1} << false << 0 << false << 1.0 << false << true;
    QTest::newRow("labelled pairs spread")
        << 150 << 0.61 << black << QList<int>{1} << false << 0 << false << 1.0 << false << false;
    QTest::newRow("colours between")
        << 200 << 1e-5 << colours << QList<int>{1} << false << 0 << false << 1.0 << false << true;
    // A translucent line lets the one beneath shine through, so it cannot stand in for the lines
    // it is painted over.
    QTest::newRow("translucent lines over opaque") << 200 << 1e-5 << translucent << QList<int>{1}
                                                   << false << 0 << false << 1.0 << false << true;
    QTest::newRow("wide and thin on one pixel") << 200 << 1e-5 << colours << QList<int>{3, 1, 1, 2}
                                                << false << 0 << false << 1.0 << false << true;
    QTest::newRow("some smoothed") << 200 << 1e-5 << colours << QList<int>{1, 3} << false << 3
                                   << false << 1.0 << false << true;
    QTest::newRow("horizontal") << 200 << 1e-6 << colours << QList<int>{1} << true << 0 << false
                                << 1.0 << false << true;
    QTest::newRow("a shape between")
        << 200 << 1e-5 << colours << QList<int>{1} << false << 0 << true << 1.0 << false << true;
    QTest::newRow("twice the pixels") << 200 << 1e-5 << colours << QList<int>{1, 2} << false << 0
                                      << false << 2.0 << false << true;
    // Labels in their own fonts and in the painter's, one after another.
    QTest::newRow("fonts of their own and the painter's")
        << 40 << 1.3 << colours << QList<int>{1} << false << 0 << false << 1.0 << true << false;
}

// The plot leaves out the lines that a later opaque solid line of the same place and shape
// paints over, labels and other items between included; the picture must stay the one Qwt's
// own loop draws with every item, on a device of any pixel ratio.
void TestPlotCursors::linesPaintedOverLeaveTheSamePixels()
{
    QFETCH(int, pairs);
    QFETCH(double, step);
    QFETCH(QList<QColor>, colours);
    QFETCH(QList<int>, widths);
    QFETCH(bool, horizontal);
    QFETCH(int, smoothedEvery);
    QFETCH(bool, shapeBetween);
    QFETCH(double, ratio);
    QFETCH(bool, mixedFonts);
    QFETCH(bool, leavesLinesOut);

    ShownPlot shown;
    AbstractPlotWidget& plot = shown.plot;
    // Over what the cursors draw: a label on an opaque line would otherwise hide a fault.
    PlotCursorPairList list;
    QList<QPair<int, int>> partners;
    QList<int> dashed;
    // Near the middle of the axis concerned: 40 of 100 across, 4 of 10 upwards.
    const double origin = horizontal ? 4.0 : 40.0;
    for (int i = 0; i < pairs; ++i) {
        // The first pair gets ids 1 and 2, the second 3 and 4, so an odd id is a solid line and
        // the next even one its dashed partner.
        const int id = 1 + 2 * i;
        const double at = origin + i * step;
        list.append(qMakePair(new PlotCursor(id, at, QStringLiteral("0 m"), &plot), CursorType(3)));
        list.append(qMakePair(
            new PlotCursor(id + 1, at + step / 3, QStringLiteral("%1 m").arg(i % 7), &plot),
            CursorType(3)));
        partners.append(qMakePair(id, id + 1));
        dashed.append(id + 1);
    }
    QVERIFY(plot.addCursor(list, true, QSet<int>(), false));
    QVERIFY(plot.pairCursors(partners));
    plot.setCursorStyle(dashed, Qt::DashLine);
    for (int n = 0; n < list.size(); ++n) {
        const int id = list.at(n).first->id();
        QwtPlotCursor* item = plot.cursorItem(id);
        if (horizontal)
            item->setFlag(QwtPlotCursor::Vertical, false);
        plot.setCursorLabelVisible(id, true);
        plot.setCursorWidth(id, widths.at(n % widths.size()));
        plot.setCursorColor(id, colours.at(n % colours.size()));
        if (smoothedEvery > 0 && n % smoothedEvery == 0)
            item->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    }
    // Applied once after the flags, widths and colours of the cursors are set, and before label
    // templates are changed by hand.
    plot.refreshCursors();
    if (mixedFonts) {
        QFont large = QApplication::font();
        large.setPointSize(14);
        for (int n = 0; n < list.size(); ++n) {
            QwtPlotCursor* item = plot.cursorItem(list.at(n).first->id());
            QwtText text = item->labelTemplate();
            // Three kinds follow each other: a label with its own 14 point font, one told to use
            // the painter's font, and one left as it was. A font left set on the painter by one
            // label would show in the next.
            if (n % 3 == 0)
                text.setFont(large);
            else if (n % 3 == 1) {
                // A template differing in its attributes alone counts as the same.
                text.setText(QStringLiteral("p ") + text.text());
                text.setPaintAttribute(QwtText::PaintUsingTextFont, false);
            }
            item->setLabelTemplate(text);
        }
    }
    QwtPlot* qwt = plot.plot();
    if (shapeBetween) {
        // Items of one z are drawn in the order they were attached: the shape lies between
        // cursors drawn before and after it.
        auto* shape = new QwtPlotShapeItem;
        shape->setRect(horizontal ? QRectF(0.0, 0.0, 100.0, 8.0) : QRectF(30.0, 0.0, 30.0, 10.0));
        shape->setBrush(QColor(255, 200, 0, 160));
        shape->setZ(19);
        shape->attach(qwt);
        PlotCursorPairList later;
        // Ids from 10000 stay clear of the pairs, which reach 600 at most.
        for (int i = 0; i < 20; ++i)
            later.append(qMakePair(new PlotCursor(10000 + i, origin + i * step, QString(), &plot),
                                   CursorType(3)));
        QVERIFY(plot.addCursor(later, true, QSet<int>(), false));
        for (const auto& pair : qAsConst(later)) {
            if (horizontal)
                plot.cursorItem(pair.first->id())->setFlag(QwtPlotCursor::Vertical, false);
        }
        plot.refreshCursors();
    }

    // QwtPlot::drawItems() looks scale maps up by axis id, so the array needs an entry for each
    // axis, used or not.
    QwtScaleMap maps[QwtPlot::axisCnt];
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        maps[axis] = qwt->canvasMap(axis);
    const QRectF canvasRect = qwt->canvas()->contentsRect();
    const auto image = [&] {
        // With a ratio of 2 the image has twice the pixels each way while the painter's
        // coordinates stay those of the canvas, so one unit covers two pixels.
        QImage result(qwt->canvas()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        result.setDevicePixelRatio(ratio);
        // At the screen's resolution labels are drawn from what they keep between paints.
        const int dpi = QApplication::desktop()->logicalDpiX();
        result.setDotsPerMeterX(qRound(dpi / 0.0254));
        result.setDotsPerMeterY(qRound(dpi / 0.0254));
        result.fill(QColor(235, 235, 225));
        return result;
    };
    const auto draw = [&](bool all) {
        QImage result = image();
        QPainter painter(&result);
        // A font of the painter's that no label has.
        QFont font = QApplication::font();
        font.setItalic(true);
        font.setPointSizeF(8.0);
        painter.setFont(font);
        if (all)
            qwt->QwtPlot::drawItems(&painter, canvasRect, maps);
        else
            qwt->drawItems(&painter, canvasRect, maps);
        return result;
    };
    QCOMPARE(draw(false), draw(true));

    // Equal pictures alone would also result if nothing had been left out. The plan for the same
    // items shows whether a line was really dropped with its label kept.
    QImage probe = image();
    QPainter painter(&probe);
    const QVector<QwtPlotCursor::DrawingStep> plan =
        QwtPlotCursor::drawingPlan(&painter, qwt->itemList(), maps, canvasRect);
    QCOMPARE(plan.contains(QwtPlotCursor::DrawLabelOnly), leavesLinesOut);
}

QTEST_MAIN(TestPlotCursors)
#include "tst_plotcursors.moc"

// The plot leaves out cursors outside what it paints and cursors that paint again, in one
// opaque colour, what their run painted already; the picture must stay the one Qwt's own loop
// draws with every item.
void TestPlotCursors::drawingSkipsOnlyWhatLeavesNoPixel()
{
    ShownPlot shown;
    AbstractPlotWidget& plot = shown.plot;
    QList<PlotCursor*> cursors;
    PlotCursorPairList pairs;
    // Ids count up from 1000 in the order of the calls, which is also the order in the list handed
    // to the plot. The caller sorts the returned id into the group it belongs to.
    const auto add = [&](double position, const QString& label = QString()) {
        auto* cursor = new PlotCursor(1000 + cursors.size(), position, label, &plot);
        cursors.append(cursor);
        pairs.append(qMakePair(cursor, CursorType(3)));
        return cursor->id();
    };
    QList<int> solid, dashed, translucent, labelled, outside, wideSolid;
    // Many more cursors than pixel columns, the dashed ones interleaved with the solid ones.
    for (int i = 0; i < 3000; ++i) {
        // Steps of 0.03 units are below a fifth of a pixel on a canvas less than 640 pixels wide,
        // so several solid and dashed lines share each column.
        solid << add(i * 0.03);
        dashed << add(i * 0.03 + 0.01);
    }
    // Wide solid lines over some of the wide dashed ones below, and beside others.
    for (int i = 0; i < 100; i += 2)
        wideSolid << add(i * 0.03 + 0.01 + (i % 4 == 0 ? 0.0 : 1.5));
    for (int i = 0; i < 40; ++i) {
        // Translucent lines crowd a few columns inside the axis; those of the other group stand at
        // -50 and below or at 150 and above, where no part of them reaches the canvas.
        translucent << add(50.0 + i * 0.01);
        outside << add(-50.0 - i) << add(150.0 + i);
    }
    labelled << add(30.0, QStringLiteral("near")) << add(30.0, QStringLiteral("same place"))
             << add(-0.5, QStringLiteral("just outside"));
    QVERIFY(plot.addCursor(pairs, true, QSet<int>(), false));
    plot.setCursorStyle(dashed, Qt::DashLine);
    // The first hundred dashed lines become three pixels wide, so a thin solid line no longer
    // covers them. Later checks therefore treat them apart from the thin ones, which start at
    // index 100.
    for (int id : dashed.mid(0, 100) + wideSolid)
        plot.setCursorWidth(id, 3);
    for (int id : qAsConst(translucent))
        plot.setCursorColor(id, QColor(200, 0, 0, 120));
    for (int id : qAsConst(labelled))
        plot.setCursorLabelVisible(id, true);
    plot.refreshCursors();

    QwtPlot* qwt = plot.plot();
    QwtScaleMap maps[QwtPlot::axisCnt];
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        maps[axis] = qwt->canvasMap(axis);
    const QRectF canvasRect = qwt->canvas()->contentsRect();
    const auto draw = [&](bool all) {
        QImage image(qwt->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (all)
            qwt->QwtPlot::drawItems(&painter, canvasRect, maps);
        else
            qwt->drawItems(&painter, canvasRect, maps);
        return image;
    };
    // The picture comes first: whatever the checks below say about skipped items, leaving them out
    // must not change a pixel.
    QCOMPARE(draw(false), draw(true));

    QImage probe(qwt->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&probe);
    const QwtPlotItemList items = qwt->itemList();
    // The result runs parallel to the item list, one entry per item, so both must come from the
    // same list.
    const QVector<bool> skipped =
        QwtPlotCursor::skippedInDrawing(&painter, items, maps, canvasRect);
    int drawnCursors = 0;
    for (int i = 0; i < items.size(); ++i) {
        // The plot may hold items of other kinds. The rtti value is what makes the cast to a
        // cursor valid.
        if (items.at(i)->rtti() != QwtPlotCursor::Rtti || skipped.at(i))
            continue;
        ++drawnCursors;
        const auto* item = static_cast<const QwtPlotCursor*>(items.at(i));
        const int id = item->plotCursor()->id();
        // Translucent ones darken with each line; labelled ones are drawn where they can show.
        QVERIFY(!outside.contains(id));
        // Every pixel column holds a thin solid line, which covers a thin dashed one.
        QVERIFY2(!dashed.mid(100).contains(id), qPrintable(QString::number(id)));
    }
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i)->rtti() != QwtPlotCursor::Rtti)
            continue;
        const int id = static_cast<const QwtPlotCursor*>(items.at(i))->plotCursor()->id();
        // The first two labels lie on the canvas and must be drawn, although their lines share one
        // place. The third, just outside the axis, is left open here.
        if (translucent.contains(id) || labelled.mid(0, 2).contains(id))
            QVERIFY2(!skipped.at(i), qPrintable(QString::number(id)));
    }
    // Per pixel column at most a solid, a dashed and a wide dashed line, beside the 43 others.
    QVERIFY2(drawnCursors <= 3 * int(canvasRect.width()) + 43,
             qPrintable(QString::number(drawnCursors)));
    QVERIFY(drawnCursors < solid.size() + dashed.size());
}

// Items of a set taken off stay in the plot, hidden, for the set shown anew: the cursors must be
// drawn in the order they come back in, new ones included, and what is hidden is neither drawn
// nor hit.
void TestPlotCursors::cursorSetShownAnewDrawsInItsOrder()
{
    ShownPlot shown;
    CurvePlot& plot = shown.plot;
    PlotCursor red(1, 50.0, QString()), green(2, 50.0, QString()), blue(3, 50.0, QString());
    PlotCursor black(4, 50.0, QString()), lone(5, 80.0, QString());
    const QHash<int, QColor> colours{
        {1, Qt::red}, {2, Qt::green}, {3, Qt::blue}, {4, Qt::black}, {5, Qt::magenta}};
    // Replaces the set on the plot the way a view model does, then gives each item its colour and
    // width again, since overrides do not survive a removal. QVERIFY in a lambda returns from the
    // lambda, not from the test.
    const auto show = [&](const QList<PlotCursor*>& cursors) {
        plot.removeAllCursors();
        PlotCursorPairList set;
        for (PlotCursor* cursor : cursors)
            set.append(qMakePair(cursor, CursorType(3)));
        QVERIFY(plot.addCursor(set, true, QSet<int>(), false));
        for (PlotCursor* cursor : cursors) {
            plot.cursorItem(cursor->id())->setColor(colours.value(cursor->id()));
            // Three pixels leave room for rounding: the column read by topColour() still falls on
            // the line.
            plot.setCursorWidth(cursor->id(), 3);
        }
        plot.refreshCursors();
    };
    // Cursors at the same place cover one another, so the colour found half way down the canvas is
    // that of the last one drawn.
    const auto topColour = [&](double x) {
        const QImage image = shown.canvas()->grab().toImage();
        return QColor(image.pixel(qRound(shown.pixel(x)), image.height() / 2));
    };
    // The same set twice, then in another order, with a new cursor in the middle, shrunk, and
    // grown again. Items kept from earlier sets must not bring their former order along.
    const QList<QList<PlotCursor*>> orders{{&red, &green, &blue}, {&red, &green, &blue},
                                           {&blue, &red, &green}, {&green, &black, &blue},
                                           {&red, &green},        {&black, &red, &blue, &green}};
    for (const QList<PlotCursor*>& order : orders) {
        show(order);
        QCOMPARE(topColour(50.0), colours.value(order.last()->id()));
    }
    // Shown alone, off where the others were: they are not drawn, and a click there hits none.
    show({&lone});
    QCOMPARE(topColour(80.0), colours.value(5));
    QVERIFY(topColour(50.0) != colours.value(1) && topColour(50.0) != colours.value(2) &&
            topColour(50.0) != colours.value(3) && topColour(50.0) != colours.value(4));
    QSignalSpy clicks(&plot, &AbstractPlotWidget::cursorsClicked);
    const QPoint at(qRound(shown.pixel(50.0)), shown.canvas()->height() / 2);
    QTest::mouseClick(shown.canvas(), Qt::LeftButton, Qt::NoModifier, at);
    // Polls for up to five seconds, so a report that comes after another turn of the event loop
    // still counts.
    QTRY_VERIFY_WITH_TIMEOUT(!clicks.isEmpty(), 5000);
    QVERIFY(clicks.last().at(0).value<QList<int>>().isEmpty());
}

void TestPlotCursors::changedCursorsRepaintAsAWholeRedraw_data()
{
    // The number picks the case in the test's switch; a new row needs a case there, or the test
    // fails as an unknown change.
    QTest::addColumn<int>("change");
    QTest::newRow("a cursor moves") << 0;
    QTest::newRow("a labelled cursor moves past its partner") << 1;
    QTest::newRow("a cursor moves within its pixel") << 2;
    QTest::newRow("a cursor leaves") << 3;
    QTest::newRow("a partnered cursor leaves") << 4;
    QTest::newRow("cursors come") << 5;
    QTest::newRow("a label changes") << 6;
    QTest::newRow("a cursor's model moves it") << 7;
    QTest::newRow("a cursor moves onto others") << 8;
    QTest::newRow("a level cursor moves") << 9;
}

// The canvas keeps its picture and repaints where cursors changed, clipped to there, over curves
// (smoothed, clipped by the plot, wider than a pixel), a translucent shape, the grid and labelled
// pairs: the picture is the one a whole redraw makes, pixel for pixel.
void TestPlotCursors::changedCursorsRepaintAsAWholeRedraw()
{
    QFETCH(int, change);
    ShownPlot shown;
    CurvePlot& plot = shown.plot;
    GridSettings grid = plot.gridSettings();
    grid.setVisible(true);
    plot.setGridSettings(grid);
    QVector<QPointF> zigzag;
    // The points run from -0.5 to 99.5 across and from 0 to 9.8 upwards, with steep flanks, so
    // nearly any strip of the canvas that is repainted cuts through the curve.
    for (int i = 0; i <= 400; ++i)
        zigzag.append(QPointF(i * 0.25 - 0.5, (i % 3) * 4.0 + (i % 7) * 0.3));
    plot.addCurve(zigzag)->setPen(QPen(Qt::darkGreen, 3));
    QwtPlotCurve* smooth = plot.addCurve(line(-20.0, 0.0, 120.0, 10.0));
    smooth->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    smooth->setPen(QPen(QColor(0, 0, 255, 160), 1.5));
    auto* shape = new QwtPlotShapeItem;
    shape->setRect(QRectF(20.0, 0.0, 15.0, 10.0));
    shape->setBrush(QColor(255, 128, 0, 90));
    // Above the cursors, which are at 19: the translucent brush has to be blended over a moved
    // line again, and just once, for the colours to match.
    shape->setZ(25);
    shape->attach(plot.plot());

    // Owns the models and is declared after the plot, so they are gone before the plot is. The
    // vector may move its pointers as it grows; the models stay where they are.
    std::vector<std::unique_ptr<PlotCursor>> cursors;
    PlotCursorPairList set;
    const auto make = [&](int id, double position, const QString& label = QString()) {
        cursors.push_back(std::make_unique<PlotCursor>(id, position, label));
        return qMakePair(cursors.back().get(), CursorType(3));
    };
    // 120 plain cursors from 0.9 to 96.1, close enough together that a repainted strip holds
    // neighbours which did not change.
    for (int i = 1; i <= 120; ++i)
        set.append(make(i, i * 0.8 + 0.1));
    for (int n = 1; n <= 6; ++n) {
        // Six labelled pairs, from 15 and 19 up to 90 and 94. The partner's id is the negative of
        // the first one's.
        set.append(make(1000 + n, n * 15.0, QStringLiteral("from %1").arg(n)));
        set.append(make(-1000 - n, n * 15.0 + 4.0, QStringLiteral("to %1 m").arg(n)));
    }
    QVERIFY(plot.addCursor(set, true, QSet<int>(), false));
    QList<QPair<int, int>> pairs;
    for (int n = 1; n <= 6; ++n) {
        pairs.append(qMakePair(1000 + n, -1000 - n));
        plot.setCursorLabelVisible(1000 + n, true);
        plot.setCursorLabelVisible(-1000 - n, true);
        plot.setCursorStyle(-1000 - n, Qt::DashLine);
    }
    QVERIFY(plot.pairCursors(pairs));
    for (int id = 1; id <= 120; id += 3)
        plot.setCursorWidth(id, 2);
    // Level cursors across the curves, as the PD-level plots hold: their lines run the canvas's
    // width, past the ends of the axis.
    const PlotCursorPairList levels{make(2001, 2.5), make(2002, 7.75)};
    QVERIFY(plot.addCursor(levels, true, QSet<int>(), false));
    for (int id : {2001, 2002}) {
        QVERIFY(plot.setCursorVertical(id, false));
        plot.setCursorWidth(id, 2);
    }

    // The canvas type of the plot is needed for two things: counting partial repaints and dropping
    // the kept picture.
    auto* canvas = dynamic_cast<QwtPlotEx::Canvas*>(shown.canvas());
    QVERIFY(canvas);
    // This grab also fills the kept picture, which the next paint can then update in parts.
    // Without it there would be nothing to start from.
    const QImage before = canvas->grab().toImage();
    const int partsBefore = canvas->partialRepaints();
    // The model's signals are blocked while it gets the new position, so that moveCursors() alone
    // brings the item up to date. Case 7 takes the other way, through the signal.
    const auto moveTo = [&](int id, double position) {
        plot.cursorItem(id)->plotCursor()->blockSignals(true);
        plot.cursorItem(id)->plotCursor()->setPosition(position);
        plot.cursorItem(id)->plotCursor()->blockSignals(false);
        plot.moveCursors({id});
    };
    switch (change) {
    case 0:
        moveTo(40, 60.35);
        break;
    case 1:
        // From 45 to 50.5, past the partner at 49: both labels change sides, so the area to
        // repaint includes the partner's label too.
        moveTo(1003, 50.5);
        break;
    case 2:
        // Only 0.0001 units from where it stood, less than a thousandth of a pixel.
        moveTo(40, 40 * 0.8 + 0.1 + 1e-4);
        break;
    case 3:
        QVERIFY(plot.removeCursors({41}, false));
        break;
    case 4:
        // The partner, 1002, stays behind without a pair, so its label may have to change as well.
        QVERIFY(plot.removeCursors({-1002}, false));
        break;
    case 5: {
        const PlotCursorPairList added{make(500, 33.3, QStringLiteral("new")), make(501, 71.0)};
        QVERIFY(plot.addCursor(added, true, QSet<int>(), false));
        plot.cursorItem(500)->setAttribute(QwtPlotCursor::LabelVisibleAttribute, true);
        plot.refreshCursors({500, 501});
        break;
    }
    case 6:
        plot.cursorItem(-1004)->plotCursor()->setLabel(QStringLiteral("a longer label, 123 m"));
        break;
    case 7:
        // From 61.7 to 12.25 by the model's own signal, with no call to the plot.
        plot.cursorItem(77)->plotCursor()->setPosition(12.25);
        break;
    case 8:
        // Cursor -1005 lands on 1002 at 30 and cursor 60 on 1001 at 15. The two moves come before
        // the next paint and must be served by one partial repaint.
        moveTo(-1005, 30.0);
        moveTo(60, 15.0);
        break;
    case 9:
        // The line spans the canvas's width, so the strip to repaint crosses the curves, the shape
        // and the upright cursors.
        moveTo(2001, 5.1);
        break;
    default:
        QFAIL("unknown change");
    }
    // A move within its pixel leaves the picture as it was, and asks for no repaint.
    const bool unseen = change == 2;
    const QImage repainted = canvas->grab().toImage();
    // Counted before the whole redraw, so the number belongs to the grab just made: one repaint,
    // however many cursors changed.
    QCOMPARE(canvas->partialRepaints() - partsBefore, unseen ? 0 : 1);
    // Drops the kept picture, so the next grab has to draw everything and can serve as the
    // reference.
    canvas->invalidateBackingStore();
    const QImage whole = canvas->grab().toImage();
    // The count is unchanged, which shows that the second picture was not made by another partial
    // repaint.
    QCOMPARE(canvas->partialRepaints() - partsBefore, unseen ? 0 : 1);
    QVERIFY(repainted == whole);
    // Guards the comparison above: the change must be visible, or two pictures of the old state
    // would pass as equal.
    QCOMPARE(repainted == before, unseen);
}

void TestPlotCursors::canvasLooksStayAfterCursorChange_data()
{
    QTest::addColumn<int>("look");
    // Says whether the canvas may repaint a strip for this background or has to be redrawn whole.
    // The resulting picture has to be right in both cases.
    QTest::addColumn<bool>("inParts");
    QTest::newRow("plain colours") << 0 << true;
    QTest::newRow("a translucent fill over the window colour") << 1 << true;
    QTest::newRow("no fill, the window colour") << 2 << true;
    QTest::newRow("a frame") << 3 << true;
    QTest::newRow("a gradient") << 4 << false;
    QTest::newRow("a style sheet's colour and border") << 5 << false;
    QTest::newRow("a style sheet's rounded border and gradient") << 6 << false;
    QTest::newRow("a rounded border") << 7 << false;
    QTest::newRow("a translucent window colour, no fill") << 8 << false;
}

// However the canvas's background is filled, a cursor that moves leaves the picture a whole
// redraw makes; the backgrounds that are not repainted in parts are redrawn whole.
void TestPlotCursors::canvasLooksStayAfterCursorChange()
{
    QFETCH(int, look);
    QFETCH(bool, inParts);
    ShownPlot shown;
    CurvePlot& plot = shown.plot;
    auto* canvas = dynamic_cast<QwtPlotEx::Canvas*>(shown.canvas());
    QVERIFY(canvas);
    QPalette palette = canvas->palette();
    // Qwt draws a rounded border over what the picture's corners held, and a translucent
    // background over what the picture held: those pixels are the same in no two redraws.
    QRegion compared(canvas->rect());
    switch (look) {
    case 0:
        palette.setColor(canvas->backgroundRole(), QColor(250, 250, 235));
        break;
    case 1:
        // The fill is partly see-through, so each repainted strip must start from the window
        // colour again. Painting over its old pixels would make the strip denser than the rest.
        canvas->setBackgroundRole(QPalette::Base);
        palette.setColor(QPalette::Window, QColor(40, 80, 40));
        palette.setColor(QPalette::Base, QColor(255, 255, 255, 120));
        break;
    case 2:
        palette.setColor(QPalette::Window, QColor(230, 240, 255));
        canvas->setAutoFillBackground(false);
        break;
    case 3:
        canvas->setFrameStyle(QFrame::Box | QFrame::Plain);
        canvas->setLineWidth(3);
        break;
    case 4: {
        QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
        // The gradient stretches over the whole device, so a colour depends on the height in the
        // canvas and not in the strip being painted.
        gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
        gradient.setColorAt(0.0, QColor(255, 255, 255));
        gradient.setColorAt(1.0, QColor(120, 160, 220));
        palette.setBrush(canvas->backgroundRole(), gradient);
        break;
    }
    case 5:
        canvas->setStyleSheet(
            QStringLiteral("background-color: #e8f0e0; border: 4px solid #803030;"));
        break;
    case 6:
        canvas->setStyleSheet(
            QStringLiteral("border: 2px solid #202080; border-radius: 14px; background: "
                           "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, "
                           "stop: 1 #8090c0);"));
        break;
    case 7: {
        constexpr int Radius = 12;
        canvas->setBorderRadius(Radius);
        canvas->setFrameStyle(QFrame::Box | QFrame::Plain);
        canvas->setLineWidth(2);
        const QRect rect = canvas->rect();
        // Radius 12 and a line of 2 give squares of 14 pixels. QRect::right() is the last column
        // inside: at a width of 600 it is 599, the square starts at 586 and ends on 599.
        const QSize corner(Radius + 2, Radius + 2);
        for (const QPoint& at : {rect.topLeft(), QPoint(rect.right() - Radius - 1, rect.top()),
                                 QPoint(rect.left(), rect.bottom() - Radius - 1),
                                 QPoint(rect.right() - Radius - 1, rect.bottom() - Radius - 1)})
            compared -= QRect(at, corner);
        break;
    }
    case 8:
        palette.setColor(QPalette::Window, QColor(255, 255, 255, 120));
        canvas->setAutoFillBackground(false);
        // An empty region makes the comparison loop run zero times. The number of partial repaints
        // and the visibility of the moved cursor are still checked.
        compared = QRegion();
        break;
    default:
        QFAIL("unknown look");
    }
    // The cases change a copy of the palette; this hands it to the canvas in one place, for those
    // that left it alone too.
    canvas->setPalette(palette);
    plot.addCurve(line(-10.0, 1.0, 110.0, 9.0))->setPen(QPen(Qt::darkGreen, 2));
    std::vector<std::unique_ptr<PlotCursor>> cursors;
    PlotCursorPairList set;
    // Few enough cursors that a change repaints only around them.
    for (int i = 1; i <= 24; ++i) {
        // The cursors stand four units apart, from 3 to 95.
        cursors.push_back(std::make_unique<PlotCursor>(i, i * 4.0 - 1.0, QString()));
        set.append(qMakePair(cursors.back().get(), CursorType(3)));
    }
    QVERIFY(plot.addCursor(set, true, QSet<int>(), false));
    plot.refreshCursors();
    plot.replot();
    // As above, the grab gives the canvas a kept picture to update, and must come after the look
    // is final.
    const QImage before = canvas->grab().toImage();
    const int partsBefore = canvas->partialRepaints();
    // Across the canvas's rounded corner and frame as well.
    plot.cursorItem(1)->plotCursor()->setPosition(0.2);
    // From 79 to 51.3, into the gap between the cursors at 51 and 55. Together with the move to
    // 0.2 this still makes a single partial repaint.
    plot.cursorItem(20)->plotCursor()->setPosition(51.3);
    const QImage repainted = canvas->grab().toImage();
    QCOMPARE(canvas->partialRepaints() - partsBefore, inParts ? 1 : 0);
    canvas->invalidateBackingStore();
    const QImage whole = canvas->grab().toImage();
    QCOMPARE(repainted.size(), whole.size());
    // A region is walked as its rectangles, so the corners cut out above are left out of the
    // comparison.
    for (const QRect& rect : compared)
        QVERIFY(repainted.copy(rect) == whole.copy(rect));
    // The moved cursors show.
    const int x = qRound(shown.pixel(51.3));
    // One pixel wide, and starting 20 pixels below the upper edge, clear of frame and corners. It
    // shows that the moved line was really drawn, which equal pictures alone would not.
    const QRect column(x, canvas->contentsRect().top() + 20, 1, 40);
    QVERIFY(repainted.copy(column) != before.copy(column));
}
void TestPlotCursors::eventChartStaysAfterCursorChange_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("inParts");
    QTest::newRow("a cursor moves over the events") << 0 << true;
    // New events touch the whole canvas, so a cursor's move before the same paint must not narrow
    // the repaint down to its own strip.
    QTest::newRow("events change, then a cursor moves before the next paint") << 1 << false;
    QTest::newRow("a cursor moves, events change, another cursor moves") << 2 << true;
}

// The event chart keeps a picture of its symbols between frames: where a cursor's move repaints
// part of the canvas, that picture serves as it does in a whole redraw, events that changed
// since included.
void TestPlotCursors::eventChartStaysAfterCursorChange()
{
    QFETCH(int, change);
    QFETCH(bool, inParts);
    MappingPlotWidget plot;
    plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
    plot.addChannel(2, QStringLiteral("L2"), Qt::blue, QwtSymbol::Rect);
    plot.setVisibleEventClasses(true, true, true, true, true);
    AxisSettings x = plot.axisSettings(QwtPlot::xBottom);
    // Fixed axes keep the scale when events are exchanged, so a difference between pictures comes
    // from the symbols and cursors alone.
    x.setAutoScaling(false);
    x.setInterval(0.0, 100.0, 0.0);
    plot.setAxisSettings(QwtPlot::xBottom, x);
    AxisSettings y = plot.axisSettings(QwtPlot::yLeft);
    y.setAutoScaling(false);
    y.setInterval(0.0, 10.0, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, y);
    plot.resize(640, 480);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));

    // Keeps the events of every call alive until the test ends, since the plot is handed bare
    // pointers.
    std::vector<std::unique_ptr<MappingEvent>> store;
    const auto events = [&store](int first, int count, int channel) {
        QVector<MappingEvent*> list;
        for (int i = first; i < first + count; ++i) {
            // Spreads the events without a random source, so each run sees the same chart. Event 1
            // lies at (3.7, 5.3) and event 2 at (7.4, 0.9); the values stay below 100 and below
            // 10.
            store.push_back(std::make_unique<MappingEvent>(i, (i * 37 % 1000) * 0.1,
                                                           (i * 53 % 97) * 0.1, true, 0.0, 0.0, 0.0,
                                                           channel == 1 ? 0x4 : 0x2, 0, 0));
            list.append(store.back().get());
        }
        return list;
    };
    QVERIFY(plot.setChannelEvents(1, events(1, 600, 1)));
    QVERIFY(plot.setChannelEvents(2, events(1001, 400, 2)));
    PlotCursor first(101, 30.0, QString());
    PlotCursor second(102, 70.0, QString());
    QVERIFY(plot.addCursor(&first, EnclosedCursor));
    QVERIFY(plot.addCursor(&second, EnclosedCursor));
    for (int id : {101, 102})
        QVERIFY(plot.setCursorColor(id, Qt::darkGreen));
    plot.replot();
    auto* canvas = dynamic_cast<QwtPlotEx::Canvas*>(plot.plot()->canvas());
    QVERIFY(canvas);
    // Makes the chart build its picture of the symbols and the canvas its own, before anything
    // changes.
    const QImage before = canvas->grab().toImage();
    const int partsBefore = canvas->partialRepaints();
    switch (change) {
    case 0:
        first.setPosition(44.4);
        break;
    case 1:
        // Events 301 to 900 take the place of 1 to 600: some go, some stay and some are new.
        QVERIFY(plot.setChannelEvents(1, events(301, 600, 1)));
        first.setPosition(44.4);
        break;
    case 2:
        first.setPosition(44.4);
        // A paint between the two changes: the first move is repainted in parts here, which is
        // what the count below finds. The events then change after the kept picture was used.
        canvas->grab();
        QVERIFY(plot.setChannelEvents(2, events(1201, 400, 2)));
        second.setPosition(61.7);
        break;
    default:
        QFAIL("unknown change");
    }
    const QImage repainted = canvas->grab().toImage();
    // A plain "more than before" is enough, since the last case paints twice after the count was
    // taken.
    QCOMPARE(canvas->partialRepaints() > partsBefore, inParts);
    canvas->invalidateBackingStore();
    const QImage whole = canvas->grab().toImage();
    // A symbol picture left from before the change of events would show here as a difference from
    // the whole redraw.
    QVERIFY(repainted == whole);
    QVERIFY(repainted != before);
}
