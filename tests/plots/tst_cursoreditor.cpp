// Picking, dragging and nudging cursors with mouse and keys.
#include "plottestsupport.h"

#include "plots/cursoreditor.h"
#include "plots/qwtplotcursor.h"

#include <QSignalSpy>
#include <QtTest>
#include <qwt_scale_div.h>

namespace {

// Each slot builds its own Fixture, so cursors, selection and editor state never carry over from
// one test to the next.
class Fixture
{
public:
    // Auto scaling is off and the bottom axis is fixed to 0 to 100, so adding or moving a cursor
    // cannot change the mapping between positions and pixels. The final replot comes after the
    // window is exposed, because the canvas map depends on the laid-out size.
    Fixture()
    {
        AxisSettings axis = plot.axisSettings(QwtPlot::xBottom);
        axis.setAutoScaling(false);
        axis.setInterval(0.0, 100.0, 0.0);
        plot.setAxisSettings(QwtPlot::xBottom, axis);
        plot.resize(640, 480);
        plot.show();
        if (!QTest::qWaitForWindowExposed(&plot))
            qWarning("plot window not exposed");
        plot.replot();
    }

    // Gives null when the plot refuses the cursor. The tests pass bare type numbers next to the
    // named ones: dragLimits() shows type 2 held between the minimum and maximum cursors, while
    // type 3 may travel over the whole axis.
    PlotCursor* add(int id, double position, int type)
    {
        auto* cursor = new PlotCursor(id, position, QString(), &plot);
        if (!plot.addCursor(cursor, CursorType(type)))
            return nullptr;
        return cursor;
    }
    QWidget* canvas() const { return plot.plot()->canvas(); }
    // Shortcuts need the active window and the canvas focused.
    bool selectForKeys(int id)
    {
        plot.selectCursor(id);
        plot.activateWindow();
        if (!QTest::qWaitForWindowActive(&plot))
            return false;
        canvas()->setFocus();
        return true;
    }
    CursorEditor* editor() const { return plot.cursorEditor(); }
    QwtScaleMap map() const { return plot.plot()->canvasMap(QwtPlot::xBottom); }
    // Rounds to a whole pixel, so converting the point back need not give exactly x. Tests that
    // compare positions exactly therefore drag past a limit and check the limit itself. A position
    // outside the axis maps to a pixel outside the canvas.
    QPoint at(double x) const { return QPoint(int(std::lround(map().transform(x))), 150); }
    // Reads the plot item, not the PlotCursor: during a drag the item runs ahead and the
    // PlotCursor still holds its old position.
    int pixelOf(int id) const { return int(std::lround(plot.cursorItem(id)->pixelPosition())); }
    // Where the cursor stands on the canvas, in pixels with their fraction: a step of one pixel
    // from a position half-way between two pixels may round either way.
    double exactPixelOf(int id) const { return plot.cursorItem(id)->pixelPosition(); }

    // Sent straight to the canvas: QTest moves the platform pointer, whose events depend on
    // where earlier windows left it.
    void moveTo(const QPoint& point)
    {
        // A move is caused by no button, hence NoButton, but the left button must be in the set of
        // held ones for the event to look like a drag.
        QMouseEvent move(QEvent::MouseMove, point, canvas()->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &move);
    }

    // The cursor has to be selected beforehand, since a press on an unselected one starts no drag.
    // The target may lie beyond the axis; the move is sent directly to the canvas and arrives all
    // the same.
    void drag(int id, double toX)
    {
        const QPoint start(pixelOf(id), 150);
        QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, start);
        moveTo(start + QPoint(1, 0));
        moveTo(at(toX));
        QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, at(toX));
    }

    CurvePlot plot;
};

// The press must reach the editor's filter alone to see whether it consumed the event.
bool pressConsumed(CursorEditor* editor, QWidget* canvas, const QPoint& point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, canvas->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // True means consumed. The canvas itself never sees this press, while a later QTest release
    // takes the normal path through the canvas and its filters.
    return editor->eventFilter(canvas, &press);
}

} // namespace

