#pragma once

#include "data/channels/pdeventchannel.h"
#include "data/channels/typedchannel.h"
#include "data/parameters/pdlocatorparams.h"
#include "processing/kernels/abstractkernel.h"

#include <QList>

// Locates PD events in raw PD chunks, stores them in the PD-event channel and, in calibration
// measurements, returns the calibrated locator parameters.
class PdLocatorKernel : public AbstractKernel
{
public:
    PdLocatorKernel() = default;

    // Runs the localisation on every cached chunk of the span (with firstOnly, up to the first
    // chunk that yields events, of which only the first is kept) and merges the events into
    // eventChannel with their times made absolute and operationMode stamped in. Returns the
    // parameters of the last run for the calibration containers (2 by length, 3 by velocity) and
    // params for every other container.
    PdLocatorParams locate(const FloatChannel& channel, const Timespan& span,
                           PdEventChannel& eventChannel, bool firstOnly,
                           const PdLocatorParams& params, int containerSemantic, int operationMode);
    // One run on one chunk; params takes the record's cable values after every library call.
    bool locateChunk(const FloatChunk& chunk, int containerSemantic, PdLocatorParams& params,
                     float sampleRate, QList<PdLocEvent>& events);
    // Each new event replaces the first held event whose time window it covers (to a ratio above
    // 0.999999 of the held window), or is added when there is none.
    void mergeEvents(PdEventChannel& eventChannel, const QList<PdLocEvent>& events);
};
