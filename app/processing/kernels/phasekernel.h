#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <memory>

class InterfacePdTestvoltage;

// Turns copies of the test voltage into its phase, sample by sample, and reports the time of the
// zero crossing the analysis counted. The analysis keeps its state from chunk to chunk while the
// operation mode stays the same; reset starts it afresh.
class PhaseKernel : public AbstractKernel
{
public:
    PhaseKernel();
    ~PhaseKernel() override;

    void reset() override;
    // Absolute time of the zero crossing of the last chunk that delivered one; -infinity when
    // none did or the mode has no test voltage to analyse.
    double phase(const Timespan& span, FloatChannel& channel, int mode);

    // Makes sure an analyser for the mode exists; false for a mode without one.
    bool checkFilter(int mode);
    // The current analyser; null before a supported mode was checked.
    const InterfacePdTestvoltage* analyser() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
