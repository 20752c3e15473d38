/*
 * Band-pass filters the cached chunks of a span in place. PdKernelSupport::filterBand checks the
 * arguments and passes each chunk to filterPd, which sets the band and then filters. The filter
 * object is shared by all chunks and calls.
 */
#include "processing/kernels/pdfilterkernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/kernels/pdkernelsupport.h"
#include "processing/pdanalysis/pdlocfilter.h"

#include <QDebug>

namespace {
const char* const Tag = "[PdFilterKernel]:";
}

struct PdFilterKernel::Private
{
    bool filterPd(FloatChunk& chunk, float lowerFrequency, float higherFrequency, float sampleRate);

    // These starting values are not what a chunk is filtered with, since filterPd sets the band
    // before each run.
    PdLocFilter filter{50000.0f, 25000000.0f, 125000000.0f};
};

PdFilterKernel::PdFilterKernel()
    : d(new Private)
{}

PdFilterKernel::~PdFilterKernel() = default;

void PdFilterKernel::filter(FloatChannel& channel, const Timespan& span, double lowerFrequency,
                            double higherFrequency)
{
    PdKernelSupport::filterBand(Tag, channel, span, lowerFrequency, higherFrequency,
                                [this](FloatChunk& chunk, float lower, float higher, float rate) {
                                    return d->filterPd(chunk, lower, higher, rate);
                                });
}

bool PdFilterKernel::Private::filterPd(FloatChunk& chunk, float lowerFrequency,
                                       float higherFrequency, float sampleRate)
{
    // The band has to be accepted before the samples are touched; on a refusal the chunk keeps its
    // content, and false makes filterChunks log it and go on.
    PdLocStatus status = filter.setBand(lowerFrequency, higherFrequency, sampleRate, 1.0f);
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }
    // Detaches the samples from other copies, so that writing in place changes this chunk only.
    float* out = KernelSupport::writableSamples(chunk);
    status = filter.filter(out, out, chunk.count());
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }
    return true;
}
