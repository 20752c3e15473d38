// The leakage-current plot: the legend rule evaluated only when asked, stored loads that are not
// repeated, and live updates without points.

#include "plotscreentestsupport.h"

#include "core/globalconfiguration.h"
#include "data/jobs/channelrefreshjobs.h"
#include "plots/leakcurrentplotwidget.h"
#include "plots/qwtplotex.h"
#include "ui/plotscreens/leakcurrentplot.h"
#include "viewmodels/plots/leakcurrentplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The phase the plots show in most tests; phase 2 serves as the other one.
constexpr int Phase = 1;

// Three points with the peak in the middle: a scale of 1e4 gives 10000, 20000, 10000. The tests
// use 1e4 for voltage and 1e-3 for current.
QVector<QPointF> series(double scale)
{
    return {QPointF(0, scale), QPointF(1, 2 * scale), QPointF(2, scale)};
}

} // namespace

class TestLeakCurrentPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // The setting column is uint, hence the u suffixes: QFETCH needs exactly the type the column
    // was declared with.
    void legendFollowsTheSettingWhenAsked_data()
    {
        QTest::addColumn<uint>("setting");
        QTest::addColumn<bool>("visible");
        QTest::newRow("0 never") << 0u << false;
        QTest::newRow("7 reads as 3") << 7u << true;
        QTest::newRow("1") << 1u << true;
    }

    // The setting is stored before the plot is made, yet the legend stays hidden through
    // construction and loading. Only setLegendVisibility(true) applies it, and passing false hides
    // the legend whatever the setting is.
    void legendFollowsTheSettingWhenAsked()
    {
        QFETCH(uint, setting);
        QFETCH(bool, visible);
        GlobalConfiguration::instance()->setShowPlotLegend(setting);
        LeakCurrentPlot plot;
        LeakCurrentPlotWidget* widget = plot.ui().leakCurrent;
        // Nothing to explain at construction.
        QVERIFY(!widget->legendSettings().isVisible());
        plot.setPhaseId(Phase);
        plot.onVoltageDataLoaded(series(1e4), Phase);
        plot.onCurrentDataLoaded(series(1e-3), Phase);
        QVERIFY(!widget->legendSettings().isVisible());
        plot.setLegendVisibility(true);
        QCOMPARE(widget->legendSettings().isVisible(), visible);
        // The position is compared only for the out-of-range 7, to show that it is taken as 3 and
        // not merely as some visible state.
        if (setting == 7u)
            QCOMPARE(widget->legendSettings().position(), Qt::AlignRight | Qt::AlignBottom);

        // Data arriving later do not change it.
        plot.clearData();
        QCOMPARE(widget->legendSettings().isVisible(), visible);
        plot.setLegendVisibility(false);
        QVERIFY(!widget->legendSettings().isVisible());
    }

    // Two channels of one phase give two extractor jobs and two read jobs on the first load. The
    // same load again must start neither kind.
    void aStoredLoadIsNotRepeated()
    {
        PlotFixture fixture;
        Measurement* measurement = fixture.addMeasurement(7);
        fixture.addChannel(measurement, 10014, Phase, 1);
        fixture.addChannel(measurement, 10015, Phase, 2);
        LeakCurrentPlot plot;
        JobRecorder jobs;
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), Phase);
        QCOMPARE(jobs.jobs<FloatDataExtractor>().size(), 2);
        QCOMPARE(jobs.jobs<Jobs::ChannelRead>().size(), 2);
        QCOMPARE(plot.ui().leakCurrent->phaseId(), Phase);
        // Lets the first load finish, so that the second call meets loaded data and not jobs still
        // under way. Clearing the recorder then leaves only what the second call starts.
        settle();
        jobs.clear();
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), Phase);
        QVERIFY(jobs.jobs<FloatDataExtractor>().isEmpty());
        QVERIFY(jobs.jobs<Jobs::ChannelRead>().isEmpty());
    }

    void emptyLiveUpdatesLeaveTheCurves()
    {
        PlotFixture fixture;
        Measurement* measurement = fixture.addMeasurement(7);
        LeakCurrentPlot plot;
        plot.setPhaseId(Phase);
        plot.setMeasurement(fixture.task.get(), measurement);
        plot.onVoltageDataLoaded(series(1e4), Phase);
        plot.onCurrentDataLoaded(series(1e-3), Phase);
        QVERIFY(plot.ui().leakCurrent->hasData());
        // The measurement has no channels, so these updates bring no points. The curves loaded by
        // hand must stay and not be replaced by empty ones.
        plot.onVoltageDataChanged(4242, Phase);
        plot.onCurrentDataChanged(4242, Phase);
        QVERIFY(plot.ui().leakCurrent->hasData());

        // A stored measurement without the phase keeps them too.
        plot.onLoadMeasurement(fixture.task.get(), measurement->uuid(), 2);
        QVERIFY(plot.ui().leakCurrent->hasData());
    }

    // A new recording empties the curves of every phase with one redraw of the shown one, not
    // one per phase.
    void clearingEmptiesEveryPhaseInOneRedraw()
    {
        // Loads every given phase in turn and then goes back to the first, so the others hold data
        // without being shown. The result is false if the window did not appear or the shown phase
        // has no data, which stops the test before it counts anything.
        const auto shownWith = [](const QList<int>& phases, LeakCurrentPlot& plot) {
            plot.resize(600, 400);
            plot.show();
            for (int phase : phases) {
                plot.setPhaseId(phase);
                plot.onVoltageDataLoaded(series(1e4), phase);
                plot.onCurrentDataLoaded(series(1e-3), phase);
            }
            plot.setPhaseId(Phase);
            return QTest::qWaitForWindowExposed(&plot) && plot.ui().leakCurrent->hasData();
        };
        // Measures what one redraw costs in replotted signals, so the test does not depend on a
        // fixed number. The spy is made after loading, which keeps the replots of loading out of
        // the count.
        LeakCurrentPlot single;
        QVERIFY(shownWith({Phase}, single));
        // One redraw: the shown phase emptied.
        QSignalSpy singleReplots(single.ui().leakCurrent->plot(), &QwtPlotEx::replotted);
        single.ui().leakCurrent->clearData(Phase, true);
        // Guards the comparison below: with a count of zero here, a plot that never redraws would
        // pass too.
        QVERIFY(singleReplots.count() > 0);

        LeakCurrentPlot plot;
        QVERIFY(shownWith({Phase, 2}, plot));
        QSignalSpy replots(plot.ui().leakCurrent->plot(), &QwtPlotEx::replotted);
        plot.clearData();
        // Two phases hold data now, but the count must equal that of clearing one. A redraw for
        // each phase would give more.
        QCOMPARE(replots.count(), singleReplots.count());
        QVERIFY(!plot.ui().leakCurrent->hasData());
        // The hidden phase is checked by switching to it, since clearing only the shown one would
        // also have passed the check before.
        plot.setPhaseId(2);
        QVERIFY(!plot.ui().leakCurrent->hasData());
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestLeakCurrentPlot)
#include "tst_leakcurrentplot.moc"
