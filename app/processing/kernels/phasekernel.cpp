/*
 * Runs the test-voltage analyser over the cached chunks of a span, overwriting their samples with
 * the phase trace and returning a crossing time. The analyser sits in the private state:
 * checkFilter must accept the mode before phase may use it, and later chunks continue with the
 * same analyser.
 */
#include "processing/kernels/phasekernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/kernels/testvoltagecheck.h"

#include <QDebug>

#include <limits>

namespace {
const char* const Tag = "[PhaseKernel]: ";
}

struct PhaseKernel::Private
{
    bool checkFilter(int mode) { return state.checkFilter(mode, Tag, Q_FUNC_INFO); }

    TestVoltageAnalyser state;
};

PhaseKernel::PhaseKernel()
    : d(new Private)
{}

PhaseKernel::~PhaseKernel() = default;

void PhaseKernel::reset()
{
    // A fresh state has operation mode -1, so the next check of a supported mode builds a new
    // analyser even if the mode is unchanged.
    d.reset(new Private);
}

bool PhaseKernel::checkFilter(int mode)
{
    return d->checkFilter(mode);
}

const InterfacePdTestvoltage* PhaseKernel::analyser() const
{
    return d->state.analyser.get();
}

double PhaseKernel::phase(const Timespan& span, FloatChannel& channel, int mode)
{
    double result = -std::numeric_limits<double>::infinity();
    if (!d->checkFilter(mode))
        return result;
    InterfacePdTestvoltage* analyser = d->state.analyser.get();
    for (FloatChunk* chunk : KernelSupport::chunksIn<FloatChunk>(channel, span)) {
        if (!chunk) {
            qWarning() << Tag << "Chunk not available.";
            continue;
        }
        const PdLocStatus status =
            analyser->setSetting(PdTestvoltage::SampleRate, channel.sampleRate());
        if (status != PdLocStatus::Ok) {
            qWarning().noquote() << Tag << "Could not set Samplerate:"
                                 << AbstractKernel::statusText(int(status));
            continue;
        }
        const int n = chunk->count();
        float* out = KernelSupport::writableSamples(*chunk);
        if (analyser->phaseTrace(out, out, n) != PdLocStatus::Ok)
            continue;
        // The crossing time counts from the chunk's start: 0.004 s in a chunk beginning at 12 s
        // gives 12.004 s.
        if (analyser->result(PdTestvoltage::CrossingTime, &result) == PdLocStatus::Ok)
            result += chunk->timespan().begin();
    }
    return result;
}
