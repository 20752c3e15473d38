/*
 * Gives a mapping plot widget its fixed look in one pass: a channel for each phase in the
 * configured list, then the bottom length axis, the left charge axis and the legend. Axis and
 * legend settings are fetched as copies, changed and written back, so a value not touched here
 * keeps what the widget had.
 */
#include "mappingplotsetup.h"

#include "core/globalconfiguration.h"
#include "plots/axissettings.h"
#include "plots/legendsettings.h"
#include "plots/mappingplotwidget.h"
#include "plots/siprefixhelper.h"

#include <QCoreApplication>
#include <qwt_plot.h>

namespace {

constexpr int PicoPrefix = 2;
constexpr int NanoPrefix = 3;
constexpr int GigaPrefix = 9;

} // namespace

void setupMappingPlotWidget(MappingPlotWidget* widget)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Laid out once at the end, not once per channel and axis.
    const AbstractPlotWidget::ReplotBatch batch(widget);
    widget->setContentsMargins(4, 4, 4, 4);
    for (int phase : GlobalConfiguration::phaseList(true, false)) {
        widget->addChannel(phase, configuration->phaseName(phase),
                           configuration->phaseColor(phase, GlobalConfiguration::CurrentStyle),
                           GlobalConfiguration::phaseSymbolStyle(phase));
    }
    widget->setVisibleEventClasses(true, true, true, true, true);

    AxisSettings length = widget->axisSettings(QwtPlot::xBottom);
    length.setAutoScaling(true);
    // Unit system 1 allows the length unit no SI prefix. Otherwise the prefix may range from index
    // 3 to index 9.
    if (configuration->unitSystem() == 1)
        length.setBaseUnit(configuration->lengthUnitText(), SiPrefixHelper::NoPrefix,
                           SiPrefixHelper::NoPrefix);
    else
        length.setBaseUnit(configuration->lengthUnitText(), NanoPrefix, GigaPrefix);
    widget->setAxisSettings(QwtPlot::xBottom, length);

    AxisSettings charge = widget->axisSettings(QwtPlot::yLeft);
    charge.setTitle(QCoreApplication::translate("MappingPlot", "Level"));
    charge.setAutoScaling(true);
    // Both prefix limits are the same index, which holds the axis at pC however large the charge
    // gets.
    charge.setBaseUnit(QCoreApplication::translate("MappingPlot", "C", "Unit for charge (Coloumb)"),
                       PicoPrefix, PicoPrefix);
    charge.setPaddingUpperBound(0.1);
    // The float literal is widened to double, so the reference is the single-precision neighbour
    // of 1e-11 and does not compare equal to the double 1e-11.
    charge.setReference(double(1e-11f));
    charge.setReferenceEnabled(true);
    charge.setOptionValue(AxisSettings::MinimalUpperBound, double(1e-10f));
    charge.setOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound, true);
    widget->setAxisSettings(QwtPlot::yLeft, charge);

    LegendSettings legend = widget->legendSettings();
    legend.setPosition(Qt::AlignRight | Qt::AlignTop);
    widget->setLegendSettings(legend);
}
