// What a cable derives from its segment structure: phase lengths, mean velocities, distances
// from both ends and the location zones that attribute a PD site to a termination, a cable
// section or a joint.

#include "cables/cable.h"
#include "cables/segment.h"
#include "core/globalconfiguration.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// Relative tolerance 1e-12, as Qt compares doubles; equal values (0 included) always match.
bool fuzzyEqual(double a, double b)
{
    // qFuzzyCompare scales its tolerance by the smaller magnitude, so zero matches nothing but
    // zero: 0.0 and 1e-15 stay different.
    return a == b || qFuzzyCompare(a, b);
}

// Keeps a section's zone a millionth of a metre short of its middle.
constexpr double ZoneMargin = 1e-6;

} // namespace

// Sums the records that are not deleted, phase by phase. AllPhases gives the longest phase, not
// the total: with 100 + 50 in one phase and 120 in another the result is 150. A phase without
// segments has length 0.
double Cable::phaseLength(int phase) const
{
    if (m_entity.segmentMap().isEmpty())
        return 0.0;
    QHash<int, double> lengths;
    for (const Db::SegmentEntity& record : m_entity.segmentMap()) {
        if (!record.isDeleted())
            lengths[record.phaseIndex()] += record.length();
    }
    if (phase != AllPhases)
        return lengths.value(phase, 0.0);
    double longest = 0.0;
    for (const double length : std::as_const(lengths))
        longest = std::max(longest, length);
    return longest;
}

// Mean velocity weighted by length: 100 m at 80 and 300 m at 84 give (8000 + 25200) / 400 = 83.
// Works on the live segment objects, whereas phaseLength() reads the records.
double Cable::velocity(int phase) const
{
    QHash<int, double> lengths;
    QHash<int, double> weighted;
    for (const Segment* segment : m_segments) {
        const int index = segment->phaseIndex();
        const double length = segment->length();
        lengths[index] += length;
        weighted[index] += length * segment->velocity();
    }
    auto mean = [&](int index) {
        const double length = lengths.value(index);
        return length != 0.0 ? weighted.value(index) / length : 0.0;
    };
    // A phase that has no segments falls through and gets the largest mean of the phases that do,
    // just as AllPhases does.
    if (phase != AllPhases && lengths.contains(phase))
        return mean(phase);
    double largest = 0.0;
    bool first = true;
    for (auto it = lengths.cbegin(); it != lengths.cend(); ++it) {
        const double value = mean(it.key());
        // The first mean is taken whatever its sign; 0 remains only when the cable has no
        // segments.
        if (first || value > largest)
            largest = value;
        first = false;
    }
    return largest;
}

// Distance from the chosen end to the segment's nearer edge. An unknown id also gives 0, which
// can't be told from the segment that lies at that end.
double Cable::segmentDistance(const QUuid& id, bool fromB) const
{
    const auto it = m_distances.constFind(id);
    if (it == m_distances.constEnd())
        return 0.0;
    return fromB ? it->second : it->first;
}

// Running sums per phase, taken from both ends in one loop. Lengths 100, 50 and 30 in one phase
// give 0, 100, 150 from A and 80, 30, 0 from B. Has to run before updateLocationMaps(), whose zone
// starts are built on these distances.
void Cable::updateDistances()
{
    struct Entry
    {
        QUuid key;
        const Segment* segment;
        int position;
        int phase;
        double length;
    };
    QList<Entry> sorted;
    sorted.reserve(m_segments.size());
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it) {
        // The record read once, as position(), phaseIndex() and length() would read it.
        const Db::SegmentEntity& record = std::as_const(m_entity).segment(it.key());
        sorted.append({it.key(), it.value(), static_cast<int>(record.index()), record.phaseIndex(),
                       Segment::recordLength(record)});
    }
    // Sorted by position alone, so the phases end up mixed; that does no harm because each phase
    // has its own sum.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.position < b.position; });
    m_distances.clear();
    QHash<int, double> sumsFromA;
    QHash<int, double> sumsFromB;
    const int count = sorted.size();
    for (int i = 0; i < count; ++i) {
        const Entry& front = sorted.at(i);
        // The reference is used up before the next insertion into sumsFromA, which could move the
        // value it points to.
        double& fromA = sumsFromA[front.phase];
        m_distances[front.key].first = fromA;
        fromA += front.length;
        // Mirror index: an entry is complete only once both the front and the back cursor have
        // passed it, so m_distances must not be read inside the loop.
        const Entry& back = sorted.at(count - 1 - i);
        double& fromB = sumsFromB[back.phase];
        m_distances[back.key].second = fromB;
        fromB += back.length;
    }
}

// A joint's zone reaches back into the section before it, and a section's zone starts
// correspondingly later. With tolerance 10, a joint at 500 after a 400 m section starts at 490, a
// section at 500 of 400 m at 510. Half the section's length is the limit: after a 12 m section the
// joint starts at 494.
double Cable::locationZoneStart(const QUuid& key, const SegmentShape& shape,
                                const QHash<QUuid, SegmentShape>& shapes, double tolerance) const
{
    const double s = segmentDistance(key, false);
    const int phase = shape.phase;
    if (shape.joint) {
        // Without a known predecessor in the phase the zone can't reach back and starts at the
        // joint itself.
        double h = s;
        const int position = shape.position;
        if (position > 0 && phase >= 0) {
            const QUuid before =
                m_phaseOrder.value(static_cast<unsigned int>(phase)).value(position - 1);
            const auto previous = shapes.constFind(before);
            if (previous != shapes.constEnd())
                h = s - previous->length / 2.0;
        }
        return std::max(h, std::min(s, s - tolerance));
    }
    const double l = shape.length;
    // The outer max matters for a section of no length, whose middle less the margin would lie
    // before its start. The margin keeps this key apart from that of a following joint reaching
    // back to the same middle.
    return std::max(s, std::min(s + l / 2.0 - ZoneMargin, s + tolerance));
}

