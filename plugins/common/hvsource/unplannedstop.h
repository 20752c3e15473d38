#pragma once

#include "core/statustype.h"

#include <QString>

class AbstractDevice;

// Why a test of an HV source ended without the operator asking for it. Every source reports such
// an end the same way: its own switch-off (stop, HV off, discharge) first while the link still
// takes writes, then one error notification naming the source and the cause, then a failed stop.
enum class UnplannedStopCause
{
    // The safety circuit (interlock, emergency switch, ...) was reported open during the test.
    SafetyCircuitOpen,
    // The source reported an error or a fatal error; the detail is its own text.
    SourceError,
    // The source stopped answering (alive or request time-out).
    NoAnswer,
    // The connection to the source dropped.
    LinkLost,
    // The source left its high-voltage states by itself.
    HvDroppedBySource,
    // The test ended and its cause could not be learned (an end seen only late).
    UnknownEnd,
};

struct UnplannedStop
{
    UnplannedStopCause cause = UnplannedStopCause::UnknownEnd;
    // The source's own text, the circuit's name or the time without an answer; may be empty.
    QString detail;
    // The source's switch-off went out while the link still took writes. Without it the high
    // voltage state is unknown and the operator is told so.
    bool switchedOff = false;
};

// The cause in the operator's words, e.g. "safety circuit open".
QString unplannedStopCauseText(UnplannedStopCause cause);

// The operator's one notification of an unplanned stop: the source, that the test stopped, the
// cause with its detail, and what is known of the high voltage.
QString unplannedStopText(const QString& sourceName, const UnplannedStop& stop);

// Reports an unplanned stop of device: the error notification of unplannedStopText, then
// stopped(-1). The caller has already sent its source's switch-off where the link allowed it.
void reportUnplannedStop(AbstractDevice* device, const QString& sourceName,
                         const UnplannedStop& stop);
