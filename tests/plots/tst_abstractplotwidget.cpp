// The core of the abstract plot widget: autoscaling, clicks, rendering, greying and prefixes.
#include "plottestsupport.h"

#include "plots/qwtsiscaledraw.h"

#include <QDir>
#include <QGraphicsColorizeEffect>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot_legenditem.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

// Each test builds its own CurvePlot, so no settings carry over from one test to the next. Most
// tests copy a settings object out of the plot, change the copy and set it back, since the plot
// changes only at that last call.
class TestAbstractPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void minimalBoundsWithoutData();
    void minimalBoundAndLimitWithData();
    void fixedScaleNeedsUpperAboveLower();
    void autoscaledIntervalLeavesFixedScale();
    void clicks();
    void renderDocumentNeedsName();
    void renderImage();
    void disabledPlotIsGrey();
    void replotUpdatesPrefix();
    void offscreenNeverReplots();
    void foregroundCurvesGetForegroundWidth();
    void paletteChangeRecolours();
    void legendSettingsApplied();
    void doubleClicksRelayed();
};

void TestAbstractPlotWidget::initTestCase()
{
    // Runs once before the other tests and keeps number formatting independent of the machine's
    // locale.
    QLocale::setDefault(QLocale::c());
}

void TestAbstractPlotWidget::minimalBoundsWithoutData()
{
    CurvePlot plot;
    AxisSettings axis = plot.axisSettings(QwtPlot::yLeft);
    // With nothing to scale to, the two minimal bounds alone make up the interval, even one as
    // narrow as 1e-10.
    axis.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    axis.setOptionValue(AxisSettings::MinimalUpperBound, 1e-10);
    plot.setAxisSettings(QwtPlot::yLeft, axis);
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).minValue(), 0.0);
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).maxValue(), 1e-10);

    // An empty curve is no data either.
    plot.addCurve({});
    // Scales again with the empty curve attached; the upper end must still come from the bound.
    plot.updateAutoScaledAxes();
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).maxValue(), 1e-10);
}

void TestAbstractPlotWidget::minimalBoundAndLimitWithData()
{
    {
        CurvePlot plot;
        plot.addCurve(line(0, 2, 10, 5));
        AxisSettings axis = plot.axisSettings(QwtPlot::yLeft);
        // The data spans 2 to 5, so the bound has to pull the lower end down to 0. The checks are
        // inequalities because autoscaling may round the ends outward.
        axis.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
        plot.setAxisSettings(QwtPlot::yLeft, axis);
        QVERIFY(plot.axisInterval(QwtPlot::yLeft).minValue() <= 0.0);
        QVERIFY(plot.axisInterval(QwtPlot::yLeft).maxValue() >= 5.0);
    }
    {
        CurvePlot plot;
        plot.addCurve(line(0, 2, 10, 5));
        AxisSettings axis = plot.axisSettings(QwtPlot::yLeft);
        // The limit lies above the smallest sample, 2, and wins: the axis starts at exactly 3 and
        // cuts the curve.
        axis.setOptionValue(AxisSettings::LowerLimit, 3.0);
        // The spy has to exist before the settings are applied, or it would miss the signal. The
        // signal's single argument is the axis.
        QSignalSpy zoom(&plot, &AbstractPlotWidget::zoomChanged);
        plot.setAxisSettings(QwtPlot::yLeft, axis);
        QCOMPARE(plot.axisInterval(QwtPlot::yLeft).minValue(), 3.0);
        QVERIFY(plot.axisInterval(QwtPlot::yLeft).maxValue() >= 5.0);
        QVERIFY(zoom.contains({QwtPlot::yLeft}));
    }
}

