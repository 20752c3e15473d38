/*
 * Multiplies the samples of the chunks met by a span in place, so a second call over the same span
 * scales them again.
 */
#include "processing/kernels/scalekernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/signalhelpers.h"

ScaleKernel::~ScaleKernel() = default;

void ScaleKernel::scale(FloatChannel& channel, const Timespan& span, double factor)
{
    for (FloatChunk* chunk : KernelSupport::chunksIn<FloatChunk>(channel, span)) {
        if (!chunk)
            continue;
        float* samples = KernelSupport::writableSamples(*chunk);
        // The factor is narrowed to float before multiplying.
        if (samples)
            PdSignal::multiplyConstant(samples, float(factor), samples, chunk->count());
    }
}
