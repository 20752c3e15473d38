// The overview strip and its window settings.
#include "canvasinput.h"
#include "plottestsupport.h"

#include "plots/plotcursor.h"
#include "plots/plotoverlay.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <qwt_plot_shapeitem.h>

using namespace CanvasInput;

namespace {

// A shown strip over a fixed x axis [10, 100] with a 20 wide window at 40.
struct Strip
{
    // The window then covers 40 to 60, which leaves free axis on both sides for drags, key steps
    // and presses beside it.
    Strip()
    {
        showFixed(plot, 10.0, 100.0, 0.0, 1.0);
        plot.setWindowWidth(20.0);
        plot.setWindowStart(40.0);
    }
    QWidget* canvas() const { return plot.plot()->canvas(); }
    // The y value 0.5 is the middle of the fixed 0 to 1 axis, so the point lies at mid height in
    // the canvas.
    QPointF pixel(double x) const { return toPixel(plot, QPointF(x, 0.5)); }

    ScopeOverviewPlotWidget plot;
};

// Key events start out accepted. Ignoring the event first means that it is accepted afterwards
// only if something on the canvas side took it.
void sendShortcutOverride(QWidget* canvas, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
    event.ignore();
    QApplication::sendEvent(canvas, &event);
    QVERIFY(event.isAccepted());
}

// Finds the object that exposes the window settings as Qt properties by its object name. The
// result is null if no child has that name, so callers check it.
QWidget* windowWrapper(const ScopeOverviewPlotWidget& plot)
{
    return plot.findChild<QWidget*>(QStringLiteral("Window"));
}

// BitmapCursor stands for having no override pointer; none of the tests here expects it as a real
// shape.
Qt::CursorShape overridePointer()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BitmapCursor;
}

} // namespace

// The tests drive the strip by synthetic mouse and key events or by its setters, then compare the
// stored window settings, the drawn shape and the windowAreaMoved reports. Most use Strip, whose
// window starts at 40 to 60, and the numbers in their checks follow from that.
class TestScopeOverview : public QObject
{
    Q_OBJECT

private slots:
    // Text such as "250.5" depends on the decimal point of the default locale, so it is fixed once
    // for the whole run.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void cleanup();
    void settingsValue();
    void textProperties_data();
    void textProperties();
    void widthSetsSteps();
    void zeroWidthHidesWindow();
    void minimumDrawnWidth();
    void dragStopsAtAxisEnds();
    void dragReportsOnceAtRelease();
    void keysStep();
    void defaultStepsDoNotMove();
    void datasets();
    void pointerNeverLeftBehind();
    void movedWindowDrawsAsAWholeRedraw_data();
    void movedWindowDrawsAsAWholeRedraw();
};

// Qt Test calls this after every test function and data row. Override pointers form a stack that
// belongs to the application, hence the loop until it is empty.
void TestScopeOverview::cleanup()
{
    // A failed pointer test must not spoil the next one.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TestScopeOverview::settingsValue()
{
    WindowSettings s;
    QCOMPARE(s.color(), QColor(0, 200, 0, 84));
    QCOMPARE(s.minimumWidth(), 2);
    QCOMPARE(s.style(), Qt::SolidPattern);
    QCOMPARE(s.width(), 500.0);
    QCOMPARE(s.majorTick(), 0.0);
    // Negative widths, in pixels as well as on the axis, are raised to 0 instead of being refused.
    s.setMinimumWidth(-4);
    QCOMPARE(s.minimumWidth(), 0);
    s.setWidth(-3.0);
    QCOMPARE(s.width(), 0.0);

    WindowSettingsWrapper wrapper(nullptr);
    QSignalSpy changed(&wrapper, &WindowSettingsWrapper::changed);
    wrapper.setWidth(100.0);
    // A single setter call sends one combined report, even though several flags are set in it.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).value<WindowSettings::Changes>(),
             WindowSettings::Changes(0x10 | 0x2 | 0x8));
    // Same width, steps already fitting: still one (empty) report.
    wrapper.setWidth(100.0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(int(changed.last().at(0).value<WindowSettings::Changes>()), 0);
    // With false as second argument the new start is stored without a report, so the count stays
    // at 2.
    wrapper.setStart(5.0, false);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(wrapper.start(), 5.0);
}

// The values arrive as text and have to be converted. Negative widths and ticks end at 0, while a
// negative start is valid and kept. Text that is not a number gives 500 for the width, which is
// its default, and 0 for the start.
void TestScopeOverview::textProperties_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative width") << QByteArray("width") << "-5"
                                    << "0";
    QTest::newRow("width not a number") << QByteArray("width") << "abc"
                                        << "500";
    QTest::newRow("width") << QByteArray("width") << "250.5"
                           << "250.5";
    QTest::newRow("start") << QByteArray("start") << "-12"
                           << "-12";
    QTest::newRow("start not a number") << QByteArray("start") << "x1"
                                        << "0";
    QTest::newRow("negative major tick") << QByteArray("majorTick") << "-1"
                                         << "0";
    QTest::newRow("minor tick") << QByteArray("minorTick") << "3"
                                << "3";
}