void TestAbstractPlotWidget::fixedScaleNeedsUpperAboveLower()
{
    CurvePlot plot;
    AxisSettings axis = plot.axisSettings(QwtPlot::xBottom);
    axis.setAutoScaling(false);
    axis.setInterval(0.0, 100.0, 0.0);
    plot.setAxisSettings(QwtPlot::xBottom, axis);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), QwtInterval(0.0, 100.0));
    // An empty interval (10 to 10) and a reversed one (20 to 10) are both ignored, and the axis
    // keeps the last valid interval, 0 to 100.
    axis.setInterval(10.0, 10.0, 0.0);
    plot.setAxisSettings(QwtPlot::xBottom, axis);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), QwtInterval(0.0, 100.0));
    axis.setInterval(20.0, 10.0, 0.0);
    plot.setAxisSettings(QwtPlot::xBottom, axis);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), QwtInterval(0.0, 100.0));
}

void TestAbstractPlotWidget::autoscaledIntervalLeavesFixedScale()
{
    CurvePlot plot;
    plot.addCurve(line(0, 0, 50, 1));
    AxisSettings axis = plot.axisSettings(QwtPlot::xBottom);
    axis.setAutoScaling(false);
    axis.setInterval(0.0, 10.0, 0.0);
    plot.setAxisSettings(QwtPlot::xBottom, axis);
    // Asks what autoscaling would give while the axis is fixed. The answer covers the data up to
    // 50, yet the axis itself must stay at 0 to 10.
    const QwtInterval autoscaled = plot.autoscaledInterval(QwtPlot::xBottom);
    QVERIFY(autoscaled.maxValue() >= 50.0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), QwtInterval(0.0, 10.0));
}

void TestAbstractPlotWidget::clicks()
{
    CurvePlot plot;
    plot.resize(600, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QWidget* canvas = plot.plot()->canvas();
    QSignalSpy clicks(&plot, &AbstractPlotWidget::click);
    const QPoint at(100, 100);

    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    // Leaving the canvas between press and release cancels the click, so the release that follows
    // emits nothing.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    QCOMPARE(clicks.count(), 0);

    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toPointF(), QPointF(at));
    // Reads the button as an int straight from the variant's storage.
    QCOMPARE(*static_cast<const int*>(clicks.at(0).at(1).constData()), int(Qt::RightButton));

    // Moving from (100,100) to (200,150) without leaving the canvas still counts as a click, so
    // distance alone does not cancel one.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(canvas, QPoint(200, 150));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QCOMPARE(clicks.count(), 2);

    // A release of a button never pressed here is no click.
    QTest::mouseRelease(canvas, Qt::MiddleButton, Qt::NoModifier, at);
    QCOMPARE(clicks.count(), 2);
}

void TestAbstractPlotWidget::renderDocumentNeedsName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Makes the temporary folder the current one, so that a file written under a relative name
    // would appear in the listing below.
    QDir::setCurrent(dir.path());
    CurvePlot plot;
    // Has to come before the call. QtTest also fails the test if the announced message never
    // arrives, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[AbstractPlotWidget\\]: .*renderDocument.* "
                                            "Filename is empty!$"));
    plot.renderDocument(QString(), QSizeF(100, 80), 85);
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    const QString pdf = dir.filePath(QStringLiteral("plot.pdf"));
    plot.renderDocument(pdf, QSizeF(100, 80), 85);
    // QFileInfo reports size 0 for a missing file, so this covers both that the file exists and
    // that it has content.
    QVERIFY(QFileInfo(pdf).size() > 0);
}

void TestAbstractPlotWidget::renderImage()
{
    CurvePlot plot;
    plot.addCurve(line(0, 0, 10, 10));
    // The renderer paints the plot's background; a clear one shows the white of the image.
    QPalette palette = plot.plot()->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    plot.plot()->setPalette(palette);
    const QImage image = plot.renderImage(QSize(800, 600));
    QCOMPARE(image.size(), QSize(800, 600));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    // The first and last pixels of the 800 x 600 image lie in opposite corners, which shows that
    // the white reaches across the whole image.
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(799, 599), QColor(Qt::white));
}

