/*
 * Finds the neighbours of a segment by first looking up its phase and then asking the cable for
 * the next or previous segment in that phase, optionally filtered by kind. The public functions
 * are thin wrappers around two local helpers, and return either the id or the segment registered
 * under it. The structure check and the insulation lookup build on the same cable and segment
 * queries.
 */
#include "cables/segmentneighbours.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"

namespace {

int phaseOf(const Cable* cable, const QUuid& segmentId)
{
    // -1 stands for a null cable, an unknown id and a segment without phase alike, so callers need
    // a single test.
    const Segment* segment = cable ? cable->segment(segmentId) : nullptr;
    return segment ? segment->phaseIndex() : -1;
}

QUuid after(const Cable* cable, const QUuid& segmentId, const Cable::SegmentFilter& filter = {})
{
    const int phase = phaseOf(cable, segmentId);
    // Must precede the cast: -1 as unsigned would become a huge phase number. It also keeps a null
    // cable from being dereferenced below.
    if (phase < 0)
        return QUuid();
    return cable->nextSegmentId(segmentId, static_cast<unsigned int>(phase), filter);
}

QUuid before(const Cable* cable, const QUuid& segmentId, const Cable::SegmentFilter& filter = {})
{
    const int phase = phaseOf(cable, segmentId);
    if (phase < 0)
        return QUuid();
    return cable->previousSegmentId(segmentId, phase, filter);
}

bool isCable(const Segment* segment)
{
    return segment->isCableSegment();
}

bool isJoint(const Segment* segment)
{
    return segment->isJoint();
}

} // namespace

QUuid segmentIdAfter(const Cable* cable, const QUuid& segmentId)
{
    return after(cable, segmentId);
}

Segment* segmentAfter(const Cable* cable, const QUuid& segmentId)
{
    const QUuid id = after(cable, segmentId);
    // A non-null id implies that the cable is not null, as the helper returns the null id
    // otherwise.
    return id.isNull() ? nullptr : cable->segment(id);
}

QUuid cableSegmentIdAfter(const Cable* cable, const QUuid& segmentId)
{
    // The filter passes over joints, so the result need not be the direct neighbour.
    return after(cable, segmentId, isCable);
}

QUuid segmentIdBefore(const Cable* cable, const QUuid& segmentId)
{
    return before(cable, segmentId);
}

Segment* segmentBefore(const Cable* cable, const QUuid& segmentId)
{
    const QUuid id = before(cable, segmentId);
    return id.isNull() ? nullptr : cable->segment(id);
}

QUuid cableSegmentIdBefore(const Cable* cable, const QUuid& segmentId)
{
    return before(cable, segmentId, isCable);
}

Segment* jointBefore(const Cable* cable, const QUuid& segmentId)
{
    const QUuid id = before(cable, segmentId, isJoint);
    return id.isNull() ? nullptr : cable->segment(id);
}

QUuid segmentIsolationIdOf(const Segment* segment)
{
    const SegmentDescription* description = segment ? segment->segmentDescription() : nullptr;
    const SegmentIsolation* isolation = description ? description->segmentIsolation() : nullptr;
    return isolation ? isolation->id() : QUuid();
}

bool validateStructure(const Cable* cable, const QUuid& segmentId)
{
    const Segment* segment = cable ? cable->segment(segmentId) : nullptr;
    if (!segment)
        return true;
    // The first segment of a phase has nothing in front of it that could be wrong.
    const auto phase = static_cast<unsigned int>(segment->phaseIndex());
    if (cable->segmentIndex(segmentId, phase) == 0)
        return true;
    // Walks two steps back. In a phase C1, J1, C2, checking C2 finds J1 and then C1, and passes if
    // C1 and C2 both have a description. Checking J1 fails, because C1 in front of it is no joint.
    const Segment* joint = segmentBefore(cable, segmentId);
    if (!joint || !joint->isJoint())
        return false;
    const Segment* section = segmentBefore(cable, joint->id());
    if (!section || !section->isCableSegment())
        return false;
    return segment->segmentDescription() && section->segmentDescription();
}
