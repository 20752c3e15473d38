#pragma once

#include "processing/pdanalysis/pdlocfilter.h"
#include "processing/pdanalysis/pdtestvoltage.h"

// The PD device plugin's view of the analysis library: its names and plain int statuses (0 ok,
// 1 failed or not valid, 2 bad argument, 3 out of memory) over the library's own calls.
namespace PdSignalService {

// 0 damped AC, 1 cosine-rectangular, 2 continuous AC; none otherwise. The caller owns it.
InterfacePdTestvoltage* createPdTestvoltage(int kind);
// Ids 1 sample rate, 2 scale factor, 8 amplitude offset, 9 detection threshold; other ids 2.
int setParameter(InterfacePdTestvoltage& model, int id, double value);
int process(InterfacePdTestvoltage& model, const float* in, float* out, int count);
// Ids 1 frequency, 2 amplitude, 5 attenuation, 6 filter delay; other ids 2 and 0.0.
int result(const InterfacePdTestvoltage& model, int id, double* out);
int currentAmplitude(InterfacePdTestvoltage& model, const float* in, float* out, int count);

// The running average of PD blocks; the caller owns it.
InterfacePdLocFilter* createAveragingFilter();
int average(InterfacePdLocFilter& filter, const float* in, float* out, int count);
// The same with the block's noise level already known from noiseLevel.
int average(InterfacePdLocFilter& filter, const float* in, float inNoise, float* out, int count);
// The noise level that the averaging weighs a block by.
int noiseLevel(const float* src, int count, float* result);

int absoluteValues(const float* src, float* dst, int count);
int maxAbsoluteValue(const float* src, int count, float* result);
int meanValue(const float* src, int count, float* result);
int subtractConstant(const float* src, float value, float* dst, int count);

} // namespace PdSignalService
