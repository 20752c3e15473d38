#include "plots/qwteventseriesdata.h"

#include <QPolygonF>

namespace {

const QRectF emptyRect(0.0, 0.0, -1.0, -1.0);

} // namespace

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

void QwtEventSeriesData::ensureIndex() const
{
    if (m_indexValid)
        return;
    m_points.resize(m_events.size());
    m_pointIds.resize(m_events.size());
    int i = 0;
    for (auto it = m_events.cbegin(); it != m_events.cend(); ++it, ++i) {
        m_points[i] = it.value();
        m_pointIds[i] = it.key().second;
    }
    m_indexValid = true;
}

void QwtEventSeriesData::setEvent(int id, int flags, const QPointF& point)
{
    const auto known = m_eventFlags.constFind(id);
    if (known == m_eventFlags.cend()) {
        m_events.insert(qMakePair(flags, id), point);
        m_eventFlags.insert(id, flags);
        ++m_flagCounts[flags];
    } else if (known.value() == flags) {
        m_events.insert(qMakePair(flags, id), point);
    } else {
        const int old = known.value();
        m_events.remove(qMakePair(old, id));
        m_events.insert(qMakePair(flags, id), point);
        m_eventFlags.insert(id, flags);
        --m_flagCounts[old];
        ++m_flagCounts[flags];
    }
    m_indexValid = false;

    QRectF& r = d_boundingRect;
    const double x1 = qMin(r.left(), point.x());
    const double x2 = qMax(r.right(), point.x());
    const double y1 = qMin(r.top(), point.y());
    const double y2 = qMax(r.bottom(), point.y());
    r.setCoords(x1, y1, x2, y2);
}

void QwtEventSeriesData::setFlags(int id, int flags)
{
    const auto known = m_eventFlags.find(id);
    if (known == m_eventFlags.end() || known.value() == flags)
        return;
    const int old = known.value();
    const QPointF point = m_events.take(qMakePair(old, id));
    m_events.insert(qMakePair(flags, id), point);
    known.value() = flags;
    --m_flagCounts[old];
    ++m_flagCounts[flags];
    m_indexValid = false;
}

void QwtEventSeriesData::removeEvents(const QVector<int>& ids)
{
    bool removed = false;
    for (int id : ids) {
        const auto known = m_eventFlags.find(id);
        if (known == m_eventFlags.end())
            continue;
        const int flags = known.value();
        m_eventFlags.erase(known);
        --m_flagCounts[flags];
        m_events.remove(qMakePair(flags, id));
        removed = true;
    }
    if (!removed)
        return;
    m_indexValid = false;
    if (m_events.isEmpty()) {
        // Like a cleared series: an empty series must not widen autoscaled axes to the origin.
        d_boundingRect = emptyRect;
        return;
    }
    QPolygonF points;
    points.reserve(m_events.size());
    for (const QPointF& point : m_events)
        points.append(point);
    d_boundingRect = points.boundingRect();
}

void QwtEventSeriesData::clear()
{
    m_events.clear();
    m_eventFlags.clear();
    m_flagCounts.clear();
    m_indexValid = false;
    d_boundingRect = emptyRect;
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
    return m_eventFlags.keys();
}
