/*
 * Builds the phase and charge bin edges of a PRPD from fixed phase limits and the configured
 * charge range.
 */
#include "processing/kernels/prpdaxes.h"

#include "core/globalconfiguration.h"
#include "processing/pdanalysis/prpdaccumulator.h"

PrPdAxes PrPdAxes::standard()
{
    PrPdAxes axes;
    // N bins need N + 1 edges, so 360 bins one degree wide give 361 edges.
    PrPdAccumulator::makeEdges(0.0f, 360.0f, 360, false, false, axes.phaseEdges);
    PrPdAccumulator::makeEdges(float(GlobalConfiguration::prpdChargeMinimum()),
                               float(GlobalConfiguration::prpdChargeMaximum()),
                               GlobalConfiguration::prpdChargeBinCount(), false, true,
                               axes.chargeEdges);
    return axes;
}
