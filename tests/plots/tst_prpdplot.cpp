// The PRPD plot and its spectrogram curve.
#include "core/globalconfiguration.h"
#include "plots/plotspectrocurve.h"
#include "plots/prpdplotwidget.h"
#include "plots/qwtplotex.h"

#include "plottestsupport.h"
#include "uitestsupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QVector3D>
#include <QtTest>
#include <qwt_color_map.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <cmath>

namespace {

// Goes through the curve's own map and range, so the result depends on the counts the plot has
// seen so far and not just on the count passed in.
QColor colourOf(const PlotSpectroCurve* curve, double count)
{
    return QColor::fromRgba(curve->colorMap()->rgb(curve->colorRange(), count));
}

// Reads the first sample before the loop, so the curve must not be empty.
QPair<double, double> yRange(const QwtPlotCurve* curve)
{
    double low = curve->sample(0).y();
    double high = low;
    for (size_t i = 0; i < curve->dataSize(); ++i) {
        low = qMin(low, curve->sample(i).y());
        high = qMax(high, curve->sample(i).y());
    }
    return qMakePair(low, high);
}

// Paints one cell onto a white 30 x 30 image with the cell at pixel (15, 15).
class DotProbe : public PlotSpectroCurve
{
public:
    // Calls drawDots() directly, with no plot, axis or canvas involved, so the size of the dot
    // depends on the radius alone.
    QImage paint(double radius)
    {
        setDotRadius(radius);
        setColorMap(PrPdPlotWidget::createColorMap({{0.0, Qt::blue}, {1.0, Qt::red}}));
        // The cell's count of 10 is the upper end of this range, so the dot takes the red stop.
        setColorRange(QwtInterval(1.0, 10.0, QwtInterval::ExcludeMinimum));
        setSamples({QwtPoint3D(15.0, 15.0, 10.0)});
        QImage image(30, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QwtScaleMap map;
        // Paint and scale interval are equal, so one unit is one pixel and the radius can be
        // measured straight from the image.
        map.setPaintInterval(0.0, 30.0);
        map.setScaleInterval(0.0, 30.0);
        drawDots(&painter, map, map, QRectF(0, 0, 30, 30), 0, 0);
        return image;
    }
};

// Counts every pixel that is not pure white, including faint ones at a smoothed edge. dotRadius()
// therefore allows a difference of one.
int paintedWidth(const QImage& image, int row)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, row) != QColor(Qt::white);
    return count;
}

} // namespace

// The style sheet type lives in a global object shared by all tests, while the plots are local to
// each test.
class TestPrPdPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newWidget();
    void countRangeOnlyGrows();
    void cellsSortedAndColoured();
    void phaseRebuildsSine();
    void colourStopsByStyle_data();
    void colourStopsByStyle();
    void styleReadAtConstruction();
    void removeUnknownKey();
    void dotRadius_data();
    void dotRadius();
    void colourMapWithoutStops();
    void sineStandsApartFromTheLowestCount_data();
    void sineStandsApartFromTheLowestCount();
    void countBarLabelsItsUpperEnd_data();
    void countBarLabelsItsUpperEnd();
    void noAxisLabelIsCut();
};

void TestPrPdPlot::initTestCase()
{
    // Tick labels are compared as text further down, so their number format must not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale::c());
}

void TestPrPdPlot::cleanup()
{
    // Runs after each test and each data row, also after a failed one, so a style set there cannot
    // leak into the next.
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::DefaultStyle);
}

