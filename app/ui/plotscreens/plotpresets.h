#pragma once

class ChargeVoltagePlot;
class HistogramPlotWidget;
class MappingPlot;
class PrPdPlot;
class TdrPlot;

// The fixed look of the plots on the screens that host them. Each preset calls the plot's own
// switches in a fixed order right after the host built its form; none keeps state. The measuring
// screen applies charge-voltage, mapping, PRPD and TDR in this order; the reporting screen
// charge-voltage, histogram, TDR, sensitivity TDR and mapping.
namespace PlotPresets {

// The overview strip follows the stored UI default "MeasuringChargeVoltagePlot_overviewVisible".
void applyMeasuringChargeVoltage(ChargeVoltagePlot* plot);
// The measuring screen follows the running measurement; the report lets the operator filter,
// zoom and select.
void applyMeasuringMapping(MappingPlot* plot);
void applyMeasuringPrPd(PrPdPlot* plot);
void applyMeasuringTdr(TdrPlot* plot);

void applyReportingChargeVoltage(ChargeVoltagePlot* plot);
void applyReportingHistogram(HistogramPlotWidget* plot);
void applyReportingMapping(MappingPlot* plot);
void applyReportingSensitivityTdr(TdrPlot* plot);
void applyReportingTdr(TdrPlot* plot);

void applySensitivityTdr(TdrPlot* plot);

} // namespace PlotPresets
