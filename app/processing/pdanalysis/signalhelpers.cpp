/*
 * Wraps the signal-processing primitives in status-returning functions for array statistics,
 * element-wise arithmetic, IIR and FIR filtering and autocorrelation. The array functions check
 * their arguments first and then make one call into sigproc, so a refused call leaves its outputs
 * untouched. The filters live in heap objects that pair a sigproc state with a copy of the taps it
 * runs on. A filter must be created and given taps before it can run, and a missing holder or
 * state is reported as OutOfMemory rather than as a bad argument. The FIR state carries samples
 * from one call to the next, while the zero-phase IIR run starts afresh each time.
 */
#include "processing/pdanalysis/signalhelpers.h"

#include <sigproc/correlation.h>
#include <sigproc/fir.h>
#include <sigproc/iir.h>
#include <sigproc/vector.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace PdSignal {

namespace {

// Checks one array together with the shared count. Functions with further arrays test those for
// null only, so the caller must make sure that they hold count elements too.
bool bad(const void* p, int count)
{
    return !p || count <= 0;
}

PdLocStatus fromSigproc(sigproc::Status status)
{
    // There is no default label, so a compiler can warn when sigproc gains a status that is not
    // mapped here. Failed, and a value outside the enumeration, reach the return below the switch.
    switch (status) {
    case sigproc::Status::Ok:
        return PdLocStatus::Ok;
    case sigproc::Status::BadArgument:
        return PdLocStatus::InvalidParameter;
    case sigproc::Status::NoMemory:
        return PdLocStatus::OutOfMemory;
    case sigproc::Status::Failed:
        break;
    }
    return PdLocStatus::Failed;
}

} // namespace

PdLocStatus mean(const float* values, int count, float* out)
{
    if (bad(values, count) || !out)
        return PdLocStatus::InvalidParameter;
    *out = float(sigproc::mean(values, count));
    return PdLocStatus::Ok;
}

PdLocStatus sum(const float* values, int count, float* out)
{
    if (bad(values, count) || !out)
        return PdLocStatus::InvalidParameter;
    *out = float(sigproc::sum(values, count));
    return PdLocStatus::Ok;
}

PdLocStatus standardDeviation(const float* values, int count, float* out)
{
    if (bad(values, count) || !out)
        return PdLocStatus::InvalidParameter;
    // The sample form divides by count - 1, which would be zero for a single value.
    if (count < 2)
        return PdLocStatus::Failed;
    *out = float(sigproc::sampleStandardDeviation(values, count));
    return PdLocStatus::Ok;
}

PdLocStatus minimum(const float* values, int count, float* out)
{
    if (bad(values, count) || !out)
        return PdLocStatus::InvalidParameter;
    *out = sigproc::minimum(values, count);
    return PdLocStatus::Ok;
}

PdLocStatus maximum(const float* values, int count, float* out)
{
    if (bad(values, count) || !out)
        return PdLocStatus::InvalidParameter;
    *out = sigproc::maximum(values, count);
    return PdLocStatus::Ok;
}

PdLocStatus maximumAbsolute(const float* values, int count, float* out)
{
    if (bad(values, count) || !out)
        return PdLocStatus::InvalidParameter;
    *out = sigproc::maximumAbsolute(values, count);
    return PdLocStatus::Ok;
}

// The value is read back through the index found, so the two outputs always belong to the same
// element.
PdLocStatus maximumIndex(const float* values, int count, float* outValue, int* outIndex)
{
    if (bad(values, count) || !outValue || !outIndex)
        return PdLocStatus::InvalidParameter;
    *outIndex = sigproc::maximumIndex(values, count);
    *outValue = values[*outIndex];
    return PdLocStatus::Ok;
}

PdLocStatus minMax(const float* values, int count, float* outMin, float* outMax)
{
    // Both pointers are dereferenced to form the references passed below, so the null test has to
    // come first.
    if (bad(values, count) || !outMin || !outMax)
        return PdLocStatus::InvalidParameter;
    sigproc::minMax(values, count, *outMin, *outMax);
    return PdLocStatus::Ok;
}

PdLocStatus minMax64(const double* values, int count, double* outMin, double* outMax)
{
    if (bad(values, count) || !outMin || !outMax)
        return PdLocStatus::InvalidParameter;
    sigproc::minMax(values, count, *outMin, *outMax);
    return PdLocStatus::Ok;
}