void TestPrPdPlot::newWidget()
{
    PrPdPlotWidget plot;
    const AxisSettings& count = plot.axisSettings(QwtPlot::yRight);
    QVERIFY(count.isLogarithmic());
    QVERIFY(count.isVisible());
    // Without data the count axis already spans 1 to 10. It is logarithmic and so cannot start at
    // 0.
    QCOMPARE(count.interval(), qMakePair(1.0, 10.0));
    QCOMPARE(plot.maximumCount(), 10);
    // The settings and the Qwt axis are checked separately, because the settings could be right
    // without having been applied.
    QCOMPARE(plot.axisInterval(QwtPlot::yRight).minValue(), 1.0);
    QCOMPARE(plot.axisInterval(QwtPlot::yRight).maxValue(), 10.0);

    const QwtPlotCurve* sine = plot.referenceCurve(PrPdPlotWidget::SineKey);
    QVERIFY(sine);
    // One point per degree from 0 to 360, both ends included.
    QCOMPARE(int(sine->dataSize()), 361);
    // The sine hangs on the count axis and the top axis, so its y values are counts. It has to run
    // from 1 to 10 to fill the height, and must be rebuilt whenever that range changes.
    QCOMPARE(sine->yAxis(), int(QwtPlot::yRight));
    QCOMPARE(sine->xAxis(), int(QwtPlot::xTop));
    const auto range = yRange(sine);
    QVERIFY(qAbs(range.first - 1.0) < 1e-9);
    QVERIFY(qAbs(range.second - 10.0) < 1e-9);

    const AxisSettings& charge = plot.axisSettings(QwtPlot::yLeft);
    QVERIFY(charge.isLogarithmic());
    QCOMPARE(charge.lowerBound(), double(GlobalConfiguration::minimumChargeLevel()));
    QCOMPARE(charge.upperBound(), double(GlobalConfiguration::maximumChargeLevel()));
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(0.0, 360.0));
    QVERIFY(plot.gridSettings().isVisible());
}

void TestPrPdPlot::countRangeOnlyGrows()
{
    PrPdPlotWidget plot;
    // The vector holds phase, charge and count. The largest count, 37.9, is cut down to 37 and not
    // rounded to 38.
    plot.setData({QVector3D(10, 1e-10f, 3.0f), QVector3D(20, 2e-10f, 37.9f)}, 0);
    QCOMPARE(plot.maximumCount(), 37);
    QCOMPARE(plot.axisSettings(QwtPlot::yRight).interval(), qMakePair(1.0, 37.0));
    QCOMPARE(plot.dataCurve(0)->colorRange().maxValue(), 37.0);
    // The sine has to follow the new range, or it would no longer reach the top of the plot.
    QVERIFY(qAbs(yRange(plot.referenceCurve(PrPdPlotWidget::SineKey)).second - 37.0) < 1e-9);
    QVERIFY(plot.plot()->axisWidget(QwtPlot::yRight)->isColorBarEnabled());

    // The new data replace the old curve (its address may well be reused, so count the cells).
    plot.setData({QVector3D(10, 1e-10f, 12.0f)}, 0);
    QCOMPARE(int(plot.dataCurve(0)->series()->size()), 1);
    // The maximum went from 10 to 37, and the smaller 12 does not pull it back. The colour range
    // stays with it, so a count keeps its colour when smaller data follow.
    QCOMPARE(plot.maximumCount(), 37);
    QCOMPARE(plot.dataCurve(0)->colorRange().maxValue(), 37.0);
    QCOMPARE(plot.plot()->itemList(QwtPlotItem::Rtti_PlotSpectroCurve).size(), 1);
}

void TestPrPdPlot::cellsSortedAndColoured()
{
    PrPdPlotWidget plot;
    // Counts 8, 0 and 4 come out as 0, 4 and 8. The phase moves along with its count, so the last
    // sample has x = 1.
    plot.setData({QVector3D(1, 1e-10f, 8), QVector3D(2, 1e-10f, 0), QVector3D(3, 1e-10f, 4)}, 1);
    const PlotSpectroCurve* curve = plot.dataCurve(1);
    QCOMPARE(curve->series()->sample(0).z(), 0.0);
    QCOMPARE(curve->series()->sample(2).z(), 8.0);
    QCOMPARE(curve->series()->sample(2).x(), 1.0);
    QVERIFY(curve->colorRange().borderFlags() & QwtInterval::ExcludeMinimum);
    // Below the excluded minimum still takes the lowest stop.
    QCOMPARE(colourOf(curve, 0.0), QColor(Qt::blue));
    // The largest count here is 8, which leaves the upper end at the initial 10, so 10 is the
    // count that takes the last stop.
    QCOMPARE(colourOf(curve, 10.0), QColor(Qt::red));
}