// The slots need a window system that really exposes windows, and those sending keys also need the
// plot to become the active window.
class TestCursorEditor : public QObject
{
    Q_OBJECT

private slots:
    void pressOnUnselectedCursor();
    void toleranceZeroNeedsHalfPixel();
    void dragWithoutReplot();
    void pressWithoutMoveKeepsDragOpen();
    void dragLimits();
    void crossedBoundsGoToLower();
    void ctrlRightBeyondLastTick();
    void keysFollowOrientation();
    void quickKeysReportOnce();
    void disabledEditorIgnoresInput();
};

// A press on an unselected cursor is left to others and opens no drag; the click is reported on
// release, with the ids found under the pointer.
void TestCursorEditor::pressOnUnselectedCursor()
{
    Fixture f;
    f.add(1, 50.0, 2);
    f.add(2, 10.0, 2);
    QSignalSpy clicks(f.editor(), &CursorEditor::click);
    const QPoint point(f.pixelOf(1), 150);
    QVERIFY(!pressConsumed(f.editor(), f.canvas(), point));
    QVERIFY(!f.editor()->draggedCursor());
    QVERIFY(!f.editor()->overlay());
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).value<QList<int>>(), QList<int>{1});

    // Nothing stands near 80, as the cursors are at 50 and 10. The click is still reported, with
    // an empty list.
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, f.at(80.0));
    QCOMPARE(clicks.count(), 2);
    QVERIFY(clicks.at(1).at(0).value<QList<int>>().isEmpty());
}

void TestCursorEditor::toleranceZeroNeedsHalfPixel()
{
    Fixture f;
    // Places the cursor exactly on pixel 200, so the clicks below are 0, 1 and 2 pixels away
    // without a rounding remainder.
    const double x = f.map().invTransform(200.0);
    f.add(1, x, 2);
    // Negative tolerances are raised to 0.
    f.editor()->setSelectionTolerance(-4);
    QCOMPARE(f.editor()->selectionTolerance(), 0);
    QSignalSpy clicks(f.editor(), &CursorEditor::click);
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(201, 100));
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(0).at(0).value<QList<int>>(), QList<int>{1});
    QVERIFY(clicks.at(1).at(0).value<QList<int>>().isEmpty());

    // The limit is inclusive: with tolerance 2, a click at 202 still hits the cursor at 200.
    f.editor()->setSelectionTolerance(2);
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(202, 100));
    QCOMPARE(clicks.last().at(0).value<QList<int>>(), QList<int>{1});
}

// While dragging, the overlay stands in for the hidden cursor item and the plot is not replotted.
// Each move emits cursorMoved, but the PlotCursor takes its new position only on release.
void TestCursorEditor::dragWithoutReplot()
{
    Fixture f;
    PlotCursor* cursor = f.add(1, 50.0, 2);
    f.plot.selectCursor(1);
    QSignalSpy moved(&f.plot, &AbstractPlotWidget::cursorMoved);
    QSignalSpy finished(&f.plot, &AbstractPlotWidget::cursorMovementFinished);
    QSignalSpy positions(cursor, &PlotCursor::positionChanged);
    const int replots = f.plot.replots;

    const QPoint start(f.pixelOf(1), 150);
    QVERIFY(pressConsumed(f.editor(), f.canvas(), start));
    QVERIFY(f.editor()->overlay());
    QVERIFY(!f.plot.cursorItem(1)->isVisible());
    for (int step = 1; step <= 4; ++step)
        f.moveTo(start + QPoint(10 * step, 0));
    QCOMPARE(moved.count(), 4);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(positions.count(), 0);
    // Released where the last move ended, so the total shift is 4 steps of 10 pixels, the 40
    // checked below.
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(f.plot.replots, replots);
    QVERIFY(!f.editor()->overlay());
    QVERIFY(f.plot.cursorItem(1)->isVisible());
    // After the release, the cursor, its item and the reported point must agree on one value.
    QCOMPARE(cursor->position(), f.plot.cursorItem(1)->cursorValue());
    QCOMPARE(f.pixelOf(1), start.x() + 40);
    QCOMPARE(finished.at(0).at(1).toPointF().x(), cursor->position());
}

