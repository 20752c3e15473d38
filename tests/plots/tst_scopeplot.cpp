// Rectangle picker, zoom state and the scope plot.
#include "canvasinput.h"
#include "plottestsupport.h"

#include "plots/plotoverlay.h"
#include "plots/plotzoom.h"
#include "plots/qwtplotpickerex.h"
#include "plots/scopeplotwidget.h"

#include <QSignalSpy>
#include <QtTest>
#include <qwt_picker_machine.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_shapeitem.h>

using namespace CanvasInput;

namespace {

// Reads the interval from the plot's scale and not from the axis settings, which matters when the
// bounds result from autoscaling. A pair can be compared directly with QCOMPARE.
QPair<double, double> shownInterval(const AbstractPlotWidget& plot, int axis)
{
    const QwtInterval i = plot.axisInterval(axis);
    return qMakePair(i.minValue(), i.maxValue());
}

} // namespace

// The first tests take the picker functions and PlotZoom on their own with a bare CurvePlot; the
// later ones run them together inside ScopePlotWidget. Most fix the axes to 0 to 100 and 0 to 10,
// so that axis values and pixels can be converted reliably.
class TestScopePlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void pickerFunctions();
    void disabledPickerReportsNothing();
    void zoomResetWhileNotZoomed();
    void storedSettingsAreRestored();
    void datasetReplaced();
    void datasetTitles_data();
    void datasetTitles();
    void curveStyles_data();
    void curveStyles();
    void lastDatasetRestoresMinimalBounds();
    void smallRubberBandDoesNotZoom();
    void zoomTwiceAndRightClick();
    void cursorDragSuspendsPicker_data();
    void cursorDragSuspendsPicker();
    void highlightSpansFullHeight();
    void negativeCursorSetsTimeOrigin();
    void startsWithPickerSettingsEnabled();
};

void TestScopePlot::pickerFunctions()
{
    PickerSettings settings;
    settings.setColor(Qt::red);
    settings.setStyle(Qt::DashLine);
    settings.setSize(3);
    const QPen pen = pickerPen(settings);
    QCOMPARE(pen.color(), QColor(Qt::red));
    QCOMPARE(pen.style(), Qt::DashLine);
    QCOMPARE(pen.width(), 3);
    QCOMPARE(pen.capStyle(), Qt::RoundCap);
    QCOMPARE(pen.joinStyle(), Qt::RoundJoin);
    // Smallest rubber band that counts, in pixels; smallRubberBandDoesNotZoom() shows its effect.
    QCOMPARE(minimumPickerRect(), QRectF(0, 0, 5, 5));

    CurvePlot plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    // Declared after the plot, so it is destroyed before the canvas it works on.
    QwtPlotPickerEx picker(plot.plot()->canvas());
    QVERIFY(!picker.rectangleSelected());
    // The rectangle runs from 10 to 30 in x and from 2 to 5 in y, which gives the two corners a
    // and b below.
    const QRectF pixels = pickerRectToPixels(&picker, QRectF(10.0, 2.0, 20.0, 3.0), plot.plot());
    const QPointF a = toPixel(plot, QPointF(10.0, 2.0));
    const QPointF b = toPixel(plot, QPointF(30.0, 5.0));
    // Qwt counts both edge pixels of a rectangle.
    QVERIFY(qAbs(pixels.normalized().left() - a.x()) <= 1.0);
    QVERIFY(qAbs(pixels.normalized().width() - (b.x() - a.x())) <= 1.0);
    // Pixel rows count downwards while the y axis grows upwards. The rectangle is therefore
    // normalized and the height compared without its sign.
    QVERIFY(qAbs(pixels.normalized().height() - qAbs(a.y() - b.y())) <= 1.0);
}

