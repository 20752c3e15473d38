/*
 * Passes the PD device plugin's calls on to the analysis library and turns each PdLocStatus into
 * the plain int the plugin expects. The functions keep no state of their own; what has to last
 * between calls lives in the models and filters that the caller holds. Setting and result ids go
 * through an accept list before they reach a model, so the plugin sees only the chosen ones.
 */
#include "processing/pdanalysis/pdsignalservice.h"

#include "processing/pdanalysis/signalhelpers.h"

namespace PdSignalService {

namespace {
// The enum's numbers are part of the plugin's interface: renumbering PdLocStatus would change what
// callers receive.
int code(PdLocStatus status)
{
    return static_cast<int>(status);
}

bool isServiceParameter(int id)
{
    return id == 1 || id == 2 || id == 8 || id == 9;
}

bool isServiceResult(int id)
{
    return id == 1 || id == 2 || id == 5 || id == 6;
}
} // namespace

InterfacePdTestvoltage* createPdTestvoltage(int kind)
{
    return createTestvoltage(kind);
}

int setParameter(InterfacePdTestvoltage& model, int id, double value)
{
    if (!isServiceParameter(id))
        return code(PdLocStatus::InvalidParameter);
    return code(model.setSetting(id, value));
}

int process(InterfacePdTestvoltage& model, const float* in, float* out, int count)
{
    return code(model.analyse(in, out, count));
}

int result(const InterfacePdTestvoltage& model, int id, double* out)
{
    // A refused id never reaches the model, so the 0.0 has to be written here, where out may still
    // be null. An accepted id can return 1 and leave NaN in out.
    if (!isServiceResult(id)) {
        if (out)
            *out = 0.0;
        return code(PdLocStatus::InvalidParameter);
    }
    return code(model.result(id, out));
}

int currentAmplitude(InterfacePdTestvoltage& model, const float* in, float* out, int count)
{
    return code(model.amplitudeTrace(in, out, count));
}

InterfacePdLocFilter* createAveragingFilter()
{
    return new PdLocFilter(50000.0f, 25000000.0f, 125000000.0f);
}

int average(InterfacePdLocFilter& filter, const float* in, float* out, int count)
{
    return code(filter.averageByNoise(in, out, count));
}

int average(InterfacePdLocFilter& filter, const float* in, float inNoise, float* out, int count)
{
    return code(filter.averageByNoiseLevel(in, inNoise, out, count));
}

int noiseLevel(const float* src, int count, float* result)
{
    return code(PdLoc::noiseLevel(src, count, result));
}

int absoluteValues(const float* src, float* dst, int count)
{
    return code(PdSignal::absolute(src, dst, count));
}

int maxAbsoluteValue(const float* src, int count, float* result)
{
    return code(PdSignal::maximumAbsolute(src, count, result));
}

int meanValue(const float* src, int count, float* result)
{
    return code(PdSignal::mean(src, count, result));
}

int subtractConstant(const float* src, float value, float* dst, int count)
{
    return code(PdSignal::subtractConstant(src, value, dst, count));
}

} // namespace PdSignalService
