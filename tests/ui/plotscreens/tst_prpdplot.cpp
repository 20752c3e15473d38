// The PRPD plot: the threshold cursor dragged onto the bottom of the charge axis, what disabling
// the cursor resets live and stored, the event filter handed on once, and data of other phases.

#include "plotscreentestsupport.h"

#include "core/globalconfiguration.h"
#include "data/parameters/parameterhelper.h"
#include "plots/mappingevent.h"
#include "plots/prpdplotwidget.h"
#include "plots/qwtplotex.h"
#include "ui/plotscreens/prpdplot.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

namespace {

constexpr int Phase = 0;

double measuredDetectLevel(Measurement* measurement)
{
    return ParameterHelper::detectLevel(*measurement->data());
}

// A drag with the left button held, as QTest::mouseMove sends moves without buttons.
void drag(QWidget* canvas, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) {
        const QPoint pos = from + (to - from) * step / 10;
        QMouseEvent move(QEvent::MouseMove, pos, canvas->mapToGlobal(pos), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

class TestPrPdPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void thresholdOnTheAxisBottomMeansNone()
    {
        PrPdPlot plot;
        plot.resize(636, 300);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        PrPdPlotWidget* widget = plot.ui().prpd;
        widget->replot();
        QVERIFY(widget->cursorItem(plot.thresholdCursor()->id()));
        QCOMPARE(plot.thresholdCursor()->position(), double(float(1e-12)));

        // Drag the horizontal cursor from a level inside the axis down to its bottom.
        QWidget* canvas = widget->plot()->canvas();
        const QwtScaleMap map = widget->plot()->canvasMap(QwtPlot::yLeft);
        plot.thresholdCursor()->setPosition(1e-9);
        widget->replot();
        const int x = canvas->width() / 2;
        const int y = qRound(map.transform(1e-9));
        // A click selects the cursor, which the operator then drags.
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        drag(canvas, QPoint(x, y), QPoint(x, canvas->height() + 40));
        const double bottom = widget->axisInterval(0).minValue();
        QTRY_VERIFY2(qFuzzyCompare(plot.thresholdCursor()->position(), bottom),
                     qPrintable(QString::number(plot.thresholdCursor()->position())));
        QCOMPARE(plot.viewModel()->filter().detectLevel(), 0.0);

        // A level inside the axis reaches the view model as it is.
        plot.thresholdCursor()->setPosition(3e-10);
        QCOMPARE(plot.viewModel()->filter().detectLevel(), 3e-10);
    }

    void disablingTheCursorResetsWhatTheModeUses()
    {
        PlotFixture fixture;
        Measurement* measurement = fixture.addMeasurement(7);
        fixture.addChannel(measurement, 10008, Phase, 1, 10);
        PrPdPlot stored;
        stored.setTask(fixture.task.get(), Phase);
        settle();
        ParameterHelper::setDetectLevel(measurement, 3e-10);
        stored.thresholdCursor()->setPosition(2e-10);
        QCOMPARE(stored.viewModel()->filter().detectLevel(), 2e-10);
        stored.setChargeThresholdCursorEnabled(false);
        QCOMPARE(stored.viewModel()->filter().detectLevel(), 0.0);
        settle();
        QCOMPARE(measuredDetectLevel(measurement), 3e-10);
        QVERIFY(!stored.ui().prpd->cursorItem(stored.thresholdCursor()->id()));

        PrPdPlot live;
        live.setMeasurement(fixture.task.get(), measurement, Phase);
        QVERIFY(live.isLive());
        settle();
        live.thresholdCursor()->setPosition(5e-10);
        QTRY_COMPARE(measuredDetectLevel(measurement), 5e-10);
        live.setChargeThresholdCursorEnabled(false);
        QCOMPARE(live.viewModel()->filter().detectLevel(), 0.0);
        QTRY_COMPARE(measuredDetectLevel(measurement), 0.0);
    }

    void theSameEventFilterIsHandedOnOnce()
    {
        PlotFixture fixture;
        PrPdPlot plot;
        plot.setTask(fixture.task.get(), Phase);
        MappingEvent mine(1, 10.0, -2e-10, false, 0.5, 0.6, 0.0, 0x04, 0, Phase);
        MappingEvent other(2, 10.0, 3e-10, true, 0.7, 0.8, 0.0, 0x04, 0, 2);
        const QList<UiMappingEvent> selection{UiMappingEvent(Phase, &mine),
                                              UiMappingEvent(2, &other), UiMappingEvent()};
        plot.setFilterEvents(selection);
        QCOMPARE(plot.viewModel()->filter().events().size(), 1);
        QCOMPARE(plot.viewModel()->filter().events().first().charge, 2e-10f);
        QCOMPARE(plot.viewModel()->filter().events().first().time, 0.5);

        // Someone else clears the model's filter; the same selection again is not handed on.
        plot.viewModel()->setRanges({});
        plot.setFilterEvents(selection);
        QVERIFY(plot.viewModel()->filter().events().isEmpty());

        // Only events of other phases give this plot the empty filter.
        plot.setFilterEvents({UiMappingEvent(2, &other)});
        QVERIFY(plot.viewModel()->filter().events().isEmpty());
    }

    void dataOfAnotherPhaseIsIgnored()
    {
        PlotFixture fixture;
        PrPdPlot plot;
        // A null task on an empty plot does nothing.
        plot.setTask(nullptr, Phase);
        QCOMPARE(plot.ui().prpd->phase(), -1);
        plot.setTask(fixture.task.get(), Phase);
        QCOMPARE(plot.ui().prpd->phase(), Phase);
        QVERIFY(plot.ui().prpd->dataCurve(Phase));
        plot.onPrPdDataChanged(2);
        QVERIFY(!plot.ui().prpd->dataCurve(2));
        plot.setTask(nullptr, Phase);
        QCOMPARE(plot.ui().prpd->phase(), -1);
        QVERIFY(!plot.ui().prpd->dataCurve(Phase));
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestPrPdPlot)
#include "tst_prpdplot.moc"
