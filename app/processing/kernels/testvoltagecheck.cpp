/*
 * Maps an operation mode to a kind of analyser and creates it when the mode changes. The mode and
 * its outcome are remembered together, so repeated checks neither rebuild the analyser nor log
 * again.
 */
#include "processing/kernels/testvoltagecheck.h"

#include "data/displaytexts.h"
#include "processing/kernels/abstractkernel.h"

#include <QDebug>

namespace {

enum AnalyserKind
{
    NoAnalyser = -1,
    DampedAc = 0,
    CosineRectangular = 1,
    ContinuousAc = 2
};

AnalyserKind kindOf(int mode)
{
    switch (mode) {
    case 0:
    case 1:
    case 8:
    case 9:
        return DampedAc;
    case 2:
    case 5:
        return CosineRectangular;
    case 3:
    case 6:
    case 7:
        return ContinuousAc;
    default:
        return NoAnalyser;
    }
}

// Level below which a half-wave of a continuous test voltage does not count as one.
constexpr double ContinuousAcDetectionThreshold = 132.0;

} // namespace

bool TestVoltageAnalyser::checkFilter(int mode, const char* tag, const char* signature)
{
    if (mode == operationMode)
        return supported;
    operationMode = mode;
    // Cleared before the early returns, so a failed set-up is also remembered and the same mode is
    // not tried again.
    supported = false;
    if (mode < 0 || mode > 9) {
        qWarning().noquote() << tag << "OperationMode " << operationModeText(mode, false)
                             << " not supported.";
        return false;
    }
    const AnalyserKind kind = kindOf(mode);
    // Mode 4 ends here without a warning. An analyser from an earlier mode stays in place, so
    // callers must go by the returned value and not by the pointer.
    if (kind == NoAnalyser)
        return false;
    analyser.reset(createTestvoltage(kind));
    if (analyser && kind == ContinuousAc) {
        const PdLocStatus status =
            analyser->setSetting(PdTestvoltage::DetectionThreshold, ContinuousAcDetectionThreshold);
        if (status != PdLocStatus::Ok) {
            qWarning().noquote() << signature << "Error while setting detection threshold"
                                 << AbstractKernel::statusText(int(status));
            return false;
        }
    }
    supported = analyser != nullptr;
    return supported;
}
