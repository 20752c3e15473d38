// The bar plot of a test routine: one bar per step at its voltage, on a fixed scale of 0 to 3
// U0, drawn into the widget.

#include "guitestenvironment.h"

#include "devices/testroutine.h"
#include "ui/settings/testroutineplot.h"

#include <QApplication>
#include <QTest>

#include <qwt_plot.h>
#include <qwt_plot_barchart.h>
#include <qwt_scale_div.h>

class TestTestRoutinePlot : public QObject
{
    Q_OBJECT

private slots:
    void barsFollowTheSteps()
    {
        TestRoutinePlot plot;
        plot.resize(560, 120);
        plot.show();
        // The window has to be on screen before the grabs and the size comparison below tell
        // anything.
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QCOMPARE(plot.plot()->title().text(), QString("Voltage curve [Uo]"));
        QCOMPARE(plot.barChart()->title().text(), QString("Voltage"));
        QVERIFY(!plot.plot()->axisEnabled(QwtPlot::xBottom));
        // Reference picture without bars. The later grab must differ from it, which shows that the
        // bars are painted and not merely stored as samples.
        const QImage empty = plot.grab().toImage();

        // A sample's x is the index of the step and its y the step's first argument, so the second
        // step, 2.5, must come back as (1.0, 2.5).
        plot.setTestRoutine(TestRoutine(QStringLiteral("Steps"), {TestRoutineStep(1.0, 1, 1, 1),
                                                                  TestRoutineStep(2.5, 1, 1, 1),
                                                                  TestRoutineStep(0.5, 1, 1, 1)}));
        QCOMPARE(plot.barChart()->dataSize(), size_t(3));
        QCOMPARE(plot.barChart()->sample(0), QPointF(0.0, 1.0));
        QCOMPARE(plot.barChart()->sample(1), QPointF(1.0, 2.5));
        QCOMPARE(plot.barChart()->sample(2), QPointF(2.0, 0.5));
        // The highest step is 2.5, yet the axis must end at 3.0 with major ticks 1.5 apart, so the
        // scale does not follow the data.
        const QwtScaleDiv scale = plot.plot()->axisScaleDiv(QwtPlot::yLeft);
        QCOMPARE(scale.lowerBound(), 0.0);
        QCOMPARE(scale.upperBound(), 3.0);
        QCOMPARE(scale.ticks(QwtScaleDiv::MajorTick), QList<double>({0.0, 1.5, 3.0}));
        QCOMPARE(plot.plot()->size(), plot.size());
        QVERIFY(plot.grab().toImage() != empty);

        // A routine without steps leaves no bar; the scale stays.
        plot.setTestRoutine(TestRoutine());
        // Three bars were set before, so a count of 0 shows that setting a routine replaces the
        // old samples.
        QCOMPARE(plot.barChart()->dataSize(), size_t(0));
        QCOMPARE(plot.plot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 3.0);
    }
};

CORVANE_GUI_TEST_MAIN(TestTestRoutinePlot)

#include "tst_testroutineplot.moc"
