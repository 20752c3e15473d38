/*
 * Designs Butterworth filters and runs recursive filters sample by sample. The design moves poles
 * and zeros from the analogue to the digital plane and expands them into the coefficient layout
 * that setDirect() takes. Both setters divide by a0, as the recursion assumes a leading 1, and
 * start from a zero state. Filtering then carries that state from call to call.
 */
#include "sigproc/iir.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace sigproc {

namespace {

using Cd = std::complex<double>;

// Coefficients of prod (x - r), highest power first; roots come in conjugate pairs, so the
// imaginary parts cancel.
std::vector<double> polynomial(const std::vector<Cd>& roots)
{
    // Each root multiplies the polynomial by (x - r) in place, from the end down so that c[i - 1]
    // is still the old value. Roots 2 and 3 give 1, -2 and then 1, -5, 6.
    std::vector<Cd> c(1, Cd(1.0, 0.0));
    for (const Cd& r : roots) {
        c.push_back(Cd(0.0, 0.0));
        for (size_t i = c.size() - 1; i > 0; --i)
            c[i] -= r * c[i - 1];
    }
    std::vector<double> out(c.size());
    for (size_t i = 0; i < c.size(); ++i)
        out[i] = c[i].real();
    return out;
}

// Transposed direct form II over one set of normalised coefficients (a[0] == 1).
inline double step(const double* b, const double* a, double* s, int order, double x)
{
    // order must be at least 1, because s[order - 1] is written. Going upwards lets each state
    // take its neighbour's value from the previous sample.
    const double y = b[0] * x + s[0];
    for (int i = 0; i + 1 < order; ++i)
        s[i] = b[i + 1] * x - a[i + 1] * y + s[i + 1];
    s[order - 1] = b[order] * x - a[order] * y;
    return y;
}

} // namespace

Status butterworth(FilterKind kind, double cutoff, int order, std::vector<double>& taps)
{
    if ((kind != FilterKind::LowPass && kind != FilterKind::HighPass) || order < 1 || order > 12 ||
        !(cutoff > 0.0 && cutoff < 0.5))
        return Status::BadArgument;

    // Analogue prototype: N poles evenly spread on the left half of the unit circle.
    std::vector<Cd> poles;
    // Order 2 takes m = -1 and 1, giving poles at -0.707 -/+ 0.707i; an odd order adds the real
    // pole -1 at m = 0.
    for (int m = -order + 1; m < order; m += 2)
        poles.push_back(-std::exp(Cd(0.0, M_PI * m / (2.0 * order))));

    // Prewarp so that the digital cut-off lands where asked after the bilinear transform
    // s = 2 fs (z - 1) / (z + 1), here with fs = 1.
    const double fs2 = 2.0;
    const double warped = fs2 * std::tan(M_PI * cutoff);

    std::vector<Cd> zeros;
    double gain = 1.0;
    if (kind == FilterKind::LowPass) {
        for (Cd& p : poles)
            p *= warped;
        gain = std::pow(warped, order);
    } else {
        // High-pass replaces s by warped / s, which inverts each pole and puts order zeros at s =
        // 0. Those become z = 1 below, so a constant input is blocked.
        Cd prod(1.0, 0.0);
        for (Cd& p : poles) {
            prod *= -p;
            p = warped / p;
        }
        gain = (Cd(1.0, 0.0) / prod).real();
        zeros.assign(order, Cd(0.0, 0.0));
    }

    // The factors for the gain need the analogue roots, so each is multiplied in before its root
    // is overwritten.
    Cd num(1.0, 0.0);
    Cd den(1.0, 0.0);
    for (Cd& z : zeros) {
        num *= fs2 - z;
        z = (fs2 + z) / (fs2 - z);
    }
    for (Cd& p : poles) {
        den *= fs2 - p;
        p = (fs2 + p) / (fs2 - p);
    }
    gain *= (num / den).real();
    // Zeros at infinity map to z = -1.
    while (int(zeros.size()) < order)
        zeros.push_back(Cd(-1.0, 0.0));

    const std::vector<double> b = polynomial(zeros);
    const std::vector<double> a = polynomial(poles);
    // For a first-order low-pass at cutoff 0.25, warped is 2, the pole -2 maps to 0 and the gain
    // is 2 / 4, so taps become 0.5, 0.5, 1, 0 up to rounding.
    taps.clear();
    for (double v : b)
        taps.push_back(v * gain);
    taps.insert(taps.end(), a.begin(), a.end());
    return Status::Ok;
}

Status Iir::setDirect(const double* taps, int count)
{
    if (!taps || count < 2 || count % 2 != 0)
        return Status::BadArgument;
    const int half = count / 2;
    const double a0 = taps[half];
    if (a0 == 0.0 || !std::isfinite(a0))
        return Status::Failed;
    m_sections = 0;
    m_b.assign(taps, taps + half);
    m_a.assign(taps + half, taps + count);
    for (int i = 0; i < half; ++i) {
        m_b[i] /= a0;
        m_a[i] /= a0;
    }
    m_state.assign(std::max(half - 1, 1), 0.0);
    return Status::Ok;
}

Status Iir::setSections(const double* taps, int count)
{
    if (!taps || count < 6 || count % 6 != 0)
        return Status::BadArgument;
    const int sections = count / 6;
    // Every section is checked before a member changes, so a refused call leaves the previous
    // filter and its state in place.
    for (int s = 0; s < sections; ++s) {
        if (taps[6 * s + 3] == 0.0 || !std::isfinite(taps[6 * s + 3]))
            return Status::Failed;
    }
    m_sections = sections;
    m_b.resize(3 * sections);
    m_a.resize(3 * sections);
    for (int s = 0; s < sections; ++s) {
        const double a0 = taps[6 * s + 3];
        for (int i = 0; i < 3; ++i) {
            m_b[3 * s + i] = taps[6 * s + i] / a0;
            m_a[3 * s + i] = taps[6 * s + 3 + i] / a0;
        }
    }
    m_state.assign(2 * sections, 0.0);
    return Status::Ok;
}

void Iir::clearState()
{
    std::fill(m_state.begin(), m_state.end(), 0.0);
}

void Iir::filter(const float* in, float* out, int n)
{
    if (m_b.empty())
        return;
    if (m_sections == 0) {
        const int order = int(m_b.size()) - 1;
        // A single coefficient pair is a plain gain and has no state to advance; step() would
        // index before the array.
        if (order == 0) {
            for (int i = 0; i < n; ++i)
                out[i] = float(m_b[0] * in[i]);
            return;
        }
        for (int i = 0; i < n; ++i)
            out[i] = float(step(m_b.data(), m_a.data(), m_state.data(), order, in[i]));
        return;
    }
    for (int i = 0; i < n; ++i) {
        double x = in[i];
        // Each section's output feeds the next in double, with two state values per section;
        // rounding to float waits until the cascade ends.
        for (int s = 0; s < m_sections; ++s)
            x = step(&m_b[3 * s], &m_a[3 * s], &m_state[2 * s], 2, x);
        out[i] = float(x);
    }
}

} // namespace sigproc
