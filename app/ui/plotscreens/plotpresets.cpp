/*
 * Switches the plots of the measuring, reporting and sensitivity screens into their starting look
 * through the plots' own setters. The two report TDR presets share one helper and differ in its
 * two flags. The histogram preset works on axis settings directly, and it and the measuring
 * charge-voltage preset also read the global configuration.
 */
#include "ui/plotscreens/plotpresets.h"

#include "core/globalconfiguration.h"
#include "plots/axissettings.h"
#include "plots/histogramplotwidget.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/tdrplot.h"

#include <QCoreApplication>

namespace {

constexpr int LeftAxis = 0;
constexpr int BottomAxis = 2;
// Indices into the SI prefixes: none, and nano to giga.
constexpr int NoPrefix = 6;
constexpr int Nano = 3;
constexpr int Giga = 9;
constexpr int Imperial = 1;

QString tr(const char* text, const char* comment = nullptr)
{
    // The context is the fixed text "PlotPresets", so translations of these strings are found
    // under that name and not under a class.
    return QCoreApplication::translate("PlotPresets", text, comment);
}

// The report's TDR plots share everything but the overview and the event buttons.
void applyReportingTdrCommon(TdrPlot* plot, bool overviewVisible, bool touchEventButtons)
{
    plot->setInteractionEnabled(true);
    plot->setChargeAxis(tr("Level"), tr("C", "Unit for charge (Coloumb)"));
    plot->setEventCursorsMovable(true);
    plot->setOverviewVisible(overviewVisible);
    // The flag can hide the buttons but not bring them back: with false they stay as the plot has
    // them.
    if (touchEventButtons)
        plot->setEventButtonsVisible(false);
    plot->setLegendVisibility(true);
    plot->setCalibrationCurveVisible(true);
    plot->setPreMeasuringCableIncluded(true);
}

} // namespace

namespace PlotPresets {

void applyMeasuringChargeVoltage(ChargeVoltagePlot* plot)
{
    const QVariant stored = GlobalConfiguration::instance()->defaultsValue(
        QStringLiteral("MeasuringChargeVoltagePlot_overviewVisible"));
    // An invalid value hides the overview, just as a stored false does.
    plot->setOverviewVisible(stored.isValid() && stored.toBool());
    plot->setLegendVisibility(true);
}

void applyMeasuringMapping(MappingPlot* plot)
{
    plot->setLiveMode(true);
}

void applyMeasuringPrPd(PrPdPlot* plot)
{
    // Besides taking the cursor out of the plot, this resets the charge threshold of the plot's
    // view model to 0.
    plot->setChargeThresholdCursorEnabled(false);
}

void applyMeasuringTdr(TdrPlot* plot)
{
    // Bit 2 stands for the cursors with negative ids, which mark the start of an event. The end
    // cursors, bit 1, stay off the overview.
    plot->setOverviewCursorMask(2);
    plot->setEventCursorsMovable(false);
    plot->setOverviewVisible(false);
    plot->setPreMeasuringCableIncluded(true);
}

void applyReportingChargeVoltage(ChargeVoltagePlot* plot)
{
    plot->setOverviewVisible(false);
    plot->setLegendVisibility(true);
}

void applyReportingHistogram(HistogramPlotWidget* plot)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    AxisSettings bottom = plot->axisSettings(BottomAxis);
    bottom.setAutoScaling(true);
    if (config->unitSystem() == Imperial)
        bottom.setBaseUnit(config->lengthUnitText(), NoPrefix, NoPrefix);
    else
        bottom.setBaseUnit(config->lengthUnitText(), Nano, Giga);
    bottom.setVisible(true);
    bottom.setLabelsVisible(true);
    // The settings changed above are a copy; without this call the axis would stay as it was.
    plot->setAxisSettings(BottomAxis, bottom);

    AxisSettings left = plot->axisSettings(LeftAxis);
    left.setTitle(tr("Count"));
    left.setVisible(true);
    plot->setAxisSettings(LeftAxis, left);
}

void applyReportingMapping(MappingPlot* plot)
{
    plot->setLiveMode(false);
}

void applyReportingSensitivityTdr(TdrPlot* plot)
{
    // Overview shown, event buttons hidden.
    applyReportingTdrCommon(plot, true, true);
}

void applyReportingTdr(TdrPlot* plot)
{
    // Overview hidden, event buttons left alone.
    applyReportingTdrCommon(plot, false, false);
}

void applySensitivityTdr(TdrPlot* plot)
{
    plot->setOverviewVisible(true);
    plot->setChargeAxisLabelVisible(true);
    plot->setEventCursorsMovable(false);
    plot->setLegendVisibility(true);
}

} // namespace PlotPresets
