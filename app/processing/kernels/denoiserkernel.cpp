/*
 * Denoises the cached chunks of a span, writing the result over each chunk's own samples. filter
 * checks that its numbers fit a float, then KernelSupport::filterChunks calls filterPd chunk by
 * chunk. One denoiser object serves all chunks and calls, so filterPd sets its parameters before
 * each run.
 */
#include "processing/kernels/denoiserkernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/kernels/pdkernelsupport.h"
#include "processing/pdanalysis/pdlocdenoiser.h"

#include <QDebug>

namespace {
const char* const Tag = "[DenoiserKernel]:";
}

struct DenoiserKernel::Private
{
    bool filterPd(FloatChunk& chunk, float width, float weight, float gain, float sampleRate);

    PdLocDenoiser denoiser;
};

DenoiserKernel::DenoiserKernel()
    : d(new Private)
{}

DenoiserKernel::~DenoiserKernel() = default;

void DenoiserKernel::filter(FloatChannel& channel, const Timespan& span, double width,
                            double weight, double gain)
{
    using PdKernelSupport::checkFloat;
    // The checks run before any chunk is touched, so a value that is too large leaves the whole
    // span as it was, not just a part of it. The first failed check ends the chain, so one warning
    // is logged at most.
    if (!checkFloat(Tag, width,
                    "Float overflow of filter width. Input channel is copied to output channel!") ||
        !checkFloat(
            Tag, weight,
            "Float overflow of filter weight. Input channel is copied to output channel!") ||
        !checkFloat(Tag, gain,
                    "Float overflow of filter gain. Input channel is copied to output channel!") ||
        !checkFloat(Tag, channel.sampleRate(), "Float overflow of sampleRate."))
        return;
    const float rate = float(channel.sampleRate());
    KernelSupport::filterChunks(Tag, channel, span, [&](FloatChunk& chunk) {
        return d->filterPd(chunk, float(width), float(weight), float(gain), rate);
    });
}

bool DenoiserKernel::Private::filterPd(FloatChunk& chunk, float width, float weight, float gain,
                                       float sampleRate)
{
    PdLocStatus status = denoiser.setParameters(sampleRate, width, weight, gain);
    // Returning false makes filterChunks log this chunk and go on with the next.
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }
    // Taken only once the parameters are accepted, because this call detaches shared samples; a
    // refused setting costs no copy. Input and output are the same buffer.
    float* out = KernelSupport::writableSamples(chunk);
    status = denoiser.process(out, out, chunk.count());
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }
    return true;
}
