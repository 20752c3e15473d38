#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

#include <cstdint>

struct PdLocDft;

// The power spectrum of a window of samples around one pulse, and what the localisation reads
// from it: the level at a frequency and the -6 dB cut-off frequencies. Buffers and the transform
// handle are kept between calls and rebuilt only when the window length changes.
class PdLocSpectrum
{
public:
    PdLocSpectrum();
    ~PdLocSpectrum();
    PdLocSpectrum(const PdLocSpectrum&) = delete;
    PdLocSpectrum& operator=(const PdLocSpectrum&) = delete;

    // Takes the N samples from centre - N / 2 (zero outside the record), removes their mean,
    // applies a Hamming window and forms S[k] = |X[k]|^2.
    PdLocStatus compute(const float* samples, int count, int centre, int n);
    // 10 log10 of S at bin min(floor(N fraction + 0.5), N - 1).
    PdLocStatus levelAt(float fraction, float* out) const;
    // The -6 dB points around the strongest bin, as fractions of the sample rate.
    PdLocStatus lowerCutoff(float* out) const;
    PdLocStatus upperCutoff(float* out) const;

    bool isValid() const { return m_valid; }
    int32_t size() const { return m_size; }
    const float* window() const { return m_window; }
    const float* spectrum() const { return m_spectrum; }

private:
    void releaseBuffers();
    // The first bin of the largest value among bins 1 .. h - 1; -1 when there is none.
    int referenceBin() const;

    bool m_valid = false;
    float* m_window = nullptr;
    float* m_spectrum = nullptr;
    int32_t m_size = 0;
    PdLocDft* m_dft = nullptr;
};