void TestPrPdPlot::phaseRebuildsSine()
{
    PrPdPlotWidget plot;
    // Phases 1 and 2 show their configured colour unchanged. Phase 0 can be given a different one,
    // as sineStandsApartFromTheLowestCount() checks.
    plot.setPhase(1);
    const QwtPlotCurve* sine = plot.referenceCurve(PrPdPlotWidget::SineKey);
    QCOMPARE(sine->pen().color(), GlobalConfiguration::instance()->phaseColor(1));
    QCOMPARE(sine->pen().width(), 2);
    plot.setPhase(1);
    // Setting the same phase again keeps the existing curve, so pointers to it stay valid. A
    // different phase replaces the curve, and a pointer kept from before must not be used any
    // more.
    QCOMPARE(plot.referenceCurve(PrPdPlotWidget::SineKey), sine);
    plot.setPhase(2);
    QVERIFY(plot.referenceCurve(PrPdPlotWidget::SineKey) != sine);
    QCOMPARE(plot.referenceCurve(PrPdPlotWidget::SineKey)->pen().color(),
             GlobalConfiguration::instance()->phaseColor(2));
    // The replaced sine has to leave the plot, or both would be drawn.
    QCOMPARE(plot.plot()->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
}

void TestPrPdPlot::colourStopsByStyle_data()
{
    // The number is cast to GlobalConfiguration::Stylesheets: 0 is default, 1 colour-blind, 2
    // light and 3 dark.
    QTest::addColumn<int>("style");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("light 10 %") << 2 << 0.1 << QColor(Qt::cyan);
    QTest::newRow("light 30 %") << 2 << 0.3 << QColor(Qt::yellow);
    QTest::newRow("default 20 %") << 0 << 0.2 << QColor(Qt::cyan);
    QTest::newRow("default 60 %") << 0 << 0.6 << QColor(Qt::yellow);
    QTest::newRow("colour-blind 20 %") << 1 << 0.2 << QColor(Qt::cyan);
    QTest::newRow("dark 10 %") << 3 << 0.1 << QColor(Qt::cyan).lighter(140);
    QTest::newRow("dark 0 %") << 3 << 0.0 << QColor(Qt::blue).lighter(160);
}

void TestPrPdPlot::colourStopsByStyle()
{
    QFETCH(int, style);
    QFETCH(double, fraction);
    QFETCH(QColor, colour);
    // Must come before the plot is built, because the plot takes its colour stops in the
    // constructor.
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::Stylesheets(style));
    PrPdPlotWidget plot;
    plot.setData({QVector3D(1, 1e-10f, 101)}, 0);
    // A count of 101 makes the range 1 to 101, so its span is 100 and the fraction 0.2 lands on
    // count 21, exactly on a stop.
    const double count = 1.0 + fraction * 100.0;
    QCOMPARE(colourOf(plot.dataCurve(0), count), colour);
}

void TestPrPdPlot::styleReadAtConstruction()
{
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::LightStyle);
    PrPdPlotWidget plot;
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::DefaultStyle);
    plot.setData({QVector3D(1, 1e-10f, 101)}, 0);
    // Count 11 lies at 10 % of the range, where the light style has its cyan stop. The default
    // style reaches cyan at 20 %, so a plot that had followed the switch would show another
    // colour.
    QCOMPARE(colourOf(plot.dataCurve(0), 11.0), QColor(Qt::cyan));
    PrPdPlotWidget fresh;
    QCOMPARE(fresh.colorStops().at(1).first, 0.2);
}

void TestPrPdPlot::removeUnknownKey()
{
    PrPdPlotWidget plot;
    plot.resize(400, 300);
    plot.show();
    // Waiting for the window first keeps the replots caused by showing it out of the spy's count.
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QSignalSpy replots(plot.plot(), &QwtPlotEx::replotted);
    // New cells are drawn in one replot, together with the sine scaled to them.
    plot.setData({QVector3D(1, 1e-10f, 3)}, 0);
    QCOMPARE(replots.count(), 1);
    replots.clear();
    // Nothing is stored under key 5, so the call must neither redraw nor disturb the data under
    // key 0.
    plot.removeData(5);
    QCOMPARE(replots.count(), 0);
    QVERIFY(plot.dataCurve(0));
    plot.removeData(0);
    QCOMPARE(replots.count(), 1);
    QVERIFY(!plot.dataCurve(0));
    QVERIFY(plot.plot()->itemList(QwtPlotItem::Rtti_PlotSpectroCurve).isEmpty());
}

