#pragma once

#include "core/statustype.h"

#include <QMetaType>
#include <QString>

class AbstractDevice;

// Why a test of an HV source ended without the operator asking for it. Every source reports such
// an end the same way: its own switch-off (stop, HV off, discharge) first while the link still
// takes writes, then one error notification naming the cause and what is known of the high
// voltage, then a failed stop.
enum class UnplannedStopCause
{
    // The safety circuit (interlock, emergency switch, ...) was reported open during the test.
    SafetyCircuitOpen,
    // The source reported an error or a fatal error; the detail is its own text.
    SourceError,
    // The source stopped answering (alive or request time-out); the detail is the time without
    // an answer ("3 s").
    NoAnswer,
    // The connection to the source dropped; the detail is the link's own error text.
    LinkLost,
    // The source left its high-voltage states by itself.
    HvDroppedBySource,
    // The test ended and its cause could not be learned (an end seen only late).
    UnknownEnd,
};

struct UnplannedStop
{
    UnplannedStopCause cause = UnplannedStopCause::UnknownEnd;
    // The source's own text, the circuit's reason or the time without an answer; may be empty.
    QString detail;
    // The source's switch-off went out while the link still took writes. Without it the high
    // voltage state is unknown and the operator is told so.
    bool switchedOff = false;
};

// The cause in the operator's words, e.g. "safety circuit open".
QString unplannedStopCauseText(UnplannedStopCause cause);

// The cause with its detail, as it stands in the operator's text: "safety circuit open: Door
// open", "no answer for 3 s", "connection lost (Network socket error (1))".
QString unplannedStopReason(const UnplannedStop& stop);

// The operator's one notification of an unplanned stop: that the test stopped, the cause with its
// detail, and what is known of the high voltage; "<source>: test stopped, ..." with a source
// name, "Test stopped, ..." without one.
QString unplannedStopText(const QString& sourceName, const UnplannedStop& stop);

// Reports an unplanned stop of device: the error notification of unplannedStopText, then
// stopped(-1). The caller has already sent its source's switch-off where the link allowed it.
// The notification leaves the source name out: the program's managed device puts the device's
// name before every notification of its device. The name goes into the log line.
void reportUnplannedStop(AbstractDevice* device, const QString& sourceName,
                         const UnplannedStop& stop);

Q_DECLARE_METATYPE(UnplannedStop)