void TestScopePlot::disabledPickerReportsNothing()
{
    CurvePlot plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    QWidget* canvas = plot.plot()->canvas();
    auto* picker = new QwtPlotPickerEx(canvas);
    // selected() has several overloads, so the one that carries a rectangle must be named.
    QSignalSpy selected(picker, qOverload<const QRectF&>(&QwtPlotPicker::selected));

    // Switching off takes away both the rubber band and the state machine. Without a state machine
    // the picker can't turn mouse events into a selection.
    setPickerEnabled(picker, false);
    QCOMPARE(picker->rubberBand(), QwtPicker::NoRubberBand);
    QVERIFY(!picker->stateMachine());
    drag(canvas, QPointF(50, 50), QPointF(200, 200));
    QCOMPARE(selected.count(), 0);

    // The same drag with the picker on is reported: the drag itself is sound.
    setPickerEnabled(picker, true);
    QCOMPARE(picker->rubberBand(), QwtPicker::RectRubberBand);
    drag(canvas, QPointF(50, 50), QPointF(200, 200));
    QCOMPARE(selected.count(), 1);
}

// Nothing has been stored yet, so a reset has no settings to put back. It must leave the axes
// alone and send no change signal.
void TestScopePlot::zoomResetWhileNotZoomed()
{
    CurvePlot plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    PlotZoom zoom(&plot);
    QSignalSpy axisChanges(&plot, &AbstractPlotWidget::zoomChanged);
    zoom.resetZoom();
    QVERIFY(!zoom.isZoomed());
    QCOMPARE(axisChanges.count(), 0);
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(0.0, 100.0));
}

void TestScopePlot::storedSettingsAreRestored()
{
    CurvePlot plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    PlotZoom zoom(&plot);
    // The rectangle is given as origin and size: 20 + 30 makes the x axis end at 50, and 1 + 4 the
    // y axis at 5.
    zoom.zoomTo(QRectF(20.0, 1.0, 30.0, 4.0), {QwtPlot::xBottom, QwtPlot::yLeft});
    QVERIFY(zoom.isZoomed());
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(20.0, 50.0));
    QCOMPARE(plot.axisSettings(QwtPlot::yLeft).interval(), qMakePair(1.0, 5.0));

    // New settings from outside while zoomed keep the zoomed view but are what a reset restores.
    AxisSettings fresh = plot.axisSettings(QwtPlot::xBottom);
    fresh.setInterval(-5.0, 500.0, 0.0);
    // Replaces what a reset will bring back, without touching the axis shown now.
    zoom.storeAxisSettings(fresh, QwtPlot::xBottom);
    // Returns the new settings with the zoomed interval in place of their own, so they can be
    // applied to the axis without leaving the zoom.
    const AxisSettings kept = zoom.zoomedAxisSettings(fresh, QwtPlot::xBottom);
    QCOMPARE(kept.interval(), qMakePair(20.0, 50.0));
    QVERIFY(!kept.isAutoScaling());

    zoom.resetZoom();
    QVERIFY(!zoom.isZoomed());
    // The x axis gets the interval stored while zoomed. The y axis, for which nothing new was
    // stored, returns to the one it had before the zoom.
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(-5.0, 500.0));
    QCOMPARE(plot.axisSettings(QwtPlot::yLeft).interval(), qMakePair(0.0, 10.0));
}