void TestAbstractPlotWidget::disabledPlotIsGrey()
{
    // A disabled plot looks as Qt's colorize effect in Qt::gray draws it, to one unit in every
    // channel, alpha included (the grab is clear where the plot paints nothing, and the curve's
    // smoothed edges are partly so), also when what it shows changes while it is disabled;
    // enabled again, it is drawn in its own colours.
    CurvePlot plot;
    // Gets the same curve, size and disabled state as the plot, but is greyed by Qt's effect, and
    // so supplies the expected pixels.
    CurvePlot reference;
    QList<QwtPlotCurve*> curves;
    for (CurvePlot* each : {&plot, &reference}) {
        each->resize(400, 300);
        curves << each->addCurve(line(0, 0, 10, 10));
        curves.last()->setRenderHint(QwtPlotItem::RenderAntialiased);
    }
    // Both grabs are brought to one pixel format so that their channels can be compared directly.
    const auto grab = [](CurvePlot& of) {
        return of.plot()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    curves[0]->setPen(QPen(Qt::red, 3));
    plot.replot();
    // Taken while the plot is enabled. It later tells where the curve's solid pixels lie and is
    // the picture the plot must return to at the end.
    const QImage coloured = grab(plot);

    plot.setEnabled(false);
    reference.setEnabled(false);
    auto* colorize = new QGraphicsColorizeEffect;
    colorize->setColor(Qt::gray);
    // The widget takes ownership of the effect.
    reference.plot()->setGraphicsEffect(colorize);
    // The second pass changes the pen to blue while both plots are already disabled, so a grey
    // picture kept from the red pass would be noticed.
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        for (QwtPlotCurve* curve : curves)
            curve->setPen(QPen(colour, 3));
        plot.replot();
        reference.replot();
        const QImage greyed = grab(plot);
        const QImage qts = grab(reference);
        QCOMPARE(greyed.size(), coloured.size());
        QCOMPARE(qts.size(), coloured.size());
        int curvePixels = 0;
        int partlyClear = 0;
        int worst = 0;
        for (int y = 0; y < coloured.height(); ++y) {
            for (int x = 0; x < coloured.width(); ++x) {
                const QRgb mine = greyed.pixel(x, y);
                const QRgb theirs = qts.pixel(x, y);
                // Finds the curve by its pure red in the coloured grab. This works in the blue
                // pass too, because only the colour changes and not the geometry.
                if (coloured.pixel(x, y) == qRgb(255, 0, 0)) {
                    ++curvePixels;
                    QVERIFY2(qAbs(qRed(mine) - qBlue(mine)) <= 8,
                             qPrintable(QStringLiteral("curve at %1,%2 not grey").arg(x).arg(y)));
                }
                // Counts the smoothed edge pixels in the reference, so that the check after the
                // loops can tell whether partial alpha was compared at all.
                if (qAlpha(theirs) > 0 && qAlpha(theirs) < 255)
                    ++partlyClear;
                // The shifts pick blue, green, red and alpha from the ARGB value. For example,
                // 0xff808080 against 0xff7f8080 differs by one unit in red, which is still
                // accepted.
                for (int shift : {0, 8, 16, 24})
                    worst = qMax(worst,
                                 qAbs(int((mine >> shift) & 0xff) - int((theirs >> shift) & 0xff)));
            }
        }
        // Guards against an empty comparison: without enough curve pixels, the grey check inside
        // the loop would pass having tested next to nothing.
        QVERIFY2(curvePixels > 50, qPrintable(QString::number(curvePixels)));
        QVERIFY2(partlyClear > 0, "the grab has no partly clear pixel to compare");
        QVERIFY2(
            worst <= 1,
            qPrintable(
                QStringLiteral("%1 curve: %2 units from Qt's grey").arg(colour.name()).arg(worst)));
    }

    // The pen is set back while the plot is still disabled, so enabling it has to bring back the
    // colours by itself.
    curves[0]->setPen(QPen(Qt::red, 3));
    plot.replot();
    plot.setEnabled(true);
    QVERIFY(!plot.plot()->graphicsEffect());
    QCOMPARE(grab(plot), coloured);
}

