#pragma once

#include "processing/pdanalysis/pdlocpeaklist.h"
#include "processing/pdanalysis/pdlocstatus.h"

class InterfacePdLocPeakfinder
{
public:
    virtual ~InterfacePdLocPeakfinder() = default;
    virtual PdLocStatus findPeaks(const float* samples, int count, const float settings[3],
                                  const int window[2]) = 0;
    virtual PdLocStatus peaks(PdLocPeakList& out) = 0;
};

// Finds the PD pulses of one record: every half-wave (a run of samples of one sign) that rises
// above a noise threshold somewhere, described by its extent, peak, width, spectral level and
// cut-off frequencies and the signal level around it.
class PdLocPeakfinder : public InterfacePdLocPeakfinder
{
public:
    // Indices of the settings triple and of the window pair of findPeaks.
    enum Setting
    {
        EdgeFraction = 0,
        TailFraction = 1,
        Threshold = 2
    };
    enum Window
    {
        WindowSamples = 0,
        ReferenceBin = 1
    };

    PdLocPeakfinder() = default;
    ~PdLocPeakfinder() override = default;
    PdLocPeakfinder(const PdLocPeakfinder&) = delete;
    PdLocPeakfinder& operator=(const PdLocPeakfinder&) = delete;

    // Replaces the list with the pulses found; a record without any pulse leaves it as it was.
    PdLocStatus findPeaks(const float* samples, int count, const float settings[3],
                          const int window[2]) override;
    PdLocStatus peaks(PdLocPeakList& out) override;

private:
    PdLocPeakList m_peaks;
};
