/*
 * Overwrites low samples in place in the chunks met by a span.
 */
#include "processing/kernels/setvaluekernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/signalhelpers.h"

SetValueKernel::~SetValueKernel() = default;

void SetValueKernel::setValue(FloatChannel& channel, const Timespan& span, float level, float value)
{
    for (FloatChunk* chunk : KernelSupport::chunksIn<FloatChunk>(channel, span)) {
        if (!chunk)
            continue;
        float* samples = KernelSupport::writableSamples(*chunk);
        // Source and target are the same buffer, so the replaced samples are not kept; a chunk
        // without writable samples is skipped.
        if (samples)
            PdSignal::replaceBelow(samples, samples, chunk->count(), level, value);
    }
}