void TestAbstractPlotWidget::replotUpdatesPrefix()
{
    CurvePlot plot;
    AxisSettings axis = plot.axisSettings(QwtPlot::yLeft);
    axis.setBaseUnit(QStringLiteral("V"), 3, 9);
    axis.setAutoScaling(false);
    axis.setInterval(0.0, 4.0, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, axis);
    auto* draw = dynamic_cast<QwtSiScaleDraw*>(plot.plot()->axisScaleDraw(QwtPlot::yLeft));
    QVERIFY(draw);
    // The prefix follows the axis range: up to 4 the value 2.0 reads "2V", and up to 0.004 the
    // value 0.002 reads "2mV".
    QCOMPARE(draw->label(2.0).text(), QStringLiteral("2V"));

    axis.setInterval(0.0, 0.004, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, axis);
    // The scale draw must be updated in place; the pointer fetched earlier is used again on the
    // next line.
    QCOMPARE(draw, plot.plot()->axisScaleDraw(QwtPlot::yLeft));
    QCOMPARE(draw->label(0.002).text(), QStringLiteral("2mV"));
}

void TestAbstractPlotWidget::offscreenNeverReplots()
{
    // Applies the same curve, unit, title and grid to both plots, so that their rendered images
    // can be compared.
    auto fill = [](CurvePlot& plot) {
        plot.addCurve(line(0, 1, 100, 3));
        AxisSettings axis = plot.axisSettings(QwtPlot::yLeft);
        axis.setBaseUnit(QStringLiteral("V"), 3, 9);
        axis.setTitle(QStringLiteral("U"));
        plot.setAxisSettings(QwtPlot::yLeft, axis);
        GridSettings grid = plot.gridSettings();
        grid.setVisible(true);
        plot.setGridSettings(grid);
        plot.updateAutoScaledAxes();
    };

    CurvePlot offscreen;
    offscreen.setOffscreen(true);
    // Counted after the switch to offscreen, so only replots caused by the changes below would
    // show.
    const int before = offscreen.replots;
    fill(offscreen);
    // Even an explicit replot must leave the counter unchanged while the plot is offscreen.
    offscreen.replot();
    QCOMPARE(offscreen.replots, before);
    QVERIFY(offscreen.isHidden());

    CurvePlot shown;
    shown.resize(640, 480);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    fill(shown);
    // Shows that the same changes do replot a visible plot, without which the unchanged counter
    // above would prove little.
    QVERIFY(shown.replots > 0);

    const QImage a = offscreen.renderImage(QSize(640, 480));
    const QImage b = shown.renderImage(QSize(640, 480));
    // The offscreen plot was never replotted, so rendering has to bring scales, labels and grid up
    // to date without relying on an earlier replot.
    QCOMPARE(a, b);
}

void TestAbstractPlotWidget::foregroundCurvesGetForegroundWidth()
{
    CurvePlot plot;
    QwtPlotCurve* curve = plot.addCurve(line(0, 0, 1, 1));
    plot.moveToForeground({0});
    // A foreground curve is drawn above the others (z 21 against 20) and takes the foreground
    // width; moving it back must restore both.
    QCOMPARE(curve->z(), 21.0);
    QCOMPARE(curve->pen().width(), plot.dataSettings().foregroundSize());
    plot.moveToBackground({0});
    QCOMPARE(curve->z(), 20.0);
    QCOMPARE(curve->pen().width(), plot.dataSettings().size());

    // The curve takes ownership of the symbol.
    curve->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(Qt::red), QPen(Qt::red), QSize(3, 3)));
    DataSettings data = plot.dataSettings();
    data.setSymbolSize(QSize(7, 7));
    data.setSize(3);
    plot.setDataSettings(data);
    // The curve is in the background again, so it follows the ordinary size and not the foreground
    // size.
    QCOMPARE(curve->pen().width(), 3);
    // The symbol size alone travels with another change; applying it explicitly resizes.
    QMetaObject::invokeMethod(
        &plot, "onDataSettingsChanged",
        Q_ARG(DataSettings::Changes, DataSettings::Changes(DataSettings::SymbolSizeChange)),
        Q_ARG(bool, true));
    // Also shows that the call by name reached the slot, since its result is not checked: the
    // symbol started at 3 x 3.
    QCOMPARE(curve->symbol()->size(), QSize(7, 7));
}