// A press and release without a move counts as a click but does not finish the drag: the overlay
// stays until the deselection ends the movement and reports it.
void TestCursorEditor::pressWithoutMoveKeepsDragOpen()
{
    Fixture f;
    f.add(1, 50.0, 2);
    f.plot.selectCursor(1);
    QSignalSpy clicks(f.editor(), &CursorEditor::click);
    QSignalSpy finished(f.editor(), &CursorEditor::cursorMovementFinished);
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(f.pixelOf(1), 150));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(f.editor()->overlay());
    f.editor()->deselectCursorItems({});
    QCOMPARE(finished.count(), 1);
    QVERIFY(!f.editor()->overlay());
}

void TestCursorEditor::dragLimits()
{
    Fixture f;
    f.add(1, 20.0, MinimumCursor);
    f.add(2, 50.0, 2);
    f.add(3, 60.0, 2);
    f.add(4, 80.0, MaximumCursor);
    f.add(5, 30.0, 3);

    // The minimum cursor may not pass the lowest cursor it bounds: asked for 70, it stops at 50,
    // where cursor 2 stands. The maximum likewise stops at 60, at cursor 3.
    f.plot.selectCursor(1);
    f.drag(1, 70.0);
    QCOMPARE(f.plot.cursorPosition(1), 50.0);

    f.plot.selectCursor(4);
    f.drag(4, 40.0);
    QCOMPARE(f.plot.cursorPosition(4), 60.0);

    // The two drags above left the limits at 50 and 60, so cursor 2 can only travel between them.
    // It starts on the same pixel as cursor 1, and the selection decides which of the two is
    // dragged.
    f.plot.selectCursor(2);
    f.drag(2, 95.0);
    QCOMPARE(f.plot.cursorPosition(2), 60.0);
    f.drag(2, 5.0);
    QCOMPARE(f.plot.cursorPosition(2), 50.0);

    // Type 3 ignores the other cursors and stops only at the axis ends, 0 and 100.
    f.plot.selectCursor(5);
    f.drag(5, 150.0);
    QCOMPARE(f.plot.cursorPosition(5), 100.0);
    f.drag(5, -40.0);
    QCOMPARE(f.plot.cursorPosition(5), 0.0);
}

// With the minimum at 90 and the maximum at 80 no position satisfies both, and the lower bound
// must win. For a target of 10, applying the maximum first and then the minimum gives 90; the
// other way round would give 80.
void TestCursorEditor::crossedBoundsGoToLower()
{
    Fixture f;
    PlotCursor* min = f.add(1, 20.0, MinimumCursor);
    f.add(2, 50.0, 2);
    f.add(4, 80.0, MaximumCursor);
    // Moved by its owner past the maximum: the limits cross.
    min->setPosition(90.0);
    f.plot.selectCursor(2);
    f.drag(2, 10.0);
    QCOMPARE(f.plot.cursorPosition(2), 90.0);
}