void TestPrPdPlot::dotRadius_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("width");
    // The width is twice the radius, but a radius below 1 is drawn as 1, so 0.5 gives 2 pixels and
    // not 1.
    QTest::newRow("0.5 draws radius 1") << 0.5 << 2;
    QTest::newRow("default 2") << 2.0 << 4;
    QTest::newRow("3") << 3.0 << 6;
}

void TestPrPdPlot::dotRadius()
{
    QFETCH(double, radius);
    QFETCH(int, width);
    DotProbe probe;
    const QImage image = probe.paint(radius);
    // Takes the widest row of the whole image, since rounding may put the broadest part a row away
    // from the centre.
    int widest = 0;
    for (int row = 0; row < image.height(); ++row)
        widest = qMax(widest, paintedWidth(image, row));
    QVERIFY2(qAbs(widest - width) <= 1, qPrintable(QString::number(widest)));
    // Half transparent over white.
    const QColor centre = image.pixelColor(15, 15);
    // Red at half opacity over white is about (255, 128, 128). Opaque red would leave green and
    // blue at 0 and fail.
    QVERIFY(centre.red() > 100 && centre.green() > 100 && centre.blue() > 100);
    QVERIFY(centre != QColor(Qt::white));
}

void TestPrPdPlot::colourMapWithoutStops()
{
    // An empty list still gives a usable map, running from black to red. The caller owns the
    // returned map.
    QScopedPointer<QwtLinearColorMap> map(PrPdPlotWidget::createColorMap({}));
    const QwtInterval range(0.0, 1.0);
    QCOMPARE(QColor::fromRgba(map->rgb(range, 0.0)), QColor(Qt::black));
    QCOMPARE(QColor::fromRgba(map->rgb(range, 1.0)), QColor(Qt::red));
}

void TestPrPdPlot::sineStandsApartFromTheLowestCount_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("ownColour");
    for (int style = 0; style < 4; ++style) {
        // Phase -1 is tested as well as the three real ones, which makes 16 rows with the four
        // styles.
        for (int phase = -1; phase < 3; ++phase) {
            // Only L1's blue meets the lowest count's blue, and only in the default and the
            // colour-blind style.
            const bool own = !(phase == 0 && (style == 0 || style == 1));
            QTest::addRow("style %d, phase %d", style, phase) << style << phase << own;
        }
    }
}

void TestPrPdPlot::sineStandsApartFromTheLowestCount()
{
    QFETCH(int, style);
    QFETCH(int, phase);
    QFETCH(bool, ownColour);
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::Stylesheets(style));
    PrPdPlotWidget plot;
    plot.resize(600, 400);
    plot.setPhase(phase);
    // A cloud of the lowest count around the sine's crest and one cell of the highest.
    QVector<QVector3D> cells;
    // 31 phase positions with five charges each put 155 dots around 90 degrees, where the sine
    // peaks.
    for (int degree = 60; degree <= 120; degree += 2) {
        for (float charge : {1e-11f, 3e-11f, 1e-10f, 3e-10f, 1e-9f})
            cells.append(QVector3D(degree, charge, 1.0f));
    }
    // This single cell stretches the range to 1 to 100, so that count 1 sits at its lower end.
    cells.append(QVector3D(300, 1e-9f, 100.0f));
    plot.setData(cells, 0);

    const QColor lowest = colourOf(plot.dataCurve(0), 1.0);
    const QColor sine = plot.referenceCurve(PrPdPlotWidget::SineKey)->pen().color();
    const QColor own = GlobalConfiguration::instance()->phaseColor(phase);
    QCOMPARE(sine == own, ownColour);
    // The straight-line distance between the two colours in RGB, where black and white are about
    // 441 apart. Comparing for inequality would accept two shades the eye cannot separate.
    const double distance = std::hypot(sine.red() - lowest.red(), sine.green() - lowest.green(),
                                       sine.blue() - lowest.blue());
    QVERIFY2(distance >= 100.0, qPrintable(sine.name() + QLatin1Char(' ') + lowest.name()));

    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    const QImage image = grabImage(plot.plot()->canvas());
    // The sine shows in its own colour, across the dots of the lowest count too.
    QVERIFY(countPixels(image, sine, 8) > 100);
    // The sine belongs to the top axis, so its peak is converted with that axis. The check then
    // looks at a strip 80 pixels wide around it, where the dots lie thickest.
    const int crest = qRound(plot.plot()->transform(QwtPlot::xTop, 90.0));
    QVERIFY(countPixels(image, QRect(crest - 40, 0, 80, image.height()), sine, 8) > 10);
    // Saves one picture, for the default style with phase 0, a row where the sine cannot keep its
    // configured colour.
    if (style == 0 && phase == 0)
        saveTestImage(grabImage(&plot), QStringLiteral("prpd-sine.png"));
}