// A dataset is known by its id. Adding id 7 again must leave one curve that has the new points and
// colour, not a second one on top of the first.
void TestScopePlot::datasetReplaced()
{
    ScopePlotWidget plot;
    plot.addDataset(line(0, 0, 1, 1), 7, Qt::red, QStringLiteral("a"), true, LinesStyle);
    plot.addDataset({QPointF(0, 0), QPointF(1, 2), QPointF(2, 3)}, 7, Qt::blue, QStringLiteral("a"),
                    true, LinesStyle);
    QCOMPARE(plot.plot()->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
    QwtPlotCurve* curve = plot.dataset(7);
    QVERIFY(curve);
    QCOMPARE(int(curve->dataSize()), 3);
    QCOMPARE(curve->pen().color(), QColor(Qt::blue));
    QVERIFY(curve->testLegendAttribute(QwtPlotCurve::LegendShowLine));

    // An invalid colour takes the data settings' default; the right axis when asked for.
    plot.addDataset(line(0, 0, 1, 1), 8, QColor(), QStringLiteral("b"), false, LinesStyle);
    QCOMPARE(plot.dataset(8)->pen().color(), plot.dataSettings().defaultColor());
    QCOMPARE(plot.dataset(8)->yAxis(), int(QwtPlot::yRight));
    // An unknown id is not an error; the return value tells that nothing was removed.
    QVERIFY(!plot.removeDataset(99));
}

void TestScopePlot::datasetTitles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // A null name is replaced by a title built from the id, which is 7 in this test.
    QTest::newRow("null name") << QString() << QStringLiteral("Curve 7");
    QTest::newRow("empty name") << QStringLiteral("") << QString();
    QTest::newRow("given name") << QStringLiteral("TDR") << QStringLiteral("TDR");
}

void TestScopePlot::datasetTitles()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    ScopePlotWidget plot;
    plot.addDataset(line(0, 0, 1, 1), 7, Qt::red, name, true, LinesStyle);
    QCOMPARE(plot.dataset(7)->title().text(), title);
}

// The values 0 to 4 map to Qwt's styles one by one. Anything outside, above or below, is drawn as
// dots, as the rows 9 and -1 check.
void TestScopePlot::curveStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("qwtStyle");
    QTest::newRow("0") << 0 << int(QwtPlotCurve::NoCurve);
    QTest::newRow("1") << 1 << int(QwtPlotCurve::Lines);
    QTest::newRow("2") << 2 << int(QwtPlotCurve::Sticks);
    QTest::newRow("3") << 3 << int(QwtPlotCurve::Steps);
    QTest::newRow("4") << 4 << int(QwtPlotCurve::Dots);
    QTest::newRow("9") << 9 << int(QwtPlotCurve::Dots);
    QTest::newRow("-1") << -1 << int(QwtPlotCurve::Dots);
}

void TestScopePlot::curveStyles()
{
    QFETCH(int, style);
    QFETCH(int, qwtStyle);
    ScopePlotWidget plot;
    // The cast lets numbers through that have no CurveStyle of their own.
    plot.addDataset(line(0, 0, 1, 1), 1, Qt::red, QString(), true, CurveStyle(style));
    QCOMPARE(int(plot.dataset(1)->style()), qwtStyle);
}

// Data may push the axis past its minimal bounds, but once the last dataset is gone the axis has
// to go back to exactly those bounds and not stay at the range of the removed data.
void TestScopePlot::lastDatasetRestoresMinimalBounds()
{
    ScopePlotWidget plot;
    AxisSettings x = plot.axisSettings(QwtPlot::xBottom);
    x.setOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound, true);
    x.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    x.setOptionValue(AxisSettings::MinimalUpperBound, 50.0);
    plot.setAxisSettings(QwtPlot::xBottom, x);
    plot.addDataset(line(-200, 0, 1000, 1), 1, Qt::red, QString(), true, LinesStyle);
    // The data reaches 1000, far past the minimal upper bound of 50, so the axis has to follow it.
    QVERIFY(plot.axisInterval(QwtPlot::xBottom).maxValue() >= 1000.0);
    plot.addDataset(line(0, 0, 10, 1), 2, Qt::red, QString(), true, LinesStyle);
    QVERIFY(plot.removeDataset(1));
    QVERIFY(plot.removeDataset(2));
    // With no data left, the minimal bounds 0 and 50 alone decide the range.
    QCOMPARE(shownInterval(plot, QwtPlot::xBottom), qMakePair(0.0, 50.0));
}