void TestCursorEditor::ctrlRightBeyondLastTick()
{
    Fixture f;
    // Ticks only at the start of the axis, spaced 10 apart.
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    // Taken together the ticks are 0, 5, 10, 15 and 20, so neighbours are 5 apart. With no tick
    // above 50, Ctrl+Right goes on by that distance to 55.
    ticks[QwtScaleDiv::MinorTick] = {5.0, 15.0};
    ticks[QwtScaleDiv::MajorTick] = {0.0, 10.0, 20.0};
    f.plot.plot()->setAxisScaleDiv(QwtPlot::xBottom, QwtScaleDiv(0.0, 100.0, ticks));
    // Qwt applies a new scale division to the axes only on updateAxes, so this must precede the
    // key presses.
    f.plot.plot()->updateAxes();

    f.add(1, 50.0, 2);
    QVERIFY(f.selectForKeys(1));
    QSignalSpy moved(f.editor(), &CursorEditor::cursorMoved);
    QTest::keyClick(f.canvas(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(f.plot.cursorItem(1)->cursorValue(), 55.0);

    // Ctrl+Left goes to the largest tick below.
    QTest::keyClick(f.canvas(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(f.plot.cursorItem(1)->cursorValue(), 20.0);
    // The search is strictly below the current value and includes minor ticks: from 20 it reaches
    // 15.
    QTest::keyClick(f.canvas(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(f.plot.cursorItem(1)->cursorValue(), 15.0);
}

// A cursor on the bottom axis moves sideways only, so Up and Down must neither shift it nor emit
// cursorMoved, with or without Ctrl.
void TestCursorEditor::keysFollowOrientation()
{
    Fixture f;
    f.add(1, 50.0, 2);
    QVERIFY(f.selectForKeys(1));
    QSignalSpy moved(f.editor(), &CursorEditor::cursorMoved);
    QTest::keyClick(f.canvas(), Qt::Key_Up);
    QTest::keyClick(f.canvas(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(f.plot.cursorItem(1)->cursorValue(), 50.0);

    const double pixel = f.exactPixelOf(1);
    QTest::keyClick(f.canvas(), Qt::Key_Left);
    QCOMPARE(moved.count(), 1);
    QVERIFY(std::abs(f.exactPixelOf(1) - (pixel - 1)) < 1e-6);
    // Key steps move the item directly and, unlike a drag, raise no overlay.
    QVERIFY(!f.editor()->overlay());
}

// Each key press emits cursorMoved at once, while the end of the movement is reported once, after
// the keys have paused. All five presses must therefore arrive before the timer fires.
void TestCursorEditor::quickKeysReportOnce()
{
    Fixture f;
    PlotCursor* cursor = f.add(1, 50.0, 2);
    QVERIFY(f.selectForKeys(1));
    QSignalSpy moved(&f.plot, &AbstractPlotWidget::cursorMoved);
    QSignalSpy finished(&f.plot, &AbstractPlotWidget::cursorMovementFinished);
    const int replots = f.plot.replots;
    const double pixel = f.exactPixelOf(1);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(f.canvas(), Qt::Key_Right);
    QCOMPARE(moved.count(), 5);
    QCOMPARE(finished.count(), 0);
    QVERIFY(std::abs(f.exactPixelOf(1) - (pixel + 5)) < 1e-6);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(cursor->position(), f.plot.cursorItem(1)->cursorValue());
    QCOMPARE(f.plot.replots, replots);
    // The timer keeps running but has nothing more to report.
    QTest::qWait(600);
    QCOMPARE(finished.count(), 1);
}

void TestCursorEditor::disabledEditorIgnoresInput()
{
    Fixture f;
    f.add(1, 50.0, 2);
    // Selected before editing is switched off, because a press on an unselected cursor would not
    // be consumed anyway and the check would prove nothing.
    f.plot.selectCursor(1);
    f.plot.disableCursorEditing();
    QSignalSpy clicks(f.editor(), &CursorEditor::click);
    QSignalSpy moved(f.editor(), &CursorEditor::cursorMoved);
    QVERIFY(!pressConsumed(f.editor(), f.canvas(), QPoint(f.pixelOf(1), 150)));
    f.moveTo(QPoint(f.pixelOf(1) + 30, 150));
    QTest::mouseRelease(f.canvas(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(moved.count(), 0);

    // Removing a cursor while editing is off leaves the editor no dangling item.
    QVERIFY(f.plot.removeCursor(1));
    QVERIFY(f.editor()->selection().isEmpty());
    QVERIFY(!f.editor()->currentCursor());
}

QTEST_MAIN(TestCursorEditor)
#include "tst_cursoreditor.moc"