PdLocStatus minMaxIndex(const float* values, int count, float* outMin, int* outMinIndex,
                        float* outMax, int* outMaxIndex)
{
    if (bad(values, count) || !outMin || !outMinIndex || !outMax || !outMaxIndex)
        return PdLocStatus::InvalidParameter;
    sigproc::minMaxIndex(values, count, *outMin, *outMinIndex, *outMax, *outMaxIndex);
    return PdLocStatus::Ok;
}

PdLocStatus minMaxIndex64(const double* values, int count, double* outMin, int* outMinIndex,
                          double* outMax, int* outMaxIndex)
{
    if (bad(values, count) || !outMin || !outMinIndex || !outMax || !outMaxIndex)
        return PdLocStatus::InvalidParameter;
    sigproc::minMaxIndex(values, count, *outMin, *outMinIndex, *outMax, *outMaxIndex);
    return PdLocStatus::Ok;
}

PdLocStatus dotProduct(const float* a, const float* b, int count, double* out)
{
    if (bad(a, count) || !b || !out)
        return PdLocStatus::InvalidParameter;
    *out = sigproc::dotProduct(a, b, count);
    return PdLocStatus::Ok;
}

PdLocStatus dotProduct64(const double* a, const double* b, int count, double* out)
{
    if (bad(a, count) || !b || !out)
        return PdLocStatus::InvalidParameter;
    *out = sigproc::dotProduct(a, b, count);
    return PdLocStatus::Ok;
}

PdLocStatus absolute(const float* in, float* out, int count)
{
    if (bad(in, count) || !out)
        return PdLocStatus::InvalidParameter;
    sigproc::absolute(in, out, count);
    return PdLocStatus::Ok;
}

PdLocStatus copy(const float* in, float* out, int count)
{
    if (bad(in, count) || !out)
        return PdLocStatus::InvalidParameter;
    sigproc::copy(in, out, count);
    return PdLocStatus::Ok;
}

PdLocStatus addConstant(const float* in, float value, float* out, int count)
{
    // A NaN constant would turn the whole output into NaN, so it is refused before anything is
    // written.
    if (bad(in, count) || !out || !PdLoc::isFinite(value))
        return PdLocStatus::InvalidParameter;
    sigproc::addConstant(in, value, out, count);
    return PdLocStatus::Ok;
}

PdLocStatus subtractConstant(const float* in, float value, float* out, int count)
{
    if (bad(in, count) || !out || !PdLoc::isFinite(value))
        return PdLocStatus::InvalidParameter;
    sigproc::subtractConstant(in, value, out, count);
    return PdLocStatus::Ok;
}

PdLocStatus multiplyConstant(const float* in, float value, float* out, int count)
{
    if (bad(in, count) || !out || !PdLoc::isFinite(value))
        return PdLocStatus::InvalidParameter;
    sigproc::multiplyConstant(in, value, out, count);
    return PdLocStatus::Ok;
}

int scaledToFloat(const int16_t* src, float* dst, int count, int scaleExponent)
{
    if (bad(src, count) || !dst)
        return int(PdLocStatus::InvalidParameter);
    // The factor is a power of two worked out once for the whole array. With scaleExponent 3 it is
    // 0.125, so a raw 100 becomes 12.5; a negative exponent scales up, -2 giving a factor of 4.
    const float scale = std::ldexp(1.0f, -scaleExponent);
    for (int i = 0; i < count; ++i)
        dst[i] = float(src[i]) * scale;
    return int(PdLocStatus::Ok);
}

int multiplyByConstant(const float* src, float factor, float* dst, int count)
{
    // The cast hands the enumerator's number to the caller, so the plain int contract depends on
    // the numeric values of PdLocStatus.
    return int(multiplyConstant(src, factor, dst, count));
}

PdLocStatus replaceBelow(const float* in, float* out, int count, float level, float value)
{
    // No sample compares as at least a NaN level, so such a level would replace the whole array;
    // it is refused instead.
    if (bad(in, count) || !out || !PdLoc::isFinite(level) || !PdLoc::isFinite(value))
        return PdLocStatus::InvalidParameter;
    sigproc::replaceBelow(in, out, count, level, value);
    return PdLocStatus::Ok;
}

PdLocStatus magnitude(const PdLocComplex* in, float* out, int count)
{
    if (bad(in, count) || !out)
        return PdLocStatus::InvalidParameter;
    sigproc::magnitude(in, out, count);
    return PdLocStatus::Ok;
}

PdLocStatus splitComplex(const PdLocComplex* in, float* re, float* im, int count)
{
    if (bad(in, count) || !re || !im)
        return PdLocStatus::InvalidParameter;
    sigproc::splitComplex(in, re, im, count);
    return PdLocStatus::Ok;
}

