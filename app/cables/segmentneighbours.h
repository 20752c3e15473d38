#pragma once

#include <QUuid>

class Cable;
class Segment;

// Questions about one segment's neighbours within its own phase, in position order. Every
// function takes a cable (not null) and the id of one of its segments; an id the cable does not
// have gives null or the null id.

QUuid segmentIdAfter(const Cable* cable, const QUuid& segmentId);
Segment* segmentAfter(const Cable* cable, const QUuid& segmentId);
QUuid cableSegmentIdAfter(const Cable* cable, const QUuid& segmentId);
QUuid segmentIdBefore(const Cable* cable, const QUuid& segmentId);
Segment* segmentBefore(const Cable* cable, const QUuid& segmentId);
QUuid cableSegmentIdBefore(const Cable* cable, const QUuid& segmentId);
Segment* jointBefore(const Cable* cable, const QUuid& segmentId);

// The insulation of the segment's cable type; null when any link of the chain is missing.
QUuid segmentIsolationIdOf(const Segment* segment);

// Whether the chain in front of the segment reads cable section, joint, cable section with both
// sections typed. True for the first segment of a phase and for an id the cable does not have.
bool validateStructure(const Cable* cable, const QUuid& segmentId);
