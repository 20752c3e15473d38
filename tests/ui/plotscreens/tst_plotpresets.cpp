// The plot presets: each applied to a fresh plot gives the switches its hosting screen relies on.

#include "../../core/coretestsupport.h"

#include "core/globalconfiguration.h"
#include "plots/histogramplotwidget.h"
#include "plots/prpdplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/plotpresets.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "workertestcase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

#include <functional>

using TdrPreset = std::function<void(TdrPlot*)>;
// Lets QTest carry a preset as a test data column, since columns travel as meta types. The macro
// has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(TdrPreset)

namespace {

// The measuring preset must look up its stored default under this exact string, or the row that
// stores true would fail.
const QString OverviewKey = QStringLiteral("MeasuringChargeVoltagePlot_overviewVisible");

} // namespace

class TestPlotPresets : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // QTest calls this before every data row, not just once per function. The configuration is a
    // singleton, so what one row sets would otherwise leak into the next.
    void init()
    {
        GlobalConfiguration::instance()->setShowPlotLegend(2);
        GlobalConfiguration::instance()->setUnitSystem(false);
        // An invalid QVariant stands for "nothing stored", the state the first charge voltage row
        // starts from.
        GlobalConfiguration::instance()->setDefaultsValue(OverviewKey, QVariant());
    }

    void chargeVoltagePresets_data()
    {
        QTest::addColumn<bool>("measuring");
        // A QVariant rather than a bool, because three states count: invalid, true and false.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("overview");
        QTest::newRow("measuring, no stored default") << true << QVariant() << false;
        QTest::newRow("measuring, stored true") << true << QVariant(true) << true;
        QTest::newRow("measuring, stored false") << true << QVariant(false) << false;
        // Stored true with false expected: a reporting preset that read the stored default would
        // fail here.
        QTest::newRow("reporting ignores the default") << false << QVariant(true) << false;
    }

    void chargeVoltagePresets()
    {
        QFETCH(bool, measuring);
        QFETCH(QVariant, stored);
        QFETCH(bool, overview);
        // Stored before the preset runs, as the measuring preset takes its answer from here; this
        // replaces the value cleared in init().
        GlobalConfiguration::instance()->setDefaultsValue(OverviewKey, stored);
        ChargeVoltagePlot plot;
        plot.resize(800, 500);
        plot.show();
        // A child's isVisible() is true only while its window is shown, so the overview check
        // below needs the plot on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        if (measuring)
            PlotPresets::applyMeasuringChargeVoltage(&plot);
        else
            PlotPresets::applyReportingChargeVoltage(&plot);
        QCOMPARE(plot.isOverviewVisible(), overview);
        QCOMPARE(plot.ui().overviewPlot->isVisible(), overview);
        QVERIFY(plot.ui().scopeDetailsPlot->legendSettings().isVisible());
    }

    void measuringPrPdRemovesTheThresholdCursor()
    {
        PrPdPlot plot;
        // The cursor has to be there first, or its absence afterwards would prove nothing about
        // the preset.
        QVERIFY(plot.ui().prpd->cursorItem(plot.thresholdCursor()->id()));
        PlotPresets::applyMeasuringPrPd(&plot);
        // The plot still hands out its cursor object after the removal; only the lookup by id in
        // the widget comes back empty.
        QVERIFY(!plot.ui().prpd->cursorItem(plot.thresholdCursor()->id()));
    }

    void tdrPresets_data()
    {
        QTest::addColumn<TdrPreset>("preset");
        QTest::addColumn<bool>("overview");
        QTest::addColumn<bool>("movable");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("preMeasuring");
        QTest::addColumn<bool>("eventButtons");
        QTest::addColumn<bool>("legend");
        QTest::addColumn<bool>("calibrationCurve");
        QTest::addColumn<QString>("chargeTitle");
        QTest::addColumn<bool>("chargeLabels");

        // A fresh plot, for what the presets leave alone.
        TdrPlot fresh;
        // Expected values read from an untouched plot make a row say "unchanged" without fixing
        // the defaults here.
        const QString title = fresh.ui().scopeDetailsPlot->axisSettings(0).title();
        const bool labels = fresh.ui().scopeDetailsPlot->axisSettings(0).isLabelsVisible();
        const bool curve = fresh.isCalibrationCurveVisible();

        // The explicit TdrPreset is needed because QTest checks a value's type against its column,
        // and a bare function pointer is another type. The values follow the column order:
        // overview false, movable false, mask 2, and so on.
        QTest::newRow("measuring") << TdrPreset(PlotPresets::applyMeasuringTdr) << false << false
                                   << 2 << true << true << false << curve << title << labels;
        // The row's name matters: tdrPresets() expects zooming and the unit "C" for names that
        // start with "reporting".
        QTest::newRow("reporting") << TdrPreset(PlotPresets::applyReportingTdr) << false << true
                                   << 3 << true << true << true << true << "Level" << labels;
        QTest::newRow("reporting sensitivity")
            << TdrPreset(PlotPresets::applyReportingSensitivityTdr) << true << true << 3 << true
            << false << true << true << "Level" << labels;
        // Labels are expected as a fixed true here, whatever a fresh plot has, while the title
        // must stay untouched.
        QTest::newRow("sensitivity") << TdrPreset(PlotPresets::applySensitivityTdr) << true << false
                                     << 3 << false << true << true << curve << title << true;
    }

    void tdrPresets()
    {
        QFETCH(TdrPreset, preset);
        QFETCH(bool, overview);
        QFETCH(bool, movable);
        QFETCH(int, mask);
        QFETCH(bool, preMeasuring);
        QFETCH(bool, eventButtons);
        QFETCH(bool, legend);
        QFETCH(bool, calibrationCurve);
        QFETCH(QString, chargeTitle);
        QFETCH(bool, chargeLabels);

        TdrPlot plot;
        plot.resize(800, 500);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        // The overview on before, so that a preset that hides it is seen doing so.
        plot.setOverviewVisible(true);
        // Zooming starts off, so a reporting preset has to switch it on and the others must leave
        // it off.
        plot.ui().scopeDetailsPlot->setZoomEnabled(false);
        preset(&plot);

        QCOMPARE(plot.isOverviewVisible(), overview);
        QCOMPARE(plot.ui().overview->isVisible(), overview);
        QCOMPARE(plot.eventCursorsMovable(), movable);
        QCOMPARE(plot.overviewCursorMask(), mask);
        QCOMPARE(plot.isPreMeasuringCableIncluded(), preMeasuring);
        // isHidden() reads the button's own flag, so a hidden parent would not pass for a hidden
        // button.
        QCOMPARE(!plot.ui().prevEventButton->isHidden(), eventButtons);
        QCOMPARE(!plot.ui().nextEventButton->isHidden(), eventButtons);
        QCOMPARE(plot.ui().scopeDetailsPlot->legendSettings().isVisible(), legend);
        QCOMPARE(plot.isCalibrationCurveVisible(), calibrationCurve);
        const AxisSettings left = plot.ui().scopeDetailsPlot->axisSettings(0);
        QCOMPARE(left.title(), chargeTitle);
        QCOMPARE(left.isLabelsVisible(), chargeLabels);
        // Only the report's presets open the detail plot to zooming.
        const bool reporting = QByteArray(QTest::currentDataTag()).startsWith("reporting");
        QCOMPARE(plot.ui().scopeDetailsPlot->isZoomEnabled(), reporting);
        if (reporting)
            QCOMPARE(left.baseUnit(), QStringLiteral("C"));
    }

    void mappingPresets_data()
    {
        QTest::addColumn<bool>("measuring");
        QTest::newRow("measuring follows the running measurement") << true;
        QTest::newRow("reporting lets the operator evaluate") << false;
    }

    void mappingPresets()
    {
        QFETCH(bool, measuring);
        // Start from the other mode, so the preset has to switch every tool.
        MappingPlot plot;
        plot.setLiveMode(!measuring);
        if (measuring)
            PlotPresets::applyMeasuringMapping(&plot);
        else
            PlotPresets::applyReportingMapping(&plot);
        // The plot is never shown, so isVisible() would be false for all of these; isHidden()
        // still tells them apart. They are found by object name, which must match.
        for (const char* name : {"manualAnalysisWidget", "pdRangeWidget", "voltageRangeWidget",
                                 "zoomButton", "selectButton", "cablePlanWidget"})
            QCOMPARE(plot.findChild<QWidget*>(QLatin1String(name))->isHidden(), measuring);
        QCOMPARE(plot.findChild<QAbstractButton*>(QStringLiteral("showCableCheckBox"))->isChecked(),
                 !measuring);
        // The choice also reaches the global configuration: measuring gives false, reporting true.
        QCOMPARE(GlobalConfiguration::instance()->reportShowCablePlan(), !measuring);
    }

    void reportingHistogramAxes_data()
    {
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        // The bounds are prefix steps with 6 as no prefix: nano lies three steps below at 3, giga
        // three above at 9. Equal bounds of 6 rule out any prefix for feet.
        QTest::newRow("metric: nano to giga") << false << 3 << 9;
        QTest::newRow("imperial: plain feet") << true << 6 << 6;
    }

    void reportingHistogramAxes()
    {
        QFETCH(bool, imperial);
        QFETCH(int, begin);
        QFETCH(int, end);
        // Set before the preset runs, because the preset picks the unit and prefix range from it.
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        HistogramPlotWidget plot;
        // Only the two flags change in this copy; the axis keeps its other settings when it is
        // written back. With both off, the checks below show that the preset turns them on.
        AxisSettings hidden = plot.axisSettings(2);
        hidden.setVisible(false);
        hidden.setLabelsVisible(false);
        plot.setAxisSettings(2, hidden);
        PlotPresets::applyReportingHistogram(&plot);

        const AxisSettings bottom = plot.axisSettings(2);
        QVERIFY(bottom.isAutoScaling());
        QVERIFY(bottom.isVisible());
        QVERIFY(bottom.isLabelsVisible());
        // The expected unit comes from the configuration, so it follows the unit system of the
        // row.
        QCOMPARE(bottom.baseUnit(), GlobalConfiguration::instance()->lengthUnitText());
        QCOMPARE(bottom.prefixRangeBegin(), begin);
        QCOMPARE(bottom.prefixRangeEnd(), end);
        const AxisSettings left = plot.axisSettings(0);
        QCOMPARE(left.title(), QStringLiteral("Count"));
        QVERIFY(left.isVisible());
    }
};

// The tests create widgets, which need a QApplication rather than a plain core application.
CORVANE_TEST_MAIN_WITH(QApplication, TestPlotPresets)
#include "tst_plotpresets.moc"
