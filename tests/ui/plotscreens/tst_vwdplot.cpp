// The voltage-withstand plot: its read-outs (a long test keeps its hours), stored loads that
// are not repeated, and a measurement without data for the phase.

#include "plotscreentestsupport.h"

#include "core/globalconfiguration.h"
#include "data/jobs/channelrefreshjobs.h"
#include "plots/qwtplotex.h"
#include "plots/vwdplotwidget.h"
#include "ui/kit/label.h"
#include "ui/plotscreens/vwdplot.h"
#include "viewmodels/plots/leakcurrentplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

// Shared by the slots as the phase that is loaded and shown; phase 2 serves as the other one.
constexpr int Phase = 0;

// Three points at x = 0, 1 and 2 with the peak in the middle at twice the scale, so series(1e-9)
// gives a maximum of 2e-9 and a count of 3, the numbers the read-out checks rely on.
QVector<QPointF> series(double scale)
{
    return {QPointF(0, scale), QPointF(1, 2 * scale), QPointF(2, scale)};
}

} // namespace

// Drives the VwdPlot screen through its public calls and checks the label texts, the recorded jobs
// and the state of the embedded plot widget. Each slot builds its own screen, so no curves or
// remembered loads pass from one test to the next. Read-outs are fed directly or by loading
// curves, while the load tests hand over a task, a measurement id and a phase and then look at
// which jobs were started.
class TestVwdPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Qt Test pairs this table with testTimeReadOut() by the _data suffix and runs that slot once
    // per row. The column names and types must match its QFETCH calls.
    void testTimeReadOut_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 s") << 0.0 << QStringLiteral("00 s");
        // Fractions of a second are cut off, not rounded: 59.9 must not turn into a minute.
        QTest::newRow("59.9 s") << 59.9 << QStringLiteral("59 s");
        QTest::newRow("60 s") << 60.0 << QStringLiteral("01:00 min");
        QTest::newRow("3599 s") << 3599.0 << QStringLiteral("59:59 min");
        QTest::newRow("3600 s") << 3600.0 << QStringLiteral("01:00:00 hour");
        // Hours run on past a day instead of wrapping: 90000 / 3600 = 25.
        QTest::newRow("25 hours") << 90000.0 << QStringLiteral("25:00:00 hour");
        // 360061 = 100 * 3600 + 61, so three-digit hours are kept beside one minute and one
        // second.
        QTest::newRow("100 hours") << 360061.0 << QStringLiteral("100:01:01 hour");
        QTest::newRow("negative") << -5.0 << QStringLiteral("00 s");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("00 s");
    }

    void testTimeReadOut()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        VwdPlot plot;
        plot.updateTimeSpanValue(seconds);
        QCOMPARE(plot.ui().testTimeValueLabel->text(), text);
    }

    void chargeAndCounterReadOuts()
    {
        VwdPlot plot;
        // A negative charge reads as zero, without a minus sign.
        plot.updateMaxChargeValue(-1e-12);
        QCOMPARE(plot.ui().maxChargeValueLabel->text(), QStringLiteral("0 pC"));
        // Coulombs are shown as picocoulombs: 1.5e-9 * 1e12 = 1500, with the digit grouping of the
        // locale, hence the expected text built with QLocale.
        plot.updateMaxChargeValue(1.5e-9);
        QCOMPARE(plot.ui().maxChargeValueLabel->text(),
                 QLocale().toString(1500.0, 'f', 0) + QStringLiteral(" pC"));
        plot.updateEventCounterValue(1234567);
        // The counter is shown with six significant digits, so a value above a million changes to
        // exponent form.
        QCOMPARE(plot.ui().eventCountValueLabel->text(), QStringLiteral("1.23457e+06"));

        // The widget's own reports reach the read-outs.
        plot.setPhaseId(Phase);
        plot.onChargeDataLoaded(series(1e-9), Phase);
        plot.onVoltageDataLoaded(series(1e4), Phase);
        QCOMPARE(plot.ui().eventCountValueLabel->text(), QStringLiteral("3"));
        // The peak of the charge series is 2 * 1e-9 C, which is 2000 pC.
        QCOMPARE(plot.ui().maxChargeValueLabel->text(),
                 QStringLiteral("2 pC").replace(QStringLiteral("2"),
                                                QLocale().toString(2000.0, 'f', 0)));
    }

    void readOutsOfValuesThatAreNoNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }

    void readOutsOfValuesThatAreNoNumber()
    {
        QFETCH(double, value);
        VwdPlot plot;
        plot.updateMaxChargeValue(value);
        QCOMPARE(plot.ui().maxChargeValueLabel->text(), QStringLiteral("-"));
        plot.updateEventCounterValue(value);
        QCOMPARE(plot.ui().eventCountValueLabel->text(), QStringLiteral("-"));
        // A number again shows as one.
        plot.updateMaxChargeValue(2e-12);
        QCOMPARE(plot.ui().maxChargeValueLabel->text(), QStringLiteral("2 pC"));
    }

    void aStoredLoadIsNotRepeated()
    {
        PlotFixture fixture;
        Measurement* measurement = fixture.addMeasurement(7);
        fixture.addChannel(measurement, 10009, Phase, 1);
        fixture.addChannel(measurement, 10010, Phase, 2);
        VwdPlot plot;
        JobRecorder jobs;
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), Phase);
        // The phase has two channels, and the first load must start two jobs of each kind; without
        // this the empty lists checked later would prove nothing.
        QCOMPARE(jobs.jobs<FloatDataExtractor>().size(), 2);
        QCOMPARE(jobs.jobs<Jobs::ChannelRead>().size(), 2);
        settle();

        jobs.clear();
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), Phase);
        // Clearing the screen between two equal loads must not make the second one fetch the data
        // again.
        plot.clearData();
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), Phase);
        QVERIFY(jobs.jobs<FloatDataExtractor>().isEmpty());
        QVERIFY(jobs.jobs<Jobs::ChannelRead>().isEmpty());

        // Another phase is another load, though the measurement holds nothing for it.
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), 2);
        QVERIFY(jobs.jobs<FloatDataExtractor>().isEmpty());
        // Unknown measurements and no task are ignored.
        plot.onLoadMeasurement(fixture.task.get(), QUuid::createUuid(), Phase);
        plot.onLoadMeasurement(nullptr, measurement->uuid(), Phase);
        QVERIFY(jobs.jobs<FloatDataExtractor>().isEmpty());
    }

    void aMeasurementWithoutThePhaseKeepsTheCurves()
    {
        PlotFixture fixture;
        Measurement* measurement = fixture.addMeasurement(7);
        fixture.addChannel(measurement, 10009, Phase, 1);
        VwdPlot plot;
        plot.setPhaseId(Phase);
        plot.onChargeDataLoaded(series(1e-9), Phase);
        plot.onVoltageDataLoaded(series(1e4), Phase);
        QVERIFY(plot.ui().vwd->hasData());
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), 2);
        QVERIFY(plot.ui().vwd->hasData());
        // A load that finds nothing for phase 2 must also leave the shown phase as it was, or the
        // kept curves would stand under the wrong phase.
        QCOMPARE(plot.ui().vwd->phaseId(), Phase);

        // An empty live curve leaves the shown one.
        plot.onChargeDataChanged(4242, Phase);
        QCOMPARE(plot.ui().vwd->dataCount(), 3);
    }

    // A new recording empties the curves of every phase with one redraw of the shown one, not
    // one per phase.
    void clearingEmptiesEveryPhaseInOneRedraw()
    {
        // Each phase is selected before its curves are loaded, then the view returns to Phase.
        // Waiting for the window to be exposed comes before the spies are made, so the redraws of
        // showing and loading up to then are not counted.
        const auto shownWith = [](const QList<int>& phases, VwdPlot& plot) {
            plot.resize(600, 400);
            plot.show();
            for (int phase : phases) {
                plot.setPhaseId(phase);
                plot.onChargeDataLoaded(series(1e-9), phase);
                plot.onVoltageDataLoaded(series(1e4), phase);
            }
            plot.setPhaseId(Phase);
            return QTest::qWaitForWindowExposed(&plot) && plot.ui().vwd->hasData();
        };
        VwdPlot single;
        QVERIFY(shownWith({Phase}, single));
        // One redraw: the shown phase emptied.
        QSignalSpy singleReplots(single.ui().vwd->plot(), &QwtPlotEx::replotted);
        single.ui().vwd->clearData(Phase, true);
        // The count for one phase is the yardstick, as one redraw may emit the signal more than
        // once. It must not be zero, or the comparison below could pass without a redraw.
        QVERIFY(singleReplots.count() > 0);

        VwdPlot plot;
        QVERIFY(shownWith({Phase, 2}, plot));
        QSignalSpy replots(plot.ui().vwd->plot(), &QwtPlotEx::replotted);
        plot.clearData();
        QCOMPARE(replots.count(), singleReplots.count());
        QVERIFY(!plot.ui().vwd->hasData());
        // Switching comes after the count is compared, since it may redraw too. It shows that the
        // curves of the hidden phase were emptied as well.
        plot.setPhaseId(2);
        QVERIFY(!plot.ui().vwd->hasData());
    }
};

// Widgets need a QApplication, not just a QCoreApplication. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
CORVANE_TEST_MAIN_WITH(QApplication, TestVwdPlot)
#include "tst_vwdplot.moc"