// Each key is the start of a zone that runs up to the next key. For 1000 m, a deviation of 1 and a
// joint of no length at 500, the keys are 0 (end A), 10, 490 (joint), 510 and 990 (end B).
void Cable::updateLocationMaps()
{
    m_locationMaps.clear();
    const double deviation = GlobalConfiguration::instance()->deviationRange();
    const QUuid terminationAId = m_entity.terminationAId();
    const QUuid terminationBId = m_entity.terminationBId();
    // Every segment's record read once; the zones of a phase look at a neighbour's length too.
    QHash<QUuid, SegmentShape> shapes;
    shapes.reserve(m_segments.size());
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it) {
        const Db::SegmentEntity& record = std::as_const(m_entity).segment(it.key());
        shapes.insert(it.key(), {record.phaseIndex(), static_cast<int>(record.index()),
                                 Segment::recordIsJoint(record), Segment::recordLength(record)});
    }
    for (const int index : phaseIndices()) {
        if (index < 0)
            continue;
        const auto phase = static_cast<unsigned int>(index);
        const QMap<int, QUuid> order = m_phaseOrder.value(phase);
        if (order.isEmpty())
            continue;
        // Once per phase: each is a pass over every segment of the cable.
        const double length = phaseLength(index);
        const double tolerance = length * deviation / 100.0;
        QMap<double, QUuid> map;
        map.insert(0.0, terminationAId);
        // Inserting an existing key replaces its owner, so the later segment wins: with tolerance
        // 0 the first section takes key 0 from termination A.
        for (const QUuid& segmentId : order) {
            const auto shape = shapes.constFind(segmentId);
            if (shape != shapes.constEnd())
                map.insert(locationZoneStart(segmentId, *shape, shapes, tolerance), segmentId);
        }
        const auto last = shapes.constFind(order.last());
        if (last != shapes.constEnd()) {
            // Termination B takes at most half of the last segment, and a negative tolerance can't
            // push its zone past the end of the phase.
            const double reach = std::max(0.0, std::min(tolerance, last->length / 2.0));
            map.insert(length - reach, terminationBId);
        } else {
            map.insert(length, terminationBId);
        }
        m_locationMaps.insert(phase, map);
    }
}

QUuid Cable::locationZoneAt(double distance, unsigned int phase, int* zoneIndex) const
{
    if (zoneIndex)
        *zoneIndex = -1;
    const QMap<double, QUuid> map = m_locationMaps.value(phase);
    const double length = phaseLength(static_cast<int>(phase));
    // Termination B's zone is closed at the phase length: a site at the far end belongs to it.
    if (!map.isEmpty() && distance >= map.lastKey() &&
        (distance < length || fuzzyEqual(distance, length))) {
        if (zoneIndex)
            *zoneIndex = map.size() - 1;
        return map.last();
    }
    // Written as a negation so that NaN is turned away together with negative distances.
    if (!(distance >= 0.0))
        return QUuid();
    // The first zone starting beyond the distance is the one after the owner. With keys 0, 10,
    // 490, 510 and 990, a distance of 500 finds 510 and steps back to 490, index 2. Past the phase
    // length there is no such zone and the id is null.
    const auto above = map.upperBound(distance);
    if (above == map.cend() || above == map.cbegin())
        return QUuid();
    const auto owner = std::prev(above);
    if (zoneIndex)
        *zoneIndex = static_cast<int>(std::distance(map.cbegin(), owner));
    return owner.value();
}

// Counts as locationZoneAt() does for zoneIndex, from 0 at termination A; -1 stands for a phase
// without zones.
int Cable::lastLocationZone(unsigned int phase) const
{
    const auto it = m_locationMaps.constFind(phase);
    return it == m_locationMaps.constEnd() ? -1 : it->size() - 1;
}

// Goes by the plain extents of the segments, not by the tolerance zones. Segments without length
// are never returned, nor is the last one at exactly the phase length, since an end is excluded.
Segment* Cable::segmentAtDistance(double distance, unsigned int phase) const
{
    for (const QUuid& segmentId : m_phaseOrder.value(phase)) {
        Segment* object = m_segments.value(segmentId);
        if (!object)
            continue;
        const double width = object->length();
        if (width <= 0.0)
            continue;
        const double start = segmentDistance(segmentId, false);
        const double end = start + width;
        // Half-open: a border belongs to the section that starts there.
        const bool afterStart = distance >= start || fuzzyEqual(distance, start);
        // Both tests use the same fuzzy comparison, so a distance a rounding error short of a
        // border leaves the one section and enters the next.
        const bool beforeEnd = distance < end && !fuzzyEqual(distance, end);
        if (afterStart && beforeEnd)
            return object;
    }
    return nullptr;
}
