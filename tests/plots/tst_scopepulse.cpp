// A million-sample chunk in a scope plot of 800 pixels: the curve is reduced to the pixel
// columns, yet a pulse of a single sample is drawn at its full height at every zoom, a cursor
// drag never reduces or draws the curve again, and neither does the same chunk given again.
#include "canvasinput.h"

#include "plots/cursoreditor.h"
#include "plots/plotcursor.h"
#include "plots/qwtplotcursor.h"
#include "plots/reducedplotcurve.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"

#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

using namespace CanvasInput;

namespace {

constexpr int Samples = 1000000;
constexpr int PulseIndex = 654321;
constexpr double Step = 1e-6; // 1 MHz: one second of samples

// Noise of a thousandth around zero, one sample of 1.0.
QVector<float> chunkWithPulse()
{
    QVector<float> samples(Samples);
    quint32 seed = 1;
    for (float& v : samples) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int(seed >> 22) - 512) * 1e-6f;
    }
    samples[PulseIndex] = 1.0f;
    return samples;
}

bool isCurvePixel(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

// The rows from just above zero to just below the pulse's top are drawn in one of the columns
// at the pulse's x.
bool pulseDrawnAtFullHeight(const AbstractPlotWidget& plot, double x, QString* why)
{
    const QImage image = plot.plot()->canvas()->grab().toImage();
    const int column = qRound(plot.plot()->canvasMap(QwtPlot::xBottom).transform(x));
    const int top = qRound(plot.plot()->canvasMap(QwtPlot::yLeft).transform(1.0));
    const int zero = qRound(plot.plot()->canvasMap(QwtPlot::yLeft).transform(0.0));
    int best = 0;
    for (int c = column - 2; c <= column + 2; ++c) {
        if (c < 0 || c >= image.width())
            continue;
        int drawn = 0;
        for (int row = top + 1; row < zero - 1; ++row)
            drawn += isCurvePixel(image.pixel(c, row)) ? 1 : 0;
        best = std::max(best, drawn);
    }
    const int wanted = zero - top - 2;
    *why = QStringLiteral("%1 of %2 rows drawn at column %3 (canvas %4 x %5)")
               .arg(best)
               .arg(wanted)
               .arg(column)
               .arg(image.width())
               .arg(image.height());
    return wanted > 10 && best == wanted;
}

// Fixes the y range, so that the pulse's height is known, and shows the plot at the size.
bool showFixed(AbstractPlotWidget& plot, int width, int height)
{
    AxisSettings y = plot.axisSettings(QwtPlot::yLeft);
    y.setAutoScaling(false);
    y.setInterval(-0.2, 1.2, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, y);
    plot.resize(width, height);
    plot.show();
    return QTest::qWaitForWindowExposed(&plot);
}

} // namespace

class TestScopePulse : public QObject
{
    Q_OBJECT

private slots:
    void pulseKeepsFullHeightAtEveryZoom();
    void pointDatasetIsReducedToo();
    void overviewShowsThePulse();
    void cursorDragLeavesTheCurveAlone();
    void sameSamplesGivenAgainKeepTheirReduction_data();
    void sameSamplesGivenAgainKeepTheirReduction();
};

void TestScopePulse::pulseKeepsFullHeightAtEveryZoom()
{
    ScopePlotWidget plot;
    plot.addDataset(chunkWithPulse(), 0.0, Step, 1, Qt::red, QStringLiteral("PD"), true,
                    LinesStyle);
    QVERIFY(showFixed(plot, 800, 400));
    plot.replot();
    auto* curve = dynamic_cast<ReducedPlotCurve*>(plot.dataset(1));
    QVERIFY(curve);

    const double pulse = PulseIndex * Step;
    QString why;
    QVERIFY2(pulseDrawnAtFullHeight(plot, pulse, &why), qPrintable(why));
    const int reduced = curve->reductionCount();
    QVERIFY(reduced > 0);

    // Zoom in around the pulse by a rubber band, then further, then back out with a right click.
    plot.setZoomEnabled(true);
    plot.setPickerActive(true);
    QWidget* canvas = plot.plot()->canvas();
    const struct
    {
        double from;
        double to;
    } zooms[] = {{0.5, 0.8}, {pulse - 0.002, pulse + 0.002}};
    for (const auto& zoom : zooms) {
        drag(canvas, toPixel(plot, QPointF(zoom.from, 1.1)), toPixel(plot, QPointF(zoom.to, -0.1)));
        QVERIFY(plot.zoom().isZoomed());
        plot.replot();
        QVERIFY2(pulseDrawnAtFullHeight(plot, pulse, &why), qPrintable(why));
    }
    // Every new x range was reduced again from the full data.
    QVERIFY(curve->reductionCount() >= reduced + 2);

    click(canvas, QPointF(200, 200), Qt::RightButton);
    QVERIFY(!plot.zoom().isZoomed());
    plot.replot();
    QVERIFY2(pulseDrawnAtFullHeight(plot, pulse, &why), qPrintable(why));

    // A narrower window reduces again, and the pulse still shows.
    plot.resize(500, 400);
    QApplication::processEvents();
    plot.replot();
    QVERIFY2(pulseDrawnAtFullHeight(plot, pulse, &why), qPrintable(why));
}