void TestScopeOverview::textProperties()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ScopeOverviewPlotWidget plot;
    QWidget* wrapper = windowWrapper(plot);
    QVERIFY(wrapper);
    QVERIFY(plot.settingsWrappers().contains(wrapper));
    // setProperty() returns true only for a property the class declares. A misspelt name would
    // merely create a dynamic property and return false.
    QVERIFY(wrapper->setProperty(property.constData(), text));
    QCOMPARE(wrapper->property(property.constData()).toString(), expected);
}

void TestScopeOverview::widthSetsSteps()
{
    Strip strip;
    // Created after Strip has placed its window, so that the reports from the setup are not
    // counted.
    QSignalSpy moved(&strip.plot, &ScopeOverviewPlotWidget::windowAreaMoved);
    strip.plot.setWindowWidth(100.0);
    QCOMPARE(strip.plot.windowSettings().majorTick(), 100.0);
    // A new width also sets the steps: the major one to the full width and the minor one to a
    // tenth of it.
    QCOMPARE(strip.plot.windowSettings().minorTick(), 10.0);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.last().at(0).toDouble(), 40.0);
    // The report carries start and end, here 40 and 40 + 100. The end may lie past the axis, which
    // stops at 100: setting the width does not shift the window.
    QCOMPARE(moved.last().at(1).toDouble(), 140.0);
}

// A width of 0 removes the shape. Its colour and fill style must survive in the settings, because
// the shape made for the next width has to take them from there.
void TestScopeOverview::zeroWidthHidesWindow()
{
    Strip strip;
    WindowSettings look = strip.plot.windowSettings();
    look.setColor(QColor(200, 0, 0, 90));
    look.setStyle(Qt::Dense4Pattern);
    strip.plot.applyWindowSettings(look);
    strip.plot.setWindowWidth(0.0);
    QVERIFY(!strip.plot.window()->hasShape());

    QSignalSpy moved(&strip.plot, &ScopeOverviewPlotWidget::windowAreaMoved);
    strip.plot.setWindowWidth(30.0);
    QVERIFY(strip.plot.window()->hasShape());
    QwtPlotShapeItem* shape = strip.plot.window()->shape();
    QCOMPARE(shape->brush().color(), QColor(200, 0, 0, 90));
    QCOMPARE(shape->brush().style(), Qt::Dense4Pattern);
    QCOMPARE(shape->pen().color(), QColor(200, 0, 0, 90));
    QCOMPARE(moved.count(), 1);
    // The start was kept while the window was hidden, so the end is 40 + 30.
    QCOMPARE(moved.last().at(1).toDouble(), 70.0);
}

