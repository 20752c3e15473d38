// The charge-voltage plot and its two views: the charge axis by the largest charge, the detect
// level, the symmetric voltage axis, the window width by frequency, chunks, the sine modes'
// window colour, the legend, the splitter state and the overview a plot made in a window on
// screen makes in the pass after its own.

#include "plotscreentestsupport.h"

#include "core/globalconfiguration.h"
#include "plots/mappingevent.h"
#include "plots/qwtplotex.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "workertestcase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <qwt_plot_curve.h>

#include <limits>
#include <memory>

namespace {

constexpr int Phase = 0;

// A measurement of phase 0 with a charge and a voltage channel, shown by a plot.
struct ChargeFixture : PlotFixture
{
    ChargeFixture()
    {
        measurement = addMeasurement(7);
        charge = addChannel(measurement, 10000, Phase, 1);
        voltage = addChannel(measurement, 10004, Phase, 2);
    }

    void setPoints(const ChannelKey& key, const QVector<QPointF>& points)
    {
        for (const auto& view : viewsOf<ChannelView>(measurement, key))
            view->setData(points, CurveStatistics());
    }
    void setChunks(const QList<Timespan>& spans)
    {
        for (const auto& view : viewsOf<ChannelView>(measurement, charge))
            view->setChunkTimeSpans(spans);
    }

    Measurement* measurement = nullptr;
    ChannelKey charge;
    ChannelKey voltage;
};

QStringList tabOrder(ChargeVoltagePlot& plot)
{
    return tabOrderOf(plot, plot.ui().overviewPlot->widget()->plot()->canvas(),
                      plot.ui().scopeDetailsPlot->widget()->plot()->canvas());
}

int curveSize(AbstractPlotWidget* plot, int id)
{
    if (auto* scope = qobject_cast<ScopePlotWidget*>(plot))
        return scope->dataset(id) ? int(scope->dataset(id)->dataSize()) : -1;
    if (auto* overview = qobject_cast<ScopeOverviewPlotWidget*>(plot))
        return overview->dataset(id) ? int(overview->dataset(id)->dataSize()) : -1;
    return -1;
}

} // namespace

class TestChargeVoltagePlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void maxChargeChoosesTheChargeUnit_data()
    {
        QTest::addColumn<double>("maxCharge");
        QTest::addColumn<int>("prefix");
        QTest::newRow("10 nC reads nC") << 1e-8 << 3;
        QTest::newRow("9.9 nC reads pC") << 9.9e-9 << 2;
        QTest::newRow("1 pC reads pC") << 1e-12 << 2;
    }

    void maxChargeChoosesTheChargeUnit()
    {
        QFETCH(double, maxCharge);
        QFETCH(int, prefix);
        ChargeVoltagePlot plot;
        plot.setMaxCharge(maxCharge);
        for (AbstractPlotWidget* widget : QList<AbstractPlotWidget*>{
                 plot.ui().overviewPlot->widget(), plot.ui().scopeDetailsPlot->widget()}) {
            const AxisSettings axis = widget->axisSettings(0);
            QCOMPARE(axis.prefixRangeBegin(), prefix);
            QCOMPARE(axis.prefixRangeEnd(), prefix);
            QCOMPARE(axis.optionValue(AxisSettings::MinimalUpperBound), maxCharge);
            QVERIFY(axis.testOption(AxisSettings::UpperLimit));
            QCOMPARE(axis.optionValue(AxisSettings::UpperLimit), double(1.0001e-5f));
        }
    }

    void sticksBelowTheDetectLevelAreNotDrawn()
    {
        ChargeFixture fixture;
        ChargeVoltagePlot plot;
        plot.setOverviewVisible(true);
        // The detail plot keeps its span: a window move would let its view read the (empty)
        // channel again and replace the points handed to it below.
        plot.setWholeTimeRange(true);
        plot.setMeasurement(fixture.task.get(), fixture.measurement);
        settle();
        ChargePlotViewModel* model = plot.ui().scopeDetailsPlot->viewModel(Phase + 1);
        QTRY_VERIFY(!model->keys().isEmpty());
        const int key = model->keys().first();
        const int overviewKey = plot.ui().overviewPlot->viewModel(Phase)->keys().first();
        // The default detect level of 400 pC.
        ParameterHelper::addDetectLevel(fixture.measurement, 400e-12);
        QTRY_COMPARE(model->detectLevel(key), 400e-12);
        fixture.setPoints(fixture.charge, {QPointF(0, 1e-10), QPointF(1e-3, 5e-10),
                                           QPointF(2e-3, -6e-10), QPointF(3e-3, 1e-9)});
        QTRY_COMPARE(curveSize(plot.ui().scopeDetailsPlot->widget(), key), 2);
        QTRY_COMPARE(curveSize(plot.ui().overviewPlot->widget(), overviewKey), 2);
        // The charge cursor marks the largest charge, unfiltered.
        QTRY_COMPARE(plot.ui().scopeDetailsPlot->chargeCursor()->position(), 1e-9);

        ParameterHelper::addDetectLevel(fixture.measurement, 0.0);
        QTRY_COMPARE(curveSize(plot.ui().scopeDetailsPlot->widget(), key), 4);
        QTRY_COMPARE(curveSize(plot.ui().overviewPlot->widget(), overviewKey), 4);
    }

    void voltageAxisIsSymmetricAndAtLeastFiveKilovolts_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("bound");
        QTest::newRow("2 kV") << 2000.0 << 5000.0;
        QTest::newRow("10 kV") << 10000.0 << 11000.0;
    }

    void voltageAxisIsSymmetricAndAtLeastFiveKilovolts()
    {
        QFETCH(double, amplitude);
        QFETCH(double, bound);
        ChargeFixture fixture;
        ChargeVoltagePlot plot;
        plot.setMeasurement(fixture.task.get(), fixture.measurement);
        settle();
        fixture.setPoints(fixture.voltage, {QPointF(0, amplitude), QPointF(1e-3, -amplitude)});
        ScopePlotWidget* detail = plot.ui().scopeDetailsPlot->widget();
        QTRY_VERIFY(detail->axisSettings(1).upperBound() > 1000.0);
        QCOMPARE(detail->axisSettings(1).upperBound(), bound);
        QCOMPARE(detail->axisSettings(1).lowerBound(), -bound);
        QVERIFY(!detail->axisSettings(1).isAutoScaling());
    }

    void windowWidthFollowsTheFrequency_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("width");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("50 Hz") << 50.0 << 0.02;
        QTest::newRow("2000 Hz is clamped") << 2000.0 << 1e-3;
        QTest::newRow("0.005 Hz") << 0.005 << 10.0;
        QTest::newRow("0.0095 Hz") << 0.0095 << 1 / 0.0095;
        QTest::newRow("+inf") << inf << 10.0;
        QTest::newRow("-inf") << -inf << 10.0;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 10.0;
    }

    void windowWidthFollowsTheFrequency()
    {
        QFETCH(double, frequency);
        QFETCH(double, width);
        ChargeVoltageOverviewPlot overview;
        overview.onFrequencyChanged(frequency);
        QVERIFY(qAbs(overview.widget()->windowSettings().width() - width) <= 1e-12 * width);
    }

    void scrollBarShowsTheChunks()
    {
        ChargeFixture fixture;
        ChargeVoltagePlot plot;
        plot.setOverviewVisible(true);
        plot.resize(800, 600);
        plot.show();
        plot.setMeasurement(fixture.task.get(), fixture.measurement);
        settle();
        ChargeVoltageOverviewPlot* overview = plot.ui().overviewPlot;
        QScrollBar* scrollBar = overview->ui().horizontalScrollBar;
        fixture.setChunks({Timespan(0, 1)});
        QTRY_COMPARE(overview->tracker().chunkSpans.size(), 1);
        QVERIFY(scrollBar->isHidden());
        fixture.setChunks({Timespan(2, 3), Timespan(0, 1), Timespan(1, 2)});
        QTRY_COMPARE(overview->tracker().chunkSpans.size(), 3);
        QVERIFY(scrollBar->isVisible());
        QCOMPARE(scrollBar->maximum(), 2);
        QCOMPARE(scrollBar->value(), 2);
        QCOMPARE(overview->viewModel(Phase)->viewTimespan(), Timespan(2, 3));
        scrollBar->setValue(0);
        QCOMPARE(overview->selectedChunk(), 0);
        QCOMPARE(overview->viewModel(Phase)->viewTimespan(), Timespan(0, 1));

        // The sine modes keep the window on the voltage periods: no scroll bar, no chunk choice.
        overview->onOperationModeChanged(OperationMode(6));
        QVERIFY(scrollBar->isHidden());
        overview->selectChunk(1);
        QCOMPARE(overview->selectedChunk(), 0);
    }

    void leavingASineModeRestoresTheWindowColour()
    {
        ChargeVoltageOverviewPlot overview;
        const QColor original = overview.widget()->windowSettings().color();
        overview.onOperationModeChanged(OperationMode(3));
        QCOMPARE(overview.widget()->windowSettings().color(), QColor(Qt::transparent));
        overview.onOperationModeChanged(OperationMode(7));
        QCOMPARE(overview.widget()->windowSettings().color(), QColor(Qt::transparent));
        overview.onOperationModeChanged(OperationMode(0));
        QCOMPARE(overview.widget()->windowSettings().color(), original);
    }

    void legendFollowsTheSetting_data()
    {
        QTest::addColumn<uint>("setting");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("alignment");
        QTest::newRow("0 hides") << 0u << false << 0;
        QTest::newRow("1 top left") << 1u << true << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("2 top right") << 2u << true << int(Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("4 bottom left") << 4u << true << int(Qt::AlignLeft | Qt::AlignBottom);
        QTest::newRow("5 reads as 3") << 5u << true << int(Qt::AlignRight | Qt::AlignBottom);
    }

    void legendFollowsTheSetting()
    {
        QFETCH(uint, setting);
        QFETCH(bool, visible);
        QFETCH(int, alignment);
        GlobalConfiguration::instance()->setShowPlotLegend(setting);
        ChargeVoltagePlot plot;
        plot.setLegendVisibility(true);
        const LegendSettings legend = plot.ui().scopeDetailsPlot->legendSettings();
        QCOMPARE(legend.isVisible(), visible);
        if (visible)
            QCOMPARE(int(legend.position()), alignment);
        QVERIFY(!plot.ui().overviewPlot->widget()->legendSettings().isVisible());
        plot.setLegendVisibility(false);
        QVERIFY(!plot.ui().scopeDetailsPlot->legendSettings().isVisible());
    }

    void splitterStateSurvivesARebuild()
    {
        QList<int> sizes;
        {
            ChargeVoltagePlot plot;
            plot.setObjectName(QStringLiteral("chargeVoltagePlot"));
            plot.setOverviewVisible(true);
            plot.resize(800, 600);
            plot.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plot));
            plot.ui().overviewDetailsSplitter->setSizes({120, 480});
            sizes = plot.ui().overviewDetailsSplitter->sizes();
        }
        ChargeVoltagePlot again;
        again.setObjectName(QStringLiteral("chargeVoltagePlot"));
        again.setOverviewVisible(true);
        again.resize(800, 600);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.ui().overviewDetailsSplitter->sizes(), sizes);
    }

    // Made in a window on screen, as the screens make their parts, the plot comes without its
    // overview; what the overview is asked meanwhile reaches it in its order when it comes, and
    // the plot then looks as one made at once and asked the same, with the splitter's saved
    // sizes and the same tab order. A plot gone before its overview came keeps the saved sizes.
    void overviewMadeLaterTakesWhatItWasAsked()
    {
        ChargeFixture fixture;
        const QString name = QStringLiteral("laterChargePlot");
        const QSize size(800, 600);
        const auto ask = [&fixture](ChargeVoltagePlot& plot) {
            plot.setOverviewVisible(false);
            plot.setVoltageVisible(false);
            plot.setOverviewVisible(true);
            plot.setAllPhasesVisible(true);
            plot.setMaxCharge(1e-8);
            plot.setLegendVisibility(true);
            plot.setMeasurement(fixture.task.get(), fixture.measurement);
        };
        QImage atOnce;
        QStringList atOnceOrder;
        QList<int> sizes;
        {
            ChargeVoltagePlot plot;
            plot.setObjectName(name);
            ask(plot);
            plot.resize(size);
            plot.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plot));
            settle();
            plot.ui().overviewDetailsSplitter->setSizes({120, 480});
            sizes = plot.ui().overviewDetailsSplitter->sizes();
            QCoreApplication::processEvents();
            atOnceOrder = tabOrder(plot);
            atOnce = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        QCOMPARE(atOnceOrder.mid(0, 2), (QStringList{"overview", "details"}));

        // The plot below a field of the screen, which Tab reaches before it.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        window.resize(size.width(), size.height() + field->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<ChargeVoltagePlot> plot = new ChargeVoltagePlot(&window);
        plot->setObjectName(name);
        ask(*plot);
        QVERIFY(!plot->findChild<ChargeVoltageOverviewPlot*>());
        layout->addWidget(plot);
        plot->show();
        QTRY_VERIFY_WITH_TIMEOUT(plot->findChild<ChargeVoltageOverviewPlot*>(), 5000);
        QVERIFY(plot->findChild<ChargeVoltageOverviewPlot*>()->isVisible());
        settle();
        QTRY_COMPARE_WITH_TIMEOUT(plot->ui().overviewDetailsSplitter->sizes(), sizes, 5000);
        QCOMPARE(tabOrder(*plot), atOnceOrder);
        QTRY_COMPARE_WITH_TIMEOUT(plot->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                  atOnce, 5000);

        delete plot;
        plot = new ChargeVoltagePlot(&window);
        plot->setObjectName(name);
        plot->setOverviewVisible(true);
        QVERIFY(!plot->findChild<ChargeVoltageOverviewPlot*>());
        delete plot;
        ChargeVoltagePlot again;
        again.setObjectName(name);
        again.setOverviewVisible(true);
        again.resize(size);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.ui().overviewDetailsSplitter->sizes(), sizes);
    }

    // What waits for the overview may outlive what it names: a task let go (and its measurements
    // with it) before the overview comes leaves the overview following nothing, as the detail
    // plot, and the next measurement handed to the plot reaches both views and is drawn.
    void overviewMadeAfterItsTaskWentFollowsNothingOfIt()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* plot = new ChargeVoltagePlot(&window);
        plot->setOverviewVisible(true);
        plot->setWholeTimeRange(true);
        {
            ChargeFixture gone;
            plot->setTask(gone.task.get(), 7, true);
            plot->setMeasurement(gone.task.get(), gone.measurement);
            QVERIFY(!plot->findChild<ChargeVoltageOverviewPlot*>());
        }
        plot->show();
        QTRY_VERIFY_WITH_TIMEOUT(plot->findChild<ChargeVoltageOverviewPlot*>(), 5000);
        settle();
        ChargeVoltageOverviewPlot* overview = plot->ui().overviewPlot;
        ChargePlotViewModel* details = plot->ui().scopeDetailsPlot->viewModel(Phase + 1);
        QVERIFY(overview->viewModel(Phase)->keys().isEmpty());
        QVERIFY(details->keys().isEmpty());

        ChargeFixture next;
        plot->setMeasurement(next.task.get(), next.measurement);
        QTRY_VERIFY(!overview->viewModel(Phase)->keys().isEmpty());
        QTRY_VERIFY(!details->keys().isEmpty());
        // The views read the measurement's (empty) channels first; points handed to them before
        // those reads came back would be replaced.
        settle();
        const QVector<QPointF> points{QPointF(0, 1e-10), QPointF(1e-3, 5e-10),
                                      QPointF(2e-3, -6e-10)};
        next.setPoints(next.charge, points);
        QTRY_COMPARE(curveSize(overview->widget(), overview->viewModel(Phase)->keys().first()), 3);
        QTRY_COMPARE(curveSize(plot->ui().scopeDetailsPlot->widget(), details->keys().first()), 3);
        delete plot;
    }

    // The detail plot shows the overview's window, whatever the order in which the frequency,
    // the event, a deselection, the operation mode and the measurement's channels arrive: the
    // overview moves its window only when it changes, so a window dropped on the way is lost.
    void detailViewsStandOnTheWindowWhateverTheOrder_data()
    {
        QTest::addColumn<bool>("modeFirst");
        QTest::addColumn<bool>("deselected");
        QTest::newRow("mode before the window") << true << false;
        QTest::newRow("mode after the window") << false << false;
        QTest::newRow("event deselected and selected again") << true << true;
        QTest::newRow("deselected, mode after the window") << false << true;
    }

    void detailViewsStandOnTheWindowWhateverTheOrder()
    {
        QFETCH(bool, modeFirst);
        QFETCH(bool, deselected);
        ChargeFixture fixture;
        ChargeVoltagePlot plot;
        plot.setOverviewVisible(false);
        ChargeVoltageDetailsPlot* details = plot.ui().scopeDetailsPlot;
        plot.ui().overviewPlot->onFrequencyChanged(50.0);
        MappingEvent event(1, 10.0, 5e-10, true, 0.0349, 0.0, 0.0, 0x04, 0, 0);
        const UiMappingEvent selected(Phase, &event);
        const Timespan window(0.0249, 0.0449);
        if (modeFirst)
            details->onOperationModeChanged(OperationMode(3));
        QVERIFY(plot.setEvent(selected));
        if (deselected) {
            QVERIFY(!plot.setEvent(UiMappingEvent()));
            QVERIFY(plot.setEvent(selected));
        }
        if (!modeFirst)
            details->onOperationModeChanged(OperationMode(3));
        // As the reporting screen does on a selection: the measurement, then its event, which
        // leaves the window where it is.
        plot.setMeasurement(fixture.task.get(), fixture.measurement);
        plot.setEvent(selected);
        settle();
        ChargePlotViewModel* model = details->viewModel(Phase + 1);
        QTRY_VERIFY(!model->keys().isEmpty());
        const int key = model->keys().first();
        QSharedPointer<ChannelView> view;
        QTRY_VERIFY([&] {
            for (const auto& candidate : viewsOf<ChannelView>(fixture.measurement, fixture.charge))
                if (candidate->token() == key)
                    view = candidate;
            return view != nullptr;
        }());
        // A view at no span reads nothing of its channel: the plot would stay empty.
        QCOMPARE(view->viewTimespan(), window);
        QCOMPARE(model->viewTimespan(), window);
        const AxisSettings bottom = details->widget()->axisSettings(2);
        QVERIFY(qAbs(bottom.upperBound() - bottom.lowerBound() - 0.02) < 1e-9);
    }

    void allPhasesModelsStay()
    {
        ChargeVoltagePlot plot;
        plot.setAllPhasesVisible(true);
        QVERIFY(plot.ui().overviewPlot->viewModel(1000));
        QVERIFY(plot.ui().scopeDetailsPlot->viewModel(1001));
        plot.setAllPhasesVisible(false);
        QVERIFY(plot.ui().overviewPlot->viewModel(1000));
        QVERIFY(plot.ui().scopeDetailsPlot->viewModel(1001));
        QVERIFY(!plot.setEvent(UiMappingEvent()));
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestChargeVoltagePlot)
#include "tst_chargevoltageplot.moc"