void TestAbstractPlotWidget::paletteChangeRecolours()
{
    CurvePlot plot;
    AxisSettings axis = plot.axisSettings(QwtPlot::yLeft);
    axis.setTitle(QStringLiteral("U"));
    plot.setAxisSettings(QwtPlot::yLeft, axis);
    QPalette palette = plot.palette();
    // Labels, title and grid all take the palette's text colour. The grid lines are translucent:
    // 127 is 255 / 2 and 63 is 255 / 4, rounded down.
    palette.setColor(QPalette::Text, QColor(200, 10, 10));
    plot.setPalette(palette);

    auto* draw = dynamic_cast<QwtSiScaleDraw*>(plot.plot()->axisScaleDraw(QwtPlot::yLeft));
    QCOMPARE(draw->labelColor(), QColor(200, 10, 10));
    QCOMPARE(draw->label(1.0).color(), QColor(200, 10, 10));
    QCOMPARE(plot.plot()->axisTitle(QwtPlot::yLeft).color(), QColor(200, 10, 10));
    QCOMPARE(plot.gridSettings().color(), QColor(200, 10, 10, 127));
    QCOMPARE(plot.gridSettings().minorColor(), QColor(200, 10, 10, 63));
}

void TestAbstractPlotWidget::legendSettingsApplied()
{
    CurvePlot plot;
    LegendSettings legend = plot.legendSettings();
    legend.setBorderSize(4);
    legend.setBorderRadius(3.0);
    legend.setBorderColor(Qt::blue);
    legend.setVisible(true);
    legend.setPosition(Qt::AlignLeft | Qt::AlignBottom);
    plot.setLegendSettings(legend);
    const QList<QwtPlotItem*> items = plot.plot()->itemList(QwtPlotItem::Rtti_PlotLegend);
    // Checked before first(), which needs a list that is not empty. The item is kept for the rest
    // of the test, so later settings must change this same item rather than replace it.
    QCOMPARE(items.size(), 1);
    auto* item = static_cast<QwtPlotLegendItem*>(items.first());
    QVERIFY(item->isVisible());
    QCOMPARE(item->alignment(), Qt::AlignLeft | Qt::AlignBottom);
    QCOMPARE(item->borderPen(), QPen(Qt::blue, 4));
    QCOMPARE(item->maxColumns(), 1u);
    // Margin: radius x 0.33 + border x 0.5, at least 3.
    QCOMPARE(item->margin(), 3);
    legend.setBorderRadius(12.0);
    plot.setLegendSettings(legend);
    // 12 x 0.33 + 4 x 0.5 is 5.96, which is cut to 5. The earlier radius of 3 gave 2.99, where the
    // minimum of 3 applied.
    QCOMPARE(item->margin(), int(12.0 * 0.33 + 4 * 0.5));
    legend.setBorderSize(0);
    plot.setLegendSettings(legend);
    // A border of size 0 must become no pen at all, because Qt draws a pen of width 0 as a
    // one-pixel line. The margin falls to 3.96, cut to 3.
    QCOMPARE(item->borderPen().style(), Qt::NoPen);
    QCOMPARE(item->margin(), 3);
}

void TestAbstractPlotWidget::doubleClicksRelayed()
{
    CurvePlot plot;
    plot.resize(600, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QSignalSpy canvasDouble(&plot, &AbstractPlotWidget::doubleClick);
    QSignalSpy cursorDouble(&plot, &AbstractPlotWidget::cursorsDoubleClicked);
    QTest::mouseDClick(plot.plot()->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(canvasDouble.count(), 1);
    // The cursor signal is emitted even though the plot has no cursors; its list of cursors is
    // then empty.
    QCOMPARE(cursorDouble.count(), 1);
    QVERIFY(cursorDouble.at(0).at(0).value<QList<int>>().isEmpty());
}

// Creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TestAbstractPlotWidget)
#include "tst_abstractplotwidget.moc"