// The minimum width is in pixels and affects only the drawing. A window 0.5 wide is still reported
// as 40 to 40.5, while its shape is widened on screen to 30 pixels.
void TestScopeOverview::minimumDrawnWidth()
{
    Strip strip;
    WindowSettings settings = strip.plot.windowSettings();
    settings.setMinimumWidth(30);
    strip.plot.applyWindowSettings(settings);
    QSignalSpy moved(&strip.plot, &ScopeOverviewPlotWidget::windowAreaMoved);
    strip.plot.setWindowWidth(0.5);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.last().at(1).toDouble(), 40.5);
    const QRectF rect = strip.plot.window()->shape()->boundingRect();
    // The shape is in axis coordinates, so its edges are converted back to pixels before they are
    // compared with the minimum.
    const double pixels = strip.pixel(rect.right()).x() - strip.pixel(rect.left()).x();
    QVERIFY2(qAbs(pixels - 30.0) < 0.5, qPrintable(QString::number(pixels)));
}

void TestScopeOverview::dragStopsAtAxisEnds()
{
    Strip strip;
    // Grabs the window 10 units from its left edge and pulls 200 pixels past the right end. The
    // start stops at 80, since 80 + 20 is the end of the axis.
    drag(strip.canvas(), strip.pixel(50.0), strip.pixel(100.0) + QPointF(200, 0));
    QCOMPARE(strip.plot.windowSettings().start(), 80.0);
    QCOMPARE(strip.plot.window()->shape()->boundingRect().left(), 80.0);
    // The window now covers 80 to 100, so the press at 90 hits it. The target lies far left of the
    // canvas, and the start stops at the lower axis end, 10.
    drag(strip.canvas(), strip.pixel(90.0), QPointF(-300, strip.pixel(0).y()));
    QCOMPARE(strip.plot.windowSettings().start(), 10.0);
    QVERIFY(!strip.plot.window()->isDragging());
    QVERIFY(strip.plot.window()->shape()->isVisible());
}

// While the button is down nothing is reported and the curves are not replotted; the release sends
// a single report. Listeners thus do their work once per drag.
void TestScopeOverview::dragReportsOnceAtRelease()
{
    Strip strip;
    QSignalSpy moved(&strip.plot, &ScopeOverviewPlotWidget::windowAreaMoved);
    QSignalSpy replots(strip.plot.plot(), &QwtPlotEx::replotted);
    press(strip.canvas(), strip.pixel(50.0));
    move(strip.canvas(), strip.pixel(55.0));
    move(strip.canvas(), strip.pixel(60.0));
    QCOMPARE(moved.count(), 0);
    // The moving window is painted by the overlay, not by replotting the curves.
    QCOMPARE(replots.count(), 0);
    release(strip.canvas(), strip.pixel(60.0));
    QCOMPARE(moved.count(), 1);
    // The pointer travelled from 50 to 60, so the window should go from 40 to 50. The tolerance
    // allows for positions that fall on whole pixels.
    QVERIFY(qAbs(moved.last().at(0).toDouble() - 50.0) < 0.5);
    QVERIFY(qAbs(moved.last().at(1).toDouble() - 70.0) < 0.5);

    // Out and back to where it began: nothing to report.
    const QPointF at = strip.pixel(strip.plot.windowSettings().start() + 10.0);
    press(strip.canvas(), at);
    move(strip.canvas(), at + QPointF(40, 0));
    move(strip.canvas(), at);
    release(strip.canvas(), at);
    // Still the one report from the first drag: what counts is where the window ends up, not that
    // it moved in between.
    QCOMPARE(moved.count(), 1);

    // A press beside the window does not drag it.
    drag(strip.canvas(), strip.pixel(20.0), strip.pixel(30.0));
    QCOMPARE(moved.count(), 1);
}