void TestScopePulse::pointDatasetIsReducedToo()
{
    const QVector<float> samples = chunkWithPulse();
    QVector<QPointF> points(Samples);
    for (int i = 0; i < Samples; ++i)
        points[i] = QPointF(i * Step, double(samples[i]));
    ScopePlotWidget plot;
    plot.addDataset(points, 1, Qt::red, QStringLiteral("PD"), true, LinesStyle);
    QVERIFY(showFixed(plot, 800, 400));
    plot.replot();
    QString why;
    QVERIFY2(pulseDrawnAtFullHeight(plot, PulseIndex * Step, &why), qPrintable(why));
    QVERIFY(static_cast<ReducedPlotCurve*>(plot.dataset(1))->reductionCount() > 0);
}

void TestScopePulse::overviewShowsThePulse()
{
    ScopeOverviewPlotWidget plot;
    plot.addDataset(chunkWithPulse(), 0.0, Step, 1, Qt::red, QStringLiteral("PD"), true,
                    LinesStyle);
    QVERIFY(showFixed(plot, 800, 120));
    plot.replot();
    QString why;
    QVERIFY2(pulseDrawnAtFullHeight(plot, PulseIndex * Step, &why), qPrintable(why));
}

void TestScopePulse::cursorDragLeavesTheCurveAlone()
{
    ScopePlotWidget plot;
    plot.addDataset(chunkWithPulse(), 0.0, Step, 1, Qt::red, QStringLiteral("PD"), true,
                    LinesStyle);
    QVERIFY(showFixed(plot, 800, 400));
    PlotCursor cursor(1, 0.25, QStringLiteral("%1"));
    plot.addCursor(&cursor, EnclosedCursor);
    plot.selectCursor(1);
    plot.replot();
    QApplication::processEvents();
    auto* curve = static_cast<ReducedPlotCurve*>(plot.dataset(1));
    const int reduced = curve->reductionCount();

    QWidget* canvas = plot.plot()->canvas();
    const QPointF start = toPixel(plot, QPointF(0.25, 0.5));
    press(canvas, start);
    QVERIFY(plot.cursorEditor()->overlay());
    for (int step = 1; step <= 20; ++step) {
        move(canvas, start + QPointF(5 * step, 0));
        QApplication::processEvents();
    }
    release(canvas, start + QPointF(100, 0));
    QApplication::processEvents();
    QVERIFY(cursor.position() > 0.3);
    QCOMPARE(curve->reductionCount(), reduced);
}

void TestScopePulse::sameSamplesGivenAgainKeepTheirReduction_data()
{
    QTest::addColumn<bool>("uniform");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("reducedAgain");
    for (const bool uniform : {true, false}) {
        const char* kind = uniform ? "values" : "points";
        QTest::addRow("%s: the same vector", kind) << uniform << "same" << false;
        QTest::addRow("%s: the pulse moved", kind) << uniform << "moved" << true;
    }
    QTest::addRow("values: the same vector, later start") << true << "later" << true;
}

void TestScopePulse::sameSamplesGivenAgainKeepTheirReduction()
{
    QFETCH(bool, uniform);
    QFETCH(QString, next);
    QFETCH(bool, reducedAgain);
    const auto toPoints = [](const QVector<float>& values, double start) {
        QVector<QPointF> points(values.size());
        for (int i = 0; i < values.size(); ++i)
            points[i] = QPointF(start + i * Step, double(values[i]));
        return points;
    };
    QVector<float> values = chunkWithPulse();
    QVector<QPointF> points = toPoints(values, 0.0);
    ScopeOverviewPlotWidget plot;
    const auto show = [&](double start) {
        if (uniform)
            plot.addDataset(values, start, Step, 1, Qt::red, QStringLiteral("PD"), true,
                            LinesStyle);
        else
            plot.addDataset(points, 1, Qt::red, QStringLiteral("PD"), true, LinesStyle);
    };
    show(0.0);
    QVERIFY(showFixed(plot, 800, 120));
    plot.replot();
    QString why;
    QVERIFY2(pulseDrawnAtFullHeight(plot, PulseIndex * Step, &why), qPrintable(why));
    auto* curve = dynamic_cast<ReducedPlotCurve*>(plot.dataset(1));
    QVERIFY(curve);
    const int reduced = curve->reductionCount();
    QVERIFY(reduced > 0);

    double pulse = PulseIndex * Step;
    double start = 0.0;
    if (next == QLatin1String("moved")) {
        // Written through the caller's vector, which the plot shares: it gets a buffer of its
        // own, and the plot's stays as it was.
        values[PulseIndex] = 0.0f;
        values[PulseIndex / 2] = 1.0f;
        points = toPoints(values, 0.0);
        pulse = (PulseIndex / 2) * Step;
    } else if (next == QLatin1String("later")) {
        start = 0.25;
        pulse += start;
    }
    show(start);
    plot.replot();
    // Grabbing the canvas draws it.
    QVERIFY2(pulseDrawnAtFullHeight(plot, pulse, &why), qPrintable(why));
    QCOMPARE(curve, plot.dataset(1));
    QCOMPARE(curve->reductionCount(), reduced + (reducedAgain ? 1 : 0));
}

QTEST_MAIN(TestScopePulse)
#include "tst_scopepulse.moc"
