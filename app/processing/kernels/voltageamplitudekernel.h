#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <memory>

class InterfacePdTestvoltage;

// Turns copies of the test voltage into its amplitude, sample by sample, with the analysis that
// fits the operation mode.
class VoltageAmplitudeKernel : public AbstractKernel
{
public:
    VoltageAmplitudeKernel();
    ~VoltageAmplitudeKernel() override;

    // Modes without a test voltage to analyse leave the chunks as they are.
    void filter(FloatChannel& channel, const Timespan& span, int mode);

    // Makes sure an analyser for the mode exists; false for a mode without one.
    bool checkFilter(int mode);
    // The current analyser; null before a supported mode was checked.
    const InterfacePdTestvoltage* analyser() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
