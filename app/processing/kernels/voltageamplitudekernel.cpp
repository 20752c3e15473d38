/*
 * Replaces the test voltage in the chunks of a span with its amplitude trace. filter first rejects
 * unusable sample rates and modes, then has checkFilter provide the analyser, and finally hands
 * filterVoltageAmplitude to the shared chunk loop as a callback.
 */
#include "processing/kernels/voltageamplitudekernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/kernels/testvoltagecheck.h"

#include <QDebug>

#include <limits>

namespace {
const char* const Tag = "[VoltageAmplitudeKernel]:";
}

struct VoltageAmplitudeKernel::Private
{
    // Q_FUNC_INFO expands here, so a failed set-up is logged with this kernel's signature.
    bool checkFilter(int mode) { return state.checkFilter(mode, Tag, Q_FUNC_INFO); }
    bool filterVoltageAmplitude(FloatChunk& chunk, double sampleRate);

    TestVoltageAnalyser state;
};

VoltageAmplitudeKernel::VoltageAmplitudeKernel()
    : d(new Private)
{}

VoltageAmplitudeKernel::~VoltageAmplitudeKernel() = default;

bool VoltageAmplitudeKernel::checkFilter(int mode)
{
    return d->checkFilter(mode);
}

const InterfacePdTestvoltage* VoltageAmplitudeKernel::analyser() const
{
    return d->state.analyser.get();
}

void VoltageAmplitudeKernel::filter(FloatChannel& channel, const Timespan& span, int mode)
{
    const double sampleRate = channel.sampleRate();
    // Only positive infinity exceeds the largest double, so finite rates and NaN pass this test.
    if (sampleRate > std::numeric_limits<double>::max()) {
        qWarning() << Tag << "Float overflow of sampleRate.";
        return;
    }
    // Returning before checkFilter keeps the remembered mode and analyser, so a later call in the
    // earlier mode continues with them.
    if (mode < 0 || mode > 9 || mode == 4)
        return;
    if (!d->checkFilter(mode))
        return;
    KernelSupport::filterChunks(Tag, channel, span, [&](FloatChunk& chunk) {
        return d->filterVoltageAmplitude(chunk, sampleRate);
    });
}

bool VoltageAmplitudeKernel::Private::filterVoltageAmplitude(FloatChunk& chunk, double sampleRate)
{
    // Not null here, since filter goes on only after checkFilter has returned true.
    InterfacePdTestvoltage* analyser = state.analyser.get();
    PdLocStatus status = analyser->setSetting(PdTestvoltage::SampleRate, sampleRate);
    if (status != PdLocStatus::Ok) {
        qWarning().noquote() << Q_FUNC_INFO << "Error while setting filter params:"
                             << AbstractKernel::statusText(int(status));
        return false;
    }
    float* out = KernelSupport::writableSamples(chunk);
    // Input and output are the same buffer, so the amplitudes overwrite the voltage they come
    // from.
    status = analyser->amplitudeTrace(out, out, chunk.count());
    if (status != PdLocStatus::Ok) {
        qWarning().noquote() << Q_FUNC_INFO
                             << "Error while filtering:" << AbstractKernel::statusText(int(status));
        return false;
    }
    return true;
}