PdLocStatus multiplyByReal(const float* weights, const PdLocComplex* in, PdLocComplex* out,
                           int count)
{
    if (bad(weights, count) || !in || !out)
        return PdLocStatus::InvalidParameter;
    sigproc::multiplyByReal(weights, in, out, count);
    return PdLocStatus::Ok;
}

double* allocateDoubles(int n)
{
    // A negative n converted to size_t would become a huge request, hence the test before the
    // cast. The doubles returned are uninitialised.
    if (n <= 0)
        return nullptr;
    return new (std::nothrow) double[size_t(n)];
}

// Each output depends on the one before, so passing the returned value as start of the next block
// continues the curve without a step. With start 0, rising 0.5 and falling 0.1, the inputs 10 and
// 0 give 5 and then about 4.5. A count of 0 or less, or a null array, returns start unchanged.
float smoothAsymmetric(const float* in, float* out, int count, float risingCoefficient,
                       float fallingCoefficient, float start)
{
    float y = start;
    if (!in || !out)
        return y;
    for (int i = 0; i < count; ++i) {
        // x is read before out[i] is written, which is what allows working in place.
        const float x = in[i];
        // Equality takes the falling coefficient, and so does a NaN sample, because the comparison
        // is then false. From a NaN onwards y stays NaN.
        const float k = (y < x) ? risingCoefficient : fallingCoefficient;
        const float kx = k * x;
        // The sum is formed in double and rounded to float at every step; carrying y in double
        // would change the results slightly.
        y = float((1.0 - double(k)) * double(y) + double(kx));
        out[i] = y;
    }
    return y;
}

// IIR --------------------------------------------------------------------------------------------

IirFilter::IirFilter() = default;
// Defined here because the header only declares sigproc::Iir, and unique_ptr needs the complete
// type to delete it.
IirFilter::~IirFilter() = default;

// Returns null only when the holder itself cannot be allocated. If just the state fails, the
// holder is still returned, and the calls that need the state answer OutOfMemory.
IirFilter* createIir()
{
    IirFilter* filter = new (std::nothrow) IirFilter;
    if (filter)
        filter->state.reset(new (std::nothrow) sigproc::Iir);
    return filter;
}

void destroyIir(IirFilter* filter)
{
    delete filter;
}

PdLocStatus designIir(IirFilter* filter, int kind, double cutoff, int order)
{
    // The cut-off test is written as a negated range so that NaN is refused as well. The test on
    // kind also guards the cast to FilterKind below.
    if ((kind != 1 && kind != 2) || order < 1 || order > 12 || !(cutoff > 0.0 && cutoff < 0.5))
        return PdLocStatus::InvalidParameter;
    std::vector<double> design;
    if (sigproc::butterworth(sigproc::FilterKind(kind), cutoff, order, design) !=
        sigproc::Status::Ok)
        return PdLocStatus::Failed;
    if (!filter)
        return PdLocStatus::OutOfMemory;
    filter->kind = kind;
    filter->designed = true;
    // The filter runs on the single-precision taps, as they are handed out by iirTaps.
    for (double& tap : design)
        tap = double(float(tap));
    const int count = int(design.size());
    // The taps come in two equal halves, and the first of the second half must not be zero. For
    // order 2 there are 6 taps and index 3 is tested. The test follows the rounding to float, so a
    // value that rounds to zero is caught too.
    if (design[size_t(count / 2)] == 0.0)
        return PdLocStatus::Failed;
    if (!filter->state)
        return PdLocStatus::OutOfMemory;
    if (filter->state->setDirect(design.data(), count) != sigproc::Status::Ok)
        return PdLocStatus::Failed;
    filter->form = 4;
    filter->order = order;
    filter->count = count;
    // Moved last, because setDirect reads the design and count is taken from its size. The form,
    // order, count and taps fields change only once the state has accepted the taps.
    filter->taps = std::move(design);
    return PdLocStatus::Ok;
}

