/*
 * Takes the largest signed 8-bit sample over all cached chunks that the span touches.
 */
#include "processing/kernels/maxelementkernel.h"

#include "processing/kernels/kernelsupport.h"

#include <QDebug>

#include <algorithm>

signed char MaxElementKernel::maxElement(const CharChannel& channel, const Timespan& span) const
{
    // The smallest value of the type, so any sample replaces or equals it. An empty chunk also
    // yields -128 and cannot change the result.
    signed char result = -128;
    for (const CharChunk* chunk : KernelSupport::constChunksIn<CharChunk>(channel, span)) {
        if (!chunk)
            continue;
        const int n = chunk->count();
        signed char value = -128;
        if (n <= 0) {
            qWarning() << "[MaxElementKernel]:"
                       << "Error while detecting maximum element for chunk" << chunk->timespan()
                       << "Skipping chunk for max amplitude detection!";
        } else {
            const signed char* x = chunk->element(0);
            value = *std::max_element(x, x + n);
        }
        result = std::max(result, value);
    }
    return result;
}
