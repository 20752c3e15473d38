/*
 * Maps a numeric kind to a newly built kernel and a numeric status to its log text. Kernels
 * inherit the empty reset() unless they override it, and the ones shown cast their PdLocStatus to
 * int for statusText().
 */
#include "processing/kernels/abstractkernel.h"

#include "processing/kernels/chargefilterkernel.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/maxholdkernel.h"
#include "processing/kernels/phasekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/kernels/voltageamplitudekernel.h"

AbstractKernel::~AbstractKernel() = default;

void AbstractKernel::reset() {}

// Builds a new object on each call, so accumulated state survives only if the caller keeps the
// pointer.
AbstractKernelPtr AbstractKernel::create(int kind)
{
    switch (kind) {
    case ChargeFilter:
        return AbstractKernelPtr(new ChargeFilterKernel);
    case LsPrPdMerge:
        return AbstractKernelPtr(new LsPrPdMergeKernel);
    case Phase:
        return AbstractKernelPtr(new PhaseKernel);
    case PrPdMerge:
        return AbstractKernelPtr(new PrPdMergeKernel);
    case VoltageAmplitude:
        return AbstractKernelPtr(new VoltageAmplitudeKernel);
    case MaxHold:
        return AbstractKernelPtr(new MaxHoldKernel);
    // The plain base object has no processing of its own; down-casting it to a concrete kernel
    // would be invalid.
    default:
        return AbstractKernelPtr(new AbstractKernel);
    }
}

QString AbstractKernel::statusText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("Execution successful");
    case 1:
        return QStringLiteral("Execution failed");
    case 2:
        return QStringLiteral("Invalid parameter");
    case 3:
        return QStringLiteral("Out of memory");
    default:
        return QStringLiteral("Unknown");
    }
}
