/*
 * Checks how the leak current plot stores a current and a voltage series per phase and shows those
 * of the selected phase. The slots set a phase, hand over both series, usually with true as last
 * argument only on the second call, and read curves, axis ranges and tick labels back from the
 * plot. Curves appear once a phase is set and both series are there. Each quantity is split by
 * sign into two curves, and its axis is symmetric around zero. Time values are in seconds, while
 * the labels show minutes counted from the first point.
 */
#include "plots/leakcurrentplotwidget.h"

#include "core/globalconfiguration.h"
#include "plots/qwtplotex.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QtTest>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include "plottestmain.h"
#include "plottestsupport.h"
#include "uitestsupport.h"

namespace {

// The curve of a quantity: voltage or current, non-negative (in the legend) or negative.
QwtPlotCurve* curve(const LeakCurrentPlotWidget& widget, const QString& title, bool inLegend)
{
    // Both curves of a quantity carry the same title, so only the legend attribute tells them
    // apart. Returns null if no curve matches.
    for (QwtPlotItem* item : widget.plot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (item->title().text() == title &&
            item->testItemAttribute(QwtPlotItem::Legend) == inLegend)
            return static_cast<QwtPlotCurve*>(item);
    }
    return nullptr;
}

// Both ends are included, so 0 to 10 in steps of 1 gives 11 points. The small margin keeps the
// last point when repeated adding ends slightly above the limit.
QVector<QPointF> series(double from, double to, double step, double value)
{
    QVector<QPointF> points;
    for (double t = from; t <= to + 1e-9; t += step)
        points.append(QPointF(t, value));
    return points;
}

// Axis limits are only settled by updateAxes, so reading the interval without it could give the
// previous range.
QPair<double, double> interval(const LeakCurrentPlotWidget& widget, int axis)
{
    widget.plot()->updateAxes();
    const QwtInterval i = widget.plot()->axisInterval(axis);
    return qMakePair(i.minValue(), i.maxValue());
}

} // namespace

class TestLeakCurrentPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    // Series that arrive before a phase is chosen are kept but neither drawn nor announced.
    // Choosing the phase then shows all 11 points with a single signal.
    void nothingBeforeAPhase()
    {
        LeakCurrentPlotWidget widget;
        QSignalSpy spy(&widget, &LeakCurrentPlotWidget::timeSpanChanged);
        widget.setCurrentData(series(0, 10, 1, 1e-6), 0, true);
        widget.setVoltageData(series(0, 10, 1, 1000), 0, true);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(0));
        widget.setPhaseId(0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(11));
    }

    // Current alone already yields a time span, 65 - 5 = 60, but does not count as data: the
    // curves stay empty, the legend stays hidden and the axes keep their default ranges.
    void currentWithoutVoltage()
    {
        LeakCurrentPlotWidget widget;
        widget.setPhaseId(1);
        QSignalSpy spy(&widget, &LeakCurrentPlotWidget::timeSpanChanged);
        widget.setCurrentData(series(5, 65, 1, 3e-6), 1, true);
        QVERIFY(!widget.hasData());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toReal(), 60.0);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(0));
        QVERIFY(!widget.legendSettings().isVisible());
        QCOMPARE(interval(widget, QwtPlot::yLeft), qMakePair(-1e-6, 1e-6));
        QCOMPARE(interval(widget, QwtPlot::yRight), qMakePair(-10000.0, 10000.0));
        QCOMPARE(widget.axisSettings(QwtPlot::yLeft).title(), QStringLiteral("Current"));
        QCOMPARE(widget.axisSettings(QwtPlot::yLeft).baseUnit(), QStringLiteral("A"));
        // The unit is minutes although the points are in seconds.
        QCOMPARE(widget.axisSettings(QwtPlot::xBottom).baseUnit(), QStringLiteral("min"));
    }

    void ranges_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("currentRange");
        QTest::addColumn<double>("voltageRange");
        // The voltage ranges end on a multiple of 5 kV above the peak: 12 kV gives 15 kV and 300 V
        // gives 5 kV. Only the all-zero row gets a smaller range, which keeps the axis from
        // collapsing.
        QTest::newRow("3.2 uA, 12 kV") << 3.2e-6 << 12000.0 << 8e-6 << 15000.0;
        QTest::newRow("0.4 uA, 300 V") << 0.4e-6 << 300.0 << 2e-6 << 5000.0;
        QTest::newRow("zero") << 0.0 << 0.0 << 1e-6 << 1000.0;
        // The magnitude decides, so this row expects the same ranges as the first one.
        QTest::newRow("negative") << -3.2e-6 << -12000.0 << 8e-6 << 15000.0;
    }

    void ranges()
    {
        QFETCH(double, current);
        QFETCH(double, voltage);
        QFETCH(double, currentRange);
        QFETCH(double, voltageRange);
        LeakCurrentPlotWidget widget;
        widget.setPhaseId(0);
        widget.setCurrentData({{0, 0}, {1, current}}, 0, false);
        widget.setVoltageData({{0, 0}, {1, voltage}}, 0, true);
        QVERIFY(widget.hasData());
        QVERIFY(widget.legendSettings().isVisible());
        const auto left = interval(widget, QwtPlot::yLeft);
        const auto right = interval(widget, QwtPlot::yRight);
        // The current limits are tiny decimal fractions without an exact binary form and need a
        // tolerance; the voltage limits are whole numbers and compare exactly.
        QVERIFY(qAbs(left.first + currentRange) < 1e-15);
        QVERIFY(qAbs(left.second - currentRange) < 1e-15);
        QCOMPARE(right, qMakePair(-voltageRange, voltageRange));
    }

    void lastThousandSeconds_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("from");
        // The series runs from 100 to 2500 s, and the axis shows the last 1000 s of it, so it
        // starts at 1500.
        QTest::newRow("2400 s") << 2400.0 << 1500.0;
        // Shorter than 1000 s, so the whole series is shown from its first point at 100 s.
        QTest::newRow("300 s") << 300.0 << 100.0;
    }

    void lastThousandSeconds()
    {
        QFETCH(double, span);
        QFETCH(double, from);
        LeakCurrentPlotWidget widget;
        widget.setPhaseId(2);
        QSignalSpy spy(&widget, &LeakCurrentPlotWidget::timeSpanChanged);
        widget.setCurrentData(series(100, 100 + span, 10, 1e-6), 2, false);
        widget.setVoltageData(series(100, 100 + span, 10, 5000), 2, true);
        QCOMPARE(interval(widget, QwtPlot::xBottom), qMakePair(from, 100 + span));
        // The offset stays at the first point even when the visible window starts later, so labels
        // keep counting from the start of the series. The reported span is likewise the full one,
        // not the visible 1000 s.
        QCOMPARE(widget.axisSettings(QwtPlot::xBottom).offset(), 100.0);
        QCOMPARE(spy.last().at(0).toReal(), span);
    }

    void timeLabelsCountFromTheFirstPoint_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("from 0 s") << 0.0 << "0:00min";
        QTest::newRow("from 100 s") << 100.0 << "0:00min";
        // A large start time must not leak into the labels; they count from the first point in all
        // three rows.
        QTest::newRow("from 2e6 s") << 2e6 << "0:00min";
    }

    void timeLabelsCountFromTheFirstPoint()
    {
        QFETCH(double, first);
        QFETCH(QString, firstLabel);
        LeakCurrentPlotWidget widget;
        widget.resize(600, 400);
        widget.setPhaseId(0);
        widget.setCurrentData(series(first, first + 300, 10, 1e-6), 0, false);
        widget.setVoltageData(series(first, first + 300, 10, 5000), 0, true);
        widget.show();
        // Tick labels depend on the laid-out width, so the window has to be exposed and replotted
        // before they are read.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.plot()->replot();

        const QStringList labels = visibleTickLabels(widget, QwtPlot::xBottom);
        QVERIFY2(labels.size() >= 3, qPrintable(labels.join(' ')));
        QCOMPARE(labels.first(), firstLabel);
        // The series ends 300 s after its first point, which is 5:00 whatever the start time.
        QVERIFY2(labels.contains(QStringLiteral("5:00min")), qPrintable(labels.join(' ')));
        QVERIFY(axisLabelPixels(widget, QwtPlot::xBottom) > 100);
        // Neighbouring labels leave room between them.
        const QwtScaleMap map = widget.plot()->canvasMap(QwtPlot::xBottom);
        const QFontMetrics metrics(widget.plot()->axisWidget(QwtPlot::xBottom)->font());
        const QList<double> ticks =
            widget.plot()->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
        for (int i = 1; i < ticks.size(); ++i) {
            const QwtScaleDraw* draw = widget.plot()->axisScaleDraw(QwtPlot::xBottom);
            // Labels are centred on their ticks, so two neighbours touch when the ticks are half
            // of both widths apart. With widths of 50 and 54 pixels the distance must exceed 52 +
            // 4 = 56.
            const double halves = (metrics.horizontalAdvance(draw->label(ticks[i - 1]).text()) +
                                   metrics.horizontalAdvance(draw->label(ticks[i]).text())) /
                                  2.0;
            QVERIFY2(map.transform(ticks[i]) - map.transform(ticks[i - 1]) > halves + 4,
                     qPrintable(labels.join(' ')));
        }
        saveTestImage(grabImage(&widget), QStringLiteral("leakcurrent-time-labels.png"));
        for (int axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom})
            QVERIFY2(cutTickLabels(widget, axis).isEmpty(),
                     qPrintable(cutTickLabels(widget, axis).join(QLatin1Char('\n'))));
    }

    // With a phase but no series there is no first point to count from, so the axis must stay
    // without labels instead of showing raw numbers.
    void noTimeLabelsWithoutData()
    {
        LeakCurrentPlotWidget widget;
        widget.resize(600, 400);
        widget.setPhaseId(0);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.plot()->replot();
        QCOMPARE(visibleTickLabels(widget, QwtPlot::xBottom), QStringList());
        QVERIFY(axisLabelPixels(widget, QwtPlot::xBottom) < 10);
        // A series from before 0 s has no time origin the axis could count from.
        widget.setCurrentData(series(-60, 60, 10, 1e-6), 0, false);
        widget.setVoltageData(series(-60, 60, 10, 5000), 0, true);
        widget.plot()->replot();
        // The span from -60 to 60 s is still reported; only the labels are held back.
        QCOMPARE(widget.timeSpan(), 120.0);
        QCOMPARE(visibleTickLabels(widget, QwtPlot::xBottom), QStringList());
    }

    // Zero belongs to the non-negative curve. Of the four current points, those at 1 and 2 s go to
    // the curve in the legend and those at 0 and 3 s to the negative one, each in time order.
    void signSplitsTheCurves()
    {
        LeakCurrentPlotWidget widget;
        widget.setPhaseId(0);
        widget.setCurrentData({{0, -1e-6}, {1, 0.0}, {2, 2e-6}, {3, -2e-6}}, 0, false);
        widget.setVoltageData({{0, 0.0}, {1, -100}}, 0, true);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(2));
        QCOMPARE(curve(widget, "Current", true)->sample(0), QPointF(1, 0.0));
        QCOMPARE(curve(widget, "Current", false)->dataSize(), size_t(2));
        QCOMPARE(curve(widget, "Current", false)->sample(1), QPointF(3, -2e-6));
        QCOMPARE(curve(widget, "Voltage", true)->sample(0), QPointF(0, 0.0));
        QCOMPARE(curve(widget, "Voltage", false)->sample(0), QPointF(1, -100));
    }

    void storedSeriesPerPhase()
    {
        LeakCurrentPlotWidget widget;
        widget.setPhaseId(0);
        widget.setCurrentData(series(0, 9, 1, 1e-6), 0, false);
        widget.setVoltageData(series(0, 9, 1, 1000), 0, true);
        // An empty series does not erase the stored one; the 10 points stay until clearData.
        widget.setCurrentData({}, 0, true);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(10));

        // Stored for phase 1 while phase 0 is shown. The points appear only when setPhaseId
        // switches, and switching back brings the 10 points of phase 0 again.
        widget.setCurrentData(series(0, 4, 1, 1e-6), 1, false);
        widget.setVoltageData(series(0, 4, 1, 1000), 1, false);
        widget.setPhaseId(1);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(5));
        // The curve colour follows the selected phase.
        QCOMPARE(curve(widget, "Voltage", true)->pen().color(),
                 GlobalConfiguration::instance()->voltageColor(1));
        widget.setPhaseId(0);
        QCOMPARE(curve(widget, "Current", true)->dataSize(), size_t(10));

        // Clearing the shown phase drops its data and resets the time span to 0.
        widget.clearData(0, true);
        QVERIFY(!widget.hasData());
        QCOMPARE(widget.timeSpan(), 0.0);
    }
};

CORVANE_PLOT_TEST_MAIN(TestLeakCurrentPlotWidget)
#include "tst_leakcurrentplotwidget.moc"
