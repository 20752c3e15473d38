#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

class InterfacePdLocFilter
{
public:
    virtual ~InterfacePdLocFilter() = default;
    virtual PdLocStatus setBand(float lower, float upper, float sampleRate, float gain) = 0;
    virtual PdLocStatus filter(const float* input, float* output, int count) = 0;
    virtual PdLocStatus resetAverage() = 0;
    virtual PdLocStatus mixByNoise(const float* first, const float* second, float* output,
                                   int count) = 0;
    virtual PdLocStatus mixByWeight(const float* first, const float* second, float* output,
                                    int count, float weight) = 0;
    virtual PdLocStatus averageByNoise(const float* input, float* output, int count) = 0;
    // averageByNoise with the input's noise level (PdLoc::noiseLevel) already known, so that a
    // caller can find the levels of many records at once, on several cores.
    virtual PdLocStatus averageByNoiseLevel(const float* input, float inputNoise, float* output,
                                            int count) = 0;
    virtual PdLocStatus averageByWeight(const float* input, float* output, int count,
                                        float weight) = 0;
};

// Conditions PD records: a zero-phase band-pass with offset removal and gain, and averaging of
// successive records, with a fixed weight or weighted by their noise levels so that a noisy
// record counts less.
class PdLocFilter : public InterfacePdLocFilter
{
public:
    // Designs the band with gain 1 when the arguments are valid; otherwise filter answers Failed
    // until setBand succeeds.
    PdLocFilter(float lower, float upper, float sampleRate);
    ~PdLocFilter() override;
    PdLocFilter(const PdLocFilter&) = delete;
    PdLocFilter& operator=(const PdLocFilter&) = delete;

    PdLocStatus setBand(float lower, float upper, float sampleRate, float gain) override;
    PdLocStatus filter(const float* input, float* output, int count) override;
    PdLocStatus resetAverage() override;
    PdLocStatus mixByNoise(const float* first, const float* second, float* output,
                           int count) override;
    PdLocStatus mixByWeight(const float* first, const float* second, float* output, int count,
                            float weight) override;
    PdLocStatus averageByNoise(const float* input, float* output, int count) override;
    PdLocStatus averageByNoiseLevel(const float* input, float inputNoise, float* output,
                                    int count) override;
    PdLocStatus averageByWeight(const float* input, float* output, int count,
                                float weight) override;

private:
    struct Private;
    Private* d;
};