void TestPrPdPlot::countBarLabelsItsUpperEnd_data()
{
    QTest::addColumn<float>("largest");
    QTest::addColumn<QStringList>("labels");
    // The label shows the count after its fraction is cut off, 37 and not 37.9.
    QTest::newRow("37") << 37.9f << QStringList{"1", "10", "37"};
    // 10 would overlap 12: the upper end wins.
    QTest::newRow("12") << 12.0f << QStringList{"1", "12"};
    // Here the upper end is itself a decade and must appear once, not twice.
    QTest::newRow("on a decade") << 100.0f << QStringList{"1", "10", "100"};
    QTest::newRow("5000") << 5000.0f << QStringList{"1", "10", "100", "1000", "5000"};
}

void TestPrPdPlot::countBarLabelsItsUpperEnd()
{
    QFETCH(float, largest);
    QFETCH(QStringList, labels);
    PrPdPlotWidget plot;
    plot.resize(600, 400);
    plot.setData({QVector3D(10, 1e-10f, 1.0f), QVector3D(20, 2e-10f, largest)}, 0);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // Grabbed before the settings are applied a second time, so the saved picture shows the axis
    // as the data left it.
    const QImage image = grabImage(&plot);
    QCOMPARE(visibleTickLabels(plot, QwtPlot::yRight), labels);
    QVERIFY2(cutTickLabels(plot, QwtPlot::yRight).isEmpty(),
             qPrintable(cutTickLabels(plot, QwtPlot::yRight).join(QLatin1Char('\n'))));
    // The axis keeps labelling its upper end when the settings are applied again.
    plot.setAxisSettings(QwtPlot::yRight, plot.axisSettings(QwtPlot::yRight));
    // Applying the settings again could bring back plain decade ticks, and the last label would
    // then be 10 instead of 37.
    QCOMPARE(visibleTickLabels(plot, QwtPlot::yRight).last(), labels.last());
    saveTestImage(image, QStringLiteral("prpd-count-%1.png").arg(QTest::currentDataTag()));
}

void TestPrPdPlot::noAxisLabelIsCut()
{
    PrPdPlotWidget plot;
    plot.resize(600, 400);
    plot.setData({QVector3D(10, 1e-10f, 1.0f), QVector3D(20, 2e-10f, 37.0f)}, 0);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    saveTestImage(grabImage(&plot), QStringLiteral("prpd-axes.png"));
    // The wide decades of the charge axis, the count bar and the phase axis each need their own
    // room for labels, so all three are checked in the same window.
    for (int axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom})
        QVERIFY2(cutTickLabels(plot, axis).isEmpty(),
                 qPrintable(cutTickLabels(plot, axis).join(QLatin1Char('\n'))));
}

// Widgets and window exposure need a QApplication, which this macro creates before running the
// tests.
QTEST_MAIN(TestPrPdPlot)
#include "tst_prpdplot.moc"
