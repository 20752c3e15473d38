#include "plots/qwteventseriesdata.h"

#include <QPolygonF>
#include <algorithm>
#include <numeric>

namespace {

const QRectF emptyRect(0.0, 0.0, -1.0, -1.0);

// (flags, id) as one unsigned number with the same order as the signed pair.
quint64 orderKey(int flags, int id)
{
    return (quint64(quint32(flags) ^ 0x80000000u) << 32) | quint64(quint32(id) ^ 0x80000000u);
}

// The table mostly holds a few runs already in order (the events kept, then those given back or
// added, each in the order they came in): those are merged run by run, which costs a pass per
// run where a sort costs a comparison per event and level. Keys are unique, so the result is
// that of a sort.
void sortRuns(QVector<QPair<quint64, int>>& keys)
{
    constexpr int MaxRuns = 8;
    auto* const begin = keys.begin();
    auto* const end = keys.end();
    QPair<quint64, int>* ends[MaxRuns + 1];
    int runs = 0;
    for (auto* at = begin; at != end && runs <= MaxRuns;) {
        at = std::is_sorted_until(at, end);
        ends[runs++] = at;
    }
    if (runs > MaxRuns) {
        std::sort(begin, end);
        return;
    }
    for (int run = 1; run < runs; ++run)
        std::inplace_merge(begin, ends[run - 1], ends[run]);
}

// The rectangle that growing from `start` by each point gives, as setEvent() grows it.
void growRect(QRectF& r, const QPointF& point)
{
    const double x1 = qMin(r.left(), point.x());
    const double x2 = qMax(r.right(), point.x());
    const double y1 = qMin(r.top(), point.y());
    const double y2 = qMax(r.bottom(), point.y());
    r.setCoords(x1, y1, x2, y2);
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    // Exact: QPointF's own comparison is fuzzy and would keep a moved point where it was.
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

// ---- SlotIndex ----

int QwtEventSeriesData::SlotIndex::bucketOf(int id) const
{
    // Fibonacci hashing: consecutive ids spread over the whole table.
    return int((quint32(id) * 2654435769u) >> m_shift);
}

int QwtEventSeriesData::SlotIndex::find(int id) const
{
    if (m_used == 0)
        return -1;
    const int mask = m_buckets.size() - 1;
    const Bucket* buckets = m_buckets.constData();
    for (int b = bucketOf(id);; b = (b + 1) & mask) {
        const Bucket& bucket = buckets[b];
        if (bucket.row == 0)
            return -1;
        if (bucket.id == id)
            return bucket.row - 1;
    }
}

void QwtEventSeriesData::SlotIndex::rehash(int buckets)
{
    const QVector<Bucket> old = m_buckets;
    int shift = 32;
    for (int n = buckets; n > 1; n >>= 1)
        --shift;
    m_shift = shift;
    m_buckets.fill(Bucket{0, 0}, buckets);
    const int mask = buckets - 1;
    for (const Bucket& bucket : old) {
        if (bucket.row == 0)
            continue;
        int b = bucketOf(bucket.id);
        while (m_buckets.at(b).row != 0)
            b = (b + 1) & mask;
        m_buckets[b] = bucket;
    }
}

void QwtEventSeriesData::SlotIndex::reserve(int count)
{
    int buckets = qMax(16, m_buckets.size());
    while (buckets < count * 2)
        buckets *= 2;
    if (buckets != m_buckets.size())
        rehash(buckets);
}

void QwtEventSeriesData::SlotIndex::insert(int id, int slot)
{
    // At most half full, so probing stays short and always ends at a free bucket.
    reserve(m_used + 1);
    const int mask = m_buckets.size() - 1;
    int b = bucketOf(id);
    for (; m_buckets.at(b).row != 0; b = (b + 1) & mask) {
        if (m_buckets.at(b).id == id) {
            m_buckets[b].row = slot + 1;
            return;
        }
    }
    m_buckets[b] = Bucket{id, slot + 1};
    ++m_used;
}

void QwtEventSeriesData::SlotIndex::clear()
{
    if (m_used == 0)
        return;
    m_buckets.fill(Bucket{0, 0});
    m_used = 0;
}

// ---- QwtEventSeriesData ----

QwtEventSeriesData::QwtEventSeriesData()
{
    d_boundingRect = emptyRect;
}

size_t QwtEventSeriesData::size() const
{
    return size_t(m_events.size());
}

QPointF QwtEventSeriesData::sample(size_t i) const
{
    ensureIndex();
    return i < size_t(m_points.size()) ? m_points.at(int(i)) : QPointF();
}

int QwtEventSeriesData::idAt(int index) const
{
    ensureIndex();
    return index >= 0 && index < m_pointIds.size() ? m_pointIds.at(index) : -1;
}

QRectF QwtEventSeriesData::boundingRect() const
{
    return d_boundingRect;
}

int QwtEventSeriesData::flagsOf(int id) const
{
    const int slot = m_slots.find(id);
    return slot >= 0 ? m_events.at(slot).flags : 0;
}

int QwtEventSeriesData::tagOf(int id) const
{
    const int slot = m_slots.find(id);
    return slot >= 0 ? m_events.at(slot).tag : 0;
}

void QwtEventSeriesData::markDirty(int slot)
{
    m_orderValid = false;
    m_indexValid = false;
    if (m_fullSort || m_dirty.at(slot))
        return;
    m_dirty[slot] = 1;
    m_dirtySlots.append(slot);
}

int QwtEventSeriesData::appendEvent(const Event& event)
{
    const int slot = m_events.size();
    ++m_revision;
    note(event.point, event.flags, event.id, true);
    m_events.append(event);
    m_dirty.append(0);
    m_slots.insert(event.id, slot);
    ++m_flagCounts[event.flags];
    markDirty(slot);
    return slot;
}

void QwtEventSeriesData::changeFlags(int slot, int flags)
{
    Event& event = m_events[slot];
    rewrite();
    note(event.point, event.flags, event.id, false);
    note(event.point, flags, event.id, true);
    --m_flagCounts[event.flags];
    ++m_flagCounts[flags];
    event.flags = flags;
    markDirty(slot);
}

void QwtEventSeriesData::grow(const QPointF& point)
{
    growRect(d_boundingRect, point);
}

void QwtEventSeriesData::recomputeBounds()
{
    if (m_events.isEmpty()) {
        // Like a cleared series: an empty series must not widen autoscaled axes to the origin.
        d_boundingRect = emptyRect;
        return;
    }
    QPolygonF points;
    points.reserve(m_events.size());
    for (const Event& event : qAsConst(m_events))
        points.append(event.point);
    d_boundingRect = points.boundingRect();
}

void QwtEventSeriesData::regrowBounds()
{
    QRectF bounds = emptyRect;
    for (const Event& event : qAsConst(m_events))
        growRect(bounds, event.point);
    d_boundingRect = bounds;
}

void QwtEventSeriesData::setEvent(int id, int flags, const QPointF& point, int tag)
{
    const int slot = m_slots.find(id);
    if (slot < 0) {
        appendEvent({id, flags, point, tag});
    } else {
        Event& event = m_events[slot];
        if (event.flags != flags)
            changeFlags(slot, flags);
        if (!samePoint(event.point, point)) {
            rewrite();
            note(event.point, flags, id, false);
            note(point, flags, id, true);
        }
        event.point = point;
        event.tag = tag;
        m_indexValid = false;
    }
    grow(point);
}

void QwtEventSeriesData::setFlags(int id, int flags)
{
    const int slot = m_slots.find(id);
    if (slot < 0 || m_events.at(slot).flags == flags)
        return;
    changeFlags(slot, flags);
}

bool QwtEventSeriesData::setEvents(const QVector<Event>& events)
{
    const int held = m_events.size();
    m_seen.fill(0, held);
    int seen = 0;
    bool changed = false;
    m_slots.reserve(events.size());
    // The events mostly come in the order they came last time: try the row after the previous
    // one before asking the id index.
    int hint = 0;
    int misses = 0;
    m_givenSlots.resize(events.size());
    int* givenSlots = m_givenSlots.data();
    for (const Event& given : events) {
        int slot = rowOf(given.id, hint);
        if (slot != hint)
            ++misses;
        if (slot < 0) {
            slot = appendEvent(given);
            changed = true;
        } else {
            if (slot < held && !m_seen.at(slot)) {
                m_seen[slot] = 1;
                ++seen;
            }
            Event& event = m_events[slot];
            if (event.flags != given.flags) {
                changeFlags(slot, given.flags);
                changed = true;
            }
            if (!samePoint(event.point, given.point)) {
                rewrite();
                note(event.point, event.flags, event.id, false);
                note(given.point, event.flags, event.id, true);
                event.point = given.point;
                m_indexValid = false;
                changed = true;
            }
            event.tag = given.tag;
        }
        *givenSlots++ = slot;
        hint = slot + 1;
    }

    // Rows not given again are dropped. The table then takes the order the events came in, as
    // it does where they came in an order far from the table's (events given again after a
    // filter had left them out went to its end): the next call finds each event at the row
    // after the one before instead of asking the id index for most of them.
    if (seen < held || misses > qMax(64, events.size() / 8)) {
        if (seen < held)
            changed = true;
        QVector<Event> kept;
        kept.reserve(m_events.size() - (held - seen));
        rewrite();
        for (int slot = 0; slot < held; ++slot) {
            if (!m_seen.at(slot)) {
                const Event& event = m_events.at(slot);
                --m_flagCounts[event.flags];
                note(event.point, event.flags, event.id, false);
            }
        }
        m_newRows.fill(-1, m_events.size());
        for (int slot : qAsConst(m_givenSlots)) {
            if (m_newRows.at(slot) >= 0)
                continue;
            m_newRows[slot] = kept.size();
            kept.append(m_events.at(slot));
        }
        takeCompacted(kept, m_newRows);
    }

    // As a cleared series that was given every event: no groups left over from before.
    for (auto it = m_flagCounts.begin(); it != m_flagCounts.end();) {
        if (it.value() == 0)
            it = m_flagCounts.erase(it);
        else
            ++it;
    }
    QRectF bounds = emptyRect;
    for (const Event& given : events)
        growRect(bounds, given.point);
    d_boundingRect = bounds;
    return changed;
}

void QwtEventSeriesData::takeCompacted(QVector<Event>& kept, const QVector<int>& newRows)
{
    rewrite();
    m_events.swap(kept);
    m_slots.clear();
    const int n = m_events.size();
    for (int slot = 0; slot < n; ++slot)
        m_slots.insert(m_events.at(slot).id, slot);
    m_orderValid = false;
    m_indexValid = false;
    if (m_fullSort) {
        m_dirtySlots.clear();
        m_dirty.fill(0, n);
        return;
    }
    // The rows that stay keep their order, renumbered, and the changed ones stay marked: the
    // next read merges those in instead of sorting every event (a filter step drops a band of
    // events and keeps the order of all others).
    QVector<int> order;
    order.reserve(n);
    for (int slot : qAsConst(m_order)) {
        const int row = newRows.at(slot);
        if (row >= 0)
            order.append(row);
    }
    QVector<int> dirtySlots;
    dirtySlots.reserve(m_dirtySlots.size());
    m_dirty.fill(0, n);
    for (int slot : qAsConst(m_dirtySlots)) {
        const int row = newRows.at(slot);
        if (row >= 0) {
            m_dirty[row] = 1;
            dirtySlots.append(row);
        }
    }
    m_order.swap(order);
    m_dirtySlots.swap(dirtySlots);
}

void QwtEventSeriesData::removeEvents(const QVector<int>& ids)
{
    QVector<char> gone(m_events.size(), 0);
    bool removed = false;
    for (int id : ids) {
        const int slot = m_slots.find(id);
        if (slot < 0 || gone.at(slot))
            continue;
        if (!removed)
            rewrite();
        gone[slot] = 1;
        --m_flagCounts[m_events.at(slot).flags];
        note(m_events.at(slot).point, m_events.at(slot).flags, id, false);
        removed = true;
    }
    if (!removed)
        return;
    QVector<Event> kept;
    kept.reserve(m_events.size());
    QVector<int> newRows(m_events.size(), -1);
    for (int slot = 0; slot < m_events.size(); ++slot) {
        if (!gone.at(slot)) {
            newRows[slot] = kept.size();
            kept.append(m_events.at(slot));
        }
    }
    takeCompacted(kept, newRows);
    recomputeBounds();
}

void QwtEventSeriesData::clear()
{
    rewrite();
    m_noted.clear();
    m_notedFrom = m_revision;
    m_events.clear();
    m_slots.clear();
    m_flagCounts.clear();
    m_dirtySlots.clear();
    m_dirty.clear();
    m_order.clear();
    m_points.clear();
    m_pointIds.clear();
    m_fullSort = false;
    m_orderValid = true;
    m_indexValid = true;
    d_boundingRect = emptyRect;
}

void QwtEventSeriesData::ensureIndex() const
{
    if (m_indexValid)
        return;
    const int n = m_events.size();
    if (!m_orderValid) {
        if (m_fullSort || m_dirtySlots.size() * 4 > n) {
            QVector<QPair<quint64, int>> keys(n);
            for (int slot = 0; slot < n; ++slot) {
                const Event& event = m_events.at(slot);
                keys[slot] = qMakePair(orderKey(event.flags, event.id), slot);
            }
            sortRuns(keys);
            m_order.resize(n);
            for (int i = 0; i < n; ++i)
                m_order[i] = keys.at(i).second;
        } else {
            // The rows that kept their flags are still in order; merge the changed ones in.
            const auto before = [this](int a, int b) {
                const Event& x = m_events.at(a);
                const Event& y = m_events.at(b);
                return x.flags < y.flags || (x.flags == y.flags && x.id < y.id);
            };
            std::sort(m_dirtySlots.begin(), m_dirtySlots.end(), before);
            QVector<int> kept;
            kept.reserve(n);
            for (int slot : qAsConst(m_order)) {
                if (!m_dirty.at(slot))
                    kept.append(slot);
            }
            QVector<int> merged(n);
            std::merge(kept.cbegin(), kept.cend(), m_dirtySlots.cbegin(), m_dirtySlots.cend(),
                       merged.begin(), before);
            m_order.swap(merged);
        }
        if (m_fullSort) {
            m_dirty.fill(0, n);
        } else {
            for (int slot : qAsConst(m_dirtySlots))
                m_dirty[slot] = 0;
        }
        m_dirtySlots.clear();
        m_fullSort = false;
        m_orderValid = true;
    }
    m_points.resize(n);
    m_pointIds.resize(n);
    for (int i = 0; i < n; ++i) {
        const Event& event = m_events.at(m_order.at(i));
        m_points[i] = event.point;
        m_pointIds[i] = event.id;
    }
    m_indexValid = true;
}

void QwtEventSeriesData::note(const QPointF& point, int flags, int id, bool appeared)
{
    // Readers that are further behind compose anew; the list stays bounded whoever reads it.
    // The older half goes, up to the end of a change, so that a reader of the last frames
    // still finds all it needs while the changes go on frame after frame.
    if (m_noted.size() >= size_t(std::max(MaxNoted, 2 * m_events.size()))) {
        const quint64 dropped = m_noted.at(m_noted.size() / 2).revision;
        auto kept = m_noted.begin() + ptrdiff_t(m_noted.size() / 2);
        while (kept != m_noted.end() && kept->revision <= dropped)
            ++kept;
        m_noted.erase(m_noted.begin(), kept);
        m_notedFrom = dropped;
    }
    if (m_notedFrom == m_revision)
        return;
    m_noted.push_back({m_revision, {point, flags, id, appeared}});
}

bool QwtEventSeriesData::footprintsSince(quint64 revision, std::vector<Footprint>& footprints) const
{
    footprints.clear();
    if (revision < m_notedFrom || revision > m_revision)
        return false;
    for (auto it = m_noted.crbegin(); it != m_noted.crend() && it->revision > revision; ++it)
        footprints.push_back(it->footprint);
    return true;
}

QList<QPair<int, int>> QwtEventSeriesData::flagGroups() const
{
    QList<QPair<int, int>> groups;
    for (auto it = m_flagCounts.cbegin(); it != m_flagCounts.cend(); ++it)
        groups.append(qMakePair(it.key(), it.value()));
    return groups;
}

QList<int> QwtEventSeriesData::ids() const
{
    QList<int> ids;
    ids.reserve(m_events.size());
    for (const Event& event : m_events)
        ids.append(event.id);
    return ids;
}
