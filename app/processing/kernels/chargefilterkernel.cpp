/*
 * Sets the time constants for the chosen mode, runs the charge filter over the cached chunks and
 * hands back a mean. The filter object belongs to the kernel, not to a call, which lets its state
 * carry over between chunks and calls. The mean travels through the result reference that filter()
 * lends to filterCharge().
 */
#include "processing/kernels/chargefilterkernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/pdcharge.h"

#include <QDebug>

#include <limits>

struct ChargeFilterKernel::Private
{
    bool filterCharge(FloatChunk& chunk, double sampleRate, double tau1, double tau2, double tau3,
                      double& result);

    PdCharge charge;
};

ChargeFilterKernel::ChargeFilterKernel()
    : d(new Private)
{}

ChargeFilterKernel::~ChargeFilterKernel() = default;

double ChargeFilterKernel::filter(const Timespan& span, FloatChannel& channel, int mode)
{
    // Overwritten by each filtered chunk, so the last one decides the returned value.
    double result = -std::numeric_limits<double>::infinity();
    const double tau1 = 0.0;
    const double tau2 = mode == 1 ? 0.0001 : 0.44;
    const double tau3 = mode == 1 ? 0.0 : 2.5;
    KernelSupport::filterChunks("[ChargeFilterKernel]:", channel, span, [&](FloatChunk& chunk) {
        return d->filterCharge(chunk, channel.sampleRate(), tau1, tau2, tau3, result);
    });
    return result;
}

bool ChargeFilterKernel::Private::filterCharge(FloatChunk& chunk, double sampleRate, double tau1,
                                               double tau2, double tau3, double& result)
{
    // Parallel to the indices below: entry i of one belongs to entry i of the other. A refused
    // parameter returns before the samples are touched, and result keeps its earlier value.
    const double values[] = {sampleRate, tau1, tau2, tau3};
    const int indices[] = {PdCharge::SampleRate, PdCharge::AttackTime, PdCharge::DecayTime,
                           PdCharge::SmoothingTime};
    for (int i = 0; i < 4; ++i) {
        const PdLocStatus status = charge.setParameter(indices[i], values[i]);
        if (status != PdLocStatus::Ok) {
            qWarning().noquote() << Q_FUNC_INFO << "Error while setting filter params:"
                                 << AbstractKernel::statusText(int(status));
            return false;
        }
    }
    const int n = chunk.count();
    float* out = KernelSupport::writableSamples(chunk);
    // Input and output are the same buffer.
    const float* in = out;
    PdLocStatus status = charge.filter(in, out, n);
    if (status != PdLocStatus::Ok) {
        qWarning().noquote() << Q_FUNC_INFO
                             << "Error while filtering:" << AbstractKernel::statusText(int(status));
        return false;
    }
    float mean = 0.0f;
    status = charge.statistic(out, n, &mean, PdCharge::Mean);
    // A failed mean still returns true, because the samples have already been filtered by then.
    result = status == PdLocStatus::Ok ? double(mean) : std::numeric_limits<double>::infinity();
    return true;
}
