/*
 * Cuts a window of samples around a pulse, turns it into a power spectrum and reads levels and
 * cut-off frequencies from it. A successful compute must come first, since the readers work on the
 * spectrum buffer it fills and fail until it has run. Both cut-off searches start at the same
 * strongest bin and walk outwards, and frequencies go in and out as fractions of the sample rate.
 */
#include "processing/pdanalysis/pdlocspectrum.h"

#include "processing/pdanalysis/pdlocdft.h"

#include <cmath>
#include <limits>

PdLocSpectrum::PdLocSpectrum()
    : m_dft(PdSignal::createDft())
{}

PdLocSpectrum::~PdLocSpectrum()
{
    releaseBuffers();
    PdSignal::destroyDft(m_dft);
}

void PdLocSpectrum::releaseBuffers()
{
    delete[] m_window;
    delete[] m_spectrum;
    m_window = nullptr;
    m_spectrum = nullptr;
    m_size = 0;
}

PdLocStatus PdLocSpectrum::compute(const float* samples, int count, int centre, int n)
{
    if (!samples || n <= 1)
        return PdLocStatus::InvalidParameter;
    if (!m_dft)
        return PdLocStatus::OutOfMemory;
    // The size is stored only once both buffers exist, so a failed allocation leaves it at 0 and
    // the next call allocates again.
    if (n != m_size || !m_window || !m_spectrum) {
        releaseBuffers();
        m_window = PdLoc::allocateFloats(n);
        m_spectrum = PdLoc::allocateFloats(n);
        if (!m_window || !m_spectrum) {
            releaseBuffers();
            return PdLocStatus::OutOfMemory;
        }
        m_size = n;
    }
    if (count < 1)
        return PdLocStatus::InvalidParameter;

    // 64-bit arithmetic keeps a centre near the int limits from overflowing. With n = 8 and centre
    // = 3 the window covers samples -1 to 6, and the first entry becomes zero.
    const int64_t first = int64_t(centre) - n / 2;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const int64_t j = first + i;
        m_window[i] = (j >= 0 && j < count) ? samples[j] : 0.0f;
        sum += m_window[i];
    }
    const float mean = float(sum / n);
    for (int i = 0; i < n; ++i)
        m_window[i] -= mean;

    PdLocStatus status = PdSignal::hammingWindow(m_window, m_window, n);
    if (status != PdLocStatus::Ok)
        return status;
    status = PdSignal::powerSpectrum(m_dft, m_window, m_spectrum, n);
    m_valid = true;
    return status;
}

PdLocStatus PdLocSpectrum::levelAt(float fraction, float* out) const
{
    if (!out || !PdLoc::isFinite(fraction) || fraction < 0.0f || fraction >= 1.0f)
        return PdLocStatus::InvalidParameter;
    if (!m_valid)
        return PdLocStatus::Failed;
    if (!m_spectrum || m_size < 1)
        return PdLocStatus::InvalidParameter;
    // Rounds to the nearest bin: for 8 bins, 0.25 gives bin 2, while 0.97 rounds to 8 and is
    // clamped to 7.
    int k = int(std::floor(double(m_size) * fraction + 0.5));
    if (k > m_size - 1)
        k = m_size - 1;
    const float s = m_spectrum[k];
    *out = s > 0.0f ? 10.0f * std::log10(s) : -std::numeric_limits<float>::infinity();
    return PdLocStatus::Ok;
}

int PdLocSpectrum::referenceBin() const
{
    // Stays below half the sample rate and skips the constant part in bin 0; a size of 8 searches
    // bins 1 to 3.
    const int h = (m_size + 1) / 2;
    int m = -1;
    for (int k = 1; k < h; ++k) {
        if (m < 0 || m_spectrum[k] > m_spectrum[m])
            m = k;
    }
    return m;
}

PdLocStatus PdLocSpectrum::lowerCutoff(float* out) const
{
    if (!m_valid)
        return PdLocStatus::Failed;
    if (!out || !m_spectrum || m_size < 3)
        return PdLocStatus::InvalidParameter;
    const int m = referenceBin();
    if (m < 0)
        return PdLocStatus::InvalidParameter;
    // A quarter of the peak power is about -6 dB.
    const float threshold = m_spectrum[m] * 0.25f;
    float f = 0.0f;
    for (int p = m - 1; p >= 0; --p) {
        if (m_spectrum[p] < threshold) {
            // Interpolates between the bins on either side of the threshold. With peak 8, S[2] = 4
            // and S[1] = 1 the threshold is 2 and f = 1 + 1/3. The divisor is positive because bin
            // p + 1 was not below the threshold. Without a crossing f stays 0.
            f = float(p) + (threshold - m_spectrum[p]) / (m_spectrum[p + 1] - m_spectrum[p]);
            break;
        }
    }
    *out = f / float(m_size);
    return PdLocStatus::Ok;
}

PdLocStatus PdLocSpectrum::upperCutoff(float* out) const
{
    if (!m_valid)
        return PdLocStatus::Failed;
    const int h = (m_size + 1) / 2;
    if (!out || !m_spectrum || h <= 1)
        return PdLocStatus::InvalidParameter;
    const int m = referenceBin();
    if (m < 0)
        return PdLocStatus::InvalidParameter;
    const float threshold = m_spectrum[m] * 0.25f;
    // Without a crossing the result is h / size, for example 4 / 8 = 0.5.
    float f = float(h);
    for (int p = m; p < h; ++p) {
        if (m_spectrum[p] < threshold) {
            // p > m here: the reference bin itself is never below a quarter of itself.
            f = float(p) - (threshold - m_spectrum[p]) / (m_spectrum[p - 1] - m_spectrum[p]);
            break;
        }
    }
    *out = f / float(m_size);
    return PdLocStatus::Ok;
}