// Loads ready-made taps, given as doubles and not rounded to float as in designIir. The layout is
// checked before the state sees it, and the descriptive fields are updated only after the state
// accepts it.
PdLocStatus setIirTaps(IirFilter* filter, int form, const double* taps, int count)
{
    // An odd count cannot be split into two equal halves, and the smallest accepted set is one tap
    // in each.
    if (!taps || count <= 1 || count % 2 != 0)
        return PdLocStatus::InvalidParameter;
    if (!filter || !filter->state)
        return PdLocStatus::OutOfMemory;
    sigproc::Status status;
    if (form == 4) {
        if (taps[count / 2] == 0.0)
            return PdLocStatus::Failed;
        status = filter->state->setDirect(taps, count);
    } else if (form == 5 || form == 8) {
        // Each section takes six taps. Since count is above 1 here, passing this test means at
        // least one whole section.
        if (count % 6 != 0)
            return PdLocStatus::InvalidParameter;
        for (int i = 0; i < count / 6; ++i) {
            // The fourth tap of each section plays the part that index count / 2 plays in the
            // direct form, and must not be zero for the same reason.
            if (taps[6 * i + 3] == 0.0)
                return PdLocStatus::Failed;
        }
        status = filter->state->setSections(taps, count);
    } else {
        return PdLocStatus::InvalidParameter;
    }
    if (status != sigproc::Status::Ok)
        return PdLocStatus::Failed;
    filter->form = form;
    filter->count = count;
    filter->order = count / 2 - 1;
    filter->taps.assign(taps, taps + count);
    return PdLocStatus::Ok;
}

// length works both ways. With a null *out its incoming value is ignored and it receives the tap
// count; with a caller's buffer it states the capacity and is left as it was. A buffer that is too
// small is refused before anything is written.
PdLocStatus iirTaps(IirFilter* filter, float** out, int* length)
{
    if (!filter || !out || !length)
        return PdLocStatus::InvalidParameter;
    // Empty until a design or a direct set-up has succeeded.
    if (filter->taps.empty())
        return PdLocStatus::Failed;
    const int count = filter->count;
    if (!*out) {
        *out = new (std::nothrow) float[size_t(count)];
        if (!*out)
            return PdLocStatus::OutOfMemory;
        *length = count;
    } else if (*length < count) {
        return PdLocStatus::InvalidParameter;
    }
    for (int i = 0; i < count; ++i)
        (*out)[i] = float(filter->taps[size_t(i)]);
    return PdLocStatus::Ok;
}

// Running the filter in both directions cancels its delay but applies its attenuation twice: a
// Butterworth design that is 3 dB down at the cut-off ends up 6 dB down there. The whole signal
// must be passed in one call, since nothing is carried between calls.
PdLocStatus filterZeroPhase(IirFilter* filter, const float* in, float* out, int count)
{
    if (!filter || !filter->state)
        return PdLocStatus::OutOfMemory;
    if (!filter->state->isSet())
        return PdLocStatus::Failed;
    filter->state->clearState();
    if (!in || !out || count < 1)
        return PdLocStatus::InvalidParameter;
    filter->state->filter(in, out, count);
    sigproc::reverse(out, count);
    // Without this the backward pass would start with the tail of the forward pass still in the
    // state.
    filter->state->clearState();
    // Filters out onto itself, so the primitive has to support working in place.
    filter->state->filter(out, out, count);
    sigproc::reverse(out, count);
    return PdLocStatus::Ok;
}

// FIR --------------------------------------------------------------------------------------------

FirFilter::FirFilter() = default;
// Needs the complete sigproc::Fir, as the IIR destructor needs its own state type.
FirFilter::~FirFilter() = default;

FirFilter* createFir()
{
    FirFilter* filter = new (std::nothrow) FirFilter;
    if (filter)
        filter->state.reset(new (std::nothrow) sigproc::Fir);
    return filter;
}

void destroyFir(FirFilter* filter)
{
    delete filter;
}

// Replaces the whole state, so the samples carried from earlier calls are lost along with the old
// taps. Null taps or a count of 0 or less are refused before that point and leave the filter as it
// was.
PdLocStatus setFirTaps(FirFilter* filter, int form, const float* taps, int count)
{
    if (!taps || count <= 0)
        return PdLocStatus::InvalidParameter;
    if (!filter || !filter->state)
        return PdLocStatus::OutOfMemory;
    // The previous set-up is dropped first, so a refused form leaves the filter unusable rather
    // than silently running the old taps.
    filter->state.reset(new (std::nothrow) sigproc::Fir);
    // Cleared together with the state, so that after a failure further down the fields do not
    // describe taps that are no longer loaded.
    filter->form = 0;
    filter->order = 0;
    filter->count = 0;
    filter->taps.clear();
    if (!filter->state)
        return PdLocStatus::OutOfMemory;
    if (form != 1)
        return PdLocStatus::InvalidParameter;
    if (filter->state->setTaps(taps, count) != sigproc::Status::Ok)
        return PdLocStatus::Failed;
    filter->form = 1;
    filter->count = count;
    // The order is the number of earlier samples an output depends on, and so the length that
    // setDelayLine asks for: 5 taps give order 4.
    filter->order = count - 1;
    filter->taps.assign(taps, taps + count);
    return PdLocStatus::Ok;
}

