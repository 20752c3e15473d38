#pragma once

class MappingPlotWidget;

// Channels, axes and legend of a mapping plot widget: one channel per phase with the phase's
// name, colour and symbol, a length axis in the configured unit and a charge axis in pC.
void setupMappingPlotWidget(MappingPlotWidget* widget);
