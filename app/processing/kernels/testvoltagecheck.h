#pragma once

#include "processing/pdanalysis/pdtestvoltage.h"

#include <memory>

// The test-voltage analyser of the phase and voltage-amplitude kernels, chosen by the operation
// mode of the measurement and kept while the mode stays the same.
struct TestVoltageAnalyser
{
    // Makes sure an analyser of the mode's kind exists. A repeated mode answers what its first
    // check answered; an unsupported mode is logged once under tag. signature names the caller in
    // the message of a failed set-up.
    bool checkFilter(int mode, const char* tag, const char* signature);

    int operationMode = -1;
    bool supported = false;
    std::unique_ptr<InterfacePdTestvoltage> analyser;
};