void TestScopeOverview::keysStep()
{
    Strip strip;
    // Also sets the steps: 10 for a plain arrow key and 1 with Shift.
    strip.plot.setWindowWidth(10.0);
    QSignalSpy moved(&strip.plot, &ScopeOverviewPlotWidget::windowAreaMoved);
    sendShortcutOverride(strip.canvas(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(strip.plot.windowSettings().start(), 41.0);
    sendShortcutOverride(strip.canvas(), Qt::Key_Right, Qt::NoModifier);
    QCOMPARE(strip.plot.windowSettings().start(), 51.0);
    sendShortcutOverride(strip.canvas(), Qt::Key_Left, Qt::NoModifier);
    QCOMPARE(strip.plot.windowSettings().start(), 41.0);
    QCOMPARE(moved.count(), 3);
    QCOMPARE(moved.last().at(0).toDouble(), 41.0);
    // Any other key is swallowed too, and moves nothing.
    sendShortcutOverride(strip.canvas(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(moved.count(), 3);

    strip.plot.onMoveWindowRight();
    QCOMPARE(strip.plot.windowSettings().start(), 51.0);
    // Four steps of 10 lead from 51 to 11. The fifth would reach 1 and is stopped at the axis
    // start, 10.
    for (int i = 0; i < 5; ++i)
        strip.plot.onMoveWindowLeft();
    QCOMPARE(strip.plot.windowSettings().start(), 10.0);
}

// Until a width is set the steps are 0, as settingsValue() shows for the major one, so an arrow
// key changes nothing. The axis runs to 2000 and the window starts at 100, so there is room to
// move and the axis end can't be the reason.
void TestScopeOverview::defaultStepsDoNotMove()
{
    ScopeOverviewPlotWidget plot;
    showFixed(plot, 0.0, 2000.0, 0.0, 1.0);
    plot.setWindowStart(100.0);
    sendShortcutOverride(plot.plot()->canvas(), Qt::Key_Right, Qt::NoModifier);
    QCOMPARE(plot.windowSettings().start(), 100.0);
}

void TestScopeOverview::datasets()
{
    ScopeOverviewPlotWidget plot;
    // A null name gives a title made from the id, and an invalid colour gives the default of the
    // data settings.
    plot.addDataset(line(0, 0, 10, 1), 3, QColor(), QString(), true, SticksStyle);
    QCOMPARE(plot.dataset(3)->title().text(), QStringLiteral("Curve 3"));
    QCOMPARE(int(plot.dataset(3)->style()), int(QwtPlotCurve::Sticks));
    QCOMPARE(plot.dataset(3)->pen().color(), plot.dataSettings().defaultColor());
    plot.addDataset(line(0, 0, 10, 1), 3, Qt::red, QStringLiteral("x"), false, LinesStyle);
    // Adding under an id already in use replaces the curve, so there is still just one.
    QCOMPARE(plot.plot()->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
    QCOMPARE(int(plot.dataset(3)->style()), int(QwtPlotCurve::Lines));
    QCOMPARE(plot.dataset(3)->yAxis(), int(QwtPlot::yRight));
    QVERIFY(plot.removeDataset(3));
    // The second removal finds no dataset 3 any more and says so by returning false.
    QVERIFY(!plot.removeDataset(3));
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        QVERIFY(!plot.axisSettings(axis).isVisible());
}

// The override pointer belongs to the application, so one left behind would show over all its
// windows. The strip has to take back what it pushed when the mouse leaves, when it is hidden and
// when it is destroyed.
void TestScopeOverview::pointerNeverLeftBehind()
{
    {
        // Lives in an inner block so that its destructor has run before the last check.
        Strip strip;
        move(strip.canvas(), strip.pixel(50.0), Qt::NoButton);
        QCOMPARE(overridePointer(), Qt::SplitHCursor);
        move(strip.canvas(), strip.pixel(20.0), Qt::NoButton);
        // Beside the window the strip shows an arrow, which is still an override pointer and still
        // has to be taken back.
        QCOMPARE(overridePointer(), Qt::ArrowCursor);
        move(strip.canvas(), strip.pixel(50.0), Qt::NoButton);
        // Never more than one pushed: one restore leaves none.
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
        // Puts back the entry that the test has just removed by hand, so that the strip finds its
        // own when the leave event makes it restore.
        QGuiApplication::setOverrideCursor(Qt::SplitHCursor);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip.canvas(), &leave);
        QVERIFY(!QGuiApplication::overrideCursor());

        move(strip.canvas(), strip.pixel(50.0), Qt::NoButton);
        strip.plot.hide();
        QVERIFY(!QGuiApplication::overrideCursor());

        strip.plot.show();
        move(strip.canvas(), strip.pixel(50.0), Qt::NoButton);
        QVERIFY(QGuiApplication::overrideCursor());
    }
    // Destroyed under the pointer.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Needs no more than the class declaration, so test functions can still be defined below it.
QTEST_MAIN(TestScopeOverview)
void TestScopeOverview::movedWindowDrawsAsAWholeRedraw_data()
{
    // Each row starts from the window at 40 to 60. The new place overlaps the old one in the first
    // row, lies clear of it in the second and fourth, and lies inside it in the third.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("width");
    QTest::newRow("a step to the right") << 44.5 << 20.0;
    QTest::newRow("a jump to the left end") << 10.0 << 20.0;
    QTest::newRow("a narrower window") << 40.0 << 7.25;
    QTest::newRow("a wider window further on") << 61.3 << 35.0;
}

// A window that moves over labelled cursors and a curve repaints where it was and where it is,
// without a replot, and leaves the picture a whole redraw makes.
void TestScopeOverview::movedWindowDrawsAsAWholeRedraw()
{
    QFETCH(double, start);
    QFETCH(double, width);
    Strip strip;
    QVector<QPointF> zigzag;
    // 361 points, 0.25 apart, run from 10 to 100 and cover the whole axis, so a wrongly repainted
    // area can't hide in an empty part of the picture.
    for (int i = 0; i <= 360; ++i)
        zigzag.append(QPointF(10.0 + i * 0.25, (i % 5) * 0.2 + 0.05));
    strip.plot.addDataset(zigzag, 1, Qt::darkBlue, QString(), true, LinesStyle);
    std::vector<std::unique_ptr<PlotCursor>> cursors;
    PlotCursorPairList set;
    for (int i = 0; i < 60; ++i) {
        // The cursors stand at 11, 12.5 and so on up to 99.5, with ids 1 to 60. Their labels reach
        // across the window's edges, which is where a partial repaint could cut them.
        cursors.push_back(
            std::make_unique<PlotCursor>(i + 1, 11.0 + i * 1.5, QStringLiteral("%1 m").arg(i)));
        set.append(qMakePair(cursors.back().get(), CursorType(3)));
    }
    QVERIFY(strip.plot.addCursor(set, true, QSet<int>(), false));
    for (int i = 1; i <= 60; ++i)
        strip.plot.setCursorLabelVisible(i, true);
    strip.plot.refreshCursors();
    // Brings the canvas up to date before the first picture, so that later differences come from
    // the window alone.
    strip.plot.replot();
    auto* canvas = dynamic_cast<QwtPlotEx::Canvas*>(strip.canvas());
    QVERIFY(canvas);
    const QImage before = canvas->grab().toImage();
    QSignalSpy replots(strip.plot.plot(), &QwtPlotEx::replotted);
    // Taken after the first grab, so that the difference counts only what the window change
    // causes.
    const int parts = canvas->partialRepaints();
    strip.plot.setWindowWidth(width);
    strip.plot.setWindowStart(start);
    const QImage moved = canvas->grab().toImage();
    QCOMPARE(replots.count(), 0);
    // Both setters together must cost one partial repaint, carried out when the canvas is grabbed.
    QCOMPARE(canvas->partialRepaints() - parts, 1);
    // Drops the stored picture, which forces the next grab to draw everything anew as the
    // reference.
    canvas->invalidateBackingStore();
    const QImage whole = canvas->grab().toImage();
    QVERIFY(moved == whole);
    // Without this a window that did not move at all would pass the comparison above.
    QVERIFY(moved != before);
}

#include "tst_scopeoverview.moc"