void TestScopePlot::smallRubberBandDoesNotZoom()
{
    ScopePlotWidget plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    // Zooming and the picker are both switched on, so that the size of the rubber band is the only
    // thing left to prevent a zoom.
    plot.setZoomEnabled(true);
    plot.setPickerActive(true);
    QWidget* canvas = plot.plot()->canvas();
    // 3 pixels wide but 50 high: being too small in one direction is enough to drop the selection.
    // The second drag below tries the same with width and height swapped.
    drag(canvas, QPointF(100, 100), QPointF(103, 150));
    QVERIFY(!plot.zoom().isZoomed());
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(0.0, 100.0));
    drag(canvas, QPointF(100, 100), QPointF(150, 103));
    QVERIFY(!plot.zoom().isZoomed());
}

void TestScopePlot::zoomTwiceAndRightClick()
{
    ScopePlotWidget plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    plot.setZoomEnabled(true);
    plot.setPickerActive(true);
    QWidget* canvas = plot.plot()->canvas();

    // Runs from top left to bottom right, which selects 20 to 60 in x and 2 to 8 in y.
    drag(canvas, toPixel(plot, QPointF(20, 8)), toPixel(plot, QPointF(60, 2)));
    QVERIFY(plot.zoom().isZoomed());
    const auto first = plot.axisSettings(QwtPlot::xBottom).interval();
    QVERIFY(qAbs(first.first - 20.0) < 0.5 && qAbs(first.second - 60.0) < 0.5);
    // The pixels are computed only now because the first zoom has changed the scales, and the same
    // axis values lie elsewhere on the canvas.
    drag(canvas, toPixel(plot, QPointF(30, 6)), toPixel(plot, QPointF(40, 4)));
    const auto second = plot.axisSettings(QwtPlot::xBottom).interval();
    QVERIFY(qAbs(second.first - 30.0) < 0.5 && qAbs(second.second - 40.0) < 0.5);
    QVERIFY(qAbs(plot.axisSettings(QwtPlot::yLeft).lowerBound() - 4.0) < 0.1);

    // One right click undoes both zooms at once: the axes return to the state before the first
    // zoom, not to the 20 to 60 in between.
    click(canvas, QPointF(200, 200), Qt::RightButton);
    QVERIFY(!plot.zoom().isZoomed());
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(0.0, 100.0));
    QCOMPARE(plot.axisSettings(QwtPlot::yLeft).interval(), qMakePair(0.0, 10.0));
    // Fixed scaling has to come back along with the interval, or the axis would start to follow
    // the data.
    QVERIFY(!plot.axisSettings(QwtPlot::xBottom).isAutoScaling());
}

// The picker must be off during a cursor drag in both rows. The rows differ in what it has to
// return to afterwards.
void TestScopePlot::cursorDragSuspendsPicker_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("owner activated the picker") << true;
    QTest::newRow("owner did not") << false;
}

// A press on a cursor could start a cursor drag and a zoom selection at once. The drag has to win:
// it stops the picker, including a selection already begun by the same press, and gives it back at
// the end.
void TestScopePlot::cursorDragSuspendsPicker()
{
    QFETCH(bool, active);
    ScopePlotWidget plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    plot.setZoomEnabled(true);
    plot.setPickerActive(active);
    PlotCursor cursor(1, 50.0, QString());
    QVERIFY(plot.addCursor(&cursor, EnclosedCursor));
    plot.selectCursor(1);
    QWidget* canvas = plot.plot()->canvas();
    QSignalSpy moved(&plot, &AbstractPlotWidget::cursorMoved);
    QSignalSpy finished(&plot, &AbstractPlotWidget::cursorMovementFinished);

    // The cursor stands at 50, so the press has to hit this pixel column. The height of 200 has no
    // special meaning for a vertical line.
    const double x = toPixel(plot, QPointF(50, 5)).x();
    press(canvas, QPointF(x, 200));
    move(canvas, QPointF(x + 20, 200));
    QVERIFY(moved.count() > 0);
    QVERIFY(!plot.picker()->isEnabled());
    QCOMPARE(plot.picker()->rubberBand(), QwtPicker::NoRubberBand);
    QVERIFY(!plot.picker()->isActive());
    // Diagonal, so a rubber band running along would have zoomed.
    move(canvas, QPointF(x + 60, 260));
    release(canvas, QPointF(x + 60, 260));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!plot.zoom().isZoomed());
    // The release restores the owner's choice and does not simply switch the picker on.
    QCOMPARE(plot.picker()->isEnabled(), active);
}