PdLocStatus setMovingAverage(FirFilter* filter, int order, float gain)
{
    if (!PdLoc::isFinite(gain) || order < 0)
        return PdLocStatus::InvalidParameter;
    std::vector<float> taps;
    try {
        // Order 3 with gain 1 gives four taps of 0.25. A constant input settles at gain times its
        // value once order + 1 samples have passed through.
        taps.assign(size_t(order) + 1, gain / float(order + 1));
    } catch (const std::bad_alloc&) {
        // The vector reports lack of memory by throwing; it is turned into a status here, as
        // callers expect.
        return PdLocStatus::OutOfMemory;
    }
    return setFirTaps(filter, 1, taps.data(), order + 1);
}

// Blocks of one signal must be passed in order, because each starts from the samples left by the
// one before. Unlike the set-up functions, this passes on which kind of failure sigproc reported.
PdLocStatus filterStream(FirFilter* filter, const float* in, float* out, int count)
{
    if (!in || !out || count < 1)
        return PdLocStatus::InvalidParameter;
    if (!filter || !filter->state)
        return PdLocStatus::OutOfMemory;
    if (!filter->state->isSet())
        return PdLocStatus::Failed;
    return fromSigproc(filter->state->filter(in, out, count));
}

// Has to follow setFirTaps or setMovingAverage, since both install a new state and would discard a
// delay line set earlier.
PdLocStatus setDelayLine(FirFilter* filter, const float* values, int length)
{
    if (!filter || !filter->state)
        return PdLocStatus::OutOfMemory;
    if (!filter->state->isSet())
        return PdLocStatus::Failed;
    // The length matters only when values are given; with null it is ignored.
    if (values && length != filter->order)
        return PdLocStatus::InvalidParameter;
    filter->state->setDelayLine(values);
    return PdLocStatus::Ok;
}

// Autocorrelation --------------------------------------------------------------------------------

PdLocStatus autocorrelate(const float* in, int n, float* out, int m, int type)
{
    // For the input 1, 2, 3 the mean 2 is removed, leaving -1, 0, 1. Lags 0 to 2 then give 2, 0,
    // -1 for type 0, about 0.67, 0, -0.33 for type 1, 0.67, 0, -1 for type 2 and 1, 0, -0.5 for
    // type 3.
    if (!in || !out || n <= 0 || m <= 0)
        return PdLocStatus::InvalidParameter;
    if (type < 0 || type > 3)
        return PdLocStatus::InvalidParameter;
    // The mean is removed in a copy, so the caller's input stays unchanged.
    std::vector<float> work;
    try {
        work.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return PdLocStatus::OutOfMemory;
    }
    float average = 0.0f;
    PdLocStatus status = mean(in, n, &average);
    if (status == PdLocStatus::Ok)
        status = subtractConstant(in, average, work.data(), n);
    // A NaN or infinite sample makes the mean non-finite, which subtractConstant refuses, so such
    // input ends here with InvalidParameter and out unwritten.
    if (status != PdLocStatus::Ok)
        return status;
    // Type 3 also keeps None; its scaling needs lag 0 and is done after the call.
    sigproc::CorrelationScale scale = sigproc::CorrelationScale::None;
    if (type == 1)
        scale = sigproc::CorrelationScale::Biased;
    else if (type == 2)
        scale = sigproc::CorrelationScale::Unbiased;
    status = fromSigproc(sigproc::autocorrelation(work.data(), n, out, m, scale));
    // The caller's arguments have been checked by now, so a bad argument reported by the primitive
    // is passed on as Failed.
    if (status != PdLocStatus::Ok)
        return status == PdLocStatus::InvalidParameter ? PdLocStatus::Failed : status;
    if (type == 3) {
        const float inverse = 1.0f / out[0];
        // A constant input has a lag 0 of zero after the mean is removed, which makes the inverse
        // infinite. The sums are then left unscaled and the result is still Ok.
        if (inverse > 0.0f && PdLoc::isFinite(inverse))
            sigproc::multiplyConstant(out, inverse, out, m);
    }
    return PdLocStatus::Ok;
}

} // namespace PdSignal
