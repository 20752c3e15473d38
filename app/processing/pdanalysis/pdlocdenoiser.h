#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

class InterfacePdLocDenoiser
{
public:
    virtual ~InterfacePdLocDenoiser() = default;
    virtual PdLocStatus setParameters(float sampleRate, float bandwidth, float gainFactor,
                                      float maxGain) = 0;
    virtual PdLocStatus process(const float* input, float* output, int count) = 0;
};

// Removes narrow-band interference from a PD record: every bin of the magnitude spectrum is
// scaled towards a running median of the bins around it, then the record is transformed back.
// Buffers are kept between calls and rebuilt only when the record length changes.
class PdLocDenoiser : public InterfacePdLocDenoiser
{
public:
    PdLocDenoiser();
    ~PdLocDenoiser() override;
    PdLocDenoiser(const PdLocDenoiser&) = delete;
    PdLocDenoiser& operator=(const PdLocDenoiser&) = delete;

    // Stored unchecked; the next process prepares again and refuses invalid values there.
    PdLocStatus setParameters(float sampleRate, float bandwidth, float gainFactor,
                              float maxGain) override;
    PdLocStatus process(const float* input, float* output, int count) override;

    // Median band in bins of the prepared length (0 when not prepared).
    int window() const;
    // Odd running-median window W derived from it (0 when not prepared).
    int medianWindow() const;

private:
    struct Private;
    PdLocStatus prepare(int count);

    Private* d;
};