// The highlight is given in x alone and takes its height from the left y axis. It has to be
// rebuilt when that axis changes, or it would no longer reach both edges.
void TestScopePlot::highlightSpansFullHeight()
{
    ScopePlotWidget plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    plot.setHighlightedRange(10.0, 20.0);
    QwtPlotShapeItem* shape = plot.highlight()->shape();
    QVERIFY(shape);
    QCOMPARE(shape->brush().color(), QColor(25, 55, 25, 50));
    QCOMPARE(shape->z(), 21.0);
    QCOMPARE(shape->boundingRect(), QRectF(10.0, 0.0, 10.0, 10.0));

    AxisSettings y = plot.axisSettings(QwtPlot::yLeft);
    y.setInterval(-5.0, 50.0, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, y);
    // The y axis now runs from -5 to 50, so the shape starts at -5 and is 55 high; its x range
    // stays.
    QCOMPARE(plot.highlight()->shape()->boundingRect(), QRectF(10.0, -5.0, 10.0, 55.0));

    plot.clearHighlightedRange();
    QVERIFY(!plot.highlight()->hasShape());
}

// On a time scale a cursor with a negative id marks the origin of time: when its movement ends,
// its x position becomes the offset of the x axis.
void TestScopePlot::negativeCursorSetsTimeOrigin()
{
    ScopePlotWidget plot;
    AxisSettings x = plot.axisSettings(QwtPlot::xBottom);
    x.setScaleType(AxisSettings::Seconds);
    plot.setAxisSettings(QwtPlot::xBottom, x);
    QVERIFY(plot.axisSettings(QwtPlot::xBottom).isTimeScale());

    // Signals are public member functions in Qt, so the test can emit the plot's own signal in
    // place of a real drag. Id 3 is positive and must leave the offset at 0.
    emit plot.cursorMovementFinished(3, QPointF(7.0, 0.0));
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).offset(), 0.0);
    emit plot.cursorMovementFinished(-1, QPointF(12.5, 0.0));
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).offset(), 12.5);

    // Without a time scale a negative id sets nothing.
    ScopePlotWidget plain;
    emit plain.cursorMovementFinished(-1, QPointF(12.5, 0.0));
    QCOMPARE(plain.axisSettings(QwtPlot::xBottom).offset(), 0.0);
}

// Two separate switches are involved: the enabled flag in the picker settings, which starts on,
// and the owner's setPickerActive(), which starts off. The picker runs only when both are on.
void TestScopePlot::startsWithPickerSettingsEnabled()
{
    ScopePlotWidget plot;
    QVERIFY(plot.pickerSettings().isEnabled());
    QVERIFY(!plot.isZoomEnabled());
    QVERIFY(!plot.picker()->isEnabled());

    // A settings change switches the picker on only while the owner activated it.
    PickerSettings settings = plot.pickerSettings();
    settings.setColor(Qt::green);
    plot.setPickerSettings(settings);
    QVERIFY(!plot.picker()->isEnabled());
    // The look is taken over even while the picker is off, so it is right as soon as the picker is
    // switched on.
    QCOMPARE(plot.picker()->rubberBandPen().color(), QColor(Qt::green));
    plot.setPickerActive(true);
    settings.setSize(4);
    plot.setPickerSettings(settings);
    // With the owner's switch on, applying changed settings must not turn the picker off again.
    QVERIFY(plot.picker()->isEnabled());
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestScopePlot)
#include "tst_scopeplot.moc"
