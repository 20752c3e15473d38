#include "sigproc/fir.h"

#include <algorithm>
#include <new>

namespace sigproc {

Status Fir::setTaps(const float* taps, int count)
{
    if (!taps || count < 1)
        return Status::BadArgument;
    m_taps.assign(taps, taps + count);
    m_delay.assign(count - 1, 0.0f);
    return Status::Ok;
}

void Fir::setDelayLine(const float* values)
{
    if (values)
        m_delay.assign(values, values + order());
    else
        std::fill(m_delay.begin(), m_delay.end(), 0.0f);
}

Status Fir::filter(const float* in, float* out, int n)
{
    if (!in || !out || n < 1)
        return Status::BadArgument;
    if (m_taps.empty())
        return Status::Failed;
    const int order = this->order();
    // The delay line followed by the new input forms one contiguous history, so the loop below
    // needs no special case at the block start and in may equal out.
    try {
        m_work.resize(size_t(order) + size_t(n));
    } catch (const std::bad_alloc&) {
        return Status::NoMemory;
    }
    std::copy(m_delay.begin(), m_delay.end(), m_work.begin());
    std::copy(in, in + n, m_work.begin() + order);
    const float* x = m_work.data() + order;
    std::fill(out, out + n, 0.0f);
    // Taps outermost keeps the inner loop a plain multiply-add over contiguous samples.
    for (int k = 0; k <= order; ++k) {
        const float t = m_taps[k];
        const float* xs = x - k;
        for (int i = 0; i < n; ++i)
            out[i] += t * xs[i];
    }
    std::copy(m_work.end() - order, m_work.end(), m_delay.begin());
    return Status::Ok;
}

} // namespace sigproc
